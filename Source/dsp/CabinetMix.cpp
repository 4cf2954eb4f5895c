#include "CabinetMix.h"

namespace kestrum::amp
{
void CabinetMix::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate;
    maxDelaySamples = juce::jmax (1, (int) std::ceil (0.03 * sampleRate));
    for (auto& c : cabs)
    {
        c.fade.reset (sampleRate, 0.023);
        c.delay.reset (sampleRate, 0.023);
        c.phase.reset (sampleRate, 0.023);
        c.phase.setCurrentAndTargetValue (1.0f);
        prepareGain (c.level, sampleRate, maxBlock, 0.023);
        c.line.allocate (maxDelaySamples + 2);
    }
    bypass.reset (sampleRate, 0.023);
    blend.reset (sampleRate, 0.023);
    recent.assign ((size_t) recentOutputsNeeded (sampleRate), 0.0f);
}

void CabinetMix::reset() noexcept
{
    for (auto& c : cabs)
    {
        c.line.clear();
        c.level.reset();
        c.deferred = false;
    }
}

void CabinetMix::setLevels (float cab1Db, float cab2Db) noexcept
{
    cabs[0].level.setGainLinear (dbToGain (cab1Db));
    cabs[1].level.setGainLinear (dbToGain (cab2Db));
}

void CabinetMix::setInitialBypass (bool on) noexcept
{
    if (bypassUsed)
        return;
    bypassUsed = true;
    bypass.setCurrentAndTargetValue (on ? 1.0f : 0.0f);
}

void CabinetMix::beginBlock (const Settings& s, int n) noexcept
{
    bypass.setTargetValue (s.bypass ? 1.0f : 0.0f);

    for (size_t i = 0; i < 2; ++i)
    {
        auto& c = cabs[i];
        const float fadeTarget = (! s.bypass && s.on[i]) ? 1.0f : 0.0f;
        if (! fadesUsed)
            c.fade.setCurrentAndTargetValue (fadeTarget);
        else
            c.fade.setTargetValue (fadeTarget);

        c.delay.setTargetValue (juce::jlimit (0.0f, maxDelayMs, s.delayMs[i]));
        const float ms = c.delay.getNextValue();
        if (n > 1)
            c.delay.skip (n - 1);
        const float samples = juce::jlimit (0.0f, (float) maxDelaySamples, ms * (float) rate / 1000.0f);
        c.lineDelay = samples;

        c.phase.setTargetValue (s.phaseFlip[i] ? -1.0f : 1.0f);
        c.active = c.fade.isSmoothing() || c.fade.getTargetValue() > 0.5f;
    }
    fadesUsed = true;

    const float blendTarget = juce::jlimit (0.0f, 1.0f, s.blend);
    if (! blendUsed)
    {
        blendUsed = true;
        blend.setCurrentAndTargetValue (blendTarget);
    }
    else
        blend.setTargetValue (blendTarget);

    // With the mix settled, a cabinet weighed at exactly 0 (the blend at one end) adds a zero to
    // the other's sample, which changes it at most in the sign of an exact zero; so its buffer
    // is not needed while its level and phase rest too.
    const bool settled = ! (blend.isSmoothing() || bypass.isSmoothing() || cabs[0].fade.isSmoothing()
                            || cabs[1].fade.isSmoothing());
    const auto w = mixWeights (blend.getCurrentValue(), cabs[0].fade.getCurrentValue(), cabs[1].fade.getCurrentValue(),
                               bypass.getCurrentValue());
    for (size_t i = 0; i < 2; ++i)
    {
        auto& c = cabs[i];
        c.unused = settled && (i == 0 ? w.k1 : w.k2) == 0.0f && ! c.level.isSmoothing() && ! c.phase.isSmoothing();
    }
}

void CabinetMix::finishCabinet (int index, float* buffer, int n) noexcept
{
    auto& c = cabs[(size_t) index];

    c.line.delayRun (buffer, n, c.lineDelay);

    if (c.level.isSmoothing() || c.phase.isSmoothing())
    {
        applyGain (c.level, buffer, n);
        zeroNonFiniteOrBeyond (buffer, n, cabinetLimit);
        for (int i = 0; i < n; ++i)
            buffer[i] *= c.phase.getNextValue();
        return;
    }

    // At rest: level, sanitiser and phase in one pass. The phase is +-1 and the sample finite by
    // then, so multiplying by it changes nothing but the sign.
    const float g = c.level.getGainLinear(), p = c.phase.getCurrentValue();
    for (int i = 0; i < n; ++i)
    {
        const float y = buffer[i] * g;
        buffer[i] = (std::abs (y) <= cabinetLimit ? y : 0.0f) * p;
    }
}

CabinetMix::MixWeights CabinetMix::mixWeights (float b, float a1, float a2, float p) noexcept
{
    // The blend weights renormalised for each on/off combination of the two cabinets (an off
    // cabinet's buffer is silent, so its weight there counts as 0), and between them, while a
    // cabinet fades, the mix moves linearly from the old weights to the new ones: renormalising
    // the fading weight itself would hold the old mix and then snap.
    const auto normalised = [] (float w1, float w2, float& k1, float& k2)
    {
        k1 = k2 = 0.5f;
        if (w1 + w2 > 1.0e-6f)
        {
            k1 = w1 / (w1 + w2);
            k2 = w2 / (w1 + w2);
        }
    };

    MixWeights w;
    w.on = juce::jlimit (0.0f, 1.0f, a1 + a2);
    w.off = 1.0f - w.on;
    w.trim = 1.0f + (bypassTrim() - 1.0f) * p;
    if (a1 == 1.0f && a2 == 1.0f)
        normalised (1.0f - b, b, w.k1, w.k2);
    else
    {
        float both1, both2, only1, only2, unused;
        normalised (1.0f - b, b, both1, both2);
        normalised (1.0f - b, 0.0f, only1, unused);
        normalised (0.0f, b, unused, only2);
        const float c11 = a1 * a2, c10 = a1 * (1.0f - a2), c01 = (1.0f - a1) * a2;
        w.k1 = c11 * both1 + c10 * only1;
        w.k2 = c11 * both2 + c01 * only2;
    }
    return w;
}

void CabinetMix::mix (float* data, const float* cab1, const float* cab2, int n) noexcept
{
    // A mixed cabinet sample or an output sample beyond 32 (or not finite) is dropped.
    const auto mixSample = [] (float x, float y1, float y2, const MixWeights& w)
    {
        float y = w.k1 * y1 + w.k2 * y2;
        y = std::abs (y) <= 32.0f ? y : 0.0f;
        const float out = (w.off * x + w.on * y) * w.trim;
        return std::abs (out) <= 32.0f ? out : 0.0f;
    };

    auto& f1 = cabs[0].fade;
    auto& f2 = cabs[1].fade;

    if (blend.isSmoothing() || f1.isSmoothing() || f2.isSmoothing() || bypass.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float b = blend.getNextValue();
            const float a1 = f1.getNextValue();
            const float a2 = f2.getNextValue();
            const float p = bypass.getNextValue();
            data[i] = mixSample (data[i], cab1[i], cab2[i], mixWeights (b, a1, a2, p));
        }
        return;
    }

    const auto w = mixWeights (blend.getCurrentValue(), f1.getCurrentValue(), f2.getCurrentValue(),
                               bypass.getCurrentValue());
    int i = 0;
#if KESTRUM_SANITISE_SSE2
    // mixSample four at a time, the same operations in the same order.
    const __m128 k1 = _mm_set1_ps (w.k1), k2 = _mm_set1_ps (w.k2), on = _mm_set1_ps (w.on), off = _mm_set1_ps (w.off),
                 trim = _mm_set1_ps (w.trim), limit = _mm_set1_ps (32.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = keepWithin (_mm_add_ps (_mm_mul_ps (k1, _mm_loadu_ps (cab1 + i)), _mm_mul_ps (k2, _mm_loadu_ps (cab2 + i))),
                                     limit);
        const __m128 out = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (off, _mm_loadu_ps (data + i)), _mm_mul_ps (on, y)), trim);
        _mm_storeu_ps (data + i, keepWithin (out, limit));
    }
#endif
    for (; i < n; ++i)
        data[i] = mixSample (data[i], cab1[i], cab2[i], w);
}
} // namespace kestrum::amp
