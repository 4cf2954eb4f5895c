#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// Output safety limiter: instant attack down to a ceiling just below 0 dBFS, 150 ms release, one
// gain per channel carried from block to block.
class SafetyLimiter
{
public:
    static constexpr int maxChannels = 64;

    // Gains for max(2, numChannels) channels, all at 1.
    void prepare (int numChannels, double sampleRate) noexcept;
    // No channels; process does nothing until prepared again.
    void release() noexcept;
    void resetGains() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept;

    int getNumGains() const noexcept { return numGains; }
    float getGain (int channel) const noexcept { return gains[(size_t) channel]; }

    static float ceiling() noexcept;
    static float clipLevel() noexcept;

private:
    std::array<float, maxChannels> gains {};
    int numGains = 0;
    float releaseCoefficient = 0.0f;
};
