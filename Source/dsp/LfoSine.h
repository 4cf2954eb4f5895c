#pragma once

#include "dsp/Float4.h"

// The sine of a modulation oscillator, without a library call, written once for float and for
// register types, so a run of phases can be worked out four or eight at a time with the same bits
// as one at a time. Absolute error about 2e-7 for |radians| up to thousands; the library's sine
// costs several times as much per call.
namespace kestrum::dsp
{
template <typename T>
inline T lfoSine (T radians) noexcept
{
    using kestrum::amp::select;

    // The nearest whole turn taken off in two steps (Cody and Waite), the first exact, after
    // rounding by add-and-subtract, exact for |turns| < 2^22 and the same bits in every lane type.
    const T rounder = T (12582912.0f);
    const T n = ((radians * T (0.159154943f)) + rounder) - rounder;
    const T r = (radians - n * T (6.28125f)) - n * T (1.93530718e-3f); // in about [-pi, pi]

    // Folded into [-pi/2, pi/2], where the odd series converges fast: sin (pi - a) = sin (a).
    const T halfPi (1.57079633f), piHigh (3.140625f), piLow (9.67653590e-4f);
    const T u = select (r > halfPi, (piHigh - r) + piLow, select (r < -halfPi, (-piHigh - r) - piLow, r));
    const T u2 = u * u;
    return u * (T (1.0f) + u2 * (T (-1.66666667e-1f) + u2 * (T (8.33333333e-3f) + u2 * (T (-1.98412698e-4f)
                 + u2 * (T (2.75573192e-6f) + u2 * T (-2.50521084e-8f))))));
}
} // namespace kestrum::dsp
