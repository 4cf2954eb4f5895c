/*
 * Derives a popup card's style from an accent colour: a brightened top, a darkened bottom and a
 * tinted glow shadow. The dark shadow, border, highlight, shade, corner radius and border width
 * are fixed.
 */
#include "PopupCardStyle.h"

namespace Orvane::presets
{
namespace
{
juce::Colour brightenedBy (juce::Colour c, float amount)
{
    // Moves each channel toward 255 and keeps the alpha: for v = 100 and amount 0.24, 255 - 155 /
    // 1.24 = 130.
    auto up = [amount] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / (1.0f + amount)); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

juce::Colour darkenedBy (juce::Colour c, float amount)
{
    // Divides each channel, truncating the result: for v = 100 and amount 0.24, 100 / 1.24 gives
    // 80.
    auto down = [amount] (juce::uint8 v) { return (juce::uint8) ((float) v / (1.0f + amount)); };
    return juce::Colour (down (c.getRed()), down (c.getGreen()), down (c.getBlue()), c.getAlpha());
}
} // namespace

CardStyle makePopupCardStyle (juce::Colour accent)
{
    CardStyle style;
    style.shadow1 = { juce::Colour (0x4c000000), 36, 5.0f, 10.0f };
    style.shadow2 = { brightenedBy (accent, 0.24f).withAlpha ((juce::uint8) 0x24), 24, 2.0f, 2.0f };
    style.bodyTop = brightenedBy (accent, 0.16f).withAlpha ((juce::uint8) 0xe6);
    style.bodyBottom = darkenedBy (accent, 0.24f).withAlpha ((juce::uint8) 0xd6);
    style.border = juce::Colours::white.withAlpha ((juce::uint8) 0x2e);
    style.highlight = juce::Colours::white.withAlpha ((juce::uint8) 0x08);
    style.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x2e);
    style.cornerRadius = 18.0f;
    style.borderWidth = 1.0f;
    return style;
}
} // namespace Orvane::presets
