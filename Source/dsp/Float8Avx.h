#pragma once

// Float8 as one 256-bit register, for the translation unit built for AVX only (Float4.h includes
// this in place of the pair of Float4). Every operation is the plain IEEE one lane by lane, as in
// Float4, so each gives the same bits; AVX has no 256-bit integer steps, so those go as two halves.
#include <immintrin.h>

namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
struct Float8
{
    using Half = Float4;
    static constexpr int lanes = 8, hostSamples = 2;
    __m256 v;
    Float8() noexcept : v (_mm256_setzero_ps()) {}
    Float8 (__m256 x) noexcept : v (x) {}
    Float8 (float x) noexcept : v (_mm256_set1_ps (x)) {}
    Float8 (Float4 lo, Float4 hi) noexcept : v (_mm256_insertf128_ps (_mm256_castps128_ps256 (lo.v), hi.v, 1)) {}

    static Float8 load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    Float4 low() const noexcept { return _mm256_castps256_ps128 (v); }
    Float4 high() const noexcept { return _mm256_extractf128_ps (v, 1); }
};

// Free functions, not friends: GCC's target pragma passes over friends defined in the class.
// Mixed with a float, the float converts as it does for Float4.
inline Float8 operator+ (Float8 a, Float8 b) noexcept { return _mm256_add_ps (a.v, b.v); }
inline Float8 operator- (Float8 a, Float8 b) noexcept { return _mm256_sub_ps (a.v, b.v); }
inline Float8 operator* (Float8 a, Float8 b) noexcept { return _mm256_mul_ps (a.v, b.v); }
inline Float8 operator/ (Float8 a, Float8 b) noexcept { return _mm256_div_ps (a.v, b.v); }
inline Float8 operator- (Float8 a) noexcept { return _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f)); }

struct Mask8
{
    __m256 v;
};

// The predicates of the SSE compares (ordered, so a NaN lane is false).
inline Mask8 operator< (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS) }; }
inline Mask8 operator> (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS) }; }
inline Mask8 operator== (Float8 a, Float8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }
// Not blendv: GCC turns that into a per-lane test of the mask's sign, which AVX without AVX2
// can only do one lane at a time.
inline Float8 select (Mask8 m, Float8 a, Float8 b) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (m.v, a.v), _mm256_andnot_ps (m.v, b.v));
}
inline Float8 abs (Float8 a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v); }
inline Float8 copysign (Float8 magnitude, Float8 sign) noexcept
{
    const __m256 s = _mm256_set1_ps (-0.0f);
    return _mm256_or_ps (_mm256_andnot_ps (s, magnitude.v), _mm256_and_ps (s, sign.v));
}
// Without 256-bit integer shifts the exponent field moves through exact float steps instead:
// (k + 127) 2^23 and the field read as an integer are whole numbers below 2^31, so the conversions
// are exact and the bits are those of the integer form.
inline Float8 powerOfTwo (Float8 k) noexcept
{
    const __m256 field = _mm256_mul_ps (_mm256_add_ps (k.v, _mm256_set1_ps (127.0f)), _mm256_set1_ps (8388608.0f));
    return _mm256_castsi256_ps (_mm256_cvttps_epi32 (field));
}
inline void splitExponent (Float8 x, Float8& mantissa, Float8& exponent) noexcept
{
    const __m256 field = _mm256_and_ps (x.v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7f800000)));
    const __m256 biased = _mm256_cvtepi32_ps (_mm256_castps_si256 (field));
    exponent = _mm256_sub_ps (_mm256_mul_ps (biased, _mm256_set1_ps (1.0f / 8388608.0f)), _mm256_set1_ps (127.0f));
    mantissa = _mm256_or_ps (_mm256_and_ps (x.v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x007fffff))), _mm256_set1_ps (1.0f));
}

inline int laneBits (Mask8 m) noexcept { return _mm256_movemask_ps (m.v); }
constexpr int laneCount (Mask8) noexcept { return Float8::lanes; }

// The lanes of host samples i and i + 1.
inline Float8 lanesAt (const float* value, int i, Float8) noexcept { return { Float4 (value[i]), Float4 (value[i + 1]) }; }
KESTRUM_ISA_END
} // namespace kestrum::amp
