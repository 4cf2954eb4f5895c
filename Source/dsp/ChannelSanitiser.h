#pragma once

#include <juce_dsp/juce_dsp.h>

// Zeroes every sample that is not finite or beyond +-1e6 (a cabinet's output before the mix).
void sanitiseChannelBlock (juce::dsp::AudioBlock<float> block) noexcept;

namespace kestrum::amp
{
// Zeroes every sample that is not finite or beyond the given magnitude.
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept;
} // namespace kestrum::amp
