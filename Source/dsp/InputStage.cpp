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
    invalidateCaches();
}

void InputStage::reset() noexcept
{
    highPassA.reset();
    highPassB.reset();
    highPassInputNew.reset();
    inputGain.reset();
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
    if (cacheA.update (lowCutA))
        highPassA.setHighPass (sampleRate, lowCutA, 0.707f);
    if (cacheB.update (lowCutB))
        highPassB.setHighPass (sampleRate, lowCutB, 0.707f);
    if (cacheInputNew.update (hpfInputNewHz))
        highPassInputNew.setHighPass (sampleRate, hpfInputNewHz, 0.707f);
}

void InputStage::process (float* data, int n, float inputGainDb, bool crunch, bool hpfOn) noexcept
{
    inputGain.setGainLinear (dbToGain (inputGainDb + (crunch ? -3.0f : 0.0f)));
    applyGain (inputGain, data, n);

    hpfRamp.setTargetValue (hpfOn ? 1.0f : 0.0f);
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
            data[i] = ya + (yb - ya) * nextMix();
        }
    };
    if (hpfRamp.isSmoothing())
        run ([this] { return hpfRamp.getNextValue(); });
    else
        run ([s = hpfRamp.getTargetValue()] { return s; });

    a.flushStateBelow (1.0e-8f);
    b.flushStateBelow (1.0e-8f);
    highPassA = a;
    highPassB = b;
}
} // namespace kestrum::amp
