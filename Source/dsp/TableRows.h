#pragma once

#include "Float4.h"

// Table look-up for the lane templates: row index[k] of a table of four-float rows goes to lane k,
// one result per column. SSE2 has no gather, so four rows are loaded and transposed.
namespace kestrum::amp
{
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

inline void rowsAt (const float* rows, Float8 index, Float8 (&column)[4]) noexcept
{
    Float4 lo[4], hi[4];
    rowsAt (rows, index.lo, lo);
    rowsAt (rows, index.hi, hi);
    for (int c = 0; c < 4; ++c)
        column[c] = { lo[c], hi[c] };
}
} // namespace kestrum::amp
