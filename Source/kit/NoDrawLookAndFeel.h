#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// For invisible hot spots drawn by their parent: buttons and linear sliders that paint nothing.
class NoDrawLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NoDrawLookAndFeel() = default;

    static NoDrawLookAndFeel& instance();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE (NoDrawLookAndFeel)
};
