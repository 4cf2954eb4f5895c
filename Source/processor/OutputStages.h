#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// 0..1 over −60..0 dBFS.
float meterLevelFromGain (float gain) noexcept;

// Non-finite samples become 0; all others are clamped to ±4.
void sanitiseBuffer (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept;

// Holds the block's peak with a 100 ms release and maps it, plus `offsetDb`, to a meter level.
void updatePeakMeter (std::atomic<float>& heldPeak, std::atomic<float>& level, const juce::dsp::AudioBlock<float>& block,
                      double sampleRate, int numSamples, float offsetDb) noexcept;
