#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The top bar's INPUT, GATE and OUTPUT knobs (and the cabinet page's knobs): a grey track arc, a
// white value arc, a dark body that lightens under the mouse, and a white pointer dot.
class MasterKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MasterKnobLookAndFeel();

    // The sweep of +-135 degrees about twelve o'clock, as the non-negative angles JUCE's slider
    // requires (5pi/4 draws the same as -3pi/4).
    static constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MasterKnobLookAndFeel)
};
