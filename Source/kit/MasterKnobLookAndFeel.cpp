/*
 * Draws a rotary knob: a grey track arc over the whole sweep, a white value arc up to the value's
 * angle, and a body that blends toward controlOn under the mouse. It adds a dark outline, a faint
 * inner rim and a pointer dot. Every size follows the radius of the largest square that fits
 * inside a 2-pixel inset, so the knob scales with its bounds.
 */
#include "MasterKnobLookAndFeel.h"

#include "UiAnimations.h"
#include "UiColours.h"

MasterKnobLookAndFeel::MasterKnobLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
}

void MasterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float,
                                              float a0, float a1, juce::Slider& slider)
{
    // Each side is inset by 2 pixels, and the size is clamped at zero for bounds smaller than
    // that.
    const float w = (float) juce::jmax (0, width - 4);
    const float h = (float) juce::jmax (0, height - 4);
    const float cx = (float) x + 2.0f + w / 2.0f;
    const float cy = (float) y + 2.0f + h / 2.0f;

    // The slider's own value, not the position argument: a knob in a range with a skew or an
    // interval still points where its value is.
    const auto p = (float) slider.valueToProportionOfLength (slider.getValue());
    // With the header's angles, 1.25 pi and 2.75 pi, a value halfway along gives 2 pi, which
    // points straight up.
    const float a = a0 + p * (a1 - a0);
    const bool enabled = slider.isEnabled();

    // For R = 40: the gap is 8, arcRadius is 40 - 2.4 = 37.6, and the thickness is jlimit(2, 6,
    // 7.2) / 2 = 3.
    const float R = juce::jmin (w, h) / 2.0f;
    const float gap = juce::jmax (1.0f, 0.2f * R);
    const float arcRadius = R - juce::jmax (1.0f, 0.06f * R);
    const float arcThickness = juce::jlimit (2.0f, 6.0f, 0.18f * R) / 2.0f;
    const juce::PathStrokeType arcStroke (arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, a0, a1, true);
    // When the knob is disabled, the track drops to about a third of its opacity.
    g.setColour (juce::Colour (0xFF5A5A5Au).withAlpha ((juce::uint8) (enabled ? 255 : 89)));
    g.strokePath (track, arcStroke);

    // At the start angle the value arc would have no length, so it is not drawn.
    if (a != a0)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, a0, a, true);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 255 : 128)));
        g.strokePath (value, arcStroke);
    }

    // The body sits inside the arc with a gap: for R = 40, kr = 40 - (3 + 8) = 29.
    const float kr = R - (arcThickness + gap);
    const auto body = juce::Rectangle<float> (cx - kr, cy - kr, 2.0f * kr, 2.0f * kr);

    g.setColour (hoverBlendedColour (UiColours::controlOff, UiColours::controlOn, &slider,
                                     enabled && slider.isMouseOver (true)));
    g.fillEllipse (body);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.drawEllipse (body, juce::jmax (1.0f, 0.06f * kr));

    // The rim is 1 pixel inside the outline on every side.
    const float rim = juce::jmax (0.0f, 2.0f * kr - 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.drawEllipse (cx - kr + 1.0f, cy - kr + 1.0f, rim, rim, juce::jmax (1.0f, 0.02f * kr));

    const float dot = juce::jlimit (2.5f, 6.5f, 0.2f * kr);
    // The dot's centre stays 4 pixels plus part of its size inside the body's edge.
    const float reach = kr - 0.6f * dot - 4.0f;
    // Angles run clockwise from twelve o'clock, so x takes the sine and y the negative cosine.
    const auto dotCentre = juce::Point<float> (cx + reach * std::sin (a), cy - reach * std::cos (a));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (enabled ? 255 : 128)));
    g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (dotCentre));
}
