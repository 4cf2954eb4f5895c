#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A write from the interface, as the host sees one user edit: begin, set and end of a change
// gesture, so it is recorded (and undone) as one step.

// Sets a parameter to a normalised value (0..1) inside one change gesture.
void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float normalisedValue);

// Flips a two-state parameter inside one change gesture: on (0.5 and above) goes to 0, off to 1.
void flipParameterAsGesture (juce::AudioProcessorParameter& parameter);
