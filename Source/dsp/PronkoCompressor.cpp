/*
 * Compresses one or two chains. A peak follower of |x| feeds a hard-knee gain reduction, computed
 * four samples at a time with Float4, followed by ramped makeup and output gains and an
 * antialiased tanh clip. The pair form runs both followers' recursions in one loop per chunk of 64
 * samples and clips both chains together. Detector coefficients depend on the rate and on snap:
 * prepare sets the rate before recomputing them, and they change only when updateDetectorTimes
 * runs.
 */
#include "PronkoCompressor.h"

#include "TwiceAntialiasedCurve.h"

namespace kestrum::amp
{
namespace
{
constexpr means::Tanh clipMean { 1.8f };

// The 6:1 reduction in dB for a detector level d, with the level in dB as 20 log10 (d + 1e-9)
// floored at -100: a template over float and Float4 with the same bits for each, no library call.
template <typename T>
T reductionOf (T d, float threshold) noexcept
{
    const T level = T (8.68588964f) * logOfPositive (d + T (1.0e-9f));
    const T excess = select (level > T (-100.0f), level, T (-100.0f)) - T (threshold);
    // E.g. a level of -20 dB against a threshold of -25 dB leaves an excess of 5 dB and a
    // reduction of 5 * 0.8333 = 4.17 dB; levels at or below the threshold give 0.
    return select (excess > T (0.0f), T (0.8333333f) * excess, T (0.0f));
}

// The gain of a reduction r dB: 10^(-r / 20), silence from 100 dB of reduction on.
template <typename T>
T gainOfReduction (T r) noexcept
{
    // Reductions of 100 dB or more give gain 0 outright.
    return select (r < T (100.0f), expOfNonPositive (T (-0.11512925465f) * r), T (0.0f));
}

float detectorCoefficient (double rate, float timeMs) noexcept
{
    // Times under 1 us give 0, which makes the follower take |x| at once.
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / rate / timeMs);
}
} // namespace

void PronkoCompressor::prepare (double sampleRate, int maxBlock)
{
    clip.prepare (maxBlock);
    rate = sampleRate;
    // Recomputes the coefficients for the new rate with the last snap that was set.
    updateDetectorTimes (lastSnap);
    detector = 0.0f;
    prepareGain (makeup, sampleRate, maxBlock, 0.023);
    prepareGain (output, sampleRate, maxBlock, 0.023);
}

void PronkoCompressor::reset() noexcept
{
    clip.reset();
    detector = 0.0f;
    makeup.reset();
    output.reset();
}

float PronkoCompressor::thresholdDb (float squash, float snap) noexcept
{
    float t = -10.0f - 3.0f * squash;
    const float s = juce::jlimit (0.0f, 100.0f, snap);
    // E.g. squash 5 and snap 75 give -10 - 15 = -25, then -25 / 50 * 6 = -3 more, so -28 dB; a
    // snap up to 50 leaves the threshold at -10 - 3 * squash.
    if (s > 50.0f)
        t -= (s - 50.0f) / 50.0f * 6.0f;
    return t;
}

void PronkoCompressor::detectorTimesMs (float snap, float& attackMs, float& releaseMs) noexcept
{
    const float s = juce::jlimit (0.0f, 100.0f, snap) / 100.0f;
    // Both branches give attack 3 ms and release 180 ms at snap 50, so the times are continuous;
    // snap 0 gives 1 and 30 ms, and snap 100 gives 40 and 500 ms.
    if (s <= 0.5f)
    {
        attackMs = 1.0f + 4.0f * s;
        releaseMs = 30.0f + 300.0f * s;
    }
    else
    {
        attackMs = 3.0f + 74.0f * (s - 0.5f);
        releaseMs = 180.0f + 640.0f * (s - 0.5f);
    }
}

void PronkoCompressor::updateDetectorTimes (float snap) noexcept
{
    lastSnap = snap;
    float attack = 0.0f, release = 0.0f;
    detectorTimesMs (snap, attack, release);
    attackCoeff = detectorCoefficient (rate, attack);
    releaseCoeff = detectorCoefficient (rate, release);
}

float PronkoCompressor::reductionDb (float d, float threshold) noexcept
{
    return reductionOf (d, threshold);
}

void PronkoCompressor::process (float* data, int n, const Settings& s) noexcept
{
    compress (*this, nullptr, data, nullptr, n, s);
    clip.processMean (data, n, clipMean);
}

void PronkoCompressor::processPair (PronkoCompressor& a, PronkoCompressor& b, float* dataA, float* dataB, int n,
                                    const Settings& s) noexcept
{
    compress (a, &b, dataA, dataB, n, s);
    TwiceAntialiasedCurve::processMean (a.clip, b.clip, dataA, dataB, n, clipMean);
}

void PronkoCompressor::compress (PronkoCompressor& a, PronkoCompressor* b, float* dataA, float* dataB, int n,
                                 const Settings& s) noexcept
{
    const float threshold = thresholdDb (s.squash, s.snap);

    // The detectors' recursions run a chunk at a time, two chains' side by side, then the gains of
    // their levels four at a time.
    constexpr int chunk = 64;
    alignas (16) float levelA[chunk], levelB[chunk];
    const auto follow = [] (float x, float y, float attack, float release)
    {
        const float v = std::abs (x);
        return v + (v > y ? attack : release) * (y - v);
    };
    const auto reduce = [threshold] (float* x, const float* level, int m)
    {
        int i = 0;
        for (; i + 4 <= m; i += 4)
            (Float4::load (x + i) * gainOfReduction (reductionOf (Float4::load (level + i), threshold))).store (x + i);
        for (; i < m; ++i)
            x[i] *= gainOfReduction (reductionOf (level[i], threshold));
    };
    // As the library's follower leaves its state: nothing within 1e-8 of zero.
    const auto settle = [] (float y) { return (y < -1.0e-8f || y > 1.0e-8f) ? y : 0.0f; };

    float yA = a.detector;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        float* xA = dataA + start;
        if (b != nullptr)
        {
            float* xB = dataB + start;
            // b's level is loaded and stored once per chunk, while a's level carries across chunks
            // in yA and is stored after the loop.
            float yB = b->detector;
            for (int i = 0; i < m; ++i)
            {
                // Each level includes the current sample, so reduce applies the gain of the level
                // reached at that sample.
                levelA[i] = yA = follow (xA[i], yA, a.attackCoeff, a.releaseCoeff);
                levelB[i] = yB = follow (xB[i], yB, b->attackCoeff, b->releaseCoeff);
            }
            b->detector = yB;
            reduce (xB, levelB, m);
        }
        else
            for (int i = 0; i < m; ++i)
                levelA[i] = yA = follow (xA[i], yA, a.attackCoeff, a.releaseCoeff);
        reduce (xA, levelA, m);
    }
    // Values within 1e-8 of zero are cleared only at the end of the block, not per chunk.
    a.detector = settle (yA);
    if (b != nullptr)
        b->detector = settle (b->detector);

    for (auto [c, data] : { std::pair { &a, dataA }, std::pair { b, dataB } })
        if (c != nullptr)
        {
            // Makeup and output are set once per block; e.g. squash 5 gives 3 + 4.5 = 7.5 dB of
            // makeup, and outputDb 0 gives -2 dB.
            c->makeup.setGainLinear (dbToGain (makeupDb (s.squash)));
            c->output.setGainLinear (dbToGain (s.outputDb - 2.0f));
            applyGain (c->makeup, data, n);
            applyGain (c->output, data, n);
        }
}
} // namespace kestrum::amp
