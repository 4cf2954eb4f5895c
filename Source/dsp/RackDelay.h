#pragma once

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
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct BlockRamp
    {
        float first = 0.0f, last = 0.0f;
        float at (float t) const noexcept { return first + (last - first) * t; }
    };

    static BlockRamp advance (Smoother&, int numSamples) noexcept;

    void clearForStart() noexcept;
    void requestTimeChange (float delaySamples, int kind) noexcept;
    float timeTargetInSamples() const noexcept;
    void updateHighPass (double sampleRate) noexcept;
    void applyLevel (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, BlockRamp level, BlockRamp levelBlend) noexcept;

    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
    int lineSize = 0;
    int tapDelay = 0;

    std::array<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>, 2> lines;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> tapLine;
    std::array<juce::dsp::StateVariableTPTFilter<float>, 2> lowPass;
    std::array<float, 2> lowPassCutoff { 7000.0f, 7000.0f };
    juce::AudioBuffer<float> dryBuffer;

    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const auto y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void clear() noexcept { s1 = s2 = 0.0f; }
    };

    std::array<Biquad, 2> highPass;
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
