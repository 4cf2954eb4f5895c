#pragma once

#include "dsp/Float4.h"

#include <cmath>

namespace kestrum::dsp
{
// std::tanh on floats as Debian's libm works it out (tanhf through expm1f, all in float), the
// same bits for every finite input, but four at a time and inline. Every branch of libm's
// version is taken on every lane and the lane's own kept. Under a flush-to-zero mode the result
// follows that mode as libm's does.
inline kestrum::amp::Float4 libmTanh (kestrum::amp::Float4 x) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    using kestrum::amp::Float4;
    const auto bitsOf = [] (Float4 v) { return _mm_castps_si128 (v.v); };
    const auto floatOf = [] (__m128i b) { return Float4 (_mm_castsi128_ps (b)); };
    const auto below = [] (__m128i a, int limit) { return _mm_cmplt_epi32 (a, _mm_set1_epi32 (limit)); };
    const auto choose = [] (__m128i mask, Float4 a, Float4 b)
    { return Float4 (_mm_or_ps (_mm_and_ps (_mm_castsi128_ps (mask), a.v), _mm_andnot_ps (_mm_castsi128_ps (mask), b.v))); };

    const Float4 one (1.0f), two (2.0f);
    const auto jx = bitsOf (x);
    const auto ix = _mm_and_si128 (jx, _mm_set1_epi32 (0x7fffffff));
    const auto large = _mm_xor_si128 (below (ix, 0x3f800000), _mm_set1_epi32 (-1)); // |x| >= 1
    const auto magnitude = abs (x);

    // expm1 of a = 2|x| (|x| >= 1) or -2|x|: on these arguments k is 3 ... 23, or 0, -1, -2, -3.
    const auto a = choose (large, two * magnitude, Float4 (-2.0f) * magnitude);
    const auto ha = _mm_and_si128 (bitsOf (a), _mm_set1_epi32 (0x7fffffff));
    const auto positive = _mm_cmpgt_epi32 (bitsOf (a), _mm_set1_epi32 (-1));
    const auto reduced = _mm_cmpgt_epi32 (ha, _mm_set1_epi32 (0x3eb17218));
    const auto nearOne = _mm_and_si128 (reduced, below (ha, 0x3f851592));
    const Float4 ln2Hi (6.9313812256e-01f), ln2Lo (9.0580006145e-06f);

    // k = +-1 near ln 2, otherwise invln2 a rounded away from zero by a half and truncated.
    const auto kWide = _mm_cvttps_epi32 ((Float4 (1.4426950216e+00f) * a + choose (positive, Float4 (0.5f), Float4 (-0.5f))).v);
    const auto kNear = _mm_or_si128 (_mm_and_si128 (positive, _mm_set1_epi32 (1)), _mm_andnot_si128 (positive, _mm_set1_epi32 (-1)));
    const auto kReduced = _mm_or_si128 (_mm_and_si128 (nearOne, kNear), _mm_andnot_si128 (nearOne, kWide));
    const auto k = _mm_and_si128 (reduced, kReduced);
    const Float4 kf (_mm_cvtepi32_ps (kWide));
    const auto hi = choose (nearOne, choose (positive, a - ln2Hi, a + ln2Hi), a - kf * ln2Hi);
    const auto lo = choose (nearOne, choose (positive, ln2Lo, -ln2Lo), kf * ln2Lo);
    const auto xr = choose (reduced, hi - lo, a);
    const auto c = (hi - xr) - lo;

    const auto hfx = Float4 (0.5f) * xr;
    const auto hxs = xr * hfx;
    const auto r1 = one
                    + hxs * (Float4 (-3.3333335072e-02f)
                             + hxs * (Float4 (1.5873016091e-03f)
                                      + hxs * (Float4 (-7.9365076090e-05f) + hxs * (Float4 (4.0082177293e-06f) + hxs * Float4 (-2.0109921195e-07f)))));
    const auto t = Float4 (3.0f) - r1 * hfx;
    const auto e = hxs * ((r1 - t) / (Float4 (6.0f) - xr * t));

    const auto kZero = xr - (xr * e - hxs);
    const auto e2 = (xr * (e - c) - c) - hxs;
    const auto kMinusOne = Float4 (0.5f) * (xr - e2) - Float4 (0.5f);
    const auto shift = _mm_slli_epi32 (k, 23);
    const auto scaled = [&] (Float4 y) { return floatOf (_mm_add_epi32 (bitsOf (y), shift)); };
    const auto kNegative = scaled (one - (e2 - xr)) - one;
    const auto twoToMinusK = floatOf (_mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (127), k), 23));
    const auto kSmall = scaled ((one - twoToMinusK) - (e2 - xr));
    const auto kLargest = scaled ((xr - (e2 + twoToMinusK)) + one);

    const auto isZero = _mm_cmpeq_epi32 (k, _mm_setzero_si128());
    const auto isMinusOne = _mm_cmpeq_epi32 (k, _mm_set1_epi32 (-1));
    const auto isNegative = _mm_cmplt_epi32 (k, _mm_set1_epi32 (-1));
    const auto isLargest = _mm_cmpeq_epi32 (k, _mm_set1_epi32 (23));
    auto m = choose (isLargest, kLargest, kSmall);
    m = choose (isNegative, kNegative, m);
    m = choose (isMinusOne, kMinusOne, m);
    m = choose (isZero, kZero, m);
    m = choose (_mm_andnot_si128 (reduced, below (ha, 0x33000000)), a, m); // |a| < 2^-25: a itself

    auto z = choose (large, one - two / (m + two), -m / (m + two));
    z = choose (below (ix, 0x41b00000), z, one - Float4 (1.0e-30f)); // |x| >= 22
    z = choose (_mm_cmplt_epi32 (jx, _mm_setzero_si128()), -z, z);
    z = choose (below (ix, 0x24000000), x * (one + x), z); // |x| < 2^-55
    return choose (_mm_cmpeq_epi32 (ix, _mm_setzero_si128()), x, z);
#else
    float lanes[4];
    x.store (lanes);
    for (auto& v : lanes)
        v = std::tanh (v);
    return kestrum::amp::Float4::load (lanes);
#endif
}
} // namespace kestrum::dsp
