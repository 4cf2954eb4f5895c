/*
 * Runs a stereo rack chorus. In each block the dry input is copied, and two voices with slightly
 * different centre, depth, rate and feedback render the wet signal. A high shelf follows, then the
 * right wet channel is blended with a short delayed copy of itself, and the result is mixed with
 * the dry signal by equal-power weights. setParameters is called once per block before process; it
 * sets the ramp targets and drives a set of state flags. Switching on starts a wait in which the
 * voices fill while the output stays dry. Moving the chorus before or after the reverb fades the
 * wet signal out through switchRamp, swaps the position with cleared voices, and fades back in.
 */
#include "RackChorus.h"

#include "DelayLineSizing.h"
#include "common/SampleMath.h"
#include "ParameterSnapshot.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

using kestrum::dsp::finiteOrZero;
} // namespace

RackChorus::RackChorus()
{
    // switchRamp and blend start at the same values that prepare and reset give them.
    rate.setCurrentAndTargetValue (0.15f);
    depth.setCurrentAndTargetValue (0.25f);
    mix.setCurrentAndTargetValue (0.5f);
    switchRamp.setCurrentAndTargetValue (1.0f);
    blend.setCurrentAndTargetValue (0.2f);
}

void RackChorus::prepare (const juce::dsp::ProcessSpec& spec)
{
    maximumBlockSize = (int) spec.maximumBlockSize;
    sampleRate = spec.sampleRate;

    // A 14 kHz high shelf with Q 0.707 and a linear gain of 10^-0.15, about 0.708, at this sample
    // rate.
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighShelf (sampleRate, 14000.0f, 0.707f,
                                                                                  std::pow (10.0f, -0.15f));
    // JUCE's design, normalised as its filter would run it.
    const auto* c = coefficients->getRawCoefficients();

    for (auto& shelf : shelves)
    {
        shelf.setNormalised (c[0], c[1], c[2], c[3], c[4]);
        shelf.reset();
    }

    // The right voice sits 0.9 ms later with a slightly higher depth and rate, so the two voices
    // drift apart; both centres stay within 1 to 100 ms.
    const float centre[2] = { std::clamp (centreDelayMs, 1.0f, 100.0f), std::clamp (centreDelayMs + 0.9f, 1.0f, 100.0f) };
    const float depths[2] = { 0.25f, 0.295f };
    const float rates[2] = { 0.15f, 0.15525f };

    for (size_t v = 0; v < voices.size(); ++v)
    {
        auto& voice = voices[v];
        voice.prepare (sampleRate, maximumBlockSize);
        voice.setCentreDelay (centre[v]);
        voice.setDepth (depths[v]);
        voice.setRate (rates[v]);
        voice.setFeedback (voiceFeedback);
        voice.reset();
        voiceRates[v] = rates[v];
        voiceDepths[v] = depths[v];
    }

    // At 48 kHz the line has room for 240 + 8 = 248 samples and the copy is delayed by round
    // (21.6) = 22 samples; the min keeps the delay inside the line at any rate.
    const auto maxShort = (int) std::ceil (0.005 * sampleRate) + 8;
    shortLine.allocate (delayLineSize (maxShort));
    shortDelay = std::min ((int) std::round (0.00045 * sampleRate), maxShort);
    shortLine.clear();
    shortCopy.assign ((size_t) std::max (1, maximumBlockSize), 0.0f);

    rate.reset (sampleRate, 0.023);
    depth.reset (sampleRate, 0.023);
    mix.reset (sampleRate, 0.023);
    wetEnable.reset (sampleRate, 0.02);
    wetEnable.setCurrentAndTargetValue (0.0f);
    switchRamp.reset (sampleRate, 0.035);
    switchRamp.setCurrentAndTargetValue (1.0f);
    blend.reset (sampleRate, 0.023);
    blend.setCurrentAndTargetValue (0.2f);

    dryBuffer.setSize (2, maximumBlockSize, false, true, false);
    wetBuffer.setSize (2, maximumBlockSize, false, true, false);
    dryBuffer.clear();
    wetBuffer.clear();

    // initialised false makes the next setParameters apply the position at once, without a fade.
    post = pending = pendingPost = initialised = switchBack = false;
    on = offPending = waiting = false;
    switchBackCounter = switchOnWait = 0;
    mixValue = 0.5f;
}

void RackChorus::resetWetPath() noexcept
{
    for (auto& shelf : shelves)
        shelf.reset();

    for (auto& voice : voices)
        voice.reset();

    shortLine.clear();
}

void RackChorus::reset() noexcept
{
    // Drops any pending move by making its target the current position, and initialised false lets
    // the next setParameters apply the wanted position directly.
    pendingPost = post;
    switchOnWait = 0;
    wetEnable.setCurrentAndTargetValue (0.0f);
    pending = switchBack = initialised = on = offPending = waiting = false;
    switchBackCounter = 0;
    switchRamp.setCurrentAndTargetValue (1.0f);
    resetWetPath();
    dryBuffer.clear();
    wetBuffer.clear();
    blend.setCurrentAndTargetValue (0.2f);
}

void RackChorus::startWait() noexcept
{
    on = true;
    waiting = true;
    wetEnable.setCurrentAndTargetValue (0.0f);
    // A wait of 39 ms, e.g. llround (48000 * 0.039) = 1872 samples at 48 kHz, during which the wet
    // path is held at zero.
    switchOnWait = std::max (0, (int) std::llround (std::max (sampleRate, 1.0) * (25.0 + 14.0) * 0.001));
}

void RackChorus::applyPositionDirectly (bool newPost) noexcept
{
    // Used while nothing is heard, so the position changes without the fade through switchRamp.
    post = newPost;
    pending = false;
    pendingPost = newPost;
    switchBackCounter = 0;
    switchBack = false;
    switchRamp.setCurrentAndTargetValue (1.0f);
}

void RackChorus::setParameters (const ParameterSnapshot& s) noexcept
{
    mixValue = std::clamp (s.chorusRackMix, 0.0f, 1.0f);
    rate.setTargetValue (std::clamp (s.chorusRackRate, 0.0f, 10.0f));
    depth.setTargetValue (std::clamp (s.chorusRackDepth, 0.0f, 1.0f));
    mix.setTargetValue (mixValue);

    // A chorus that had fully faded out restarts from cleared voices when switched on.
    const auto wasSilent = wetEnable.getCurrentValue() <= 1.0e-4f && ! wetEnable.isSmoothing();

    if (s.chorusRackOn)
    {
        on = true;

        // While a wait runs, the wet target is raised when the wait ends instead.
        if (! waiting && switchOnWait < 1)
            wetEnable.setTargetValue (1.0f);
    }
    else
    {
        on = waiting = false;
        switchOnWait = 0;
        wetEnable.setTargetValue (0.0f);
    }

    // Before or after the reverb: applied at once while nothing sounds, otherwise after a fade-out.
    const auto wanted = s.chorusRackPrePost;

    // Four cases: the first call applies the wanted position; during a wait the output is dry, so
    // the move is immediate; with nothing pending, a change starts a fade-out; with a move
    // pending, only its destination is updated.
    if (! initialised)
    {
        initialised = true;
        applyPositionDirectly (wanted);
    }
    else if (waiting || switchOnWait > 0)
    {
        applyPositionDirectly (wanted);
    }
    else if (! pending)
    {
        if (wanted != post)
        {
            pending = true;
            pendingPost = wanted;
            // The fade-out ends in applyPendingPrePost, which makes the switch once switchRamp has
            // reached zero.
            switchRamp.setTargetValue (0.0f);
        }
    }
    else
    {
        pendingPost = wanted;
    }

    // offPending lets process reset the chorus once it has faded out after being switched off.
    if (wasOn && ! s.chorusRackOn)
        offPending = true;

    if (s.chorusRackOn && ! wasOn)
    {
        offPending = false;

        // wasSilent was read before this call changed wetEnable's target, so it reflects the state
        // from before this call.
        if (wasSilent)
        {
            reset();
            // The position was applied above; later changes while the chorus sounds must fade.
            initialised = true;
        }

        // Every switch-on starts a fresh wait, whether or not the wet path was silent.
        startWait();
    }

    // Each playback start with the chorus on and an audible mix drops the wet path to zero and
    // restarts the wait, so the voices refill before it fades back in.
    if (s.chorusRackOn && s.playbackStarted && s.chorusRackMix > 1.0e-4f)
    {
        offPending = false;
        startWait();
    }

    wasOn = s.chorusRackOn;
}

void RackChorus::applyPendingPrePost() noexcept
{
    // Waits until the fade-out has reached zero and stopped moving.
    if (! pending || switchRamp.getCurrentValue() > 1.0e-4f || switchRamp.isSmoothing())
        return;

    switchRamp.setCurrentAndTargetValue (0.0f);
    post = pendingPost;
    pending = false;
    resetWetPath();
    wetBuffer.clear();
    // The wet path stays at zero for 49 ms (e.g. 2352 samples at 48 kHz, and at least one sample)
    // while the cleared voices refill; advanceTransitions then fades it back in.
    switchBackCounter = std::max (1, (int) std::llround ((25.0 + 24.0) * 0.001 * sampleRate));
    switchBack = true;
}

bool RackChorus::isActive() const noexcept
{
    // True while anything may still sound or move, including a wet target above zero.
    return offPending || waiting || on || switchOnWait > 0 || wetEnable.isSmoothing() || switchRamp.isSmoothing()
           || mix.isSmoothing() || wetEnable.getTargetValue() > 1.0e-4f;
}

void RackChorus::advanceTransitions (int numSamples) noexcept
{
    // After a move the chorus fades back in once its voices have refilled at the new place.
    if (switchBack)
    {
        // The counter falls by whole blocks, so the fade-in starts at the first block boundary
        // after it runs out.
        switchBackCounter -= numSamples;

        if (switchBackCounter <= 0)
        {
            switchRamp.setTargetValue (1.0f);
            switchBack = false;
        }
    }

    // process counts the wait down; here, a wait that has already reached zero is closed.
    if (waiting && switchOnWait < 1)
    {
        waiting = false;

        if (on)
            wetEnable.setTargetValue (1.0f);
    }
}

RackChorus::BlockRamps RackChorus::takeBlockRamps (int numSamples) noexcept
{
    BlockRamps ramps;
    // Every smoother is taken for the block once here, after advanceTransitions has set this
    // block's targets.
    ramps.wet = BlockRamp::advance (wetEnable, numSamples);
    ramps.mix = BlockRamp::advance (mix, numSamples);
    ramps.switchGain = BlockRamp::advance (switchRamp, numSamples);
    ramps.rate = BlockRamp::advance (rate, numSamples);
    ramps.depth = BlockRamp::advance (depth, numSamples);
    ramps.blend = BlockRamp::advance (blend, numSamples);
    return ramps;
}

void RackChorus::followInputWidth (int numSamples) noexcept
{
    // A mono input gets less of the right voice's short copy: on identical channels the copy would
    // only comb-filter.
    const auto count = std::min (numSamples, 32);
    const auto* left = dryBuffer.getReadPointer (0);
    const auto* right = dryBuffer.getReadPointer (1);
    double difference = 0.0, total = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        difference += std::abs (l - r);
        total += std::abs (l) + std::abs (r);
    }

    const auto ratio = total > 1.0e-9 ? difference / total : 0.0;
    blend.setTargetValue (ratio < 1.0e-4 ? 0.05f : 0.2f);
}

void RackChorus::retuneVoices (const BlockRamps& ramps) noexcept
{
    // The voices are retuned once per block from the block's mean rate and depth.
    const auto rateHz = std::clamp (ramps.rate.mean(), 0.0f, 10.0f);
    const auto depthAmount = std::clamp (ramps.depth.mean(), 0.0f, 1.0f);
    voiceRates[0] = std::clamp (1.1f * rateHz, 0.02f, 10.0f);
    voiceDepths[0] = std::clamp (1.35f * depthAmount, 0.0f, 1.0f);
    // E.g. rate 0.15 Hz and depth 0.25 give the left voice 0.165 Hz and 0.3375, and the right
    // voice 1.035 * 0.165 + 0.03, about 0.201 Hz, and about 0.398.
    voiceRates[1] = std::clamp (1.035f * voiceRates[0] + 0.03f, 0.02f, 10.0f);
    voiceDepths[1] = std::clamp (1.18f * voiceDepths[0], 0.0f, 1.0f);
    const float feedbacks[2] = { voiceFeedback, voiceFeedback * 1.2f };
    const float centres[2] = { std::clamp (centreDelayMs, 1.0f, 100.0f), std::clamp (centreDelayMs + 0.9f, 1.0f, 100.0f) };

    for (size_t v = 0; v < voices.size(); ++v)
    {
        voices[v].setRate (voiceRates[v]);
        voices[v].setDepth (voiceDepths[v]);
        voices[v].setCentreDelay (centres[v]);
        voices[v].setFeedback (feedbacks[v]);
    }
}

void RackChorus::renderVoices (int numSamples) noexcept
{
    // A non-finite sample would stay in a voice's feedback for good, so the voices only ever see
    // finite input.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto* w = wetBuffer.getWritePointer ((int) ch);
        const auto* d = dryBuffer.getReadPointer ((int) ch);

        for (int i = 0; i < numSamples; ++i)
            w[i] = finiteOrZero (d[i]);

        // Voice ch runs in place on its own channel's wet buffer.
        voices[ch].process (w, numSamples);

        for (int i = 0; i < numSamples; ++i)
            w[i] = finiteOrZero (w[i]);
    }

    // The two shelves side by side, their recursions in one pass.
    kestrum::dsp::Biquad::processPair (shelves[0], wetBuffer.getWritePointer (0), shelves[1], wetBuffer.getWritePointer (1), numSamples);
}

void RackChorus::blendRightWithShortCopy (int numSamples, BlockRamp blendRamp) noexcept
{
    auto* right = wetBuffer.getWritePointer (1);
    auto* delayed = shortCopy.data();
    // The right wet channel is copied and delayed by shortDelay samples through shortLine, leaving
    // the original in right for the blend.
    std::copy (right, right + numSamples, delayed);
    shortLine.delayRun (delayed, numSamples, (float) shortDelay);

    const auto blendAt = [&] (int i, float b)
    {
        const auto x = right[i];
        // A non-finite delayed sample falls back to the undelayed one.
        const auto copy = std::isfinite (delayed[i]) ? delayed[i] : x;
        // E.g. b 0.2 keeps 80 % of the right wet sample and adds 20 % of the delayed copy.
        right[i] = x * (1.0f - b) + b * copy;
    };

    if (blendRamp.isStill())
    {
        // A still ramp gives one value for the whole block.
        const auto b = std::clamp (blendRamp.at (0.0f), 0.0f, 1.0f);

        for (int i = 0; i < numSamples; ++i)
            blendAt (i, b);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            blendAt (i, std::clamp (blendRamp.at (i, numSamples), 0.0f, 1.0f));
    }
}

void RackChorus::mixEqualPower (juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps& ramps) const noexcept
{
    const auto* dryL = dryBuffer.getReadPointer (0);
    const auto* dryR = dryBuffer.getReadPointer (1);
    const auto* wetL = wetBuffer.getReadPointer (0);
    const auto* wetR = wetBuffer.getReadPointer (1);
    auto* outL = block.getChannelPointer (0);
    // A mono block has only its left channel written.
    auto* outR = block.getNumChannels() >= 2 ? block.getChannelPointer (1) : nullptr;

    // The amount is the product of the switch, enable and mix ramps, clamped to 0..1; e.g. 1 * 1 *
    // 0.5 = 0.5.
    const auto amountAt = [&ramps] (float t)
    { return std::clamp (ramps.switchGain.at (t) * (ramps.wet.at (t) * ramps.mix.at (t)), 0.0f, 1.0f); };

    const auto mixSample = [&] (int i, float wetWeight, float dryWeight)
    {
        const auto dl = finiteOrZero (dryL[i]);
        const auto wl = finiteOrZero (wetL[i]);
        outL[i] = dryWeight * dl + wetWeight * wl;

        // A non-finite right sample falls back to the left one.
        if (outR != nullptr)
        {
            const auto dr = std::isfinite (dryR[i]) ? dryR[i] : dl;
            const auto wr = std::isfinite (wetR[i]) ? wetR[i] : wl;
            outR[i] = dryWeight * dr + wetWeight * wr;
        }
    };

    // The amount mostly rests for whole blocks: one pair of weights then.
    if (ramps.switchGain.isStill() && ramps.wet.isStill() && ramps.mix.isStill())
    {
        const auto amount = amountAt (0.0f);
        // Equal-power weights: amount 0 gives dry only and 1 gives wet only, while 0.5 gives sin
        // and cos of pi/4, about 0.707 each, whose squares sum to 1.
        const auto wetWeight = std::sin (amount * halfPi), dryWeight = std::cos (amount * halfPi);

        for (int i = 0; i < numSamples; ++i)
            mixSample (i, wetWeight, dryWeight);

        return;
    }

    // The weights only change when the amount does.
    auto weightsAmount = std::numeric_limits<float>::quiet_NaN();
    auto wetWeight = 0.0f, dryWeight = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = amountAt (BlockRamp::position (i, numSamples));

        if (amount != weightsAmount)
        {
            weightsAmount = amount;
            wetWeight = std::sin (amount * halfPi);
            dryWeight = std::cos (amount * halfPi);
        }

        mixSample (i, wetWeight, dryWeight);
    }
}

void RackChorus::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    const auto channels = (int) block.getNumChannels();

    // An empty block, or one longer than the prepared buffers, is passed through untouched.
    if (channels < 1 || numSamples < 1 || numSamples > maximumBlockSize)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // Transitions run before the ramps are taken, so targets set here act in this block.
    advanceTransitions (numSamples);

    for (int ch = 0; ch < 2; ++ch)
        dryBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) std::min (ch, channels - 1)), numSamples);

    const auto ramps = takeBlockRamps (numSamples);
    // The wet share uses the block means, so a fade that starts or ends within the block still
    // counts.
    const auto wetShare = std::clamp (ramps.mix.mean() * ramps.wet.mean() * ramps.switchGain.mean(), 0.0f, 1.0f);
    const auto rampsMoving = wetEnable.isSmoothing() || switchRamp.isSmoothing() || mix.isSmoothing();

    // Switched off and silent: reset and leave the block alone.
    if (offPending && ! waiting && wetShare <= 1.0e-6f && ! rampsMoving)
    {
        reset();
        offPending = false;
        return;
    }

    // With nothing on, pending or moving and no wet share, the voices are not run and the block
    // stays dry.
    if (! (on || waiting || pending || switchBack || wetShare > 1.0e-6f || rampsMoving))
        return;

    followInputWidth (numSamples);
    retuneVoices (ramps);
    renderVoices (numSamples);
    blendRightWithShortCopy (numSamples, ramps.blend);

    // Waiting: the voices fill while the output stays dry.
    if (waiting && switchOnWait >= 1)
    {
        // The voices were fed this block, but the return below leaves the block dry while the wait
        // counts down.
        switchOnWait = std::max (0, switchOnWait - numSamples);

        if (switchOnWait == 0 && on)
        {
            waiting = false;
            wetEnable.setTargetValue (1.0f);
        }

        return;
    }

    mixEqualPower (block, numSamples, ramps);
}
