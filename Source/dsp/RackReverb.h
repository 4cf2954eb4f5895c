#pragma once

#include "ReverbCore.h"
#include "common/BlockRamp.h"
#include "common/SampleRing.h"
#include "common/StateVariableTpt.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

struct ParameterSnapshot;

// The rack's reverb: a predelay (crossfaded between two lines when it changes), a body core whose
// decay follows the decay knob and a darker tail core that follows the tail knob, wet high- and
// low-pass filters, an equal-power mix, on/off fades, a short wait while the lines fill, and the
// recovery of a core whose output turned non-finite.
class RackReverb
{
public:
    RackReverb();

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void setParameters (const ParameterSnapshot&, double sampleRate) noexcept;
    void process (juce::dsp::AudioBlock<float> block, double sampleRate) noexcept;
    bool isActive() const noexcept;

    // Counters of non-finite core output; only counted, never read by the unit.
    int getNonFiniteBlocks() const noexcept { return nonFiniteBlocks.load(); }
    int getRecoveriesStarted() const noexcept { return recoveriesStarted.load(); }
    int getNonFiniteBlocksDuringHold() const noexcept { return nonFiniteDuringHold.load(); }

    enum class Core { body, tail };

    // Test seam: the next processed block of that core behaves as if the core had produced a NaN.
    void simulateNonFiniteOutputForTesting (Core which) noexcept { injectFault[which == Core::body ? 0 : 1] = true; }

    const ReverbCore::Parameters& getBodyParameters() const noexcept { return bodyParams; }
    const ReverbCore::Parameters& getTailParameters() const noexcept { return tailParams; }
    const ReverbCore& getBodyCore() const noexcept { return bodyCore; }
    const ReverbCore& getTailCore() const noexcept { return tailCore; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    using BlockRamp = kestrum::dsp::BlockRamp;

    // The block's span of every smoothed control.
    struct BlockRamps
    {
        BlockRamp fade, tail, tailSend, tailReturn, mix, gate, input, highPassHz, lowPassHz, predelayMs, decay, bodyOutput, tailOutput;
    };

    BlockRamps takeBlockRamps (int numSamples) noexcept;
    void countDownHolds (int numSamples) noexcept;
    void takeInput (const juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps&) noexcept;
    void applyPredelay (int numSamples) noexcept;
    void delaySettled (int numSamples) noexcept;
    void runCores (int numSamples) noexcept;
    bool checkCore (Core, int numSamples, BlockRamp outputGain) noexcept;
    bool tailInUse (const BlockRamps&) const noexcept;
    void sendToTail (int numSamples, BlockRamp send) noexcept;
    void recoverCore (Core, int numSamples) noexcept;
    void sumCores (int numSamples, BlockRamp tailReturn) noexcept;
    void filterWet (int numSamples, float decayAmount, const BlockRamps&) noexcept;
    void mixEqualPower (juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps&) const noexcept;

    void writeBodyFields (float d) noexcept;
    void writeTailFields (float w) noexcept;
    void processCore (ReverbCore&, juce::AudioBuffer<float>&, int numSamples, bool copyToFurtherChannels) noexcept;
    bool limitCoreOutput (juce::AudioBuffer<float>&, int numSamples, BlockRamp gain, std::array<float, 2>& lastFinite) noexcept;
    void setWetFilterCutoffs (float decay, float highPassHz, float lowPassHz) noexcept;

    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    int numChannels = 0;

    juce::AudioBuffer<float> bodyBuffer, tailBuffer, dryBuffer;
    // One ring per channel holds the input; the two predelay lines read it at their own delays,
    // by linear interpolation before each push.
    std::vector<kestrum::dsp::SampleRing> predelayRings;
    int maximumPredelay = 1;
    std::array<kestrum::dsp::StateVariableTpt, 2> highPass, lowPass;

    ReverbCore bodyCore, tailCore;
    ReverbCore::Parameters bodyParams, tailParams;

    Ramp fade, inputGain, mix, gate, highPassHz, lowPassHz, predelayMsRamp, decay, tail, tailSend, tailReturn, bodyOutput, tailOutput;

    float predelayMs = 22.0f;
    float wantedPredelay = 0.0f;
    std::array<float, 2> lineDelay {};
    int activeLine = 0;
    int crossfadeCounter = 0, crossfadeLength = 1;
    int holdCounter = 0, holdLength = 1;

    bool offPending = false;
    bool tailActive = false;
    bool wasOn = false;
    int switchOnWait = 0;

    std::array<std::array<float, 2>, 2> lastFinite {};
    std::array<int, 2> recoveryHold {};
    int recoveryHoldLength = 1;
    std::array<bool, 2> injectFault {};

    std::atomic<int> nonFiniteBlocks { 0 }, recoveriesStarted { 0 }, nonFiniteDuringHold { 0 };
};
