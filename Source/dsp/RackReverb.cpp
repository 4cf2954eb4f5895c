/*
 * Runs two reverb cores, a body and a darker, longer tail, behind a crossfading predelay, then
 * filters their sum and mixes it equal-power with the dry input. setParameters turns the snapshot
 * into smoothed targets and handles the on and off edges, while process reads each smoother once
 * per block as a ramp. It then fills the dry and send buffers, predelays the send, feeds the tail
 * from it, runs both cores, limits their output, sums, filters and mixes into the block. A core
 * whose output turns non-finite is reset and held muted for 0.9 s before gliding back in. prepare
 * must run before process, which skips any block longer than the prepared maximum.
 */
#include "RackReverb.h"

#include "DelayLineSizing.h"
#include "ReverbDecayCurve.h"
#include "RunLanes.h"
#include "common/SampleMath.h"
#include "ParameterSnapshot.h"

#include <cmath>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float bodyLevel = 0.7943282f; // -2 dB
constexpr float tailLevel = 0.5623413f; // -5 dB

constexpr float wetFilterResonance = 0.707f;
// Samples per run in delaySettled; each predelay ring gets this many extra slots so a run can be
// pushed before it is read, and the read window holds one more.
constexpr int predelayRun = 64;

using kestrum::amp::Float4;
using kestrum::amp::loadLanes;
using kestrum::amp::overLanes;
using kestrum::amp::select;
using std::abs;
using kestrum::amp::storeLanes;
using kestrum::dsp::BlockRamp;
using kestrum::dsp::clamp01;
using kestrum::dsp::finiteOrZero;

// The same rules on four samples.
forcedinline Float4 clamp01 (Float4 x) noexcept
{
    const Float4 zero (0.0f), one (1.0f);
    return select (x < zero, zero, select (one < x, one, x));
}

// NaN and infinity both fail abs(x) < INFINITY, so either one zeroes its lane.
forcedinline Float4 finiteOrZero (Float4 x) noexcept { return select (abs (x) < Float4 (INFINITY), x, Float4 (0.0f)); }

// A ramp's value at sample i of n, or at samples i ... i + 3 lane by lane, with the same arithmetic.
forcedinline float rampAt (const BlockRamp& ramp, int i, int n, float) noexcept { return ramp.at (i, n); }

// Lane k holds (i + k) / (n - 1); for n = 5 and i = 0 that is 0, 0.25, 0.5, 0.75. A one-sample
// block holds the ramp's first value.
forcedinline Float4 rampAt (const BlockRamp& ramp, int i, int n, Float4) noexcept
{
    const auto t = n > 1 ? Float4::of ((float) i, (float) (i + 1), (float) (i + 2), (float) (i + 3)) / Float4 ((float) (n - 1))
                         : Float4 (0.0f);
    return Float4 (ramp.first) + Float4 (ramp.last - ramp.first) * t;
}

// Snaps the value to start, so the first block begins without a glide.
void configure (juce::SmoothedValue<float>& r, double rate, double seconds, float start) noexcept
{
    r.reset (rate, seconds);
    r.setCurrentAndTargetValue (start);
}

// The settings both cores take, body first, tail second: the tail is darker, wider, slower and
// longer, with hardly any early reflections.
struct VoicedField
{
    // Pointer to the member this row fills, so makeCoreRecord writes every row with one loop.
    float ReverbCore::Parameters::*field;
    float body, tail;
};

// Fields not listed here keep the values Parameters is initialised with, unless makeCoreRecord or
// the per-block writers set them.
const VoicedField coreVoicing[] = {
    { &ReverbCore::Parameters::damping,                     0.3f,       0.36f },
    { &ReverbCore::Parameters::predelayMs,                  0.0f,        0.0f },
    { &ReverbCore::Parameters::stereoWidth,                 1.8f,       1.98f },
    { &ReverbCore::Parameters::modRate,                    0.23f,       0.21f },
    { &ReverbCore::Parameters::modDepth,                    0.6f,       0.36f },
    { &ReverbCore::Parameters::lowDecayRatio,              1.44f,       0.78f },
    { &ReverbCore::Parameters::crossover,                  0.34f,       0.24f },
    { &ReverbCore::Parameters::inputTone,                  0.62f,       0.76f },
    { &ReverbCore::Parameters::toneBalance,                0.54f,       0.78f },
    { &ReverbCore::Parameters::stereoSpread,                0.5f,        0.3f },
    { &ReverbCore::Parameters::randomSeed,                 0.37f,       0.79f },
    { &ReverbCore::Parameters::midDecaySeconds,             4.0f,        4.6f },
    { &ReverbCore::Parameters::maxDecaySeconds,            10.0f,        6.0f },
    { &ReverbCore::Parameters::loopMs,                     61.4f,       84.0f },
    { &ReverbCore::Parameters::outputTap1Ms,               61.0f,       46.0f },
    { &ReverbCore::Parameters::outputTap2Ms,              137.0f,       71.0f },
    { &ReverbCore::Parameters::outputTap3Ms,               93.0f,       63.0f },
    { &ReverbCore::Parameters::outputTap4Ms,              163.0f,      101.0f },
    { &ReverbCore::Parameters::tankAllpass1Ms,            37.57f,      37.57f },
    { &ReverbCore::Parameters::tankAllpass2Ms,             31.5f,       31.5f },
    { &ReverbCore::Parameters::tankAllpass3Ms,             76.5f,       76.0f },
    { &ReverbCore::Parameters::tankAllpass2Gain,           0.49f,       0.44f },
    { &ReverbCore::Parameters::tankAllpass3Gain,          -0.34f,      -0.36f },
    { &ReverbCore::Parameters::tankAllpass1ModScale,  1.0555555f,  0.7740740f },
    { &ReverbCore::Parameters::tankAllpass3ModScale,  0.6666666f,  0.4888889f },
    { &ReverbCore::Parameters::sideAllpass1Ms,              2.2f,        2.2f },
    { &ReverbCore::Parameters::earlyLevel,                 0.12f,       0.03f },
    { &ReverbCore::Parameters::earlyTap4RightWeight,      -0.18f,       -0.3f },
    { &ReverbCore::Parameters::crossMix1,                  0.15f,       0.17f },
    { &ReverbCore::Parameters::crossMix2,                  0.09f,       0.11f },
    { &ReverbCore::Parameters::outputLowpassBlend,         0.33f,       0.38f },
    { &ReverbCore::Parameters::sendGain,                   1.25f,       1.08f },
    { &ReverbCore::Parameters::lateLoopMs,                104.0f,      176.0f },
    { &ReverbCore::Parameters::wetGain,                     1.0f,        1.0f },
    { &ReverbCore::Parameters::dryGain,                     0.0f,        0.0f },
};

ReverbCore::Parameters makeCoreRecord (RackReverb::Core which)
{
    const auto isBody = which == RackReverb::Core::body;
    ReverbCore::Parameters p;

    for (const auto& voiced : coreVoicing)
        p.*(voiced.field) = isBody ? voiced.body : voiced.tail;

    // Only the body has early reflections of its own; the tail never decays shorter than 1.2 s.
    if (isBody)
    {
        p.diffusion = 0.8f;
        p.earlyTap1Ms = 2.4f;
        p.earlyTap2Ms = 5.1f;
        p.earlyTap3Ms = 7.9f;
        p.earlyTap4Ms = 11.3f;
        p.earlyTap5Ms = 15.6f;
        p.earlyTap1Gain = 0.34f;
        p.earlyTap2Gain = 0.25f;
        p.earlyTap3Gain = 0.2f;
        p.earlyTap4Gain = 0.17f;
        p.earlyTap5Gain = 0.13f;
        p.lateDiffusion = 1.0f;
    }
    else
    {
        p.minDecaySeconds = 1.2f;
    }

    return p;
}
} // namespace

// The fixed voicing is written once here; afterwards only the fields touched by writeBodyFields
// and writeTailFields change.
RackReverb::RackReverb()
    : bodyParams (makeCoreRecord (Core::body)), tailParams (makeCoreRecord (Core::tail))
{
}

// Derives the body's decay-dependent fields from one amount in 0..1. Example: 0.05 gives fullness
// 0.5^2.6 ≈ 0.165, minDecaySeconds ≈ 0.0207, maxFeedback ≈ 0.153 and lateDecaySeconds ≈ 0.33. From
// 0.1 upward fullness is 1, giving 0.85 feedback, 0.14 late level and 1.4 s of late decay.
void RackReverb::writeBodyFields (float decayAmount) noexcept
{
    // Below a tenth of the knob the fullness thins out towards a dry slap rather than only shortening.
    const auto fullness = decayAmount >= 0.1f ? 1.0f : std::pow (decayAmount / 0.1f, 2.6f);
    bodyParams.decayAmount = decayAmount;
    // Both branches meet at 0.1 s, because fullness is 1 at the threshold.
    bodyParams.minDecaySeconds = decayAmount >= 0.1f ? 0.1f : 0.005f + 0.095f * fullness;
    bodyParams.maxFeedback = 0.015f + 0.835f * fullness;
    bodyParams.lateSend = 0.08f * std::pow (fullness, 1.7f);
    bodyParams.lateLevel = 0.14f * std::pow (fullness, 1.85f);
    bodyParams.lateDecaySeconds = 0.12f + 1.28f * fullness;
    bodyParams.lateBrightness = 0.42f - 0.22f * fullness;
}

void RackReverb::writeTailFields (float tailAmount) noexcept
{
    // The tail core's decay lands exactly on 1.2 + 4.8 tailAmount^1.4 seconds.
    tailParams.decayAmount = decayTimeToNormalised (1.2f + 4.8f * std::pow (tailAmount, 1.4f), 1.2f, 4.6f, 6.0f);
    tailParams.diffusion = 0.86f + 0.1f * tailAmount;
    tailParams.maxFeedback = 0.84f + 0.1f * tailAmount;
    tailParams.lateSend = 0.24f + 0.22f * tailAmount;
    tailParams.lateLevel = 0.18f + 0.16f * tailAmount;
    tailParams.lateDecaySeconds = 5.0f + 4.5f * tailAmount;
    tailParams.lateBrightness = 0.14f + 0.04f * tailAmount;
    tailParams.lateDiffusion = 0.99f + 0.01f * tailAmount;
}

// Sizes every buffer and ring for the spec and puts all state back to its start. process skips
// blocks longer than the maximumBlockSize set here.
void RackReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;
    // At least one channel, so every per-channel loop and each channel-0 pointer has a buffer.
    numChannels = std::max (1, (int) spec.numChannels);

    for (auto* b : { &bodyBuffer, &tailBuffer, &dryBuffer })
    {
        b->setSize (numChannels, maximumBlockSize, false, true, false);
        b->clear();
    }

    // 205 ms plus eight samples, which covers the 200 ms predelay limit. At 48 kHz this is
    // ceil(9840) + 8 = 9848 samples.
    maximumPredelay = (int) std::ceil (0.205 * sampleRate) + 8;

    // Room for a run's pushes beyond the longest delay: a settled run pushes first and reads after.
    predelayRings.resize ((size_t) numChannels);

    for (auto& ring : predelayRings)
        ring.allocate (delayLineSize (maximumPredelay) + predelayRun);

    for (auto& f : highPass)
    {
        f.setCutoff (100.0f, wetFilterResonance, sampleRate);
        f.reset();
    }

    for (auto& f : lowPass)
    {
        // 8 kHz, or lower at low rates: at 11025 Hz it is 0.49 × 11025 ≈ 5402 Hz.
        f.setCutoff (std::min (8000.0f, 0.49f * (float) sampleRate), wetFilterResonance, sampleRate);
        f.reset();
    }

    // Each smoother gets its glide time and start value. fade and mix start at 0, so the unit
    // stays silent until setParameters gives them targets.
    configure (fade, sampleRate, 0.03, 0.0f);
    configure (inputGain, sampleRate, 0.012, 1.0f);
    configure (mix, sampleRate, 0.023, 0.0f);
    configure (gate, sampleRate, 0.023, 1.0f);
    configure (highPassHz, sampleRate, 0.023, 100.0f);
    configure (lowPassHz, sampleRate, 0.023, 8000.0f);
    configure (predelayMsRamp, sampleRate, 0.12, 22.0f);
    configure (decay, sampleRate, 0.11, 0.5f);
    configure (tail, sampleRate, 0.08, 0.0f);
    configure (tailSend, sampleRate, 0.065, 0.0f);
    configure (tailReturn, sampleRate, 0.08, 0.0f);
    configure (bodyOutput, sampleRate, 0.12, 1.0f);
    configure (tailOutput, sampleRate, 0.12, 1.0f);

    // Matches predelayMsRamp's start value. In samples it is 1056 at 48 kHz, and both lines start
    // there.
    predelayMs = 22.0f;
    wantedPredelay = (float) (22.0 * sampleRate / 1000.0);
    lineDelay = { wantedPredelay, wantedPredelay };
    activeLine = 0;
    crossfadeCounter = holdCounter = 0;
    // Crossfade 60 ms, hold 6 ms and recovery hold 0.9 s, each in samples and at least one: at 48
    // kHz that is 2880, 288 and 43200.
    crossfadeLength = std::max (1, (int) std::llround (0.06 * sampleRate));
    holdLength = std::max (1, (int) std::llround (0.006 * sampleRate));
    recoveryHoldLength = std::max (1, (int) std::llround (0.9 * sampleRate));
    lastFinite = {};
    recoveryHold = {};
    injectFault = {};
    nonFiniteBlocks = recoveriesStarted = nonFiniteDuringHold = 0;

    // The per-block fields start from the ramps' current values; the first block rewrites them.
    writeBodyFields (decay.getCurrentValue());
    writeTailFields (tail.getCurrentValue());
    bodyCore.setParameters (bodyParams);
    tailCore.setParameters (tailParams);
    bodyCore.prepare (sampleRate);
    tailCore.prepare (sampleRate);

    offPending = tailActive = false;
    switchOnWait = 0;
}

// Clears all audio state to silence, with the outputs open and no tail. It keeps the targets of
// fade, mix, decay and the filter ramps, and leaves wasOn and switchOnWait as they are. Both
// predelay lines go back to the wanted delay with no crossfade running.
void RackReverb::reset() noexcept
{
    offPending = false;
    bodyCore.reset();
    tailCore.reset();

    for (auto& ring : predelayRings)
        ring.clear();

    for (auto& f : highPass)
        f.reset();

    for (auto& f : lowPass)
        f.reset();

    for (auto* b : { &bodyBuffer, &tailBuffer, &dryBuffer })
        b->clear();

    for (auto* r : { &gate, &bodyOutput, &tailOutput, &inputGain })
        r->setCurrentAndTargetValue (1.0f);

    for (auto* r : { &tail, &tailSend, &tailReturn })
        r->setCurrentAndTargetValue (0.0f);

    tailActive = false;
    lastFinite = {};
    recoveryHold = {};
    nonFiniteBlocks = recoveriesStarted = nonFiniteDuringHold = 0;
    predelayMsRamp.setCurrentAndTargetValue (predelayMs);
    lineDelay = { wantedPredelay, wantedPredelay };
    crossfadeCounter = holdCounter = 0;
    activeLine = 0;
}

// Turns the snapshot into clamped ramp targets and acts on the edges of the on switch, compared
// against wasOn from the previous call.
void RackReverb::setParameters (const ParameterSnapshot& s, double rate) noexcept
{
    const auto on = s.reverbRackOn;

    // On switch-off the body output glides to zero. offPending keeps isActive true until process
    // finds everything faded and resets.
    if (wasOn && ! on)
    {
        offPending = true;
        tailActive = false;
        bodyOutput.setTargetValue (0.0f);
    }

    const auto t = clamp01 (s.reverbRackTail);
    tail.setTargetValue (t);
    // Example: tail 0.5 sends 0.5^0.95 ≈ 0.518 into the tail core and returns 0.88 × 0.5^1.1 ≈
    // 0.411 of its output.
    tailSend.setTargetValue (std::pow (t, 0.95f));
    tailReturn.setTargetValue (0.88f * std::pow (t, 1.1f));

    const auto p = std::clamp (s.reverbRackPredelay, 0.0f, 200.0f);
    predelayMs = p;
    predelayMsRamp.setTargetValue (p);

    highPassHz.setTargetValue (std::clamp (s.reverbRackHpf, 20.0f, 20000.0f));
    lowPassHz.setTargetValue (std::clamp (s.reverbRackLpf, 100.0f, 20000.0f));

    auto x = clamp01 (s.reverbRackDecay);

    // The bottom tenth of the knob is curved steeply: 0.05 becomes 0.1 × 0.5^3.2 ≈ 0.0109, while
    // 0.1 stays 0.1.
    if (x <= 0.1f)
        x = 0.1f * std::pow (x / 0.1f, 3.2f);

    decay.setTargetValue (x);
    mix.setTargetValue (clamp01 (s.reverbRackMix));

    // A unit that had fully faded out starts again from cleared lines.
    const auto wasSilent = fade.getCurrentValue() <= 1.0e-4f && ! fade.isSmoothing() && ! tailActive;
    // Set after wasSilent is read, because a fade started here would make isSmoothing true and
    // wasSilent false.
    fade.setTargetValue (on ? 1.0f : 0.0f);

    if (on && ! wasOn)
    {
        offPending = false;
        tailActive = false;
        bodyOutput.setTargetValue (1.0f);

        if (wasSilent)
        {
            reset();
            // Holds the wet output shut for the predelay time in samples, capped at 0.21 s, while
            // the cleared line fills. For 22 ms at 48 kHz: floor(1056 + 0.5) = 1056.
            switchOnWait = std::max (0, (int) std::floor (rate * std::clamp (p / 1000.0f, 0.0f, 0.21f) + 0.5));
            gate.setCurrentAndTargetValue (switchOnWait > 0 ? 0.0f : 1.0f);
        }
        else
        {
            // Switched back on while still fading or ringing, so the lines keep their content and
            // the gate opens at once.
            switchOnWait = 0;
            gate.setCurrentAndTargetValue (1.0f);
        }
    }

    // A transport start mutes the wet output briefly and brings the input back in.
    if (on && s.playbackStarted)
    {
        // At least 10 ms (480 samples at 48 kHz), and never shorter than a wait already running.
        switchOnWait = std::max (switchOnWait, (int) std::floor (0.01 * rate + 0.5));
        // The gate and the input gain jump to zero and glide back over 23 ms and 12 ms.
        gate.setCurrentAndTargetValue (0.0f);
        gate.setTargetValue (1.0f);
        inputGain.setCurrentAndTargetValue (0.0f);
        inputGain.setTargetValue (1.0f);
    }

    // Kept so the next call reacts only to changes of the switch.
    wasOn = on;
}

// RackFx calls process only while this is true, so it holds through offPending until process
// resets, through a tail in use, through a moving or non-zero fade, and through a gate glide.
bool RackReverb::isActive() const noexcept
{
    return offPending || tailActive || fade.isSmoothing() || fade.getTargetValue() > 1.0e-4f || gate.isSmoothing();
}

// Runs one core in place on channel 0, or on channels 0 and 1. With copyToFurtherChannels, each
// channel from 2 on copies channel 0 or 1 by parity, so channel 3 copies 1.
void RackReverb::processCore (ReverbCore& core, juce::AudioBuffer<float>& buffer, int n, bool copyToFurtherChannels) noexcept
{
    if (numChannels >= 2)
    {
        core.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);

        if (copyToFurtherChannels)
            for (int k = 2; k < numChannels; ++k)
                buffer.copyFrom (k, 0, buffer, k % 2, 0, n);
    }
    else
    {
        core.processMono (buffer.getWritePointer (0), n);
    }
}

// Replaces each non-finite sample with the channel's last finite one, clamps to ±96, applies the
// gain ramp clamped to 0..1, and returns whether any non-finite sample was found.
bool RackReverb::limitCoreOutput (juce::AudioBuffer<float>& buffer, int n, BlockRamp gainSpan, std::array<float, 2>& last) noexcept
{
    auto bad = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        // Channel 0 uses last[0]; every later channel uses last[1].
        auto& remembered = last[(size_t) std::min (ch, 1)];

        const auto limitOne = [&] (int i)
        {
            auto v = x[i];

            if (std::isfinite (v))
            {
                v = std::clamp (v, -96.0f, 96.0f);
                remembered = v;
            }
            else
            {
                v = remembered;
                bad = true;
            }

            x[i] = clamp01 (gainSpan.at (i, n)) * v;
        };

        int i = 0;

        // Four finite samples at a time; the last of them is the one remembered.
        for (; i + 4 <= n; i += 4)
        {
            const auto v = Float4::load (x + i);

            // Any non-finite lane sends all four samples through the scalar path, so each bad
            // sample is replaced and flagged.
            if (! everyLane (abs (v) < Float4 (INFINITY)))
            {
                for (int k = i; k < i + 4; ++k)
                    limitOne (k);

                continue;
            }

            const Float4 limit (96.0f);
            const auto clamped = select (v < -limit, -limit, select (limit < v, limit, v));
            remembered = std::clamp (x[i + 3], -96.0f, 96.0f);
            (clamp01 (rampAt (gainSpan, i, n, Float4())) * clamped).store (x + i);
        }

        for (; i < n; ++i)
            limitOne (i);
    }

    return bad;
}

// Example: decay 1 with 100 Hz and 8 kHz wanted gives a 66 Hz high-pass and a 9.8 kHz low-pass.
// Before the Nyquist guard, the low-pass stays at least 20 Hz above the high-pass.
void RackReverb::setWetFilterCutoffs (float decayAmount, float highPassWanted, float lowPassWanted) noexcept
{
    // Longer decays widen the wet band a little at both ends.
    const auto opening = std::pow (clamp01 (decayAmount), 1.1f);
    const auto hp = std::clamp ((1.0f - 0.34f * opening) * std::clamp (highPassWanted, 20.0f, 20000.0f), 20.0f, 20000.0f);
    const auto lp = std::max (std::clamp (1800.0f * opening + std::clamp (lowPassWanted, 20.0f, 20000.0f), 20.0f, 20000.0f), hp + 20.0f);
    // At low sample rates the top of the range lies above Nyquist, where the filters turn unstable.
    const auto nyquistGuard = 0.49f * (float) sampleRate;

    for (auto& f : highPass)
        f.setCutoff (std::min (hp, nyquistGuard), wetFilterResonance, sampleRate);

    for (auto& f : lowPass)
        f.setCutoff (std::min (lp, nyquistGuard), wetFilterResonance, sampleRate);
}

// Advances every smoother by the block length and keeps each one's first and last value, so all
// stages of the block read the same ramps. It must be called once per block.
RackReverb::BlockRamps RackReverb::takeBlockRamps (int numSamples) noexcept
{
    BlockRamps ramps;
    ramps.fade = BlockRamp::advance (fade, numSamples);
    ramps.tail = BlockRamp::advance (tail, numSamples);
    ramps.tailSend = BlockRamp::advance (tailSend, numSamples);
    ramps.tailReturn = BlockRamp::advance (tailReturn, numSamples);
    ramps.mix = BlockRamp::advance (mix, numSamples);
    ramps.gate = BlockRamp::advance (gate, numSamples);
    ramps.input = BlockRamp::advance (inputGain, numSamples);
    ramps.highPassHz = BlockRamp::advance (highPassHz, numSamples);
    ramps.lowPassHz = BlockRamp::advance (lowPassHz, numSamples);
    ramps.predelayMs = BlockRamp::advance (predelayMsRamp, numSamples);
    ramps.decay = BlockRamp::advance (decay, numSamples);
    ramps.bodyOutput = BlockRamp::advance (bodyOutput, numSamples);
    ramps.tailOutput = BlockRamp::advance (tailOutput, numSamples);
    return ramps;
}

void RackReverb::countDownHolds (int numSamples) noexcept
{
    // A recovered core comes back in once its hold has passed.
    for (size_t k = 0; k < 2; ++k)
    {
        if (recoveryHold[k] > 0)
        {
            recoveryHold[k] = std::max (0, recoveryHold[k] - numSamples);

            if (recoveryHold[k] == 0)
                (k == 0 ? bodyOutput : tailOutput).setTargetValue (1.0f);
        }
    }

    // holdCounter runs down by whole blocks and gates the next predelay move in applyPredelay.
    holdCounter = std::max (0, holdCounter - numSamples);
}

// Copies the input into dryBuffer with non-finite samples zeroed, and into bodyBuffer as the send,
// scaled by fade × input gain. Internal channels beyond the block's channel count reuse its last
// channel, so a mono block feeds both sides.
void RackReverb::takeInput (const juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps& ramps) noexcept
{
    const auto blockChannels = (int) block.getNumChannels();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = block.getChannelPointer ((size_t) std::min (ch, blockChannels - 1));
        auto* dry = dryBuffer.getWritePointer (ch);
        auto* send = bodyBuffer.getWritePointer (ch);

        overLanes (numSamples,
                   [&] (int i, auto lanes)
                   {
                       const auto x = finiteOrZero (loadLanes<decltype (lanes)> (in + i));
                       storeLanes (x, dry + i);
                       storeLanes (clamp01 (rampAt (ramps.fade, i, numSamples, lanes) * rampAt (ramps.input, i, numSamples, lanes)) * x, send + i);
                   });
    }
}

void RackReverb::applyPredelay (int numSamples) noexcept
{
    // A moved predelay fills the idle line at the new time and crossfades over to it, so the
    // predelay knob never sweeps the pitch of what is already in the line.
    if (crossfadeCounter == 0 && holdCounter == 0 && std::abs (wantedPredelay - lineDelay[(size_t) activeLine]) > 4.0f)
    {
        // A crossfade starts only when the move exceeds 4 samples, no crossfade is running and the
        // hold is over. Smaller moves stay at the old delay.
        lineDelay[(size_t) (1 - activeLine)] = wantedPredelay;
        crossfadeCounter = crossfadeLength;
        holdCounter = holdLength;
    }

    // With no crossfade running, the block takes the faster run-based path.
    if (crossfadeCounter == 0)
    {
        delaySettled (numSamples);
        return;
    }

    const auto maxRead = (float) (maximumPredelay - 1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto crossfading = crossfadeCounter > 0;
        float activeWeight = 1.0f, incomingWeight = 0.0f;

        if (crossfading)
        {
            // Progress runs from 0 to 1 as the counter counts down. Halfway through, both weights
            // are about 0.707, which keeps the power even.
            const auto progress = clamp01 (1.0f - (float) crossfadeCounter / (float) crossfadeLength);
            activeWeight = std::cos (progress * halfPi);
            incomingWeight = std::sin (progress * halfPi);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& sample = bodyBuffer.getWritePointer (ch)[i];
            const auto input = sample;
            auto& ring = predelayRings[(size_t) ch];

            // A line set to (almost) no delay passes the input straight through.
            const auto readLine = [&] (int line)
            {
                const auto delay = lineDelay[(size_t) line];

                if (delay > 0.5f)
                {
                    const auto v = ring.linear (std::clamp (delay, 1.0f, maxRead), 0);
                    return std::isfinite (v) ? v : input;
                }

                return input;
            };

            // Both lines are read before this sample is pushed, the same order that delaySettled
            // keeps.
            const auto active = readLine (activeLine);
            const auto incoming = readLine (1 - activeLine);
            ring.push (input);

            const auto v = crossfading ? active * activeWeight + incoming * incomingWeight : active;
            sample = std::isfinite (v) ? v : input;
        }

        // When the crossfade ends, the incoming line becomes the active one; the old line keeps
        // its delay until the next move rewrites it.
        if (crossfading && --crossfadeCounter == 0)
            activeLine = 1 - activeLine;
    }
}

// The active line alone at a delay that holds for the block: each run is pushed first and then
// read where each sample's reads stood before its own push, four samples at a time.
void RackReverb::delaySettled (int numSamples) noexcept
{
    // A line set to (almost) no delay passes the input straight through.
    const auto delay = lineDelay[(size_t) activeLine];
    const auto reads = delay > 0.5f;
    const auto d = reads ? std::clamp (delay, 1.0f, (float) (maximumPredelay - 1)) : 1.0f;
    // Example: d = 1056.3 gives whole 1056 and fraction 0.3, blending 70% of the sample 1056 back
    // with 30% of the one 1057 back.
    const auto whole = (int) std::floor (d);
    const auto fraction = d - (float) whole;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = bodyBuffer.getWritePointer (ch);
        auto& ring = predelayRings[(size_t) ch];

        for (int start = 0; start < numSamples; start += predelayRun)
        {
            const auto n = std::min (predelayRun, numSamples - start);
            auto* run = x + start;
            // Pushed before it is read; the extra predelayRun slots allocated in prepare leave
            // room for this.
            ring.pushRun (run, n);

            if (! reads)
                continue;

            // Sample i read ago (whole) and ago (whole + 1) before its push: n - i further back now.
            float window[predelayRun + 1];
            // older[i] lies one sample further back than older[i + 1], which is why the window
            // holds n + 1 samples.
            const auto* older = ring.span (whole + 1 + n, n + 1, window);

            overLanes (n,
                       [&] (int i, auto lanes)
                       {
                           using T = decltype (lanes);
                           const auto value2 = loadLanes<T> (older + i), value1 = loadLanes<T> (older + i + 1);
                           const auto input = loadLanes<T> (run + i);
                           const auto v = value1 + T (fraction) * (value2 - value1);
                           // A non-finite read falls back to the undelayed input for that sample.
                           storeLanes (select (abs (v) < T (INFINITY), v, input), run + i);
                       });
        }
    }
}

// With one channel each core runs alone in mono; otherwise both cores run together on channels 0
// and 1.
void RackReverb::runCores (int numSamples) noexcept
{
    if (numChannels < 2)
    {
        processCore (bodyCore, bodyBuffer, numSamples, true);
        processCore (tailCore, tailBuffer, numSamples, false);
        return;
    }

    ReverbCore::processStereoPair (bodyCore, bodyBuffer.getWritePointer (0), bodyBuffer.getWritePointer (1),
                                   tailCore, tailBuffer.getWritePointer (0), tailBuffer.getWritePointer (1), numSamples);

    // Only the body's output is copied to further channels; the tail's is summed from the first two.
    for (int k = 2; k < numChannels; ++k)
        bodyBuffer.copyFrom (k, 0, bodyBuffer, k % 2, 0, numSamples);
}

// A set injectFault flag writes one NaN into the first sample, so that block takes the recovery
// path; the flag then clears.
bool RackReverb::checkCore (Core which, int numSamples, BlockRamp outputGain) noexcept
{
    const auto index = which == Core::body ? 0 : 1;
    auto& buffer = which == Core::body ? bodyBuffer : tailBuffer;

    if (injectFault[(size_t) index])
    {
        buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
        injectFault[(size_t) index] = false;
    }

    return limitCoreOutput (buffer, numSamples, outputGain, lastFinite[(size_t) index]);
}

// True while the tail send or return is above 1e-4 at either end of the block, or still gliding,
// and the fade is moving or aims above silence. isActive keeps the unit running on this.
bool RackReverb::tailInUse (const BlockRamps& ramps) const noexcept
{
    const auto sending = std::abs (ramps.tailSend.first) > 1.0e-4f || std::abs (ramps.tailSend.last) > 1.0e-4f
                         || std::abs (ramps.tailReturn.first) > 1.0e-4f || std::abs (ramps.tailReturn.last) > 1.0e-4f
                         || tailSend.isSmoothing() || tailReturn.isSmoothing();
    return sending && (fade.isSmoothing() || fade.getTargetValue() > 1.0e-4f);
}

// The tail core hears the predelayed input, scaled by its send.
void RackReverb::sendToTail (int numSamples, BlockRamp send) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = bodyBuffer.getReadPointer (ch);
        auto* y = tailBuffer.getWritePointer (ch);

        overLanes (numSamples,
                   [&] (int i, auto lanes)
                   { storeLanes (loadLanes<decltype (lanes)> (x + i) * clamp01 (rampAt (send, i, numSamples, lanes)), y + i); });
    }
}

void RackReverb::recoverCore (Core which, int numSamples) noexcept
{
    const auto index = (size_t) (which == Core::body ? 0 : 1);
    auto& core = which == Core::body ? bodyCore : tailCore;
    auto& buffer = which == Core::body ? bodyBuffer : tailBuffer;
    ++nonFiniteBlocks;

    // A core that fails again while it is held silent is only counted; otherwise it restarts from
    // silence and is held muted for a while.
    if (recoveryHold[index] > 0)
    {
        ++nonFiniteDuringHold;
    }
    else
    {
        ++recoveriesStarted;
        recoveryHold[index] = recoveryHoldLength;
        core.reset();
        lastFinite[index] = {};
        (which == Core::body ? bodyOutput : tailOutput).setCurrentAndTargetValue (0.0f);
    }

    // The failed block's output is discarded either way. The core's output gain stays at zero
    // until countDownHolds reopens it once the hold has run out.
    buffer.clear (0, numSamples);
}

// Sums the body at -2 dB with the tail at -5 dB times its return, into bodyBuffer, which holds the
// wet signal from here on. A return of 0.41 puts the tail at about 0.23.
void RackReverb::sumCores (int numSamples, BlockRamp tailReturnRamp) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* wet = bodyBuffer.getWritePointer (ch);
        const auto* tailSamples = tailBuffer.getReadPointer (ch);

        overLanes (numSamples,
                   [&] (int i, auto lanes)
                   {
                       using T = decltype (lanes);
                       const auto tailShare = clamp01 (rampAt (tailReturnRamp, i, numSamples, lanes)) * T (tailLevel) * loadLanes<T> (tailSamples + i);
                       storeLanes (finiteOrZero (loadLanes<T> (wet + i) * T (bodyLevel) + tailShare), wet + i);
                   });
    }
}

void RackReverb::filterWet (int numSamples, float decayAmount, const BlockRamps& ramps) noexcept
{
    // Moving cutoffs are updated every 32 samples, at the middle of each run.
    const auto filterMoves = std::abs (ramps.highPassHz.last - ramps.highPassHz.first) > 0.001f
                             || std::abs (ramps.lowPassHz.last - ramps.lowPassHz.first) > 0.001f;
    // A filter that holds still gets one cutoff update for the whole block.
    const auto runLength = filterMoves ? 32 : numSamples;

    if (! filterMoves)
        setWetFilterCutoffs (decayAmount, ramps.highPassHz.last, ramps.lowPassHz.last);

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto length = std::min (runLength, numSamples - start);

        if (filterMoves)
        {
            // Example: in a 128-sample block the runs are 0–31, 32–63 and so on, each set from
            // start + 16.
            const auto middle = start + length / 2;
            setWetFilterCutoffs (ramps.decay.at (middle, numSamples), ramps.highPassHz.at (middle, numSamples),
                                 ramps.lowPassHz.at (middle, numSamples));
        }

        // A stereo pair's two filter chains side by side, so the processor overlaps them.
        if (numChannels == 2)
        {
            auto* x = bodyBuffer.getWritePointer (0) + start;
            auto* y = bodyBuffer.getWritePointer (1) + start;
            // The filters run on copies that are written back after the loop, so their state
            // carries from run to run and from block to block.
            auto hpX = highPass[0], lpX = lowPass[0], hpY = highPass[1], lpY = lowPass[1];

            for (int i = 0; i < length; ++i)
            {
                x[i] = lpX.lowPass (hpX.highPass (x[i]));
                y[i] = lpY.lowPass (hpY.highPass (y[i]));
            }

            highPass = { hpX, hpY };
            lowPass = { lpX, lpY };
            continue;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = bodyBuffer.getWritePointer (ch) + start;
            // With more than two channels, channels of the same parity share one filter pair.
            auto hp = highPass[(size_t) (ch % 2)], lp = lowPass[(size_t) (ch % 2)];

            for (int i = 0; i < length; ++i)
                x[i] = lp.lowPass (hp.highPass (x[i]));

            highPass[(size_t) (ch % 2)] = hp;
            lowPass[(size_t) (ch % 2)] = lp;
        }
    }
}

// Writes at most two output channels. x + fade × (wet·sin + dry·cos − x) goes from dry alone at
// fade 0 to the full equal-power mix at fade 1; mix 0.5 gives both weights ≈ 0.707.
void RackReverb::mixEqualPower (juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps& ramps) const noexcept
{
    const auto outChannels = std::min ((int) block.getNumChannels(), 2);
    // When mix and gate hold still across the block, the weights are worked out once and four
    // lanes run at a time; otherwise each sample is mixed on its own.
    const auto mixStill = ramps.mix.isStill() && ramps.gate.isStill();

    for (int ch = 0; ch < outChannels; ++ch)
    {
        const auto source = std::min (ch, numChannels - 1);
        const auto* dry = dryBuffer.getReadPointer (source);
        const auto* wet = bodyBuffer.getReadPointer (source);
        auto* out = block.getChannelPointer ((size_t) ch);

        auto weightsMix = 0.0f, wetWeight = 0.0f, dryWeight = 1.0f;

        const auto mixAt = [&] (float t)
        {
            const auto mixNow = clamp01 (clamp01 (ramps.mix.at (t)) * ramps.gate.at (t));

            // The mix mostly rests for whole blocks: its weights are only worked out when it moves.
            if (mixNow != weightsMix)
            {
                weightsMix = mixNow;
                wetWeight = std::sin (mixNow * halfPi);
                dryWeight = std::cos (mixNow * halfPi);
            }
        };

        const auto mixOne = [&] (int i, auto lanes)
        {
            using T = decltype (lanes);
            const auto fadeNow = clamp01 (rampAt (ramps.fade, i, numSamples, lanes));
            const auto x = loadLanes<T> (dry + i);
            storeLanes (finiteOrZero (x + fadeNow * (finiteOrZero (loadLanes<T> (wet + i)) * T (wetWeight) + x * T (dryWeight) - x)), out + i);
        };

        if (mixStill)
        {
            mixAt (0.0f);
            overLanes (numSamples, mixOne);
            continue;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            mixAt (BlockRamp::position (i, numSamples));
            mixOne (i, 0.0f);
        }
    }
}

void RackReverb::process (juce::dsp::AudioBlock<float> block, double rate) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    // Empty blocks and blocks longer than prepare's maximum are left untouched.
    if (numSamples < 1 || block.getNumChannels() < 1 || numSamples > maximumBlockSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    countDownHolds (numSamples);
    const auto ramps = takeBlockRamps (numSamples);
    // Taken from the ramp's end value and capped one sample below the line length.
    wantedPredelay = std::clamp ((float) rate * ramps.predelayMs.last / 1000.0f, 0.0f, (float) (maximumPredelay - 1));

    // Switched off and faded out: clear everything and leave the block alone.
    if (offPending && fade.getCurrentValue() <= 1.0e-6f && fade.getTargetValue() <= 1.0e-6f && ! fade.isSmoothing()
        && bodyOutput.getCurrentValue() <= 1.0e-4f && ! bodyOutput.isSmoothing())
    {
        reset();
        return;
    }

    // After a switch-on or a transport start the lines fill while the output stays dry.
    const auto waitingThisBlock = switchOnWait > 0;

    // The gate aims at zero during the wait, so no wet signal reaches the output.
    if (waitingThisBlock)
        gate.setTargetValue (0.0f);

    takeInput (block, numSamples, ramps);
    applyPredelay (numSamples);

    // The cores take one setting per block, from the middle of the block's ramps.
    const auto decayAmount = clamp01 (ramps.decay.mean());
    writeBodyFields (decayAmount);
    bodyCore.setParameters (bodyParams);
    writeTailFields (clamp01 (ramps.tail.mean()));
    tailCore.setParameters (tailParams);

    // Taken before the cores run; isActive reads it to keep the unit running.
    tailActive = tailInUse (ramps);
    sendToTail (numSamples, ramps.tailSend);
    runCores (numSamples);
    const auto bodyFailed = checkCore (Core::body, numSamples, ramps.bodyOutput);
    const auto tailFailed = checkCore (Core::tail, numSamples, ramps.tailOutput);

    if (bodyFailed)
        recoverCore (Core::body, numSamples);

    if (tailFailed)
        recoverCore (Core::tail, numSamples);

    sumCores (numSamples, ramps.tailReturn);
    filterWet (numSamples, decayAmount, ramps);

    if (waitingThisBlock)
    {
        switchOnWait = std::max (0, switchOnWait - numSamples);

        if (switchOnWait == 0)
            gate.setTargetValue (1.0f);

        // While waiting, the block keeps its input untouched, even though the lines and cores have
        // run.
        return;
    }

    mixEqualPower (block, numSamples, ramps);
}
