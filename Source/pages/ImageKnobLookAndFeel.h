#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pages
{
// A knob drawn as one picture turned about its centre and stretched over the knob's bounds.
class ImageKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Where the turn comes from: the position JUCE passes in, or the slider's own value (so a
    // value outside the travel still stops at an end).
    enum class Angle { fromPosition, fromSliderValue };

    ImageKnobLookAndFeel (juce::Image image, Angle source) : knobImage (std::move (image)), angleSource (source) {}

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;

private:
    juce::Image knobImage;
    Angle angleSource;
};
} // namespace pages
