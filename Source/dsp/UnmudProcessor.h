#pragma once

#include "common/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

// Dynamic low-mid cut: a 120 Hz band-pass detector drives a 4:1 soft-knee gain computer whose
// reduction (at most 6 dB) is applied by a peaking cut at the same frequency. Audio thread only;
// prepare and reset run while no audio is processed.
class UnmudProcessor
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float maximumCutDb = 6.0f;
    static constexpr float meterIdle = -1000.0f;

    UnmudProcessor();

    void prepare (double sampleRate);
    void reset();

    // Processes the first min(block channels, channel count) channels in place.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;
    // Two stages (left and right) on their own blocks: the same samples as process on each in turn.
    static void processPair (UnmudProcessor& a, const juce::dsp::AudioBlock<float>& blockA, UnmudProcessor& b,
                             const juce::dsp::AudioBlock<float>& blockB) noexcept;

    // True while a ramp still moves or a reduction is still applied or wanted: a stage switched
    // off keeps being called until it has released.
    bool isActive() const noexcept;

    // -(largest reduction of the last block) in dB, or meterIdle when that was 1e-4 dB or less.
    float getMeter() const noexcept { return meter; }

    // Settings written by the owner before every chunk; the ramps follow them.
    void setThreshold (float dB) noexcept { incomingThreshold = dB; }
    void setRange (float dB) noexcept { incomingRange = dB; }
    void setAmount (float amount01) noexcept { incomingAmount = amount01; }
    void setStereoLink (float link01) noexcept { incomingLink = link01; }
    void setKnee (float dB) noexcept { incomingKnee = dB; }

    // For inspection: the reduction (dB) currently applied on a channel.
    float getCurrentReduction (int channel) const noexcept { return channels[(size_t) channel].currentReduction; }
    float getTargetReduction (int channel) const noexcept { return channels[(size_t) channel].targetReduction; }

    int getNumChannels() const noexcept { return numChannels; }
    bool isPrepared() const noexcept { return prepared; }

    // The gain computer's static curve: reduction (dB, >= 0) for a detector level in dB.
    static float staticReduction (float levelDb, float thresholdDb, float kneeDb, float maxCutDb) noexcept;

private:
    using Biquad = kestrum::dsp::Biquad;

    struct ChannelState
    {
        Biquad detector, cut;
        float envelope = 0.0f;
        float appliedReduction = 0.0f;
        float currentReduction = 0.0f;
        float targetReduction = 0.0f;
        float reductionStep = 0.0f;
        float builtReduction = -1.0f; // reduction the cut coefficients were last made for
    };

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateDetectorCoefficients() noexcept;
    void updateCutCoefficients (ChannelState& ch) noexcept;
    void runGainComputer() noexcept;
    void startBlock() noexcept;
    int stretchLength (int samplesLeft) const noexcept;
    void finishStretch (const std::array<float*, maxChannels>& data, int c, int i, int length, float level,
                        float& blockMaxReduction) noexcept;
    void endBlock (float blockMaxReduction) noexcept;
    float follow (float envelope, float e) const noexcept
    {
        return e > envelope ? envelope * attackCoeff + (1.0f - attackCoeff) * e : envelope * releaseCoeff + (1.0f - releaseCoeff) * e;
    }
    void runCut (const std::array<float*, maxChannels>& data, int c, int from, int to, float& blockMaxReduction) noexcept;
    double centreOmega() const noexcept;

    bool prepared = false;
    float sampleRate = 44100.0f;
    int numChannels = 0;
    float frequency = 120.0f;
    float q = 0.5f;
    float threshold = -6.0f;
    float range = 6.0f;
    float amount = 1.0f;
    bool link = true;
    float knee = 4.0f;
    float detectorFloor = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float linkedLevel = 0.0f;
    float maxCut = 0.0f;
    double centreSine = 0.0, centreCosine = 1.0;
    std::array<ChannelState, maxChannels> channels {};
    int rampRemaining = 0;
    int sampleCounter = 0;
    int interval = 8;

    float incomingFrequency = 120.0f, incomingQ = 0.5f, incomingThreshold = -6.0f, incomingRange = 6.0f,
          incomingAmount = 1.0f, incomingLink = 1.0f, incomingKnee = 4.0f;

    Ramp linkRamp, thresholdRamp, rangeRamp, amountRamp, kneeRamp;

    float meter = meterIdle;
};
