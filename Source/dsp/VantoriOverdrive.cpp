/*
 * Runs the overdrive chain: input high-pass, smoothed drive gain and presence peak, then an
 * antialiased tanh clip, then the low-pass, tone and bite sections, then the level and trim gains.
 * prepare must run before processing. updateDesigns redesigns the high-pass, tone and bite filters
 * only when their cached values change. processPair runs two channels through the same stages
 * together, sharing vector lanes for the pre-clip filters and the after-clip cascade.
 */
#include "VantoriOverdrive.h"

#include "TwiceAntialiasedCurve.h"

namespace kestrum::amp
{
namespace
{
// Shared by process and processPair, so both paths clip through the same curve.
constexpr means::Tanh clipMean { 2.0f };
} // namespace

void VantoriOverdrive::prepare (double sampleRate, int maxBlock)
{
    // Trim is fixed at -10 dB here, and setGains never changes it; only drive and level follow the
    // settings.
    prepareGain (drive, sampleRate, maxBlock, 0.023);
    prepareGain (level, sampleRate, maxBlock, 0.023);
    prepareGain (trim, sampleRate, maxBlock, 0.023);
    trim.setGainLinear (dbToGain (-10.0f));
    clip.prepare (maxBlock);
    // Clears every filter's state before the designs are rebuilt, so no state from an earlier rate
    // carries over.
    for (auto* f : { &inputHighPass, &presencePeak, &fixedLowPass, &toneLowPass, &bitePeak })
        f->reset();
    buildFixedFilters (sampleRate);
    // Forces the next updateDesigns to design the high-pass, tone and bite filters at this rate.
    invalidateCaches();
}

void VantoriOverdrive::buildFixedFilters (double sampleRate) noexcept
{
    presencePeak.setPeak (sampleRate, 1200.0f, 0.8f, powerOfTen (0.075));
    fixedLowPass.setLowPass (sampleRate, 4000.0f, 0.7f);
}

void VantoriOverdrive::invalidateCaches() noexcept
{
    cacheHighPass.invalidate();
    cacheToneFreq.invalidate();
    cacheToneQ.invalidate();
    cacheBite.invalidate();
}

void VantoriOverdrive::updateDesigns (double sampleRate, float tone, float bite) noexcept
{
    // The frequency is constant, so this designs the high-pass once after each invalidation and
    // then skips it.
    if (cacheHighPass.update (250.0f))
        inputHighPass.setHighPass (sampleRate, 250.0f, 0.7f);

    const float f = toneFrequency (tone);
    const float q = toneQ (tone);
    // Frequency and Q set one filter, so a change in either redesigns it with both values. For
    // example, tone 5 gives 2200 Hz at Q 0.95.
    if (cacheToneFreq.needsUpdate (f) || cacheToneQ.needsUpdate (q))
    {
        cacheToneFreq.update (f);
        cacheToneQ.update (q);
        toneLowPass.setLowPass (sampleRate, f, q);
    }

    const float b = biteDb (bite);
    // For example, bite 5 gives a 6 dB peak.
    if (cacheBite.update (b))
        bitePeak.setPeak (sampleRate, 2300.0f, 0.7f, dbToGain (b));
}

void VantoriOverdrive::reset() noexcept
{
    for (auto* f : { &inputHighPass, &presencePeak, &fixedLowPass, &toneLowPass, &bitePeak })
        f->reset();
    drive.reset();
    level.reset();
    trim.reset();
    clip.reset();
}

void VantoriOverdrive::process (float* data, int n, const Settings& s) noexcept
{
    // Runs the stages before the clip, then the clip, then the three sections after the clip and
    // the output gains.
    driveIntoClip (*this, nullptr, data, nullptr, n, s);
    clip.processMean (data, n, clipMean);
    shapeAfterClip (data, n);
}

void VantoriOverdrive::processPair (VantoriOverdrive& a, VantoriOverdrive& b, float* dataA, float* dataB, int n,
                                    const Settings& s) noexcept
{
    driveIntoClip (a, &b, dataA, dataB, n, s);
    TwiceAntialiasedCurve::processMean (a.clip, b.clip, dataA, dataB, n, clipMean);
    Biquad::processCascadePair (a.afterClipSections(), dataA, b.afterClipSections(), dataB, n);
    a.levelAndTrim (dataA, n);
    b.levelAndTrim (dataB, n);
}

void VantoriOverdrive::setGains (const Settings& s) noexcept
{
    // Drive 5 gives 17.5 dB of gain; drive 0 gives 5 dB.
    drive.setGainLinear (dbToGain (2.5f * s.drive + 5.0f));
    level.setGainLinear (dbToGain (s.levelDb));
}

void VantoriOverdrive::driveIntoClip (VantoriOverdrive& a, VantoriOverdrive* b, float* dataA, float* dataB, int n,
                                      const Settings& s) noexcept
{
    // Gains are set even for an empty block, so the smoothing targets always follow the latest
    // settings.
    a.setGains (s);
    if (b != nullptr)
        b->setGains (s);
    if (n <= 0)
        return;

#if defined(__SSE2__) || defined(_M_X64)
    // Each filter's recursion sets the pace, so the four run side by side in lanes (cut a, cut b,
    // peak a, peak b), each peak a sample behind its cut; the arithmetic per lane is the filters'
    // own, so the result is theirs bit for bit. A chain with no partner leaves spare lanes idle.
    Biquad spareCut, sparePeak;
    // Lanes loads the four sections' coefficients and state here and writes the state back,
    // flushed, when it leaves scope at the end of this block.
    Biquad::Lanes lanes ({ &a.inputHighPass, b != nullptr ? &b->inputHighPass : &spareCut, &a.presencePeak,
                           b != nullptr ? &b->presencePeak : &sparePeak });
    const auto lane = [] (__m128 v, auto k)
    {
        constexpr int l = decltype (k)::value;
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (l, l, l, l)));
    };
    using Lane0 = std::integral_constant<int, 0>;
    using Lane1 = std::integral_constant<int, 1>;
    using Lane2 = std::integral_constant<int, 2>;
    using Lane3 = std::integral_constant<int, 3>;
    const auto inputB = [&] (int t) { return b != nullptr ? dataB[t] : 0.0f; };

    // Step 0 feeds only the cuts, and the mask keeps lanes 0 and 1. The peaks have no sample yet,
    // so their state must not move.
    __m128 y = lanes.process (_mm_setr_ps (dataA[0], inputB (0), 0.0f, 0.0f), _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0)));
    for (int t = 1; t <= n; ++t)
    {
        // y holds the cuts' outputs for sample t - 1; each goes through its chain's drive gain one
        // sample at a time before entering its peak lane.
        const float driveA = a.drive.processSample (lane (y, Lane0 {}));
        const float driveB = b != nullptr ? b->drive.processSample (lane (y, Lane1 {})) : 0.0f;
        // The last step has no new input, so only the peak lanes keep state. Each step writes
        // sample t - 1 from lanes 2 and 3, one sample behind the input.
        if (t < n)
            y = lanes.process (_mm_setr_ps (dataA[t], inputB (t), driveA, driveB));
        else
            y = lanes.process (_mm_setr_ps (0.0f, 0.0f, driveA, driveB), _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1)));
        dataA[t - 1] = lane (y, Lane2 {});
        if (b != nullptr)
            dataB[t - 1] = lane (y, Lane3 {});
    }
#else
    // Each chain runs the three stages over the whole block in turn; a null partner is skipped.
    for (auto [chain, data] : { std::pair { &a, dataA }, std::pair { b, dataB } })
        if (chain != nullptr)
        {
            chain->inputHighPass.process (data, n);
            applyGain (chain->drive, data, n);
            chain->presencePeak.process (data, n);
        }
#endif
}

void VantoriOverdrive::shapeAfterClip (float* data, int n) noexcept
{
    Biquad::processCascade (afterClipSections(), data, n);
    levelAndTrim (data, n);
}

void VantoriOverdrive::levelAndTrim (float* data, int n) noexcept
{
    applyGain (level, data, n);
    applyGain (trim, data, n);
}
} // namespace kestrum::amp
