/*
 * Wraps every write from the interface in one begin-and-end change gesture; a flip picks its
 * target from the current normalised value.
 */
#include "ParameterGestures.h"

void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void flipParameterAsGesture (juce::AudioProcessorParameter& parameter)
{
    // A value of 0.7 flips to 0.0, and a value of 0.3 flips to 1.0.
    setParameterAsGesture (parameter, parameter.getValue() >= 0.5f ? 0.0f : 1.0f);
}
