#pragma once

#include "OversampledCurvePair.h"

// Two channels' AntialiasedCurve::processMean in one pass: the filters up and down run paired,
// each channel keeps its own curve mean, input map and averaging compensation, in the same order
// as on its own, so each gives the same bits as processMean.
namespace kestrum::amp
{
class AntialiasedCurvePair
{
public:
    template <typename MeanA, typename MeanB, typename MapA, typename MapB>
    static void processMean (AntialiasedCurve& a, AntialiasedCurve& b, float* dataA, float* dataB, int n,
                             MeanA&& meanA, MeanB&& meanB, MapA&& mapA, MapB&& mapB) noexcept
    {
        constexpr int chunk = AntialiasedCurve::chunk;
        constexpr size_t length = 4 * (size_t) chunk;
        alignas (16) float xa[4 + length], xb[4 + length];
        alignas (16) float ya[length], yb[length];
        xa[3] = a.previous;
        xb[3] = b.previous;
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            OversampledCurvePair::upsample (a.oversampled, b.oversampled, dataA + start, dataB + start, xa + 4, xb + 4,
                                            m, mapA, mapB);
            AntialiasedCurve::meanOfChunk (xa, ya, m, start, meanA);
            AntialiasedCurve::meanOfChunk (xb, yb, m, start, meanB);
            xa[3] = xa[4 * m + 3];
            xb[3] = xb[4 * m + 3];
            a.compensation.processRun (ya, 4 * m);
            b.compensation.processRun (yb, 4 * m);
            const auto same = [] (float v) { return v; };
            OversampledCurvePair::downsample (a.oversampled, b.oversampled, ya, yb, dataA + start, dataB + start, m,
                                              same, same);
        }
        a.previous = xa[3];
        b.previous = xb[3];
        a.oversampled.flushDenormals();
        b.oversampled.flushDenormals();
    }

    template <typename MeanA, typename MeanB>
    static void processMean (AntialiasedCurve& a, AntialiasedCurve& b, float* dataA, float* dataB, int n,
                             MeanA&& meanA, MeanB&& meanB) noexcept
    {
        const auto same = [] (float x) { return x; };
        processMean (a, b, dataA, dataB, n, meanA, meanB, same, same);
    }

    // processMean for whichever of the two runs this block: paired when both do.
    template <typename MeanA, typename MeanB>
    static void processMeanWhere (bool runA, bool runB, AntialiasedCurve& a, AntialiasedCurve& b, float* dataA,
                                  float* dataB, int n, MeanA&& meanA, MeanB&& meanB) noexcept
    {
        if (runA && runB)
            processMean (a, b, dataA, dataB, n, meanA, meanB);
        else if (runA)
            a.processMean (dataA, n, meanA);
        else if (runB)
            b.processMean (dataB, n, meanB);
    }

    // One mean for both, for curves whose parameters are fixed.
    template <typename Mean>
    static void processMean (AntialiasedCurve& a, AntialiasedCurve& b, float* dataA, float* dataB, int n,
                             Mean&& mean) noexcept
    {
        processMean (a, b, dataA, dataB, n, mean, mean);
    }
};
} // namespace kestrum::amp
