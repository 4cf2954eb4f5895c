/*
 * Applies the shared knob setup; only the master sweep sets the angles, with stop-at-end on, while
 * juceDefault keeps the slider's current angles.
 */
#include "RotaryKnobSetup.h"

#include "MasterKnobLookAndFeel.h"

void setUpRotaryKnob (juce::Slider& knob, juce::LookAndFeel* look, KnobSweep sweep)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setLookAndFeel (look);
    if (sweep == KnobSweep::masterKnob)
        knob.setRotaryParameters (MasterKnobLookAndFeel::startAngle, MasterKnobLookAndFeel::endAngle, true);
}
