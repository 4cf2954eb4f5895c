#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kestrum::amp
{
// The short room's mono reverb: eight damped combs in parallel, then four allpasses in series,
// with the tunings and arithmetic of juce::Reverb's mono path (the same samples, bit for bit), but
// with the buffer positions wrapped by a compare instead of an integer division, and the settled
// controls read once per block instead of stepped per sample. A block runs in runs no longer
// than the shortest line, so every line's reads of a run come before its writes: the combs take
// their feedback four lines to a register and the allpasses four samples at a time.
class RoomReverb
{
public:
    RoomReverb();

    // Sizes and clears the buffers. Allocates.
    void setSampleRate (double sampleRate);
    void setParameters (const juce::Reverb::Parameters&) noexcept;
    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }
    void reset() noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4;

    struct Comb
    {
        std::vector<float> buffer;
        int size = 1, index = 0;
        float last = 0.0f;
    };

    struct AllPass
    {
        std::vector<float> buffer;
        int size = 1, index = 0;
    };

    static constexpr int maxRun = 64;

    template <bool smoothing>
    void run (float* samples, int numSamples) noexcept;
    template <bool smoothing>
    void runCombs (const float* input, float* output, int n, const float* damp, const float* feedbackLevel) noexcept;
    void runAllPasses (float* samples, int n) noexcept;

    juce::Reverb::Parameters parameters;
    float gain = 0.015f;
    std::array<Comb, numCombs> combs;
    std::array<AllPass, numAllPasses> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain;
    int runLength = 1; // the shortest line, at most maxRun
};
} // namespace kestrum::amp
