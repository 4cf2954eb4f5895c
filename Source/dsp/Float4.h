#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define KESTRUM_FLOAT4_SSE2 1
#else
    #define KESTRUM_FLOAT4_SSE2 0
#endif

// Code here and in the curve headers is also built for wider instruction sets, in one translation
// unit each; there it lives in a namespace of its own, so no function compiled for a wider set
// shares a symbol with the baseline build.
#ifndef KESTRUM_ISA_BEGIN
    #define KESTRUM_ISA_BEGIN
    #define KESTRUM_ISA_END
#endif

// Four floats in one register, for curves evaluated on four oversampled samples at once. Every
// operation is the plain IEEE single-precision one, lane by lane, so a function written once as a
// template over float and Float4 gives the same bits either way.
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
struct Float4
{
    // Its lanes, and the host samples they hold in an oversampled curve (four each).
    static constexpr int lanes = 4, hostSamples = 1;
#if KESTRUM_FLOAT4_SSE2
    __m128 v;
    Float4() noexcept : v (_mm_setzero_ps()) {}
    Float4 (__m128 x) noexcept : v (x) {}
    Float4 (float x) noexcept : v (_mm_set1_ps (x)) {}

    static Float4 of (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    static Float4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return _mm_add_ps (a.v, b.v); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return _mm_div_ps (a.v, b.v); }
    friend Float4 operator- (Float4 a) noexcept { return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)); }
#else
    float v[4];
    Float4() noexcept : v { 0.0f, 0.0f, 0.0f, 0.0f } {}
    Float4 (float x) noexcept : v { x, x, x, x } {}

    static Float4 of (float a, float b, float c, float d) noexcept
    {
        Float4 r;
        r.v[0] = a;
        r.v[1] = b;
        r.v[2] = c;
        r.v[3] = d;
        return r;
    }
    static Float4 load (const float* p) noexcept
    {
        Float4 r;
        std::memcpy (r.v, p, sizeof r.v);
        return r;
    }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof v); }

    template <typename Op>
    static Float4 lanes (Float4 a, Float4 b, Op op) noexcept
    {
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }
    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return lanes (a, b, [] (float x, float y) { return x + y; }); }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return lanes (a, b, [] (float x, float y) { return x - y; }); }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return lanes (a, b, [] (float x, float y) { return x * y; }); }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return lanes (a, b, [] (float x, float y) { return x / y; }); }
    friend Float4 operator- (Float4 a) noexcept { return lanes (a, a, [] (float x, float) { return -x; }); }
#endif
};

// A lane mask from a comparison.
struct Mask4
{
#if KESTRUM_FLOAT4_SSE2
    __m128 v;
#else
    bool v[4];
#endif
};

#if KESTRUM_FLOAT4_SSE2
inline Mask4 operator< (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
inline Mask4 operator> (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v));
}
inline Float4 abs (Float4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }
// |magnitude| with the sign of sign.
inline Float4 copysign (Float4 magnitude, Float4 sign) noexcept
{
    const __m128 s = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (s, magnitude.v), _mm_and_ps (s, sign.v));
}
// 2^k for whole-numbered k in [-126, 127].
inline Float4 powerOfTwo (Float4 k) noexcept
{
    const __m128i e = _mm_add_epi32 (_mm_cvttps_epi32 (k.v), _mm_set1_epi32 (127));
    return _mm_castsi128_ps (_mm_slli_epi32 (e, 23));
}
// x = m 2^e with m in [1, 2), for positive normal x.
inline void splitExponent (Float4 x, Float4& mantissa, Float4& exponent) noexcept
{
    const __m128i bits = _mm_castps_si128 (x.v);
    exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127)));
    mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
}
#else
template <typename Op>
inline Mask4 compareLanes (Float4 a, Float4 b, Op op) noexcept
{
    Mask4 m;
    for (int i = 0; i < 4; ++i)
        m.v[i] = op (a.v[i], b.v[i]);
    return m;
}
inline Mask4 operator< (Float4 a, Float4 b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x < y; }); }
inline Mask4 operator> (Float4 a, Float4 b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x > y; }); }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return compareLanes (a, b, [] (float x, float y) { return x == y; }); }
inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = m.v[i] ? a.v[i] : b.v[i];
    return r;
}
inline Float4 abs (Float4 a) noexcept { return Float4::lanes (a, a, [] (float x, float) { return std::abs (x); }); }
inline Float4 copysign (Float4 magnitude, Float4 sign) noexcept
{
    return Float4::lanes (magnitude, sign, [] (float x, float y) { return std::copysign (x, y); });
}
#endif

// The set lanes of m, one bit each.
inline int laneBits (Mask4 m) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    return _mm_movemask_ps (m.v);
#else
    return (m.v[0] ? 1 : 0) | (m.v[1] ? 2 : 0) | (m.v[2] ? 4 : 0) | (m.v[3] ? 8 : 0);
#endif
}

constexpr int laneCount (Mask4) noexcept { return Float4::lanes; }

// Whether every lane of m is set, and whether any is. For any lane mask with laneBits and laneCount.
template <typename Mask>
inline bool everyLane (Mask m) noexcept
{
    return laneBits (m) == (1 << laneCount (m)) - 1;
}
template <typename Mask>
inline bool anyLane (Mask m) noexcept
{
    return laneBits (m) != 0;
}

// a () where every lane of m is set, b () where none is, else both, lane by lane: the cost of
// both sides is paid only where the lanes disagree.
template <typename Mask, typename A, typename B>
inline auto choose (Mask m, A&& a, B&& b) noexcept
{
    if (everyLane (m))
        return a();
    if (! anyLane (m))
        return b();
    return select (m, a(), b());
}

// The scalar forms, so one template serves both.
template <typename A, typename B>
inline float choose (bool m, A&& a, B&& b) noexcept
{
    return m ? a() : b();
}
inline bool everyLane (bool m) noexcept { return m; }
inline bool anyLane (bool m) noexcept { return m; }

inline float select (bool m, float a, float b) noexcept { return m ? a : b; }
using std::abs;
using std::copysign;

inline float powerOfTwo (float k) noexcept
{
    const auto bits = (std::uint32_t) ((int) k + 127) << 23;
    float r;
    std::memcpy (&r, &bits, sizeof r);
    return r;
}

inline void splitExponent (float x, float& mantissa, float& exponent) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    exponent = (float) ((int) (bits >> 23) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    std::memcpy (&mantissa, &bits, sizeof mantissa);
}

// Lane rearrangements for transforms over interleaved or mirrored data.
#if KESTRUM_FLOAT4_SSE2
// (a3, a2, a1, a0)
inline Float4 reverse (Float4 a) noexcept { return _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (0, 1, 2, 3)); }
// even = (a0, a2, b0, b2), odd = (a1, a3, b1, b3)
inline void deinterleave (Float4 a, Float4 b, Float4& even, Float4& odd) noexcept
{
    even = _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 0, 2, 0));
    odd = _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 1, 3, 1));
}
// lo = (e0, o0, e1, o1), hi = (e2, o2, e3, o3)
inline void interleave (Float4 even, Float4 odd, Float4& lo, Float4& hi) noexcept
{
    lo = _mm_unpacklo_ps (even.v, odd.v);
    hi = _mm_unpackhi_ps (even.v, odd.v);
}
// Rows become columns.
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    _MM_TRANSPOSE4_PS (r0.v, r1.v, r2.v, r3.v);
}
// (a[i0], a[i1], b[i2], b[i3])
template <int i0, int i1, int i2, int i3>
inline Float4 shuffle (Float4 a, Float4 b) noexcept
{
    return _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (i3, i2, i1, i0));
}
#else
template <int i0, int i1, int i2, int i3>
inline Float4 shuffle (Float4 a, Float4 b) noexcept
{
    return Float4::of (a.v[i0], a.v[i1], b.v[i2], b.v[i3]);
}
inline Float4 reverse (Float4 a) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = a.v[3 - i];
    return r;
}
inline void deinterleave (Float4 a, Float4 b, Float4& even, Float4& odd) noexcept
{
    const float e[4] = { a.v[0], a.v[2], b.v[0], b.v[2] }, o[4] = { a.v[1], a.v[3], b.v[1], b.v[3] };
    even = Float4::load (e);
    odd = Float4::load (o);
}
inline void interleave (Float4 even, Float4 odd, Float4& lo, Float4& hi) noexcept
{
    const float l[4] = { even.v[0], odd.v[0], even.v[1], odd.v[1] }, h[4] = { even.v[2], odd.v[2], even.v[3], odd.v[3] };
    lo = Float4::load (l);
    hi = Float4::load (h);
}
inline void transpose (Float4& r0, Float4& r1, Float4& r2, Float4& r3) noexcept
{
    Float4* rows[4] = { &r0, &r1, &r2, &r3 };
    float m[4][4];
    for (int i = 0; i < 4; ++i)
        rows[i]->store (m[i]);
    for (int i = 0; i < 4; ++i)
    {
        const float column[4] = { m[0][i], m[1][i], m[2][i], m[3][i] };
        *rows[i] = Float4::load (column);
    }
}
#endif

#if ! KESTRUM_FLOAT4_SSE2
inline Float4 powerOfTwo (Float4 k) noexcept
{
    Float4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = powerOfTwo (k.v[i]);
    return r;
}
inline void splitExponent (Float4 x, Float4& mantissa, Float4& exponent) noexcept
{
    for (int i = 0; i < 4; ++i)
        splitExponent (x.v[i], mantissa.v[i], exponent.v[i]);
}
#endif
// value[i] in the lanes of host sample i.
inline float lanesAt (const float* value, int i, float) noexcept { return value[i]; }
inline Float4 lanesAt (const float* value, int i, Float4) noexcept { return value[i]; }
KESTRUM_ISA_END
} // namespace kestrum::amp

namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
// Twice as many lanes as Half, as two of them: every operation issues two independent
// instructions, so a long dependent chain such as a curve's polynomial and divisions runs twice as
// wide in the same time.
template <typename H>
struct Twice
{
    using Half = H;
    static constexpr int lanes = 2 * Half::lanes, hostSamples = 2 * Half::hostSamples;
    Half lo, hi;
    Twice() noexcept = default;
    Twice (Half l, Half h) noexcept : lo (l), hi (h) {}
    Twice (float x) noexcept : lo (x), hi (x) {}

    static Twice load (const float* p) noexcept { return { Half::load (p), Half::load (p + Half::lanes) }; }
    void store (float* p) const noexcept
    {
        lo.store (p);
        hi.store (p + Half::lanes);
    }
};

template <typename HalfMask>
struct TwiceMask
{
    HalfMask lo, hi;
};

// Free templates, not friends (a target pragma passes over friends defined in a class); a float
// on either side converts as it does for Float4.
#define KESTRUM_TWICE_OPERATOR(op)                                                                          \
    template <typename H>                                                                                   \
    inline Twice<H> operator op (Twice<H> a, Twice<H> b) noexcept { return { a.lo op b.lo, a.hi op b.hi }; } \
    template <typename H>                                                                                   \
    inline Twice<H> operator op (float a, Twice<H> b) noexcept { return Twice<H> (a) op b; }               \
    template <typename H>                                                                                   \
    inline Twice<H> operator op (Twice<H> a, float b) noexcept { return a op Twice<H> (b); }
KESTRUM_TWICE_OPERATOR (+)
KESTRUM_TWICE_OPERATOR (-)
KESTRUM_TWICE_OPERATOR (*)
KESTRUM_TWICE_OPERATOR (/)
#undef KESTRUM_TWICE_OPERATOR

template <typename H>
inline Twice<H> operator- (Twice<H> a) noexcept { return { -a.lo, -a.hi }; }
template <typename H>
inline auto operator< (Twice<H> a, Twice<H> b) noexcept { return TwiceMask<decltype (a.lo < b.lo)> { a.lo < b.lo, a.hi < b.hi }; }
template <typename H>
inline auto operator> (Twice<H> a, Twice<H> b) noexcept { return TwiceMask<decltype (a.lo > b.lo)> { a.lo > b.lo, a.hi > b.hi }; }
template <typename H>
inline auto operator== (Twice<H> a, Twice<H> b) noexcept { return TwiceMask<decltype (a.lo == b.lo)> { a.lo == b.lo, a.hi == b.hi }; }
template <typename M, typename H>
inline Twice<H> select (TwiceMask<M> m, Twice<H> a, Twice<H> b) noexcept { return { select (m.lo, a.lo, b.lo), select (m.hi, a.hi, b.hi) }; }
template <typename H>
inline Twice<H> abs (Twice<H> a) noexcept { return { abs (a.lo), abs (a.hi) }; }
template <typename H>
inline Twice<H> copysign (Twice<H> magnitude, Twice<H> sign) noexcept
{
    return { copysign (magnitude.lo, sign.lo), copysign (magnitude.hi, sign.hi) };
}
template <typename H>
inline Twice<H> powerOfTwo (Twice<H> k) noexcept { return { powerOfTwo (k.lo), powerOfTwo (k.hi) }; }
template <typename H>
inline void splitExponent (Twice<H> x, Twice<H>& mantissa, Twice<H>& exponent) noexcept
{
    splitExponent (x.lo, mantissa.lo, exponent.lo);
    splitExponent (x.hi, mantissa.hi, exponent.hi);
}

template <typename M>
inline int laneBits (TwiceMask<M> m) noexcept
{
    return laneBits (m.lo) | (laneBits (m.hi) << laneCount (m.lo));
}

template <typename M>
constexpr int laneCount (TwiceMask<M> m) noexcept
{
    return 2 * laneCount (m.lo);
}

// The lanes of the host samples a Twice holds, each Half its own.
template <typename H>
inline Twice<H> lanesAt (const float* value, int i, Twice<H>) noexcept
{
    return { lanesAt (value, i, H()), lanesAt (value, i + H::hostSamples, H()) };
}
KESTRUM_ISA_END
} // namespace kestrum::amp

#if KESTRUM_FLOAT8_AVX
    #include "Float8Avx.h"
#else
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
using Float8 = Twice<Float4>;
using Mask8 = TwiceMask<Mask4>;
KESTRUM_ISA_END
} // namespace kestrum::amp
#endif
