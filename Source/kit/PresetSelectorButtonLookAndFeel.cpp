/*
 * Paints dark rounded text buttons. The body's corner rounding comes from component properties,
 * and its colour fades with hover through UiAnimations. White overlays mark the toggled and
 * pressed states. While UiAnimations reports a text fade for the button, the caption cross-fades
 * between two texts.
 */
#include "PresetSelectorButtonLookAndFeel.h"

#include "UiAnimations.h"
#include "UiColours.h"

PresetSelectorButtonLookAndFeel::PresetSelectorButtonLookAndFeel() : SharedTextButtonLook (21.0f)
{
}

void PresetSelectorButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                            bool highlighted, bool down)
{
    const auto& props = button.getProperties();
    // Each corner flag defaults to true, so a button without these properties gets four rounded
    // corners.
    auto corner = [&props] (const char* id) { return (bool) props.getWithDefault (id, true); };

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 12.0f, 12.0f,
                               corner ("roundTL"), corner ("roundTR"), corner ("roundBL"), corner ("roundBR"));

    const bool enabled = button.isEnabled();
    // The fallback mix applies only when the button has no hover entry, so an unregistered button
    // jumps straight to controlOn while highlighted or down instead of fading.
    auto body = hoverBlendedColour (UiColours::controlOff, UiColours::controlOn, &button, enabled && (highlighted || down));
    if (! enabled)
        body = body.withAlpha ((juce::uint8) 178);

    g.setColour (body);
    g.fillPath (shape);

    // A disabled button shows only its dimmed body, with no toggle or press overlay.
    if (! enabled)
        return;

    if (button.getToggleState() && ! (bool) props.getWithDefault ("suppressToggleOverlay", false))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillPath (shape);
    }

    if (down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
        g.fillPath (shape);
    }
}

void PresetSelectorButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colour = juce::Colours::white.withAlpha ((juce::uint8) (button.isEnabled() ? 255 : 89));
    g.setFont (getTextButtonFont (button, button.getHeight()));

    auto draw = [&] (const juce::String& text, float alpha)
    {
        if (text.isEmpty() || alpha <= 0.0f)
            return;
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawText (text, button.getLocalBounds(), juce::Justification::centred, true);
    };

    juce::String from, to;
    float progress = 0.0f;
    // Both captions share the same bounds; at progress 0.25 the old text draws at alpha 0.75 and
    // the new one at 0.25.
    if (getTextCrossFade (&button, from, to, progress))
    {
        draw (from, 1.0f - progress);
        draw (to, progress);
    }
    else
        draw (button.getButtonText(), 1.0f);
}
