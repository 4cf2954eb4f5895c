/*
 * Applies the input gain, then runs a 40 Hz and a 180 Hz high-pass on the same samples and
 * crossfades their outputs by the HPF ramp. A ramp value of 0 gives only the 40 Hz output and 1
 * gives only the 180 Hz output. processPair runs two stages' four high-passes in one SSE register,
 * with the same mix for each channel. updateDesigns must run after invalidateCaches or a rate
 * change, so the filters get new coefficients.
 */
#include "InputStage.h"

namespace kestrum::amp
{
void InputStage::prepare (double sampleRate, int maxBlock)
{
    prepareGain (inputGain, sampleRate, maxBlock, 0.023);
    hpfRamp.reset (sampleRate, 0.025);
    highPassA.reset();
    highPassB.reset();
    highPassInputNew.reset();
    // Makes the next updateDesigns redesign all three high-passes for the new rate.
    invalidateCaches();
}

void InputStage::reset() noexcept
{
    highPassA.reset();
    highPassB.reset();
    highPassInputNew.reset();
    inputGain.reset();
    // Snaps the mix to the 40 Hz path with no glide.
    hpfRamp.setCurrentAndTargetValue (0.0f);
}

void InputStage::invalidateCaches() noexcept
{
    cacheA.invalidate();
    cacheB.invalidate();
    cacheInputNew.invalidate();
}

void InputStage::updateDesigns (double sampleRate, float hpfInputNewHz) noexcept
{
    // update returns true only when the cached frequency differs or was invalidated, so unchanged
    // settings skip the redesign.
    if (cacheA.update (lowCutA))
        highPassA.setHighPass (sampleRate, lowCutA, 0.707f);
    if (cacheB.update (lowCutB))
        highPassB.setHighPass (sampleRate, lowCutB, 0.707f);
    if (cacheInputNew.update (hpfInputNewHz))
        highPassInputNew.setHighPass (sampleRate, hpfInputNewHz, 0.707f);
}

void InputStage::startRun (float* data, int n, float inputGainDb, bool crunch, bool hpfOn) noexcept
{
    // CRUNCH takes 3 dB off the knob, so 6 dB in CRUNCH applies 3 dB, about 1.41 linear.
    inputGain.setGainLinear (dbToGain (inputGainDb + (crunch ? -3.0f : 0.0f)));
    applyGain (inputGain, data, n);
    hpfRamp.setTargetValue (hpfOn ? 1.0f : 0.0f);
}

void InputStage::process (float* data, int n, float inputGainDb, bool crunch, bool hpfOn) noexcept
{
    startRun (data, n, inputGainDb, crunch, hpfOn);
    if (n <= 0)
        return;

    // Both high-passes in one pass over the input, their recursions overlapping; the mix takes the
    // ramp per sample only while it moves.
    Biquad a = highPassA, b = highPassB;
    const auto run = [&] (auto nextMix)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            const float ya = a.processSample (x);
            const float yb = b.processSample (x);
            // A mix of 0.25 gives 0.75 ya + 0.25 yb.
            data[i] = ya + (yb - ya) * nextMix();
        }
    };
    withMix (run);

    // Clears tiny filter state before the copies go back into the members.
    a.flushStateBelow (1.0e-8f);
    b.flushStateBelow (1.0e-8f);
    highPassA = a;
    highPassB = b;
}

void InputStage::processPair (InputStage& a, InputStage& b, float* dataA, float* dataB, int n, float inputGainDb,
                              bool crunch, bool hpfOn) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    a.startRun (dataA, n, inputGainDb, crunch, hpfOn);
    b.startRun (dataB, n, inputGainDb, crunch, hpfOn);
    if (n <= 0)
        return;

    // Lanes: a's two high-passes, then b's; the mix as process does it, a in lane 0, b in lane 1.
    Biquad::Lanes lanes ({ &a.highPassA, &a.highPassB, &b.highPassA, &b.highPassB });
    // The nested withMix calls pick a fixed or moving mix for each stage, giving four forms of the
    // loop.
    a.withMix ([&] (auto nextMixA)
    {
        b.withMix ([&] (auto nextMixB)
        {
            for (int i = 0; i < n; ++i)
            {
                const __m128 y = lanes.process (_mm_setr_ps (dataA[i], dataA[i], dataB[i], dataB[i]));
                // Takes lanes 0 and 2, giving [aA, bA, aA, bA]; the next shuffle gives the 180 Hz
                // outputs [aB, bB, aB, bB].
                const __m128 ya = _mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 yb = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 3, 1));
                const float mixA = nextMixA(), mixB = nextMixB();
                // Only lanes 0 and 1 are used: a's mix and b's mix.
                const __m128 out = _mm_add_ps (ya, _mm_mul_ps (_mm_sub_ps (yb, ya), _mm_setr_ps (mixA, mixB, 0.0f, 0.0f)));
                dataA[i] = _mm_cvtss_f32 (out);
                dataB[i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
            }
        });
    });
#else
    // Without SSE2 each stage runs on its own, with the same arithmetic.
    a.process (dataA, n, inputGainDb, crunch, hpfOn);
    b.process (dataB, n, inputGainDb, crunch, hpfOn);
#endif
}
} // namespace kestrum::amp
