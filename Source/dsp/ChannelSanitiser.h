#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KESTRUM_SANITISE_SSE2 1
#endif

namespace kestrum::amp
{
// Zeroes every sample that is not finite or beyond the given magnitude.
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept;

#if KESTRUM_SANITISE_SSE2
// Four lanes of |x| <= limit ? x : 0 (NaN and infinities give 0). Spelt out because the compiler
// does not vectorise the comparison while floating-point traps are honoured.
inline __m128 keepWithin (__m128 x, __m128 limit) noexcept
{
    const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_and_ps (x, _mm_cmple_ps (magnitude, limit));
}
#endif
} // namespace kestrum::amp
