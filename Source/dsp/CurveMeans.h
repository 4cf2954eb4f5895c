/*
 * Turns each named curve kind into its mean over one oversampled step and runs that mean across a
 * chunk of host samples. meanOf picks the curve by the kind's type, and meansOfChunk feeds it
 * vectors of consecutive inputs and stores the results. CurveMeansAvx.cpp compiles the same text
 * again inside the avx namespace.
 */
#pragma once

#include "CurveMath.h"
#include "CurveMeanKinds.h"
#include "PolynomialTanhPieces.h"

namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
template <typename T>
inline T meanOf (const means::Tanh& k, T x0, T x1, int) noexcept
{
    return tanhMean (k.scale * x0, k.scale * x1);
}
template <typename T>
inline T meanOf (const means::SoftRational&, T x0, T x1, int) noexcept
{
    return softRationalMean (x0, x1);
}
template <typename T>
inline T meanOf (const means::GainCurve& k, T x0, T x1, int) noexcept
{
    return gainCurveMean (x0, x1, k.drive);
}
template <typename T>
inline T meanOf (const means::RampedGainCurve& k, T x0, T x1, int i) noexcept
{
    // i is start + g, so drives is indexed from the first host sample of the whole run, not of
    // this chunk. A Twice takes drives[i] for its low half and the next host sample's value for
    // its high half.
    return gainCurveMean (x0, x1, lanesAt (k.drives, i, x0));
}
template <typename T>
inline T meanOf (const means::El84& k, T x0, T x1, int) noexcept
{
    return powerAmpEl84Mean (x0, x1, k.drive, k.crunch);
}
template <typename T>
inline T meanOf (const means::Type6973& k, T x0, T x1, int) noexcept
{
    return powerAmp6973Mean (x0, x1, k.drive);
}
template <typename T>
inline T meanOf (const means::PolynomialTanh& k, T x0, T x1, int i) noexcept
{
    return PolynomialTanhPieces { k.shapes, k.sums }.clampedMean (x0, x1, lanesAt (k.gain, i, x0), lanesAt (k.heldHigh, i, x0),
                                                                 lanesAt (k.heldLow, i, x0));
}
template <typename T>
inline T meanOf (const means::SettledPolynomialTanh& k, T x0, T x1, int) noexcept
{
    return PolynomialTanhPieces { k.shapes, k.sums }.clampedMean (x0, x1, T (k.gain), T (k.heldHigh), T (k.heldLow));
}

// y: mean (x0, x1, i) of m host samples' oversampled inputs x + 4 (x[3] the one before them), from
// host sample start on: Wide::hostSamples at a time, the rest by halves.
template <typename Wide, typename Mean>
inline void meansOfChunk (const float* x, float* y, int m, int start, Mean&& mean) noexcept
{
    constexpr int step = Wide::hostSamples;
    int g = 0;
    // Loading from x + 3 and x + 4 pairs each lane's previous oversampled input (x0) with its own
    // (x1), so host sample 0's first lane runs from x[3] to x[4].
    for (; g + step <= m; g += step)
        mean (Wide::load (x + 3 + 4 * g), Wide::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
    // The rest goes to ever narrower Halves. For example, with two host samples per Wide, one per
    // Half and m = 5, the loop covers samples 0 to 3 and the Half takes sample 4 at start + 4; a
    // step of 1 ends the recursion.
    if constexpr (step > 1)
        if (g < m)
            meansOfChunk<typename Wide::Half> (x + 4 * g, y + 4 * g, m - g, start + g, mean);
}
KESTRUM_ISA_END
} // namespace kestrum::amp
