#include "ChannelSanitiser.h"

#include <cmath>

namespace kestrum::amp
{
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept
{
    int i = 0;
#if KESTRUM_SANITISE_SSE2
    const __m128 l = _mm_set1_ps (limit);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (data + i, keepWithin (_mm_loadu_ps (data + i), l));
#endif
    // One comparison is false for NaN and true beyond the limit, infinities included.
    for (; i < n; ++i)
        data[i] = std::abs (data[i]) <= limit ? data[i] : 0.0f;
}
} // namespace kestrum::amp
