#include "RackReverb.h"

#include "DelayLineSizing.h"
#include "ReverbDecayCurve.h"
#include "processor/ParameterSnapshot.h"

#include <cmath>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float bodyLevel = 0.7943282f; // -2 dB
constexpr float tailLevel = 0.5623413f; // -5 dB

float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

void configure (juce::SmoothedValue<float>& r, double rate, double seconds, float start) noexcept
{
    r.reset (rate, seconds);
    r.setCurrentAndTargetValue (start);
}

ReverbCore::Parameters makeBodyRecord()
{
    ReverbCore::Parameters p;
    p.damping = 0.3f;
    p.predelayMs = 0.0f;
    p.stereoWidth = 1.8f;
    p.diffusion = 0.8f;
    p.modRate = 0.23f;
    p.modDepth = 0.6f;
    p.lowDecayRatio = 1.44f;
    p.crossover = 0.34f;
    p.inputTone = 0.62f;
    p.toneBalance = 0.54f;
    p.stereoSpread = 0.5f;
    p.randomSeed = 0.37f;
    p.midDecaySeconds = 4.0f;
    p.maxDecaySeconds = 10.0f;
    p.loopMs = 61.4f;
    p.outputTap1Ms = 61.0f;
    p.outputTap2Ms = 137.0f;
    p.outputTap3Ms = 93.0f;
    p.outputTap4Ms = 163.0f;
    p.tankAllpass1Ms = 37.57f;
    p.tankAllpass2Ms = 31.5f;
    p.tankAllpass3Ms = 76.5f;
    p.tankAllpass2Gain = 0.49f;
    p.tankAllpass3Gain = -0.34f;
    p.tankAllpass1ModScale = 1.0555555f;
    p.tankAllpass3ModScale = 0.6666666f;
    p.sideAllpass1Ms = 2.2f;
    p.earlyTap1Ms = 2.4f;
    p.earlyTap2Ms = 5.1f;
    p.earlyTap3Ms = 7.9f;
    p.earlyTap4Ms = 11.3f;
    p.earlyTap5Ms = 15.6f;
    p.earlyLevel = 0.12f;
    p.earlyTap1Gain = 0.34f;
    p.earlyTap2Gain = 0.25f;
    p.earlyTap3Gain = 0.2f;
    p.earlyTap4Gain = 0.17f;
    p.earlyTap5Gain = 0.13f;
    p.earlyTap4RightWeight = -0.18f;
    p.crossMix1 = 0.15f;
    p.crossMix2 = 0.09f;
    p.outputLowpassBlend = 0.33f;
    p.sendGain = 1.25f;
    p.lateLoopMs = 104.0f;
    p.lateDiffusion = 1.0f;
    p.wetGain = 1.0f;
    p.dryGain = 0.0f;
    return p;
}

ReverbCore::Parameters makeTailRecord()
{
    ReverbCore::Parameters p;
    p.damping = 0.36f;
    p.predelayMs = 0.0f;
    p.stereoWidth = 1.98f;
    p.modRate = 0.21f;
    p.modDepth = 0.36f;
    p.lowDecayRatio = 0.78f;
    p.crossover = 0.24f;
    p.inputTone = 0.76f;
    p.toneBalance = 0.78f;
    p.stereoSpread = 0.3f;
    p.randomSeed = 0.79f;
    p.minDecaySeconds = 1.2f;
    p.midDecaySeconds = 4.6f;
    p.maxDecaySeconds = 6.0f;
    p.loopMs = 84.0f;
    p.outputTap1Ms = 46.0f;
    p.outputTap2Ms = 71.0f;
    p.outputTap3Ms = 63.0f;
    p.outputTap4Ms = 101.0f;
    p.tankAllpass1Ms = 37.57f;
    p.tankAllpass2Ms = 31.5f;
    p.tankAllpass3Ms = 76.0f;
    p.tankAllpass2Gain = 0.44f;
    p.tankAllpass3Gain = -0.36f;
    p.tankAllpass1ModScale = 0.7740740f;
    p.tankAllpass3ModScale = 0.4888889f;
    p.sideAllpass1Ms = 2.2f;
    p.earlyLevel = 0.03f;
    p.earlyTap4RightWeight = -0.3f;
    p.crossMix1 = 0.17f;
    p.crossMix2 = 0.11f;
    p.outputLowpassBlend = 0.38f;
    p.sendGain = 1.08f;
    p.lateLoopMs = 176.0f;
    p.wetGain = 1.0f;
    p.dryGain = 0.0f;
    return p;
}
} // namespace

RackReverb::RackReverb()
    : bodyParams (makeBodyRecord()), tailParams (makeTailRecord())
{
}

RackReverb::Span RackReverb::advance (Ramp& r, int numSamples) noexcept
{
    Span s;
    s.first = r.getNextValue();
    s.last = numSamples > 1 ? r.skip (numSamples - 1) : s.first;
    return s;
}

void RackReverb::writeBodyFields (float d) noexcept
{
    const auto e = d >= 0.1f ? 1.0f : std::pow (d / 0.1f, 2.6f);
    bodyParams.decayAmount = d;
    bodyParams.minDecaySeconds = d >= 0.1f ? 0.1f : 0.005f + 0.095f * e;
    bodyParams.maxFeedback = 0.015f + 0.835f * e;
    bodyParams.lateSend = 0.08f * std::pow (e, 1.7f);
    bodyParams.lateLevel = 0.14f * std::pow (e, 1.85f);
    bodyParams.lateDecaySeconds = 0.12f + 1.28f * e;
    bodyParams.lateBrightness = 0.42f - 0.22f * e;
}

void RackReverb::writeTailFields (float w) noexcept
{
    // The tail core's decay lands exactly on 1.2 + 4.8 w^1.4 seconds.
    tailParams.decayAmount = decayTimeToNormalised (1.2f + 4.8f * std::pow (w, 1.4f), 1.2f, 4.6f, 6.0f);
    tailParams.diffusion = 0.86f + 0.1f * w;
    tailParams.maxFeedback = 0.84f + 0.1f * w;
    tailParams.lateSend = 0.24f + 0.22f * w;
    tailParams.lateLevel = 0.18f + 0.16f * w;
    tailParams.lateDecaySeconds = 5.0f + 4.5f * w;
    tailParams.lateBrightness = 0.14f + 0.04f * w;
    tailParams.lateDiffusion = 0.99f + 0.01f * w;
}

void RackReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;
    numChannels = std::max (1, (int) spec.numChannels);

    for (auto* b : { &bodyBuffer, &tailBuffer, &dryBuffer })
    {
        b->setSize (numChannels, maximumBlockSize, false, true, false);
        b->clear();
    }

    maximumPredelay = (int) std::ceil (0.205 * sampleRate) + 8;
    const juce::dsp::ProcessSpec lineSpec { sampleRate, spec.maximumBlockSize, (juce::uint32) numChannels };

    for (auto& line : predelayLines)
    {
        setDelayLineMaximum (line, maximumPredelay);
        line.prepare (lineSpec);
    }

    const juce::dsp::ProcessSpec mono { sampleRate, spec.maximumBlockSize, 1 };

    for (auto& f : highPass)
    {
        f.prepare (mono);
        f.setType (juce::dsp::StateVariableTPTFilterType::highpass);
        f.setResonance (0.707f);
        f.setCutoffFrequency (100.0f);
        f.reset();
    }

    for (auto& f : lowPass)
    {
        f.prepare (mono);
        f.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f.setResonance (0.707f);
        f.setCutoffFrequency (std::min (8000.0f, 0.49f * (float) sampleRate));
        f.reset();
    }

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

    predelayMs = 22.0f;
    wantedPredelay = (float) (22.0 * sampleRate / 1000.0);
    lineDelay = { wantedPredelay, wantedPredelay };
    activeLine = 0;
    crossfadeCounter = holdCounter = 0;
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

void RackReverb::reset() noexcept
{
    offPending = false;
    bodyCore.reset();
    tailCore.reset();

    for (auto& line : predelayLines)
        line.reset();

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

void RackReverb::setParameters (const ParameterSnapshot& s, double rate) noexcept
{
    const auto on = s.reverbRackOn;

    // 1. Switched off.
    if (wasOn && ! on)
    {
        offPending = true;
        tailActive = false;
        bodyOutput.setTargetValue (0.0f);
    }

    // 2.-6. Targets.
    const auto t = clamp01 (s.reverbRackTail);
    tail.setTargetValue (t);
    tailSend.setTargetValue (std::pow (t, 0.95f));
    tailReturn.setTargetValue (0.88f * std::pow (t, 1.1f));

    const auto p = std::clamp (s.reverbRackPredelay, 0.0f, 200.0f);
    predelayMs = p;
    predelayMsRamp.setTargetValue (p);

    highPassHz.setTargetValue (std::clamp (s.reverbRackHpf, 20.0f, 20000.0f));
    lowPassHz.setTargetValue (std::clamp (s.reverbRackLpf, 100.0f, 20000.0f));

    auto x = clamp01 (s.reverbRackDecay);

    if (x <= 0.1f)
        x = 0.1f * std::pow (x / 0.1f, 3.2f);

    decay.setTargetValue (x);
    mix.setTargetValue (clamp01 (s.reverbRackMix));

    // 7. Silent before this update?
    const auto wasSilent = fade.getCurrentValue() <= 1.0e-4f && ! fade.isSmoothing() && ! tailActive;
    fade.setTargetValue (on ? 1.0f : 0.0f);

    // 8. Switched on.
    if (on && ! wasOn)
    {
        offPending = false;
        tailActive = false;
        bodyOutput.setTargetValue (1.0f);

        if (wasSilent)
        {
            reset();
            switchOnWait = std::max (0, (int) std::floor (rate * std::clamp (p / 1000.0f, 0.0f, 0.21f) + 0.5));
            gate.setCurrentAndTargetValue (switchOnWait > 0 ? 0.0f : 1.0f);
        }
        else
        {
            switchOnWait = 0;
            gate.setCurrentAndTargetValue (1.0f);
        }
    }

    // 9. Transport start.
    if (on && s.playbackStarted)
    {
        switchOnWait = std::max (switchOnWait, (int) std::floor (0.01 * rate + 0.5));
        gate.setCurrentAndTargetValue (0.0f);
        gate.setTargetValue (1.0f);
        inputGain.setCurrentAndTargetValue (0.0f);
        inputGain.setTargetValue (1.0f);
    }

    wasOn = on;
}

bool RackReverb::isActive() const noexcept
{
    return offPending || tailActive || fade.isSmoothing() || fade.getTargetValue() > 1.0e-4f || gate.isSmoothing();
}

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

bool RackReverb::limitCoreOutput (juce::AudioBuffer<float>& buffer, int n, Span gainSpan, std::array<float, 2>& last) noexcept
{
    auto bad = false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        auto& remembered = last[(size_t) std::min (ch, 1)];

        for (int i = 0; i < n; ++i)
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
        }
    }

    return bad;
}

void RackReverb::setWetFilterCutoffs (float d, float h, float l) noexcept
{
    const auto z = std::pow (clamp01 (d), 1.1f);
    const auto hp = std::clamp ((1.0f - 0.34f * z) * std::clamp (h, 20.0f, 20000.0f), 20.0f, 20000.0f);
    const auto lp = std::max (std::clamp (1800.0f * z + std::clamp (l, 20.0f, 20000.0f), 20.0f, 20000.0f), hp + 20.0f);
    // At low sample rates the top of the range lies above Nyquist, where the filters turn unstable.
    const auto nyquistGuard = 0.49f * (float) sampleRate;

    for (auto& f : highPass)
        f.setCutoffFrequency (std::min (hp, nyquistGuard));

    for (auto& f : lowPass)
        f.setCutoffFrequency (std::min (lp, nyquistGuard));
}

void RackReverb::process (juce::dsp::AudioBlock<float> block, double rate) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto c = (int) block.getNumChannels();
    const auto P = numChannels;

    // 1.
    if (n < 1 || c < 1 || n > maximumBlockSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // 2. Holds.
    for (size_t k = 0; k < 2; ++k)
    {
        if (recoveryHold[k] > 0)
        {
            recoveryHold[k] = std::max (0, recoveryHold[k] - n);

            if (recoveryHold[k] == 0)
                (k == 0 ? bodyOutput : tailOutput).setTargetValue (1.0f);
        }
    }

    holdCounter = std::max (0, holdCounter - n);

    // 3. Ramps for this block.
    const auto sFade = advance (fade, n);
    const auto sTail = advance (tail, n);
    const auto sTailSend = advance (tailSend, n);
    const auto sTailReturn = advance (tailReturn, n);
    const auto sMix = advance (mix, n);
    const auto sGate = advance (gate, n);
    const auto sInput = advance (inputGain, n);
    const auto sHigh = advance (highPassHz, n);
    const auto sLow = advance (lowPassHz, n);
    const auto sPredelay = advance (predelayMsRamp, n);
    const auto sDecay = advance (decay, n);
    const auto sBodyOut = advance (bodyOutput, n);
    const auto sTailOut = advance (tailOutput, n);

    // 4. Wanted predelay.
    wantedPredelay = std::clamp ((float) rate * sPredelay.last / 1000.0f, 0.0f, (float) (maximumPredelay - 1));

    // 5. Switched off and silent.
    if (offPending && fade.getCurrentValue() <= 1.0e-6f && fade.getTargetValue() <= 1.0e-6f && ! fade.isSmoothing()
        && bodyOutput.getCurrentValue() <= 1.0e-4f && ! bodyOutput.isSmoothing())
    {
        reset();
        return;
    }

    // 6. Waiting after switch-on or transport start.
    const auto waitingThisBlock = switchOnWait > 0;

    if (waitingThisBlock)
        gate.setTargetValue (0.0f);

    // 7. Input.
    for (int j = 0; j < P; ++j)
    {
        const auto* in = block.getChannelPointer ((size_t) std::min (j, c - 1));
        auto* dry = dryBuffer.getWritePointer (j);
        auto* body = bodyBuffer.getWritePointer (j);

        for (int i = 0; i < n; ++i)
        {
            const auto x = finiteOrZero (in[i]);
            dry[i] = x;
            body[i] = clamp01 (sFade.at (i, n) * sInput.at (i, n)) * x;
        }

        tailBuffer.clear (j, 0, n);
    }

    // 8. Predelay, crossfaded between two lines when it moves.
    if (crossfadeCounter == 0 && holdCounter == 0 && std::abs (wantedPredelay - lineDelay[(size_t) activeLine]) > 4.0f)
    {
        lineDelay[(size_t) (1 - activeLine)] = wantedPredelay;
        crossfadeCounter = crossfadeLength;
        holdCounter = holdLength;
    }

    const auto maxRead = (float) (maximumPredelay - 1);

    for (int i = 0; i < n; ++i)
    {
        const auto crossfading = crossfadeCounter > 0;
        float cw = 1.0f, sw = 0.0f;

        if (crossfading)
        {
            const auto B = clamp01 (1.0f - (float) crossfadeCounter / (float) crossfadeLength);
            cw = std::cos (B * halfPi);
            sw = std::sin (B * halfPi);
        }

        for (int j = 0; j < P; ++j)
        {
            auto& J = bodyBuffer.getWritePointer (j)[i];
            const auto input = J;

            const auto readLine = [&] (int line)
            {
                auto& delayLine = predelayLines[(size_t) line];
                const auto delay = lineDelay[(size_t) line];

                if (delay > 0.5f)
                {
                    const auto v = delayLine.popSample (j, std::clamp (delay, 1.0f, maxRead));
                    return std::isfinite (v) ? v : input;
                }

                delayLine.popSample (j, 0.0f);
                return input;
            };

            const auto active = readLine (activeLine);
            const auto inactive = readLine (1 - activeLine);
            predelayLines[0].pushSample (j, input);
            predelayLines[1].pushSample (j, input);

            const auto v = crossfading ? active * cw + inactive * sw : active;
            J = std::isfinite (v) ? v : input;
        }

        if (crossfading && --crossfadeCounter == 0)
            activeLine = 1 - activeLine;
    }

    // 9.-10. Per-block core fields.
    const auto d = clamp01 (0.5f * (sDecay.first + sDecay.last));
    writeBodyFields (d);
    bodyCore.setParameters (bodyParams);

    const auto w = clamp01 (0.5f * (sTail.first + sTail.last));
    writeTailFields (w);
    tailCore.setParameters (tailParams);

    // 11.-13. Body core.
    for (int j = 0; j < P; ++j)
        tailBuffer.copyFrom (j, 0, bodyBuffer, j, 0, n);

    processCore (bodyCore, bodyBuffer, n, true);

    if (injectFault[0])
    {
        bodyBuffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
        injectFault[0] = false;
    }

    std::array<bool, 2> bad {};
    bad[0] = limitCoreOutput (bodyBuffer, n, sBodyOut, lastFinite[0]);

    // 14. Is the tail in use?
    tailActive = (std::abs (sTailSend.first) > 1.0e-4f || std::abs (sTailSend.last) > 1.0e-4f || std::abs (sTailReturn.first) > 1.0e-4f
                  || std::abs (sTailReturn.last) > 1.0e-4f || tailSend.isSmoothing() || tailReturn.isSmoothing())
                 && (fade.isSmoothing() || fade.getTargetValue() > 1.0e-4f);

    // 15.-16. Tail core.
    for (int j = 0; j < P; ++j)
    {
        auto* x = tailBuffer.getWritePointer (j);

        for (int i = 0; i < n; ++i)
            x[i] *= clamp01 (sTailSend.at (i, n));
    }

    processCore (tailCore, tailBuffer, n, false);

    if (injectFault[1])
    {
        tailBuffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
        injectFault[1] = false;
    }

    bad[1] = limitCoreOutput (tailBuffer, n, sTailOut, lastFinite[1]);

    // 17. Recovery of a core that produced a non-finite sample.
    for (size_t k = 0; k < 2; ++k)
    {
        if (! bad[k])
            continue;

        auto& core = k == 0 ? bodyCore : tailCore;
        auto& buffer = k == 0 ? bodyBuffer : tailBuffer;
        ++nonFiniteBlocks;

        if (recoveryHold[k] > 0)
        {
            ++nonFiniteDuringHold;
        }
        else
        {
            ++recoveriesStarted;
            recoveryHold[k] = recoveryHoldLength;
            core.reset();
            lastFinite[k] = {};
            (k == 0 ? bodyOutput : tailOutput).setCurrentAndTargetValue (0.0f);
        }

        buffer.clear (0, n);
    }

    // 18. Wet sum.
    for (int j = 0; j < P; ++j)
    {
        auto* body = bodyBuffer.getWritePointer (j);
        const auto* tailSamples = tailBuffer.getReadPointer (j);

        for (int i = 0; i < n; ++i)
        {
            const auto t = clamp01 (sTailReturn.at (i, n)) * tailLevel * tailSamples[i];
            body[i] = finiteOrZero (body[i] * bodyLevel + t);
        }
    }

    // 19. Wet filters.
    const auto filterMoves = std::abs (sHigh.last - sHigh.first) > 0.001f || std::abs (sLow.last - sLow.first) > 0.001f;

    if (! filterMoves)
        setWetFilterCutoffs (d, sHigh.last, sLow.last);

    for (int start = 0; start < n; start += (filterMoves ? 32 : n))
    {
        const auto length = filterMoves ? std::min (32, n - start) : n;

        if (filterMoves)
        {
            const auto middle = start + length / 2;
            setWetFilterCutoffs (sDecay.at (middle, n), sHigh.at (middle, n), sLow.at (middle, n));
        }

        for (int k = 0; k < P; ++k)
        {
            auto* x = bodyBuffer.getWritePointer (k) + start;
            auto& hp = highPass[(size_t) (k % 2)];
            auto& lp = lowPass[(size_t) (k % 2)];

            for (int i = 0; i < length; ++i)
                x[i] = lp.processSample (0, hp.processSample (0, x[i]));
        }
    }

    // 20. While waiting the block stays dry.
    if (waitingThisBlock)
    {
        switchOnWait = std::max (0, switchOnWait - n);

        if (switchOnWait == 0)
            gate.setTargetValue (1.0f);

        return;
    }

    // 21. Equal-power mix.
    const auto outChannels = std::min (c, 2);

    for (int ch = 0; ch < outChannels; ++ch)
    {
        const auto src = std::min (ch, P - 1);
        const auto* dry = dryBuffer.getReadPointer (src);
        const auto* wet = bodyBuffer.getReadPointer (src);
        auto* out = block.getChannelPointer ((size_t) ch);

        for (int i = 0; i < n; ++i)
        {
            const auto m = clamp01 (clamp01 (sMix.at (i, n)) * sGate.at (i, n));
            const auto s = std::sin (m * halfPi);
            const auto co = std::cos (m * halfPi);
            const auto f = clamp01 (sFade.at (i, n));
            const auto x = dry[i];
            out[i] = finiteOrZero (x + f * (finiteOrZero (wet[i]) * s + x * co - x));
        }
    }
}
