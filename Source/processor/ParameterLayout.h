#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The 102 host parameters in their nine groups. `numBuiltInCabinets` bounds the two cabinet
// selections (taken as at least 1).
juce::AudioProcessorValueTreeState::ParameterLayout createKestrumParameterLayout (int numBuiltInCabinets);

// The repeated parameter shapes.
std::unique_ptr<juce::AudioParameterFloat> makeAmpKnobParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> makeKnobParameter (const juce::String& id, const juce::String& name, float defaultValue);
std::unique_ptr<juce::AudioParameterFloat> makeAmpOutputParameter (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makeEqBandParameter (const juce::String& id, const juce::String& name);
