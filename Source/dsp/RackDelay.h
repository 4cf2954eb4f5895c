#pragma once

#include "common/Biquad.h"
#include "common/BlockRamp.h"
#include "common/SampleRing.h"
#include "common/StateVariableTpt.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

struct ParameterSnapshot;

// The rack's stereo feedback delay: 20 to 2000 ms, free or in note divisions of the host tempo,
// with a modulated read position, a filtered and soft-clipped feedback path, an equal-power mix
// and an output level. Time changes glide (free time) or crossfade (divisions, mode changes), and
// switching on starts from cleared lines with staged fades.
class RackDelay
{
public:
    // The rack's memory of the previous parameter update.
    struct PreviousValues
    {
        bool on = false;
        bool modMode = false;
        bool stereoMode = false;
        bool sync = false;
        int division = -1;
    };

    static constexpr int numDivisions = 14;
    static float beatsOfDivision (int division) noexcept;

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;

    // `tempoMemory` is the rack's last valid host tempo; it is updated here.
    void setParameters (const ParameterSnapshot&, double sampleRate, double& tempoMemory, const PreviousValues&) noexcept;

    bool isActive() const noexcept;

    void process (juce::dsp::AudioBlock<float> block, double sampleRate, bool vibratoMode, bool stereoMode) noexcept;

    // For tests: the delay time the unit aims at, in ms.
    float getTargetTimeMs() const noexcept { return timeMs.getTargetValue(); }
    int getLineSize() const noexcept { return lineSize; }

private:
    using BlockRamp = kestrum::dsp::BlockRamp;
    using Smoother = BlockRamp::Smoother;

    // The block's span of every smoothed control.
    struct BlockRamps
    {
        BlockRamp time, fade, mix, feedback, level, depth, rate, offset, tap, wet, levelBlend, change;
    };

    // One sample's read-head modulation and the range the modulated head may use.
    struct Modulation
    {
        std::array<float, 2> phaseIncrement, depth;
        float offset, rightPhaseOffset, driftAmount;
        float shortest, longest;
    };

    // Where the read head is: one position, or a crossfade between the old and the new one.
    struct ReadHead
    {
        bool crossfading = false;
        float delay = 0.0f, weightFrom = 0.0f, weightTo = 1.0f;
    };

    struct LineRead
    {
        float output, feedbackSource;
    };

    // One sample's output ducks and gates.
    struct Ducks
    {
        bool divisionCrossfade;
        float shift, sync, division, zeroCrossGate, echoGain;
    };

    // The feedback loop's gain and the drive into its soft clip.
    struct FeedbackShape
    {
        float loopGain, drive;
    };

    static FeedbackShape feedbackShapeFor (float feedbackNow) noexcept;
    static float delayTimeMs (const ParameterSnapshot&, double& tempoMemory) noexcept;
    void clearForStart() noexcept;
    void requestTimeChange (float delaySamples, int kind) noexcept;
    float timeTargetInSamples() const noexcept;
    void updateHighPass (double sampleRate) noexcept;
    void applyLevel (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, BlockRamp level, BlockRamp levelBlend) noexcept;

    void followChannelLayout (int channels, bool stereoMode) noexcept;
    BlockRamps takeBlockRamps (int numSamples, double rate, bool vibratoMode, bool stereoMode) noexcept;
    void renderEchoes (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, double rate, const BlockRamps&) noexcept;
    bool isSettled (const BlockRamps&) const noexcept;
    void renderSettledEchoes (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, double rate, const BlockRamps&) noexcept;
    // The steps of renderSettledEchoes, beside it in RackDelay.cpp.
    struct SettledRun;
    Modulation modulationAt (const BlockRamps&, float t, float changeNow, float sampleRateF, float maxRead) const noexcept;
    void startPendingTimeChange (float shortest, float longest, double rate) noexcept;
    ReadHead moveReadHead (float wanted, float shortest, float longest) noexcept;
    Ducks advanceDucks (float changeNow, bool crossfading, double rate) noexcept;
    float echoCutoff (bool crossfading) noexcept;
    std::array<float, 2> advanceDrift (float driftAmount, float sampleRateF) noexcept;
    float modulationOffset (int ch, const Modulation&, float drift) noexcept;
    LineRead readLine (int ch, const ReadHead&, float modulation, float maxRead) noexcept;
    float widenRight (float x, float tapAmount) noexcept;
    void feedLine (int ch, float input, float feedbackSource, const FeedbackShape&, float echoPathGain) noexcept;
    float filterEcho (int ch, float x, float cutoff, float sampleRateF) noexcept;
    void noteZeroCrossing (int ch, float echo) noexcept;
    float limitWet (int ch, float wet) noexcept;
    void advanceSampleCounters (bool divisionCrossfade) noexcept;
    void holdDryWhileStarting (juce::dsp::AudioBlock<float>& block, int channels, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    int lineSize = 0;
    int tapDelay = 0;

    // Read by third-order Lagrange interpolation, before each push.
    std::array<kestrum::dsp::SampleRing, 2> lines;
    kestrum::dsp::SampleRing tapLine;
    static constexpr float lowPassResonance = 0.707f;
    std::array<kestrum::dsp::StateVariableTpt, 2> lowPass;
    std::array<float, 2> lowPassCutoff { 7000.0f, 7000.0f };
    juce::AudioBuffer<float> dryBuffer;

    std::array<kestrum::dsp::Biquad, 2> highPass;
    double highPassRate = 0.0;
    float highPassFrequency = 0.0f;

    std::array<float, 2> modPhase {};
    std::array<float, 2> limiterGain { 1.0f, 1.0f };
    std::array<bool, 2> zeroCrossFlag {};
    std::array<int, 2> zeroCrossCounter {};
    std::array<float, 2> lastEcho {};
    float driftPhaseA = 0.0f, driftPhaseB = 0.0f;

    Smoother timeMs, fade, mix, feedback, level, modDepth, modRate, stereoOffset, stereoTap, wetEnable, echoGain,
        changeAmount, shiftDuck, syncDuck, divisionDuck, zeroCrossGate;
    // Brings the output level in and out with the unit so switching it on or off does not step the
    // dry signal's level; 1 while the unit runs.
    Smoother levelBlend;

    float currentDelay = 0.0f, targetDelay = 0.0f, crossfadeFrom = 0.0f, crossfadeTo = 0.0f;
    int crossfadeLength = 1, crossfadeCount = 0, cooldown = 0;
    float pendingDelay = 0.0f;
    int pendingKind = 0;
    bool pending = false;
    int crossfadeKind = 0;
    int divisionHold = 0;
    int shiftDuckHold = 0;

    bool offPending = false;
    int startupCount = 0;
    bool echoWait = false;
    bool syncEnabled = false;
    bool previousStereo = false;
    int previousChannels = 0;
    bool unitOn = false;

    float limiterCeiling = 1.0f;
    float limiterRelease = 0.0f;
};
