#pragma once

#include "Float4.h"

// Table look-up for the lane templates: row index[k] of a table of four-float rows goes to lane k,
// one result per column. SSE2 has no gather, so four rows are loaded and transposed.
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
// x held within [low, high], a NaN taken to low; on four lanes the min and max instructions
// compare exactly as the scalar form does.
inline float clampWithin (float x, float low, float high) noexcept
{
    const float c = x > low ? x : low;
    return c < high ? c : high;
}

inline Float4 clampWithin (Float4 x, float low, float high) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    return _mm_min_ps (_mm_max_ps (x.v, _mm_set1_ps (low)), _mm_set1_ps (high));
#else
    Float4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = clampWithin (x.v[k], low, high);
    return r;
#endif
}

#if KESTRUM_FLOAT8_AVX
inline Float8 clampWithin (Float8 x, float low, float high) noexcept
{
    return _mm256_min_ps (_mm256_max_ps (x.v, _mm256_set1_ps (low)), _mm256_set1_ps (high));
}
#else
inline Float8 clampWithin (Float8 x, float low, float high) noexcept
{
    return { clampWithin (x.lo, low, high), clampWithin (x.hi, low, high) };
}
#endif

// The whole part of x, for x >= 0 below 2^31.
inline float wholePart (float x) noexcept { return (float) (int) x; }

inline Float4 wholePart (Float4 x) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    return _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v));
#else
    Float4 r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = wholePart (x.v[k]);
    return r;
#endif
}

#if KESTRUM_FLOAT8_AVX
inline Float8 wholePart (Float8 x) noexcept { return _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (x.v)); }
#else
inline Float8 wholePart (Float8 x) noexcept { return { wholePart (x.lo), wholePart (x.hi) }; }
#endif

// index holds whole numbers within the table (a float converts to int exactly there).
inline void rowsAt (const float* rows, float index, float (&column)[4]) noexcept
{
    const float* row = rows + 4 * (int) index;
    for (int c = 0; c < 4; ++c)
        column[c] = row[c];
}

inline void rowsAt (const float* rows, Float4 index, Float4 (&column)[4]) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    alignas (16) std::int32_t offset[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (offset), _mm_slli_epi32 (_mm_cvttps_epi32 (index.v), 2));
    for (int k = 0; k < 4; ++k)
        column[k] = Float4::load (rows + offset[k]);
    transpose (column[0], column[1], column[2], column[3]);
#else
    for (int k = 0; k < 4; ++k)
    {
        float lane[4];
        rowsAt (rows, index.v[k], lane);
        for (int c = 0; c < 4; ++c)
            column[c].v[k] = lane[c];
    }
#endif
}

#if KESTRUM_FLOAT8_AVX
// Rows k and k + 4 share a register, one in each half; the halves transpose side by side.
inline void rowsAt (const float* rows, Float8 index, Float8 (&column)[4]) noexcept
{
    alignas (32) std::int32_t at[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (at), _mm256_cvttps_epi32 (index.v));
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (rows + 4 * at[k])), _mm_loadu_ps (rows + 4 * at[k + 4]), 1);
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpacklo_ps (r[2], r[3]);
    const __m256 t2 = _mm256_unpackhi_ps (r[0], r[1]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    column[0] = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
    column[1] = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
    column[2] = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
    column[3] = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
}
#else
inline void rowsAt (const float* rows, Float8 index, Float8 (&column)[4]) noexcept
{
    Float4 lo[4], hi[4];
    rowsAt (rows, index.lo, lo);
    rowsAt (rows, index.hi, hi);
    for (int c = 0; c < 4; ++c)
        column[c] = { lo[c], hi[c] };
}
#endif
KESTRUM_ISA_END
} // namespace kestrum::amp
