#pragma once

#include "Float4.h"

// The memoryless curves of the amp stages and their means over the straight line between two
// inputs, free of any library so they can also be built for wider instruction sets.
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
// The rational soft-clip used by the preamp curves and the master stage.
template <typename T>
inline T softRational (T z) noexcept
{
    const T z2 = z * z;
    return z * (z2 + 27.0f) / (9.0f * z2 + 27.0f + 1.0e-6f);
}

// Biased gain curve: curve(0, b) == 0 for every b.
template <typename T, typename Drive>
inline T gainCurve (T x, Drive b) noexcept
{
    const Drive k = 1.22f * b;
    return 0.955f * (softRational ((x + 0.085f) * k) - softRational (0.085f * k));
}

// The curve functions below are templates over float, Float4 and Float8 (several oversampled
// samples at once) and give the same bits for each; where lanes fall on both sides of a branch, the
// vector forms compute both and select.

// exp (x) for x <= 0 in float, to about one part in 10^7: a power of two times a Taylor
// polynomial on |r| <= ln 2 / 2 (Cody-Waite reduction), no library call, no table.
template <typename T>
inline T expOfNonPositive (T x) noexcept
{
    // Written so that a NaN also lands on the floor: the int conversion below must never see one.
    x = select (x > T (-87.0f), x, T (-87.0f));
    // Round to nearest by the float format itself: no library call.
    const T k = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
    const T r = (x - k * 0.693359375f) + k * 2.12194440e-4f;
    const T p = 1.0f + r * (1.0f + r * (1.0f / 2 + r * (1.0f / 6 + r * (1.0f / 24 + r * (1.0f / 120 + r * (1.0f / 720 + r * (1.0f / 5040)))))));
    return p * powerOfTwo (k);
}

// log (x) for positive normal x in float, to about one part in 10^7: x = m 2^e with m within
// [sqrt 1/2, sqrt 2), log m = 2 atanh ((m - 1) / (m + 1)) by its series, no library call.
template <typename T>
inline T logOfPositive (T x) noexcept
{
    T m, e;
    splitExponent (x, m, e);
    const auto high = m > T (1.41421356f);
    m = select (high, m * 0.5f, m);
    e = select (high, e + 1.0f, e);
    const T t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const T series = t * (2.0f + t2 * (2.0f / 3 + t2 * (2.0f / 5 + t2 * (2.0f / 7 + t2 * (2.0f / 9 + t2 * (2.0f / 11))))));
    return e * 0.693359375f + (series - e * 2.12194440e-4f);
}

// exp (-y) - 1 for y >= 0, with its digits kept for small y.
template <typename T>
inline T expm1OfNegative (T y) noexcept
{
    return choose (
        y < T (0.5f), [y] { return -y * (1.0f - y * (1.0f / 2 - y * (1.0f / 6 - y * (1.0f / 24 - y * (1.0f / 120 - y * (1.0f / 720 - y * (1.0f / 5040 - y * (1.0f / 40320 - y / 362880)))))))); },
        [y] { return expOfNonPositive (-y) - 1.0f; });
}

// tanh in float, accurate relative to its value near zero as well.
template <typename T>
inline T fastTanh (T u) noexcept
{
    const T e = expm1OfNegative (2.0f * abs (u));
    return copysign (-e / (2.0f + e), u);
}

// Mean of tanh over [u0, u1], in float: the difference of log cosh u = |u| + log (1 + exp (-2 |u|))
// - log 2 over u1 - u0, its logarithms joined into one atanh of a small argument; close ends take
// a series about the midpoint instead, where that difference would lose its digits. Equal ends give
// fastTanh of them exactly.
template <typename T>
inline T tanhMean (T u0, T u1) noexcept
{
    const T d = u1 - u0;
    const auto near = [&]
    {
        const T t = fastTanh (0.5f * (u0 + u1));
        const T s = 1.0f - t * t, h2 = 0.25f * d * d;
        return t - h2 * t * s * ((1.0f / 3) - h2 * (1.0f / 15) * (3.0f * s - 1.0f));
    };
    const auto far = [&]
    {
        const T e0 = expOfNonPositive (-2.0f * abs (u0)), e1 = expOfNonPositive (-2.0f * abs (u1));
        const T z = (e1 - e0) / (2.0f + e0 + e1), z2 = z * z; // |z| <= 1/3
        const T atanh = z * (1.0f + z2 * (1.0f / 3 + z2 * (1.0f / 5 + z2 * (1.0f / 7 + z2 * (1.0f / 9 + z2 * (1.0f / 11 + z2 * (1.0f / 13 + z2 * (1.0f / 15 + z2 / 17))))))));
        return (abs (u1) - abs (u0) + 2.0f * atanh) / d;
    };
    return choose (abs (d) < T (0.25f), near, far);
}

// log (1 + v) / v for v > -1, given ratio = 1 + v computed on its own (so v near -1 keeps its
// digits): a series near 0, where the quotient of the logarithm would lose them.
template <typename T>
inline T log1pOverX (T v, T ratio) noexcept
{
    const auto series = [v] { return 1.0f + v * (-1.0f / 2 + v * (1.0f / 3 + v * (-1.0f / 4 + v * (1.0f / 5 + v * (-1.0f / 6 + v * (1.0f / 7 - v / 8)))))); };
    return choose (abs (v) < T (0.125f), series, [v, ratio] { return logOfPositive (ratio) / v; });
}

// Mean of the rational soft clip over [z0, z1]: the difference of its antiderivative over z1 - z0
// in a closed form that stays exact in float as the ends meet, so no double and no special case.
template <typename T>
inline T softRationalMean (T z0, T z1) noexcept
{
    constexpr float e = 1.0e-6f;
    const T s = z0 + z1, dz = z1 - z0;
    const T a0 = 9.0f * z0 * z0 + 27.0f + e;
    const T a1 = 9.0f * z1 * z1 + 27.0f + e;
    const T r = 1.0f / a0;
    const T v = 9.0f * dz * s * r;
    return s * (1.0f / 18.0f) + (12.0f - e / 18.0f) * s * r * log1pOverX (v, a1 * r);
}

// Mean of the biased gain curve over [x0, x1] for drive b (see gainCurve).
template <typename T, typename Drive>
inline T gainCurveMean (T x0, T x1, Drive b) noexcept
{
    const Drive k = 1.22f * b;
    const auto mean = [&] { return 0.955f * (softRationalMean ((x0 + 0.085f) * k, (x1 + 0.085f) * k) - softRational (0.085f * k)); };
    // Equal ends take the curve itself, so silence stays exactly silent.
    return choose (x0 == x1, [&] { return gainCurve (x0, b); }, mean);
}

// The power amp's curves: their means over the straight line from x0 to x1 (their antiderivative
// difference).
template <typename T>
inline T powerAmpEl84Mean (T x0, T x1, float d1, bool crunch) noexcept
{
    // The offsets are computed exactly as the biased term is at equal ends, so silence stays silent.
    if (crunch)
        return tanhMean (2.0f * (d1 * x0 - 0.1f), 2.0f * (d1 * x1 - 0.1f)) - fastTanh (2.0f * -0.1f);
    return tanhMean (0.9f * (d1 * x0 + 0.05f), 0.9f * (d1 * x1 + 0.05f)) - fastTanh (0.9f * 0.05f);
}

template <typename T>
inline T powerAmp6973Mean (T x0, T x1, float d2) noexcept
{
    // The curve: 1.6 (r + 0.55 (tanh u - r)), r = u / (0.925 u^2 + 1), u = d2 x / 1.6 * 1.198.
    // The rational part's antiderivative is log (1 + 0.925 u^2) / 1.85: its mean is taken in the
    // same closed form as the soft rational clip's.
    const float c = d2 / 1.6f * 1.198f;
    const T u0 = c * x0, u1 = c * x1;
    const T s = u0 + u1, a0 = 0.925f * u0 * u0 + 1.0f, r = 1.0f / a0;
    const T v = 0.925f * (u1 - u0) * s * r;
    const T rational = 0.5f * s * r * log1pOverX (v, (0.925f * u1 * u1 + 1.0f) * r);
    return 1.6f * (0.45f * rational + 0.55f * tanhMean (u0, u1));
}
KESTRUM_ISA_END
} // namespace kestrum::amp
