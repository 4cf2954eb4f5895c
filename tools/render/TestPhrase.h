#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrum::sound
{
// A dry guitar take synthesised from plucked strings (single notes, strummed chords, palm-muted
// eighths and a chord left to ring), mono, peak -6 dBFS. Deterministic: the same samples on
// every run, so a figure measured with it can be reproduced.
juce::AudioBuffer<float> makePluckedPhrase (double sampleRate);
} // namespace kestrum::sound
