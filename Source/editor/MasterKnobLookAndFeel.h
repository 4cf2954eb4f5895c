#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The top bar's INPUT, GATE and OUTPUT knobs (and the cabinet page's knobs): a grey track arc, a
// white value arc, a dark body that lightens under the mouse, and a white pointer dot.
class MasterKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MasterKnobLookAndFeel();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (MasterKnobLookAndFeel)
};
