#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrum::state
{
// Puts every discrete parameter exactly on the step its state's tree holds, telling the host,
// and leaves continuous ones alone. Replacing the tree sets a parameter only when its step
// changes, so a value a host left between steps (0.73 on an on/off) would stay and be read back
// as a value the state does not hold. Call after the tree was replaced, never on the audio thread.
void putDiscreteParametersOnTheirSteps (juce::AudioProcessorValueTreeState& state);
} // namespace kestrum::state
