/*
 * Smooths and draws one vertical level meter. smoothMeterLevel moves the shown level one tick
 * toward a target: a rise follows quickly, and a fall is held before it starts its slow decay.
 * drawLevelMeter paints the level, a value from 0 to 1, upward from the bottom of a rounded box.
 * Both clamp every level to 0..1, so NaN, infinity and negative values show as an empty meter.
 */
#include "LevelMeter.h"

#include <cmath>

namespace
{
// NaN, infinity, zero and negatives give 0; anything above 1 gives 1.
float finiteUnit (float v) noexcept
{
    return std::isfinite (v) && v > 0.0f ? juce::jmin (v, 1.0f) : 0.0f;
}
} // namespace

float smoothMeterLevel (float dt, float current, float target, float& hold) noexcept
{
    constexpr float holdSeconds = 0.1f, riseTau = 0.04f, fallTau = 0.42f, maxRisePerSecond = 24.0f, snap = 0.002f;

    const auto c = finiteUnit (current);
    auto g = finiteUnit (target);

    // A rise or a steady level restarts the hold. Only a fall that arrives while hold time is left
    // keeps the level at c for this tick.
    if (g >= c)
    {
        hold = holdSeconds;
    }
    else if (hold > 0.0f)
    {
        hold = juce::jmax (hold - dt, 0.0f);
        g = c;
    }

    const auto tau = g > c ? riseTau : fallTau;
    // One-pole factor: on a rise with dt 0.02, k = 1 - e^-0.5 ≈ 0.39, so the level covers about
    // 39% of the gap. A zero or negative dt clamps k to 0, and the level stays put.
    auto k = 1.0f - std::exp (-dt / tau);
    k = std::isfinite (k) ? juce::jlimit (0.0f, 1.0f, k) : 1.0f;

    auto v = c + (g - c) * k;
    if (v - c > maxRisePerSecond * dt)
        v = c + maxRisePerSecond * dt;
    // Without the snap a fall would approach the target without ever reaching it.
    if (std::abs (v - g) < snap)
        v = g;

    return finiteUnit (v);
}

void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> bounds, float level)
{
    const auto area = bounds.toFloat();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (0xff2d2d2d));
    g.fillRoundedRectangle (area, 3.0f);

    const auto l = finiteUnit (level);
    const auto fill = h * l;
    // A fill of half a pixel or less draws only the background.
    if (fill <= 0.5f)
        return;

    const juce::Rectangle<float> fillArea (x, y + h - fill, w, fill);
    // A faint level is dimmed: alpha runs from just above 0.18 to 1 at full scale.
    const auto alpha = juce::jlimit (0.0f, 1.0f, 0.18f + 0.82f * l);
    const auto red = juce::Colour (0xffc01c2c).withMultipliedAlpha (alpha);
    const auto white = juce::Colours::white.withMultipliedAlpha (alpha);

    juce::ColourGradient gradient (red, x + w * 0.5f, y, white, x + w * 0.5f, y + h, false);
    // The stops are fractions of the whole meter height, not of the fill. With h 200 they sit at
    // 0.04 and 0.12. The floor of 1 keeps the divisions finite.
    const auto span = juce::jmax (h, 1.0f);
    gradient.addColour (juce::jlimit (0.0, 1.0, 8.0 / span), red);
    gradient.addColour (juce::jlimit (0.0, 1.0, 24.0 / span), white);

    // The clip and fill are restored when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (fillArea.getSmallestIntegerContainer());
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (fillArea, 3.0f);
}
