#pragma once

#include "Float4.h"

// Table look-up for the lane templates: row index[k] of a table of four-float rows goes to lane k,
// one result per column.
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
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

// The smaller and the larger of a and b: a < b ? a : b and a > b ? a : b lane by lane, which is
// what the min and max instructions compute (the second operand where the comparison fails).
inline float lowerOf (float a, float b) noexcept { return a < b ? a : b; }
inline float upperOf (float a, float b) noexcept { return a > b ? a : b; }

inline Float4 lowerOf (Float4 a, Float4 b) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    return _mm_min_ps (a.v, b.v);
#else
    return select (a < b, a, b);
#endif
}

inline Float4 upperOf (Float4 a, Float4 b) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    return _mm_max_ps (a.v, b.v);
#else
    return select (a > b, a, b);
#endif
}

#if KESTRUM_FLOAT8_AVX
inline Float8 lowerOf (Float8 a, Float8 b) noexcept { return _mm256_min_ps (a.v, b.v); }
inline Float8 upperOf (Float8 a, Float8 b) noexcept { return _mm256_max_ps (a.v, b.v); }
#else
inline Float8 lowerOf (Float8 a, Float8 b) noexcept { return { lowerOf (a.lo, b.lo), lowerOf (a.hi, b.hi) }; }
inline Float8 upperOf (Float8 a, Float8 b) noexcept { return { upperOf (a.lo, b.lo), upperOf (a.hi, b.hi) }; }
#endif

// x held within [low, high], a NaN taken to low, the same bits on every lane type.
template <typename T>
inline T clampWithin (T x, float low, float high) noexcept
{
    return lowerOf (upperOf (x, T (low)), T (high));
}

template <typename T>
inline constexpr int lanesOf = T::lanes;
template <>
inline constexpr int lanesOf<float> = 1;

// Where each lane's row starts in a table of four-float rows, converted once for every table
// read at the same indices. Unsigned, so they widen to an address for free.
template <typename T>
struct RowStarts
{
    alignas (32) std::uint32_t at[lanesOf<T>];
};

// index holds whole numbers within the table (a float converts to int exactly there).
inline RowStarts<float> rowStarts (float index) noexcept { return { { 4 * (std::uint32_t) index } }; }

inline void storeRowStarts (Float4 index, std::uint32_t* at) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (at), _mm_slli_epi32 (_mm_cvttps_epi32 (index.v), 2));
#else
    for (int k = 0; k < 4; ++k)
        at[k] = 4 * (std::uint32_t) index.v[k];
#endif
}

inline RowStarts<Float4> rowStarts (Float4 index) noexcept
{
    RowStarts<Float4> r;
    storeRowStarts (index, r.at);
    return r;
}

inline RowStarts<Float8> rowStarts (Float8 index) noexcept
{
    RowStarts<Float8> r;
#if KESTRUM_FLOAT8_AVX
    // Four times a whole number below 2^22 is exact in float.
    _mm256_store_si256 (reinterpret_cast<__m256i*> (r.at), _mm256_cvttps_epi32 (_mm256_mul_ps (index.v, _mm256_set1_ps (4.0f))));
#else
    storeRowStarts (index.lo, r.at);
    storeRowStarts (index.hi, r.at + 4);
#endif
    return r;
}

// Row starts[k] to lane k, one result per column; or (halves) columns 0 and 1 from the rows at
// low and columns 2 and 3 from those at high. SSE2 has no gather, so four rows are loaded and
// transposed.
inline void rowsAt (const float* rows, const RowStarts<float>& starts, float (&column)[4]) noexcept
{
    for (std::uint32_t c = 0; c < 4; ++c)
        column[c] = rows[starts.at[0] + c];
}

inline void halvesAt (const float* rows, const RowStarts<float>& low, const RowStarts<float>& high, float (&column)[4]) noexcept
{
    column[0] = rows[low.at[0]];
    column[1] = rows[low.at[0] + 1];
    column[2] = rows[high.at[0] + 2];
    column[3] = rows[high.at[0] + 3];
}

#if KESTRUM_FLOAT4_SSE2
// Columns 0 and 1 from low, 2 and 3 from high.
inline __m128 halvesOf (const float* low, const float* high) noexcept
{
    double pair;
    std::memcpy (&pair, low, sizeof pair);
    return _mm_loadh_pi (_mm_castpd_ps (_mm_set_sd (pair)), reinterpret_cast<const __m64*> (high + 2));
}
#endif

inline void rowsOf (const float* rows, const std::uint32_t* at, Float4 (&column)[4]) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    for (int k = 0; k < 4; ++k)
        column[k] = Float4::load (rows + at[k]);
    transpose (column[0], column[1], column[2], column[3]);
#else
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
            column[c].v[k] = rows[at[k] + c];
#endif
}

inline void halvesOf (const float* rows, const std::uint32_t* low, const std::uint32_t* high, Float4 (&column)[4]) noexcept
{
#if KESTRUM_FLOAT4_SSE2
    for (int k = 0; k < 4; ++k)
        column[k] = halvesOf (rows + low[k], rows + high[k]);
    transpose (column[0], column[1], column[2], column[3]);
#else
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
            column[c].v[k] = rows[(c < 2 ? low[k] : high[k]) + c];
#endif
}

inline void rowsAt (const float* rows, const RowStarts<Float4>& starts, Float4 (&column)[4]) noexcept { rowsOf (rows, starts.at, column); }

inline void halvesAt (const float* rows, const RowStarts<Float4>& low, const RowStarts<Float4>& high, Float4 (&column)[4]) noexcept
{
    halvesOf (rows, low.at, high.at, column);
}

#if KESTRUM_FLOAT8_AVX
// Rows k and k + 4 share a register, one in each half; the halves transpose side by side.
inline void transposeHalves (const __m256 (&r)[4], Float8 (&column)[4]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpacklo_ps (r[2], r[3]);
    const __m256 t2 = _mm256_unpackhi_ps (r[0], r[1]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    column[0] = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0));
    column[1] = _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2));
    column[2] = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0));
    column[3] = _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2));
}

inline void rowsAt (const float* rows, const RowStarts<Float8>& starts, Float8 (&column)[4]) noexcept
{
    const std::uint32_t* at = starts.at;
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (rows + at[k])), _mm_loadu_ps (rows + at[k + 4]), 1);
    transposeHalves (r, column);
}

inline void halvesAt (const float* rows, const RowStarts<Float8>& low, const RowStarts<Float8>& high, Float8 (&column)[4]) noexcept
{
    __m256 r[4];
    for (int k = 0; k < 4; ++k)
        r[k] = _mm256_insertf128_ps (_mm256_castps128_ps256 (halvesOf (rows + low.at[k], rows + high.at[k])),
                                     halvesOf (rows + low.at[k + 4], rows + high.at[k + 4]), 1);
    transposeHalves (r, column);
}
#else
inline void rowsAt (const float* rows, const RowStarts<Float8>& starts, Float8 (&column)[4]) noexcept
{
    Float4 lo[4], hi[4];
    rowsOf (rows, starts.at, lo);
    rowsOf (rows, starts.at + 4, hi);
    for (int c = 0; c < 4; ++c)
        column[c] = { lo[c], hi[c] };
}

inline void halvesAt (const float* rows, const RowStarts<Float8>& low, const RowStarts<Float8>& high, Float8 (&column)[4]) noexcept
{
    Float4 lo[4], hi[4];
    halvesOf (rows, low.at, high.at, lo);
    halvesOf (rows, low.at + 4, high.at + 4, hi);
    for (int c = 0; c < 4; ++c)
        column[c] = { lo[c], hi[c] };
}
#endif
KESTRUM_ISA_END
} // namespace kestrum::amp
