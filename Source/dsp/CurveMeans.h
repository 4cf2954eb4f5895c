#pragma once

#include "CurveMath.h"
#include "CurveMeanKinds.h"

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

// y: mean (x0, x1, i) of m host samples' oversampled inputs x + 4 (x[3] the one before them), from
// host sample start on. Two registers' worth at a time, so two dependent chains run side by side.
template <typename Mean>
inline void meansOfChunk (const float* x, float* y, int m, int start, Mean&& mean) noexcept
{
    int g = 0;
#if KESTRUM_FLOAT8_AVX
    for (; g + 3 < m; g += 4)
        mean (Float16::load (x + 3 + 4 * g), Float16::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
#endif
    for (; g + 1 < m; g += 2)
        mean (Float8::load (x + 3 + 4 * g), Float8::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
    if (g < m)
        mean (Float4::load (x + 3 + 4 * g), Float4::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
}
KESTRUM_ISA_END
} // namespace kestrum::amp
