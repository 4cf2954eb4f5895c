#include "RackDelay.h"

#include "DelayLineSizing.h"
#include "processor/ParameterSnapshot.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

int roundedSamples (double seconds, double rate) noexcept { return std::max (1, (int) std::round (seconds * rate)); }

float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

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

RackDelay::BlockRamp RackDelay::advance (Smoother& s, int numSamples) noexcept
{
    BlockRamp r;
    r.first = s.getNextValue();
    r.last = numSamples > 1 ? s.skip (numSamples - 1) : r.first;
    return r;
}

void RackDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;

    const juce::dsp::ProcessSpec mono { spec.sampleRate, spec.maximumBlockSize, 1 };
    const auto maxDelay = (int) (sampleRate * 5.5);
    lineSize = delayLineSize (maxDelay);

    for (auto& line : lines)
    {
        setDelayLineMaximum (line, maxDelay);
        line.prepare (mono);
        // The new buffer's pages are only mapped on first touch; touch them all here, so the first
        // clear after a switch-off does not fault in seconds of memory on the audio thread.
        line.pushSample (0, 0.0f);
        line.reset();
    }

    const auto maxTap = (int) (sampleRate * 0.01);
    setDelayLineMaximum (tapLine, maxTap);
    tapLine.prepare (mono);
    tapDelay = std::min ((int) std::round (sampleRate * 0.008), delayLineSize (maxTap) - 2);

    for (auto& f : lowPass)
    {
        f.prepare (mono);
        f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f.setResonance (0.707f);
        f.setCutoffFrequency (std::min (7000.0f, 0.49f * (float) sampleRate));
        f.reset();
    }

    lowPassCutoff = { 7000.0f, 7000.0f };
    dryBuffer.setSize (2, maximumBlockSize, false, true, false);
    dryBuffer.clear();

    for (auto& hp : highPass)
        hp.clear();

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
        line.reset();

    tapLine.reset();

    for (auto& f : lowPass)
        f.reset();

    for (auto& hp : highPass)
        hp.clear();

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
        line.reset();

    for (auto& hp : highPass)
        hp.clear();

    for (auto& f : lowPass)
    {
        f.reset();
        f.setCutoffFrequency (std::min (7000.0f, 0.49f * (float) sampleRate));
    }

    lowPassCutoff = { 7000.0f, 7000.0f };
    tapLine.reset();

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

void RackDelay::setParameters (const ParameterSnapshot& s, double rate, double& tempoMemory, const PreviousValues& previous) noexcept
{
    // 1. Delay time.
    float time;

    if (s.delayRackSync)
    {
        double tempo = s.tempoBpm;

        if (tempo > 1.0 && std::isfinite (tempo))
            tempoMemory = tempo;
        else if (tempoMemory > 1.0)
            tempo = tempoMemory;
        else
            tempo = tempoMemory = 120.0;

        time = (float) (60000.0 / tempo * beatsOfDivision (s.delayRackDivision));
    }
    else
    {
        time = s.delayRackTime;
    }

    timeMs.setTargetValue (std::clamp (time, 20.0f, 2000.0f));

    // 2. Targets.
    mix.setTargetValue (std::clamp (s.delayRackMix, 0.0f, 1.0f));
    feedback.setTargetValue (std::clamp (s.delayRackFeedback, 0.0f, 1.5f));
    level.setTargetValue (s.delayRackLevel > -100.0f ? juce::Decibels::decibelsToGain (s.delayRackLevel, -1000.0f) : 0.0f);
    modDepth.setTargetValue (std::clamp (s.delayRackModDepth, 0.0f, 1.0f));
    syncEnabled = s.delayRackSync;

    const auto on = s.delayRackOn;

    // 3. Time-change requests while on.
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

    // 4.-6. Switching and transport start.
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

    // 7.-8. Fades.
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
        hp.b0 = h;
        hp.b1 = -2.0f * h;
        hp.b2 = h;
        hp.a1 = 2.0f * h * (K * K - 1.0f);
        hp.a2 = h * (1.0f - K / 0.707f + K * K);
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

void RackDelay::process (juce::dsp::AudioBlock<float> block, double rate, bool vibratoMode, bool stereoMode) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto c = std::min ((int) block.getNumChannels(), 2);

    // 1. Blocks the unit cannot take pass untouched.
    if (n < 1 || c < 1 || n > maximumBlockSize)
        return;

    // 2. Channel layout and stereo flag changes.
    if (previousChannels > 0 && (previousChannels >= 2) != (c >= 2))
    {
        lines[1].reset();
        highPass[1].clear();
        tapLine.reset();
        modPhase[1] = modPhase[0];
    }

    if (stereoMode != previousStereo)
        modPhase[1] = modPhase[0];

    previousChannels = c;
    previousStereo = stereoMode;

    // 3.-4. Targets and the block's ramps.
    stereoTap.setTargetValue (stereoMode ? 1.0f : 0.0f);
    stereoOffset.setTargetValue (stereoMode ? 1.0f : 0.0f);
    modRate.setTargetValue (vibratoMode ? 0.25f : 0.75f);

    const auto rTime = advance (timeMs, n);
    const auto rFade = advance (fade, n);
    const auto rMix = advance (mix, n);
    const auto rFeedback = advance (feedback, n);
    const auto rLevel = advance (level, n);
    const auto rDepth = advance (modDepth, n);
    const auto rRate = advance (modRate, n);
    const auto rOffset = advance (stereoOffset, n);
    const auto rTap = advance (stereoTap, n);
    const auto rWet = advance (wetEnable, n);
    const auto rLevelBlend = advance (levelBlend, n);

    // 5. How fast the delay time moves.
    const auto sync = syncEnabled;
    {
        const auto speed = rate > 1.0 ? std::abs (rTime.last - rTime.first) / (float) (n / rate) : 0.0f;
        const auto low = sync ? 60.0f : 30.0f;
        const auto high = sync ? 240.0f : 140.0f;
        changeAmount.setTargetValue (std::clamp ((speed - low) / (high - low), 0.0f, 1.0f));
    }
    const auto rChange = advance (changeAmount, n);

    // 6. Feedback high-pass.
    updateHighPass (rate);

    const auto clamp01 = [] (float x) { return std::clamp (x, 0.0f, 1.0f); };

    // 7. A switched-off unit whose wet share has gone: clear for the next start.
    if (offPending && 0.5f * (clamp01 (rMix.first) * clamp01 (rFade.first) + clamp01 (rMix.last) * clamp01 (rFade.last)) <= 1.0e-6f
        && ! fade.isSmoothing())
        clearForStart();

    // 8. Silent: only the level (while it fades with the unit) touches the block.
    if (startupCount == 0 && rFade.first <= 1.0e-6f && rFade.last <= 1.0e-6f)
    {
        limiterGain = { 1.0f, 1.0f };
        applyLevel (block, c, n, rLevel, rLevelBlend);
        return;
    }

    // 9. Echo processing.
    const juce::ScopedNoDenormals noDenormals;

    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch < c)
            dryBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), n);
        else
            dryBuffer.clear (ch, 0, n);
    }

    const auto* in0 = dryBuffer.getReadPointer (0);
    const auto* in1 = c >= 2 ? dryBuffer.getReadPointer (1) : in0;
    const auto k = sync ? 0.35f : 0.65f;
    const auto k1 = sync ? 0.65f : 0.85f;
    const auto k2 = sync ? 0.85f : 1.0f;
    const auto rateF = (float) rate;
    const auto maxRead = (float) std::max (5, lineSize - 7);
    const auto shiftDuckLevel = std::pow (10.0f, -0.2f);
    const auto crossDuckLevel = std::pow (10.0f, -0.15f);

    for (int i = 0; i < n; ++i)
    {
        const auto t = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
        const auto ca = clamp01 (rChange.at (t));
        const auto s = clamp01 (rOffset.at (t));
        const auto D = rDepth.at (t);
        const auto offsetNow = rOffset.at (t);

        // 1. Inputs.
        float input[2];
        input[0] = finiteOrZero (in0[i]);
        input[1] = std::isfinite (in1[i]) ? in1[i] : input[0];

        // 2. Modulation.
        const auto increment = rRate.at (t) * twoPi / rateF;
        const float phaseIncrement[2] = { increment * (1.0f - 0.01f * s), increment * (1.0f + 0.01f * s) };
        const auto depthBase = (1.0f - ca * k1) * D * 2.5f * rateF / 1000.0f;
        float depth[2] = { depthBase * (1.0f - 0.04f * s), depthBase * (1.0f + 0.04f * s) };
        const auto rightOffset = offsetNow * halfPi * (1.0f + D);
        const auto driftAmount = s * 0.7f * (1.0f - ca * k2);

        // 3. Bounds.
        const auto m = std::max (depth[0], depth[1]);
        auto low = m + 4.0f + driftAmount;
        auto high = maxRead - m - driftAmount;

        if (high <= low)
        {
            low = 4.0f;
            high = maxRead;
            depth[0] = depth[1] = 0.0f;
        }

        // 4. Wanted delay.
        const auto wanted = crossfadeCount > 0 ? crossfadeTo : std::clamp (rTime.at (t) * rateF / 1000.0f, low, high);
        targetDelay = wanted;

        // 5. Start a requested change.
        if (pending && crossfadeCount == 0 && cooldown == 0)
        {
            crossfadeTo = std::clamp (pendingDelay, low, high);
            crossfadeFrom = std::clamp (currentDelay, low, high);
            crossfadeLength = roundedSamples (0.05, rate);
            crossfadeCount = crossfadeLength;
            crossfadeKind = pendingKind;
            cooldown = crossfadeLength + roundedSamples (0.006, rate);
            pending = false;

            if (crossfadeKind == 0)
            {
                zeroCrossGate.reset ((int) std::floor (rate * (sync ? 0.016 : 0.01)));
                zeroCrossGate.setCurrentAndTargetValue (0.0f);
                const auto count = std::max (1, (int) std::round (rate * (sync ? 0.018 : 0.01)));
                zeroCrossFlag = { true, true };
                zeroCrossCounter = { count, count };
                lastEcho = {};
            }
            else
            {
                zeroCrossGate.setCurrentAndTargetValue (1.0f);
            }
        }

        // 6. Read position.
        const auto crossfading = crossfadeCount > 0;
        float d = 0.0f, weightFrom = 0.0f, weightTo = 1.0f;

        if (! crossfading)
        {
            d = std::clamp (wanted, low, high);
            currentDelay = targetDelay = d;
        }
        else
        {
            const auto f = clamp01 (1.0f - (float) crossfadeCount / (float) crossfadeLength);
            weightFrom = std::cos (f * halfPi);
            weightTo = std::sin (f * halfPi);
            currentDelay = std::clamp (crossfadeFrom + (crossfadeTo - crossfadeFrom) * f, low, high);
        }

        // 7. Ducks.
        if (! sync && ca >= 0.2f)
            shiftDuckHold = roundedSamples (0.03, rate);

        const auto shiftActive = (! sync && ca >= 0.2f) || shiftDuckHold > 0;

        if (ca < 0.2f && shiftDuckHold > 0)
            --shiftDuckHold;

        const auto divisionCrossfade = crossfading && crossfadeKind == 0;
        shiftDuck.setTargetValue (shiftActive ? shiftDuckLevel : 1.0f);
        syncDuck.setTargetValue (sync && crossfading ? crossDuckLevel : 1.0f);
        divisionDuck.setTargetValue (divisionCrossfade ? crossDuckLevel : 1.0f);
        const auto shiftDuckNow = shiftDuck.getNextValue();
        const auto syncDuckNow = syncDuck.getNextValue();
        const auto divisionDuckNow = divisionDuck.getNextValue();
        const auto gateNow = divisionCrossfade ? zeroCrossGate.getNextValue() : 1.0f;
        const auto echoGainNow = echoGain.getNextValue();

        // 8. Echo low-pass.
        const auto cutoff = (sync && crossfadeKind == 0 && (crossfading || divisionHold > 0)) ? 4000.0f : 7000.0f;

        if (divisionHold > 0)
            --divisionHold;

        // 9. Gains.
        const auto echoPathGain = rWet.at (t) * (1.0f - ca * k) * echoGainNow * syncDuckNow * divisionDuckNow * gateNow;
        const auto outputDuck = syncDuckNow * shiftDuckNow * divisionDuckNow;

        // 10. Drift.
        driftPhaseA = wrapTwoPi (driftPhaseA + 0.3455752f / rateF);
        driftPhaseB = wrapTwoPi (driftPhaseB + 0.5215044f / rateF);
        const float drift[2] = { std::sin (driftPhaseA) * driftAmount, std::sin (driftPhaseB) * driftAmount };

        const auto fb = std::clamp (rFeedback.at (t), 0.0f, 1.5f);
        auto loopGain = std::min (fb, 1.0f) * 0.98f;
        auto drive = 1.0f;

        if (fb > 1.0f)
        {
            const auto e = clamp01 ((fb - 1.0f) * 2.0f);
            drive = 1.0f + 2.0f * e;
            loopGain = 0.98f + 0.015f * e;
        }

        const auto angle = clamp01 (rMix.at (t)) * halfPi;
        const auto wetWeight = std::sin (angle);
        const auto dryWeight = std::cos (angle);
        const auto fadeNow = clamp01 (rFade.at (t));

        // 11. Channels.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& line = lines[(size_t) ch];
            auto& phase = modPhase[(size_t) ch];
            phase = wrapTwoPi (phase + phaseIncrement[ch]);
            auto lfo = std::sin (phase);

            if (ch == 1)
                lfo = lfo + (std::sin (phase + rightOffset) - lfo) * offsetNow;

            const auto modulation = drift[ch] + lfo * depth[ch];
            float x, feedbackSource;

            if (! crossfading)
            {
                x = line.popSample (0, std::clamp (d + modulation, 4.0f, maxRead), true);
                feedbackSource = x;
            }
            else
            {
                const auto from = line.popSample (0, std::clamp (crossfadeFrom + modulation, 4.0f, maxRead), false);
                const auto to = line.popSample (0, std::clamp (crossfadeTo + modulation, 4.0f, maxRead), true);
                x = from * weightFrom + to * weightTo;
                feedbackSource = crossfadeKind == 0 ? from : x;
            }

            if (ch == 1)
            {
                tapLine.pushSample (0, x);
                const auto tap = rTap.at (t);
                x = (1.0f - tap) * x + tap * tapLine.popSample (0, (float) tapDelay);
            }

            // Feedback: high-pass, drive, soft clip.
            const auto h = finiteOrZero (highPass[(size_t) ch].process (feedbackSource));
            const auto z = finiteOrZero (std::min (drive, 1.5f) * h);
            const auto q = z * (z * z + 27.0f) / (9.0f * z * z + 27.0f);
            const auto clipped = q / (1.0f + 0.35f * std::abs (q));
            line.pushSample (0, finiteOrZero (input[ch] + loopGain * clipped * echoPathGain));

            // Echo: low-pass, start-up fade-in, ducks.
            if (cutoff != lowPassCutoff[(size_t) ch])
            {
                lowPassCutoff[(size_t) ch] = cutoff;
                lowPass[(size_t) ch].setCutoffFrequency (std::min (cutoff, 0.49f * rateF));
            }

            const auto echo = lowPass[(size_t) ch].processSample (0, finiteOrZero (x));

            if (echoWait && std::abs (echo) > 1.0e-5f)
            {
                echoWait = false;
                echoGain.setTargetValue (1.0f);
            }

            auto wet = echo * echoGainNow * outputDuck;

            if (divisionCrossfade)
            {
                if (std::abs (echo) < 1.0e-4f || echo * lastEcho[(size_t) ch] < 0.0f)
                {
                    zeroCrossFlag[(size_t) ch] = false;
                    zeroCrossCounter[(size_t) ch] = 0;
                }

                wet *= gateNow;
                lastEcho[(size_t) ch] = echo;
            }

            // Limiter.
            auto& gain = limiterGain[(size_t) ch];
            const auto magnitude = std::abs (wet);
            const auto wantedGain = magnitude > limiterCeiling ? limiterCeiling / (magnitude + 1.0e-12f) : 1.0f;

            if (wantedGain < gain)
                gain = wantedGain;
            else
                gain += (1.0f - gain) * limiterRelease;

            wet *= gain;

            // Mix.
            if (ch < c)
            {
                const auto dry = dryBuffer.getSample (ch, i);
                block.getChannelPointer ((size_t) ch)[i] = dry + fadeNow * ((wetWeight * wet + dryWeight * dry) - dry);
            }
        }

        // 12. Counters.
        for (size_t ch = 0; ch < 2; ++ch)
            if (zeroCrossFlag[ch] && --zeroCrossCounter[ch] <= 0)
                zeroCrossFlag[ch] = false;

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

    // Start-up: the output stays dry while the lines fill.
    if (startupCount > 0)
    {
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) ch), dryBuffer.getReadPointer (ch), n);

        startupCount = std::max (0, startupCount - n);

        if (startupCount == 0 && unitOn)
        {
            fade.setTargetValue (1.0f);

            if (! offPending)
                wetEnable.setTargetValue (1.0f);
        }
    }

    // The level applies to the whole output, dry and wet, faded in and out with the unit.
    applyLevel (block, c, n, rLevel, rLevelBlend);
}
