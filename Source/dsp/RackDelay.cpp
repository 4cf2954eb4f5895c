#include "RackDelay.h"

#include "DelayLineSizing.h"
#include "LfoSine.h"
#include "common/SampleMath.h"
#include "ParameterSnapshot.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

int roundedSamples (double seconds, double rate) noexcept { return std::max (1, (int) std::round (seconds * rate)); }

float wrapTwoPi (float phase) noexcept
{
    if (phase >= twoPi)
        phase -= twoPi * std::floor (phase / twoPi);

    return phase;
}

void configure (juce::SmoothedValue<float>& s, double rate, double seconds, float initial) noexcept
{
    s.reset (rate, seconds);
    s.setCurrentAndTargetValue (initial);
}
} // namespace

float RackDelay::beatsOfDivision (int division) noexcept
{
    static constexpr float beats[numDivisions] = { 4.0f, 3.0f, 2.0f, 1.333333f, 1.5f, 1.0f, 0.666667f,
                                                   0.75f, 0.5f, 0.333333f, 0.375f, 0.25f, 0.166667f, 0.125f };
    return beats[std::clamp (division, 0, numDivisions - 1)];
}

void RackDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;

    const auto maxDelay = (int) (sampleRate * 5.5);
    lineSize = delayLineSize (maxDelay);

    for (auto& line : lines)
        line.allocate (lineSize);

    const auto maxTap = (int) (sampleRate * 0.01);
    tapLine.allocate (delayLineSize (maxTap));
    tapDelay = std::min ((int) std::round (sampleRate * 0.008), delayLineSize (maxTap) - 2);

    for (auto& f : lowPass)
    {
        f.setCutoff (std::min (7000.0f, 0.49f * (float) sampleRate), lowPassResonance, sampleRate);
        f.reset();
    }

    lowPassCutoff = { 7000.0f, 7000.0f };
    dryBuffer.setSize (2, maximumBlockSize, false, true, false);
    dryBuffer.clear();

    for (auto& hp : highPass)
        hp.reset();

    highPassRate = 0.0;
    updateHighPass (sampleRate);

    configure (timeMs, sampleRate, 0.025, 250.0f);
    configure (fade, sampleRate, 0.02, 0.0f);
    configure (mix, sampleRate, 0.023, 0.0f);
    configure (feedback, sampleRate, 0.023, 0.0f);
    configure (level, sampleRate, 0.023, 1.0f);
    configure (modDepth, sampleRate, 0.023, 0.0f);
    configure (modRate, sampleRate, 0.023, 0.75f);
    configure (stereoOffset, sampleRate, 0.023, 0.0f);
    configure (stereoTap, sampleRate, 0.023, 0.0f);
    configure (wetEnable, sampleRate, 0.15, 0.0f);
    configure (echoGain, sampleRate, 0.02, 1.0f);
    configure (changeAmount, sampleRate, 0.08, 0.0f);
    configure (shiftDuck, sampleRate, 0.01, 1.0f);
    configure (syncDuck, sampleRate, 0.012, 1.0f);
    configure (divisionDuck, sampleRate, 0.008, 1.0f);
    configure (zeroCrossGate, sampleRate, 0.01, 1.0f);
    configure (levelBlend, sampleRate, 0.02, 0.0f);

    limiterCeiling = std::pow (10.0f, -0.0005f);
    limiterRelease = (float) (1.0 - std::exp (-1.0 / (0.2 * sampleRate)));

    crossfadeLength = roundedSamples (0.05, sampleRate);
    currentDelay = crossfadeFrom = crossfadeTo = pendingDelay = targetDelay = (float) (0.25 * sampleRate);
    crossfadeCount = cooldown = 0;
    pendingKind = crossfadeKind = 0;
    pending = false;
    divisionHold = shiftDuckHold = 0;
    offPending = echoWait = syncEnabled = previousStereo = unitOn = false;
    startupCount = previousChannels = 0;

    modPhase = {};
    limiterGain = { 1.0f, 1.0f };
    zeroCrossFlag = {};
    zeroCrossCounter = {};
    lastEcho = {};
    driftPhaseA = 0.0f;
    driftPhaseB = 0.37f * pi;
}

float RackDelay::timeTargetInSamples() const noexcept
{
    const auto ms = timeMs.getTargetValue() > 1.0f ? timeMs.getTargetValue() : 250.0f;
    return (float) (ms * sampleRate / 1000.0);
}

void RackDelay::reset() noexcept
{
    for (auto& line : lines)
        line.clear();

    tapLine.clear();

    for (auto& f : lowPass)
        f.reset();

    for (auto& hp : highPass)
        hp.reset();

    dryBuffer.clear();
    crossfadeCount = cooldown = 0;
    crossfadeKind = 0;
    pending = false;
    pendingKind = 0;
    divisionHold = shiftDuckHold = 0;
    zeroCrossFlag = {};
    zeroCrossCounter = {};
    lastEcho = {};
    startupCount = 0;
    offPending = false;
    echoWait = false;
    limiterGain = { 1.0f, 1.0f };

    for (auto* s : { &echoGain, &shiftDuck, &syncDuck, &divisionDuck, &zeroCrossGate })
        s->setCurrentAndTargetValue (1.0f);

    modPhase = {};
    driftPhaseA = 0.0f;
    driftPhaseB = 0.37f * pi;
    currentDelay = crossfadeFrom = crossfadeTo = pendingDelay = targetDelay = timeTargetInSamples();
    highPassRate = 0.0;
}

void RackDelay::clearForStart() noexcept
{
    for (auto& line : lines)
        line.clear();

    for (auto& hp : highPass)
        hp.reset();

    for (auto& f : lowPass)
    {
        f.reset();
        f.setCutoff (std::min (7000.0f, 0.49f * (float) sampleRate), lowPassResonance, sampleRate);
    }

    lowPassCutoff = { 7000.0f, 7000.0f };
    tapLine.clear();

    modPhase = {};
    driftPhaseA = 0.0f;
    driftPhaseB = 0.37f * pi;
    limiterGain = { 1.0f, 1.0f };
    changeAmount.setCurrentAndTargetValue (0.0f);

    offPending = false;
    echoWait = false;
    pending = false;
    crossfadeCount = 0;
    crossfadeKind = 0;
    shiftDuckHold = 0;
    zeroCrossFlag = {};
    zeroCrossCounter = {};
    lastEcho = {};
    divisionHold = 0;

    for (auto* s : { &shiftDuck, &syncDuck, &divisionDuck, &zeroCrossGate, &echoGain })
        s->setCurrentAndTargetValue (1.0f);

    currentDelay = crossfadeFrom = crossfadeTo = pendingDelay = timeTargetInSamples();
}

void RackDelay::requestTimeChange (float delaySamples, int kind) noexcept
{
    if (! std::isfinite (delaySamples))
        return;

    if (! pending || std::abs (delaySamples - pendingDelay) >= 0.5f)
    {
        pendingDelay = delaySamples;
        pending = true;
    }

    pendingKind = kind;
}

float RackDelay::delayTimeMs (const ParameterSnapshot& s, double& tempoMemory) noexcept
{
    if (! s.delayRackSync)
        return s.delayRackTime;

    // Without a valid host tempo the last one heard holds, or 120 BPM before any.
    double tempo = s.tempoBpm;

    if (tempo > 1.0 && std::isfinite (tempo))
        tempoMemory = tempo;
    else if (tempoMemory > 1.0)
        tempo = tempoMemory;
    else
        tempo = tempoMemory = 120.0;

    return (float) (60000.0 / tempo * beatsOfDivision (s.delayRackDivision));
}

void RackDelay::setParameters (const ParameterSnapshot& s, double rate, double& tempoMemory, const PreviousValues& previous) noexcept
{
    timeMs.setTargetValue (std::clamp (delayTimeMs (s, tempoMemory), 20.0f, 2000.0f));
    mix.setTargetValue (std::clamp (s.delayRackMix, 0.0f, 1.0f));
    feedback.setTargetValue (std::clamp (s.delayRackFeedback, 0.0f, 1.5f));
    level.setTargetValue (kestrum::dsp::decibelsToGain (s.delayRackLevel));
    modDepth.setTargetValue (std::clamp (s.delayRackModDepth, 0.0f, 1.0f));
    syncEnabled = s.delayRackSync;

    const auto on = s.delayRackOn;

    // Division, modulation-mode and stereo-mode changes while on move the read head by a crossfade.
    if (on)
    {
        if (s.delayRackSync && previous.sync && s.delayRackDivision != previous.division)
        {
            requestTimeChange ((float) (timeMs.getTargetValue() * rate / 1000.0), 0);
            divisionHold = roundedSamples (0.025, rate);
        }

        if (s.delayRackModMode != previous.modMode)
            requestTimeChange (targetDelay, 1);

        if (s.delayRackStereoMode != previous.stereoMode)
            requestTimeChange (targetDelay, 2);
    }

    // A start (switch-on or transport) begins from cleared lines, dry until they fill.
    if (! on && previous.on)
        offPending = true;

    if (on && ! previous.on)
    {
        offPending = false;
        clearForStart();
        startupCount = roundedSamples (0.02, rate);
        fade.setCurrentAndTargetValue (0.0f);
        wetEnable.setCurrentAndTargetValue (0.0f);
        echoGain.setCurrentAndTargetValue (0.0f);
        echoWait = true;
    }

    if (on && s.playbackStarted)
    {
        offPending = false;
        startupCount = std::max (startupCount, roundedSamples (0.02, rate));
        echoWait = true;
        fade.setCurrentAndTargetValue (0.0f);
        wetEnable.setCurrentAndTargetValue (0.0f);
        echoGain.setCurrentAndTargetValue (0.0f);
    }

    if (! on)
    {
        startupCount = 0;
        fade.setTargetValue (0.0f);
    }
    else if (startupCount <= 0)
    {
        fade.setTargetValue (1.0f);
    }

    levelBlend.setTargetValue (on ? 1.0f : 0.0f);
    wetEnable.setTargetValue ((on && ! offPending && startupCount <= 0) ? 1.0f : 0.0f);
    unitOn = on;
}

bool RackDelay::isActive() const noexcept
{
    return offPending || startupCount > 0 || fade.isSmoothing() || fade.getTargetValue() > 1.0e-4f
           || levelBlend.isSmoothing() || levelBlend.getTargetValue() > 1.0e-4f;
}

void RackDelay::updateHighPass (double rate) noexcept
{
    constexpr float frequency = 60.0f;

    if (rate == highPassRate && std::abs (frequency - highPassFrequency) <= 0.01f)
        return;

    highPassRate = rate;
    highPassFrequency = frequency;

    const auto K = std::tan (pi * frequency / (float) rate);
    const auto h = 1.0f / (1.0f + K / 0.707f + K * K);

    for (auto& hp : highPass)
    {
        hp.setNormalised (h, -2.0f * h, h, 2.0f * h * (K * K - 1.0f), h * (1.0f - K / 0.707f + K * K));
    }
}

void RackDelay::applyLevel (juce::dsp::AudioBlock<float>& block, int channels, int n, BlockRamp lvl, BlockRamp blend) noexcept
{
    const auto applied = [] (float l, float b) { return 1.0f + (l - 1.0f) * std::clamp (b, 0.0f, 1.0f); };
    const auto start = applied (lvl.first, blend.first);
    const auto end = applied (lvl.last, blend.last);

    if (std::abs (start - 1.0f) <= 1.0e-6f && std::abs (end - 1.0f) <= 1.0e-6f)
        return;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);

        for (int i = 0; i < n; ++i)
        {
            const auto t = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
            out[i] *= start + (end - start) * t;
        }
    }
}

namespace
{
// How strongly a moving delay time thins the echoes, the modulation depth and the drift; a synced
// delay moves in larger jumps and is spared more.
struct ChangeSensitivity
{
    float echo, depth, drift;
};

ChangeSensitivity sensitivityFor (bool sync) noexcept
{
    return sync ? ChangeSensitivity { 0.35f, 0.65f, 0.85f } : ChangeSensitivity { 0.65f, 0.85f, 1.0f };
}

const float shiftDuckLevel = std::pow (10.0f, -0.2f);
const float crossfadeDuckLevel = std::pow (10.0f, -0.15f);

forcedinline float finite (float x) noexcept { return kestrum::dsp::finiteOrZero (x); }

forcedinline kestrum::amp::Float4 finite (kestrum::amp::Float4 x) noexcept
{
    const kestrum::amp::Float4 zero (0.0f);
    return select ((x - x) == zero, x, zero);
}

// A rational tanh, r = n / d, then r / (1 + 0.35 |r|), in one division: n / (d + 0.35 |n|) (d > 0).
template <typename T>
forcedinline T softClipFeedback (T x) noexcept
{
    using std::abs;
    const T numerator = x * (x * x + T (27.0f));
    return numerator / ((T (9.0f) * x * x + T (27.0f)) + T (0.35f) * abs (numerator));
}

// What a line takes in: the input plus the high-passed, driven and soft-clipped feedback.
template <typename T>
forcedinline T lineInputFrom (T input, T highPassed, T drive, T loopGain, T echoPathGain) noexcept
{
    const T driven = finite (drive * finite (highPassed));
    return finite (input + loopGain * softClipFeedback (driven) * echoPathGain);
}

forcedinline float lineInput (kestrum::dsp::Biquad& highPass, float input, float feedbackSource, float drive, float loopGain,
                              float echoPathGain) noexcept
{
    return lineInputFrom (input, highPass.processSample (feedbackSource), drive, loopGain, echoPathGain);
}

// Where a read `delay` samples back (4 or more) starts, `ahead` pushes after now: the age of its
// first sample from now and its fraction past that sample.
struct LagrangeRead
{
    int age;
    float fraction;
};

forcedinline LagrangeRead lagrangeRead (float delay, int ahead) noexcept
{
    const auto whole = (int) delay;
    return { whole - 1 - ahead, (delay - (float) whole) + 1.0f };
}

forcedinline float readLagrange (const kestrum::dsp::SampleRing& line, float delay) noexcept
{
    const auto at = lagrangeRead (delay, 0);
    return kestrum::dsp::lagrangeOf (line.ago (at.age), line.ago (at.age + 1), line.ago (at.age + 2), line.ago (at.age + 3), at.fraction);
}

// Instant attack, slow release, just under full scale.
forcedinline float limited (float wet, float& gain, float ceiling, float release) noexcept
{
    const auto magnitude = std::abs (wet);
    const auto wantedGain = magnitude > ceiling ? ceiling / (magnitude + 1.0e-12f) : 1.0f;

    if (wantedGain < gain)
        gain = wantedGain;
    else
        gain += (1.0f - gain) * release;

    return wet * gain;
}
} // namespace

// Above 100 % the loop drives its soft clip harder instead of growing without bound.
forcedinline RackDelay::FeedbackShape RackDelay::feedbackShapeFor (float feedbackNow) noexcept
{
    const auto amount = std::clamp (feedbackNow, 0.0f, 1.5f);

    if (amount <= 1.0f)
        return { amount * 0.98f, 1.0f };

    const auto over = kestrum::dsp::clamp01 ((amount - 1.0f) * 2.0f);
    return { 0.98f + 0.015f * over, 1.0f + 2.0f * over };
}

void RackDelay::followChannelLayout (int channels, bool stereoMode) noexcept
{
    // A change between mono and stereo restarts the right channel from the left's phase.
    if (previousChannels > 0 && (previousChannels >= 2) != (channels >= 2))
    {
        lines[1].clear();
        highPass[1].reset();
        tapLine.clear();
        modPhase[1] = modPhase[0];
    }

    if (stereoMode != previousStereo)
        modPhase[1] = modPhase[0];

    previousChannels = channels;
    previousStereo = stereoMode;
}

RackDelay::BlockRamps RackDelay::takeBlockRamps (int numSamples, double rate, bool vibratoMode, bool stereoMode) noexcept
{
    stereoTap.setTargetValue (stereoMode ? 1.0f : 0.0f);
    stereoOffset.setTargetValue (stereoMode ? 1.0f : 0.0f);
    modRate.setTargetValue (vibratoMode ? 0.25f : 0.75f);

    BlockRamps ramps;
    ramps.time = BlockRamp::advance (timeMs, numSamples);
    ramps.fade = BlockRamp::advance (fade, numSamples);
    ramps.mix = BlockRamp::advance (mix, numSamples);
    ramps.feedback = BlockRamp::advance (feedback, numSamples);
    ramps.level = BlockRamp::advance (level, numSamples);
    ramps.depth = BlockRamp::advance (modDepth, numSamples);
    ramps.rate = BlockRamp::advance (modRate, numSamples);
    ramps.offset = BlockRamp::advance (stereoOffset, numSamples);
    ramps.tap = BlockRamp::advance (stereoTap, numSamples);
    ramps.wet = BlockRamp::advance (wetEnable, numSamples);
    ramps.levelBlend = BlockRamp::advance (levelBlend, numSamples);

    // The faster the delay time moves, the more the echoes, the modulation and the drift give way,
    // so a swept time reads as a pitch bend rather than a warble.
    const auto speed = rate > 1.0 ? std::abs (ramps.time.last - ramps.time.first) / (float) (numSamples / rate) : 0.0f;
    const auto low = syncEnabled ? 60.0f : 30.0f;
    const auto high = syncEnabled ? 240.0f : 140.0f;
    changeAmount.setTargetValue (kestrum::dsp::clamp01 ((speed - low) / (high - low)));
    ramps.change = BlockRamp::advance (changeAmount, numSamples);
    return ramps;
}

forcedinline RackDelay::Modulation RackDelay::modulationAt (const BlockRamps& ramps, float t, float changeNow, float sampleRateF,
                                               float maxRead) const noexcept
{
    using kestrum::dsp::clamp01;
    const auto sensitivity = sensitivityFor (syncEnabled);
    const auto offsetNow = ramps.offset.at (t);
    const auto spread = clamp01 (offsetNow);
    const auto depthNow = ramps.depth.at (t);

    Modulation m;
    m.offset = offsetNow;

    // The two channels run slightly apart in rate and depth when the stereo offset is on.
    const auto increment = ramps.rate.at (t) * twoPi / sampleRateF;
    m.phaseIncrement = { increment * (1.0f - 0.01f * spread), increment * (1.0f + 0.01f * spread) };
    const auto depthSamples = (1.0f - changeNow * sensitivity.depth) * depthNow * 2.5f * sampleRateF / 1000.0f;
    m.depth = { depthSamples * (1.0f - 0.04f * spread), depthSamples * (1.0f + 0.04f * spread) };
    m.rightPhaseOffset = offsetNow * halfPi * (1.0f + depthNow);
    m.driftAmount = spread * 0.7f * (1.0f - changeNow * sensitivity.drift);

    // Keep the modulated read head inside the line; a line too short for the swing loses it.
    const auto swing = std::max (m.depth[0], m.depth[1]);
    m.shortest = swing + 4.0f + m.driftAmount;
    m.longest = maxRead - swing - m.driftAmount;

    if (m.longest <= m.shortest)
    {
        m.shortest = 4.0f;
        m.longest = maxRead;
        m.depth = { 0.0f, 0.0f };
    }

    return m;
}

forcedinline void RackDelay::startPendingTimeChange (float shortest, float longest, double rate) noexcept
{
    if (! (pending && crossfadeCount == 0 && cooldown == 0))
        return;

    crossfadeTo = std::clamp (pendingDelay, shortest, longest);
    crossfadeFrom = std::clamp (currentDelay, shortest, longest);
    crossfadeLength = roundedSamples (0.05, rate);
    crossfadeCount = crossfadeLength;
    crossfadeKind = pendingKind;
    cooldown = crossfadeLength + roundedSamples (0.006, rate);
    pending = false;

    if (crossfadeKind == 0)
    {
        // A division change gates the echoes until each channel's echo crosses zero, so the
        // jump between the two read heads does not click.
        zeroCrossGate.reset ((int) std::floor (rate * (syncEnabled ? 0.016 : 0.01)));
        zeroCrossGate.setCurrentAndTargetValue (0.0f);
        const auto count = std::max (1, (int) std::round (rate * (syncEnabled ? 0.018 : 0.01)));
        zeroCrossFlag = { true, true };
        zeroCrossCounter = { count, count };
        lastEcho = {};
    }
    else
    {
        zeroCrossGate.setCurrentAndTargetValue (1.0f);
    }
}

forcedinline RackDelay::ReadHead RackDelay::moveReadHead (float wanted, float shortest, float longest) noexcept
{
    ReadHead head;
    head.crossfading = crossfadeCount > 0;

    if (! head.crossfading)
    {
        head.delay = std::clamp (wanted, shortest, longest);
        currentDelay = targetDelay = head.delay;
        return head;
    }

    // Equal-power crossfade from the old read position to the new one.
    const auto progress = kestrum::dsp::clamp01 (1.0f - (float) crossfadeCount / (float) crossfadeLength);
    head.weightFrom = std::cos (progress * halfPi);
    head.weightTo = std::sin (progress * halfPi);
    currentDelay = std::clamp (crossfadeFrom + (crossfadeTo - crossfadeFrom) * progress, shortest, longest);
    return head;
}

forcedinline RackDelay::Ducks RackDelay::advanceDucks (float changeNow, bool crossfading, double rate) noexcept
{
    // A fast free-time sweep ducks the output and holds the duck a little after the sweep stops.
    const auto shifting = ! syncEnabled && changeNow >= 0.2f;

    if (shifting)
        shiftDuckHold = roundedSamples (0.03, rate);

    const auto shiftActive = shifting || shiftDuckHold > 0;

    if (changeNow < 0.2f && shiftDuckHold > 0)
        --shiftDuckHold;

    Ducks ducks;
    ducks.divisionCrossfade = crossfading && crossfadeKind == 0;
    shiftDuck.setTargetValue (shiftActive ? shiftDuckLevel : 1.0f);
    syncDuck.setTargetValue (syncEnabled && crossfading ? crossfadeDuckLevel : 1.0f);
    divisionDuck.setTargetValue (ducks.divisionCrossfade ? crossfadeDuckLevel : 1.0f);
    ducks.shift = shiftDuck.getNextValue();
    ducks.sync = syncDuck.getNextValue();
    ducks.division = divisionDuck.getNextValue();
    ducks.zeroCrossGate = ducks.divisionCrossfade ? zeroCrossGate.getNextValue() : 1.0f;
    ducks.echoGain = echoGain.getNextValue();
    return ducks;
}

forcedinline float RackDelay::echoCutoff (bool crossfading) noexcept
{
    // Darker echoes while a synced division change crossfades, and briefly after.
    const auto cutoff = (syncEnabled && crossfadeKind == 0 && (crossfading || divisionHold > 0)) ? 4000.0f : 7000.0f;

    if (divisionHold > 0)
        --divisionHold;

    return cutoff;
}

forcedinline std::array<float, 2> RackDelay::advanceDrift (float driftAmount, float sampleRateF) noexcept
{
    driftPhaseA = wrapTwoPi (driftPhaseA + 0.3455752f / sampleRateF);
    driftPhaseB = wrapTwoPi (driftPhaseB + 0.5215044f / sampleRateF);
    return { kestrum::dsp::lfoSine (driftPhaseA) * driftAmount, kestrum::dsp::lfoSine (driftPhaseB) * driftAmount };
}

forcedinline float RackDelay::modulationOffset (int ch, const Modulation& m, float drift) noexcept
{
    auto& phase = modPhase[(size_t) ch];
    phase = wrapTwoPi (phase + m.phaseIncrement[(size_t) ch]);
    auto lfo = kestrum::dsp::lfoSine (phase);

    // The right channel's LFO leads by up to a quarter turn as the stereo offset comes in.
    if (ch == 1)
        lfo = lfo + (kestrum::dsp::lfoSine (phase + m.rightPhaseOffset) - lfo) * m.offset;

    return drift + lfo * m.depth[(size_t) ch];
}

forcedinline RackDelay::LineRead RackDelay::readLine (int ch, const ReadHead& head, float modulation, float maxRead) noexcept
{
    auto& line = lines[(size_t) ch];

    if (! head.crossfading)
    {
        const auto x = readLagrange (line, std::clamp (head.delay + modulation, 4.0f, maxRead));
        return { x, x };
    }

    const auto from = readLagrange (line, std::clamp (crossfadeFrom + modulation, 4.0f, maxRead));
    const auto to = readLagrange (line, std::clamp (crossfadeTo + modulation, 4.0f, maxRead));
    const auto blended = from * head.weightFrom + to * head.weightTo;
    // A division change feeds back only the old time until the crossfade ends, so the two
    // rhythms do not pile up in the loop.
    return { blended, crossfadeKind == 0 ? from : blended };
}

forcedinline float RackDelay::widenRight (float x, float tapAmount) noexcept
{
    tapLine.push (x);
    return (1.0f - tapAmount) * x + tapAmount * tapLine.linear ((float) tapDelay, 1);
}

forcedinline void RackDelay::feedLine (int ch, float input, float feedbackSource, const FeedbackShape& shape, float echoPathGain) noexcept
{
    lines[(size_t) ch].push (lineInput (highPass[(size_t) ch], input, feedbackSource, std::min (shape.drive, 1.5f), shape.loopGain, echoPathGain));
}

forcedinline float RackDelay::filterEcho (int ch, float x, float cutoff, float sampleRateF) noexcept
{
    if (cutoff != lowPassCutoff[(size_t) ch])
    {
        lowPassCutoff[(size_t) ch] = cutoff;
        lowPass[(size_t) ch].setCutoff (std::min (cutoff, 0.49f * sampleRateF), lowPassResonance, sampleRate);
    }

    const auto echo = lowPass[(size_t) ch].lowPass (kestrum::dsp::finiteOrZero (x));

    // After a start the echoes fade in from the first one actually heard, not from the switch.
    if (echoWait && std::abs (echo) > 1.0e-5f)
    {
        echoWait = false;
        echoGain.setTargetValue (1.0f);
    }

    return echo;
}

forcedinline void RackDelay::noteZeroCrossing (int ch, float echo) noexcept
{
    if (std::abs (echo) < 1.0e-4f || echo * lastEcho[(size_t) ch] < 0.0f)
    {
        zeroCrossFlag[(size_t) ch] = false;
        zeroCrossCounter[(size_t) ch] = 0;
    }

    lastEcho[(size_t) ch] = echo;
}

forcedinline float RackDelay::limitWet (int ch, float wet) noexcept
{
    return limited (wet, limiterGain[(size_t) ch], limiterCeiling, limiterRelease);
}

forcedinline void RackDelay::advanceSampleCounters (bool divisionCrossfade) noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
        if (zeroCrossFlag[ch] && --zeroCrossCounter[ch] <= 0)
            zeroCrossFlag[ch] = false;

    // Both channels crossed zero (or waited long enough): open the gate again.
    if (divisionCrossfade && ! zeroCrossFlag[0] && ! zeroCrossFlag[1] && zeroCrossGate.getTargetValue() < 0.999f)
        zeroCrossGate.setTargetValue (1.0f);

    if (crossfadeCount > 0 && --crossfadeCount == 0)
    {
        currentDelay = crossfadeFrom = crossfadeTo;
        crossfadeKind = 0;
    }

    if (cooldown > 0)
        --cooldown;
}

// A block in which nothing glides, crossfades, ducks or waits: every per-sample control of the
// general loop below holds one value for the whole block.
bool RackDelay::isSettled (const BlockRamps& r) const noexcept
{
    const auto resting = [] (const Smoother& s) { return ! s.isSmoothing() && s.getTargetValue() == 1.0f; };

    for (const auto* ramp : { &r.change, &r.offset, &r.depth, &r.rate, &r.time, &r.wet, &r.feedback, &r.mix, &r.fade, &r.tap })
        if (! ramp->isStill())
            return false;

    const auto shifting = ! syncEnabled && kestrum::dsp::clamp01 (r.change.first) >= 0.2f;

    return crossfadeCount == 0 && ! pending && ! echoWait && ! echoGain.isSmoothing() && ! shifting && shiftDuckHold == 0
           && divisionHold == 0 && ! zeroCrossFlag[0] && ! zeroCrossFlag[1] && resting (shiftDuck) && resting (syncDuck)
           && resting (divisionDuck);
}

// The steps of a settled block: the general loop's arithmetic with everything that holds for the
// block worked out once (Controls) and the filters' and phases' state kept in locals (State). The
// read-head modulation does not depend on the audio, so a chunk of it is worked out ahead: the
// phases one after another as the general loop steps them, then their sines four at a time with
// the general loop's arithmetic lane for lane. A chunk is no longer than the shortest read reaches
// back, so its reads only need samples pushed before it: they are all made first, their
// interpolation four at a time too. Every step is forced inline, so the state stays in registers.
struct RackDelay::SettledRun
{
    using Float4 = kestrum::amp::Float4;

    struct Controls
    {
        const float* dryLeft;
        const float* dryRight;
        float* outLeft;
        float* outRight; // null for a mono block
        float sampleRateF, maxRead;
        Modulation modulation;
        float delay;
        float echoGain, echoPathGain, outputDuck, drive, loopGain;
        float wetWeight, dryWeight, fade, tapAmount, tapDelay;
        float limiterCeiling, limiterRelease;
        float driftStepA, driftStepB;
        int chunkLength;
    };

    struct State
    {
        kestrum::dsp::StateVariableTpt lowPassL, lowPassR;
        kestrum::dsp::Biquad highPassL, highPassR;
        float phaseL, phaseR, driftA, driftB, gainL, gainR;

        static forcedinline State of (const RackDelay& unit) noexcept
        {
            return { unit.lowPass[0], unit.lowPass[1], unit.highPass[0], unit.highPass[1], unit.modPhase[0], unit.modPhase[1],
                     unit.driftPhaseA, unit.driftPhaseB, unit.limiterGain[0], unit.limiterGain[1] };
        }

        forcedinline void keepIn (RackDelay& unit) const noexcept
        {
            unit.lowPass = { lowPassL, lowPassR };
            unit.highPass = { highPassL, highPassR };
            unit.modPhase = { phaseL, phaseR };
            unit.driftPhaseA = driftA;
            unit.driftPhaseB = driftB;
            unit.limiterGain = { gainL, gainR };
        }
    };

    // A chunk's samples between the steps, in arrays of their own (see renderSettledEchoes).
    static constexpr int maxChunk = 64;
    using Samples = std::array<float, maxChunk>;
    // Left and right side by side, a sample's pair after the last, with room for the lanes a
    // register takes past the last pair.
    using Pairs = std::array<float, 2 * maxChunk + 2>;

    struct Chunk
    {
        // The modulation phases, then the read offsets, then the reads themselves.
        Samples &offsetsL, &offsetsR, &phasesA, &phasesB, &inputsL, &inputsR, &feedL, &feedR, &tapped;
        Pairs &echoPairs, &wetPairs;
    };

    static forcedinline Controls controlsFor (const RackDelay& unit, juce::dsp::AudioBlock<float>& block, int channels, double rate,
                                              const BlockRamps& ramps) noexcept
    {
        using kestrum::dsp::clamp01;
        Controls c;
        c.dryLeft = unit.dryBuffer.getReadPointer (0);
        c.dryRight = channels >= 2 ? unit.dryBuffer.getReadPointer (1) : c.dryLeft;
        c.outLeft = block.getChannelPointer (0);
        c.outRight = channels >= 2 ? block.getChannelPointer (1) : nullptr;
        const auto sensitivity = sensitivityFor (unit.syncEnabled);
        c.sampleRateF = (float) rate;
        c.maxRead = (float) std::max (5, unit.lineSize - 7);

        const auto changeNow = clamp01 (ramps.change.at (0.0f));
        c.modulation = unit.modulationAt (ramps, 0.0f, changeNow, c.sampleRateF, c.maxRead);
        c.delay = std::clamp (ramps.time.at (0.0f) * c.sampleRateF / 1000.0f, c.modulation.shortest, c.modulation.longest);

        c.echoGain = unit.echoGain.getTargetValue();
        const auto syncNow = unit.syncDuck.getTargetValue(), shiftNow = unit.shiftDuck.getTargetValue(),
                   divisionNow = unit.divisionDuck.getTargetValue();
        c.echoPathGain = ramps.wet.at (0.0f) * (1.0f - changeNow * sensitivity.echo) * c.echoGain * syncNow * divisionNow * 1.0f;
        c.outputDuck = syncNow * shiftNow * divisionNow;
        const auto shape = feedbackShapeFor (ramps.feedback.at (0.0f));
        c.drive = std::min (shape.drive, 1.5f);
        c.loopGain = shape.loopGain;
        const auto mixAngle = clamp01 (ramps.mix.at (0.0f)) * halfPi;
        c.wetWeight = 0.0f;
        c.dryWeight = 1.0f;

        if (mixAngle != 0.0f)
        {
            c.wetWeight = std::sin (mixAngle);
            c.dryWeight = std::cos (mixAngle);
        }

        c.fade = clamp01 (ramps.fade.at (0.0f));
        c.tapAmount = ramps.tap.at (0.0f);
        c.tapDelay = (float) unit.tapDelay;
        c.limiterCeiling = unit.limiterCeiling;
        c.limiterRelease = unit.limiterRelease;
        c.driftStepA = 0.3455752f / c.sampleRateF;
        c.driftStepB = 0.5215044f / c.sampleRateF;

        const auto reach = std::max (c.modulation.depth[0], c.modulation.depth[1]) + c.modulation.driftAmount;
        c.chunkLength = std::clamp ((int) (c.delay - 1.001f * reach) - 2, 3, maxChunk);
        return c;
    }

    // The echo filters rest at the general loop's cutoff outside a synced division change.
    static forcedinline void restEchoFilters (RackDelay& unit, float sampleRateF) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            constexpr float cutoff = 7000.0f;

            if (cutoff != unit.lowPassCutoff[(size_t) ch])
            {
                unit.lowPassCutoff[(size_t) ch] = cutoff;
                unit.lowPass[(size_t) ch].setCutoff (std::min (cutoff, 0.49f * sampleRateF), lowPassResonance, unit.sampleRate);
            }
        }
    }

    // The drift and modulation phases, one sample after another; the lanes past the end of a short
    // chunk work on zeros and are never read.
    static forcedinline void stepPhases (const Controls& c, State& s, const Chunk& chunk, int count) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            s.driftA = wrapTwoPi (s.driftA + c.driftStepA);
            s.driftB = wrapTwoPi (s.driftB + c.driftStepB);
            s.phaseL = wrapTwoPi (s.phaseL + c.modulation.phaseIncrement[0]);
            s.phaseR = wrapTwoPi (s.phaseR + c.modulation.phaseIncrement[1]);
            chunk.phasesA[(size_t) k] = s.driftA;
            chunk.phasesB[(size_t) k] = s.driftB;
            chunk.offsetsL[(size_t) k] = s.phaseL;
            chunk.offsetsR[(size_t) k] = s.phaseR;
        }

        for (int k = count; k < paddedLength (count); ++k)
            chunk.phasesA[(size_t) k] = chunk.phasesB[(size_t) k] = chunk.offsetsL[(size_t) k] = chunk.offsetsR[(size_t) k] = 0.0f;
    }

    static forcedinline int paddedLength (int count) noexcept { return (count + 3) & ~3; }

    // Each phase's read offset (drift plus LFO), four at a time, in place of the phases.
    static forcedinline void modulationOffsets (const Controls& c, const Chunk& chunk, int count) noexcept
    {
        using kestrum::dsp::lfoSine;
        const auto& m = c.modulation;
        const Float4 driftAmount (m.driftAmount), depthL (m.depth[0]), depthR (m.depth[1]);
        const Float4 rightLead (m.rightPhaseOffset), leadShare (m.offset);

        for (int k = 0; k < paddedLength (count); k += 4)
        {
            const auto driftL = lfoSine (Float4::load (chunk.phasesA.data() + k)) * driftAmount;
            const auto driftR = lfoSine (Float4::load (chunk.phasesB.data() + k)) * driftAmount;
            const auto phasesR = Float4::load (chunk.offsetsR.data() + k);
            auto lfoR = lfoSine (phasesR);
            lfoR = lfoR + (lfoSine (phasesR + rightLead) - lfoR) * leadShare;
            (driftL + lfoSine (Float4::load (chunk.offsetsL.data() + k)) * depthL).store (chunk.offsetsL.data() + k);
            (driftR + lfoR * depthR).store (chunk.offsetsR.data() + k);
        }
    }

    // The lines read at the offsets, in place of the offsets.
    static forcedinline void readLines (const RackDelay& unit, const Controls& c, const Chunk& chunk, int count) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
            readLine (unit.lines[ch], c, ch == 0 ? chunk.offsetsL.data() : chunk.offsetsR.data(), count);
    }

    static forcedinline void readLine (const kestrum::dsp::SampleRing& line, const Controls& c, float* reads, int count) noexcept
    {
        const auto at = [&] (int k) { return lagrangeRead (std::clamp (c.delay + reads[k], 4.0f, c.maxRead), k); };
        int k = 0;

        for (; k + 4 <= count; k += 4)
        {
            const LagrangeRead r[] = { at (k), at (k + 1), at (k + 2), at (k + 3) };
            // A read's four samples lie side by side in the ring, oldest first: one load each,
            // then turned so each register holds one neighbour of all four reads.
            float window[4][4];
            auto oldest = [&] (int j) { return Float4::load (line.span (r[j].age + 3, 4, window[j])); };
            // Rows of reads turned into columns: ago (age + 3) of all four first, ago (age) last.
            auto ago3 = oldest (0), ago2 = oldest (1), ago1 = oldest (2), ago0 = oldest (3);
            transpose (ago3, ago2, ago1, ago0);
            kestrum::dsp::lagrangeOf (ago0, ago1, ago2, ago3, Float4::of (r[0].fraction, r[1].fraction, r[2].fraction, r[3].fraction))
                .store (reads + k);
        }

        for (; k < count; ++k)
        {
            const auto r = at (k);
            reads[k] = kestrum::dsp::lagrangeOf (line.ago (r.age), line.ago (r.age + 1), line.ago (r.age + 2), line.ago (r.age + 3), r.fraction);
        }
    }

    // The widening tap delays the right reads as a run. It does not touch the lines, so it goes
    // before the recursions, which then all fit in one loop.
    static forcedinline void delayRightTap (RackDelay& unit, const Controls& c, const Chunk& chunk, int count) noexcept
    {
        std::copy (chunk.offsetsR.data(), chunk.offsetsR.data() + count, chunk.tapped.data());
        unit.tapLine.delayRun (chunk.tapped.data(), count, c.tapDelay);
    }

    // The echo filters' inputs as left and right pairs: the left read, the right one widened.
    static forcedinline void pairEchoes (const Controls& c, const Chunk& chunk, int count) noexcept
    {
        const Float4 tap4 (c.tapAmount), keep4 (1.0f - c.tapAmount);

        for (int k = 0; k < count; k += 4)
        {
            const auto readR = Float4::load (chunk.offsetsR.data() + k);
            const auto widenedR = keep4 * readR + tap4 * Float4::load (chunk.tapped.data() + k);
            Float4 low, high;
            interleave (finite (Float4::load (chunk.offsetsL.data() + k)), finite (widenedR), low, high);
            low.store (chunk.echoPairs.data() + 2 * k);
            high.store (chunk.echoPairs.data() + 2 * k + 4);
        }
    }

    // Every recursion of the chunk in one loop, so their chains overlap: the feedback's
    // high-passes beside the echo filters and limiters. The echo filters and limiters run left and
    // right side by side, in the two low lanes of one register; the two high lanes take the next
    // sample's pair along and are dropped. The limited echoes come out as pairs.
    static forcedinline void filterAndLimit (const Controls& c, State& s, const Chunk& chunk, int start, int count) noexcept
    {
        using kestrum::dsp::finiteOrZero;
        const auto sides = [] (float left, float right) { return Float4::of (left, right, left, right); };
        const auto g = sides (s.lowPassL.g, s.lowPassR.g), h = sides (s.lowPassL.h, s.lowPassR.h), R2 = sides (s.lowPassL.R2, s.lowPassR.R2);
        auto s1 = Float4::of (s.lowPassL.s1, s.lowPassR.s1, 0.0f, 0.0f), s2 = Float4::of (s.lowPassL.s2, s.lowPassR.s2, 0.0f, 0.0f);
        auto gain = Float4::of (s.gainL, s.gainR, 1.0f, 1.0f);
        const Float4 echoGain4 (c.echoGain), duck4 (c.outputDuck), ceiling4 (c.limiterCeiling), release4 (c.limiterRelease),
            one (1.0f), tiny (1.0e-12f);

        for (int k = 0; k < count; ++k)
        {
            const auto i = start + k;
            chunk.inputsL[(size_t) k] = finiteOrZero (c.dryLeft[i]);
            chunk.inputsR[(size_t) k] = std::isfinite (c.dryRight[i]) ? c.dryRight[i] : finiteOrZero (c.dryLeft[i]);
            chunk.feedL[(size_t) k] = s.highPassL.processSample (chunk.offsetsL[(size_t) k]);
            chunk.feedR[(size_t) k] = s.highPassR.processSample (chunk.offsetsR[(size_t) k]);

            // StateVariableTpt's low-pass step, then limited(), lane by lane.
            const auto x = Float4::load (chunk.echoPairs.data() + 2 * k);
            const auto yHP = h * (x - s1 * (g + R2) - s2);
            const auto yBP = yHP * g + s1;
            s1 = yHP * g + yBP;
            const auto yLP = yBP * g + s2;
            s2 = yBP * g + yLP;

            const auto wet = yLP * echoGain4 * duck4;
            const auto magnitude = abs (wet);
            const auto wanted = select (magnitude > ceiling4, ceiling4 / (magnitude + tiny), one);
            gain = select (wanted < gain, wanted, gain + (one - gain) * release4);
            (wet * gain).store (chunk.wetPairs.data() + 2 * k);
        }

        float lanes[3][4];
        s1.store (lanes[0]);
        s2.store (lanes[1]);
        gain.store (lanes[2]);
        s.lowPassL.s1 = lanes[0][0];
        s.lowPassR.s1 = lanes[0][1];
        s.lowPassL.s2 = lanes[1][0];
        s.lowPassR.s2 = lanes[1][1];
        s.gainL = lanes[2][0];
        s.gainR = lanes[2][1];
    }

    // The rest of the lines' input, four at a time, then pushed into the lines.
    static forcedinline void feedLines (RackDelay& unit, const Controls& c, const Chunk& chunk, int count) noexcept
    {
        const Float4 drive4 (c.drive), loopGain4 (c.loopGain), echoPathGain4 (c.echoPathGain);
        int k = 0;

        for (; k + 4 <= count; k += 4)
        {
            lineInputFrom (Float4::load (chunk.inputsL.data() + k), Float4::load (chunk.feedL.data() + k), drive4, loopGain4, echoPathGain4)
                .store (chunk.feedL.data() + k);
            lineInputFrom (Float4::load (chunk.inputsR.data() + k), Float4::load (chunk.feedR.data() + k), drive4, loopGain4, echoPathGain4)
                .store (chunk.feedR.data() + k);
        }

        for (; k < count; ++k)
        {
            chunk.feedL[(size_t) k] = lineInputFrom (chunk.inputsL[(size_t) k], chunk.feedL[(size_t) k], c.drive, c.loopGain, c.echoPathGain);
            chunk.feedR[(size_t) k] = lineInputFrom (chunk.inputsR[(size_t) k], chunk.feedR[(size_t) k], c.drive, c.loopGain, c.echoPathGain);
        }

        unit.lines[0].pushRun (chunk.feedL.data(), count);
        unit.lines[1].pushRun (chunk.feedR.data(), count);
    }

    // The echoes mixed into the dry signal and faded in with the unit.
    static forcedinline void mixOutput (const Controls& c, const Chunk& chunk, int start, int count) noexcept
    {
        const Float4 fade4 (c.fade), wetWeight4 (c.wetWeight), dryWeight4 (c.dryWeight);
        const auto mixed = [&] (Float4 dry, Float4 wet) { return dry + fade4 * ((wetWeight4 * wet + dryWeight4 * dry) - dry); };
        int k = 0;

        for (; k + 4 <= count; k += 4)
        {
            const auto i = start + k;
            Float4 wetL, wetR;
            deinterleave (Float4::load (chunk.wetPairs.data() + 2 * k), Float4::load (chunk.wetPairs.data() + 2 * k + 4), wetL, wetR);
            mixed (Float4::load (c.dryLeft + i), wetL).store (c.outLeft + i);

            if (c.outRight != nullptr)
                mixed (Float4::load (c.dryRight + i), wetR).store (c.outRight + i);
        }

        for (; k < count; ++k)
        {
            const auto i = start + k;
            const auto wetL = chunk.wetPairs[(size_t) (2 * k)], wetR = chunk.wetPairs[(size_t) (2 * k + 1)];
            const auto dryL = c.dryLeft[i];
            c.outLeft[i] = dryL + c.fade * ((c.wetWeight * wetL + c.dryWeight * dryL) - dryL);

            if (c.outRight != nullptr)
            {
                const auto dryR = c.dryRight[i];
                c.outRight[i] = dryR + c.fade * ((c.wetWeight * wetR + c.dryWeight * dryR) - dryR);
            }
        }
    }
};

void RackDelay::renderSettledEchoes (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, double rate,
                                     const BlockRamps& ramps) noexcept
{
    using Run = SettledRun;
    const auto controls = Run::controlsFor (*this, block, channels, rate, ramps);
    currentDelay = targetDelay = controls.delay;
    Run::restEchoFilters (*this, controls.sampleRateF);
    auto state = Run::State::of (*this);
    // Separate arrays, not members of one: the compiler then knows a store to one never changes
    // another and keeps the steps' loops as tight as they were written in one function.
    Run::Samples offsetsL, offsetsR, phasesA, phasesB, inputsL, inputsR, feedL, feedR, tapped {};
    Run::Pairs echoPairs {}, wetPairs {};
    const Run::Chunk chunk { offsetsL, offsetsR, phasesA, phasesB, inputsL, inputsR, feedL, feedR, tapped, echoPairs, wetPairs };

    for (int start = 0; start < numSamples; start += controls.chunkLength)
    {
        const auto count = std::min (controls.chunkLength, numSamples - start);
        Run::stepPhases (controls, state, chunk, count);
        Run::modulationOffsets (controls, chunk, count);
        Run::readLines (*this, controls, chunk, count);
        Run::delayRightTap (*this, controls, chunk, count);
        Run::pairEchoes (controls, chunk, count);
        Run::filterAndLimit (controls, state, chunk, start, count);
        Run::feedLines (*this, controls, chunk, count);
        Run::mixOutput (controls, chunk, start, count);
    }

    state.keepIn (*this);
    cooldown = std::max (0, cooldown - numSamples);
}

// The per-sample stages above are forced inline: called apart, they cost the unit about a tenth
// of its speed.
void RackDelay::renderEchoes (juce::dsp::AudioBlock<float>& block, int channels, int numSamples, double rate,
                              const BlockRamps& blockRamps) noexcept
{
    if (isSettled (blockRamps))
    {
        renderSettledEchoes (block, channels, numSamples, rate, blockRamps);
        return;
    }

    // A copy of its own, so the compiler can keep the ramps in registers while the stages write
    // the unit's state.
    const auto ramps = blockRamps;
    using kestrum::dsp::clamp01;
    const auto* dryLeft = dryBuffer.getReadPointer (0);
    const auto* dryRight = channels >= 2 ? dryBuffer.getReadPointer (1) : dryLeft;
    const auto sensitivity = sensitivityFor (syncEnabled);
    const auto sampleRateF = (float) rate;
    const auto maxRead = (float) std::max (5, lineSize - 7);
    auto weightsAngle = 0.0f, wetWeight = 0.0f, dryWeight = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = BlockRamp::position (i, numSamples);
        const auto changeNow = clamp01 (ramps.change.at (t));
        const auto modulation = modulationAt (ramps, t, changeNow, sampleRateF, maxRead);

        const std::array<float, 2> input { kestrum::dsp::finiteOrZero (dryLeft[i]),
                                           std::isfinite (dryRight[i]) ? dryRight[i] : kestrum::dsp::finiteOrZero (dryLeft[i]) };

        const auto wanted = crossfadeCount > 0 ? crossfadeTo
                                               : std::clamp (ramps.time.at (t) * sampleRateF / 1000.0f, modulation.shortest,
                                                             modulation.longest);
        targetDelay = wanted;
        startPendingTimeChange (modulation.shortest, modulation.longest, rate);
        const auto head = moveReadHead (wanted, modulation.shortest, modulation.longest);

        const auto ducks = advanceDucks (changeNow, head.crossfading, rate);
        const auto cutoff = echoCutoff (head.crossfading);
        const auto echoPathGain = ramps.wet.at (t) * (1.0f - changeNow * sensitivity.echo) * ducks.echoGain * ducks.sync
                                  * ducks.division * ducks.zeroCrossGate;
        const auto outputDuck = ducks.sync * ducks.shift * ducks.division;

        const auto drift = advanceDrift (modulation.driftAmount, sampleRateF);
        const auto shape = feedbackShapeFor (ramps.feedback.at (t));
        const auto mixAngle = clamp01 (ramps.mix.at (t)) * halfPi;

        // The mix mostly rests for whole blocks: its weights are only worked out when it moves.
        if (mixAngle != weightsAngle)
        {
            weightsAngle = mixAngle;
            wetWeight = std::sin (mixAngle);
            dryWeight = std::cos (mixAngle);
        }

        const auto fadeNow = clamp01 (ramps.fade.at (t));

        // Both lines run even on a mono block, so a later stereo block finds the right line filled.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto offset = modulationOffset (ch, modulation, drift[(size_t) ch]);
            auto read = readLine (ch, head, offset, maxRead);

            if (ch == 1)
                read.output = widenRight (read.output, ramps.tap.at (t));

            feedLine (ch, input[(size_t) ch], read.feedbackSource, shape, echoPathGain);

            const auto echo = filterEcho (ch, read.output, cutoff, sampleRateF);
            auto wet = echo * ducks.echoGain * outputDuck;

            if (ducks.divisionCrossfade)
            {
                noteZeroCrossing (ch, echo);
                wet *= ducks.zeroCrossGate;
            }

            wet = limitWet (ch, wet);

            if (ch < channels)
            {
                const auto dry = dryBuffer.getSample (ch, i);
                block.getChannelPointer ((size_t) ch)[i] = dry + fadeNow * ((wetWeight * wet + dryWeight * dry) - dry);
            }
        }

        advanceSampleCounters (ducks.divisionCrossfade);
    }
}

void RackDelay::holdDryWhileStarting (juce::dsp::AudioBlock<float>& block, int channels, int numSamples) noexcept
{
    if (startupCount <= 0)
        return;

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) ch), dryBuffer.getReadPointer (ch), numSamples);

    startupCount = std::max (0, startupCount - numSamples);

    if (startupCount == 0 && unitOn)
    {
        fade.setTargetValue (1.0f);

        if (! offPending)
            wetEnable.setTargetValue (1.0f);
    }
}

void RackDelay::process (juce::dsp::AudioBlock<float> block, double rate, bool vibratoMode, bool stereoMode) noexcept
{
    using kestrum::dsp::clamp01;
    const auto numSamples = (int) block.getNumSamples();
    const auto channels = std::min ((int) block.getNumChannels(), 2);

    // Blocks the unit cannot take pass untouched.
    if (numSamples < 1 || channels < 1 || numSamples > maximumBlockSize)
        return;

    followChannelLayout (channels, stereoMode);
    const auto ramps = takeBlockRamps (numSamples, rate, vibratoMode, stereoMode);
    updateHighPass (rate);

    // A switched-off unit whose wet share has gone clears itself for the next start.
    const auto wetShare = 0.5f * (clamp01 (ramps.mix.first) * clamp01 (ramps.fade.first) + clamp01 (ramps.mix.last) * clamp01 (ramps.fade.last));

    if (offPending && wetShare <= 1.0e-6f && ! fade.isSmoothing())
        clearForStart();

    // Silent: only the level (while it fades with the unit) touches the block.
    if (startupCount == 0 && ramps.fade.first <= 1.0e-6f && ramps.fade.last <= 1.0e-6f)
    {
        limiterGain = { 1.0f, 1.0f };
        applyLevel (block, channels, numSamples, ramps.level, ramps.levelBlend);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch < channels)
            dryBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), numSamples);
        else
            dryBuffer.clear (ch, 0, numSamples);
    }

    renderEchoes (block, channels, numSamples, rate, ramps);

    // While the lines fill after a start, the output stays dry.
    holdDryWhileStarting (block, channels, numSamples);

    // The level applies to the whole output, dry and wet, faded in and out with the unit.
    applyLevel (block, channels, numSamples, ramps.level, ramps.levelBlend);
}
