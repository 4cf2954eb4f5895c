/*
 * Draws a rotary slider by turning one image about the centre of its bounds; the angle comes from
 * JUCE's position or from the slider's own value clamped to the travel.
 */
#include "ImageKnobLookAndFeel.h"

namespace pages
{
void ImageKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                             float startAngle, float endAngle, juce::Slider& slider)
{
    if (! knobImage.isValid())
        return;
    // Clamping to 0..1 stops an out-of-range value at an end.
    const auto p = angleSource == Angle::fromSliderValue
                       ? (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()))
                       : position;
    const auto angle = startAngle + p * (endAngle - startAngle);
    // The saved state drops the rotation when this scope ends.
    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::rotation (angle, (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (knobImage, { (float) x, (float) y, (float) width, (float) height });
}
} // namespace pages
