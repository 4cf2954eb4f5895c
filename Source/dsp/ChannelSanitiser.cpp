#include "ChannelSanitiser.h"

#include <cmath>

namespace kestrum::amp
{
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept
{
    // One comparison is false for NaN and true beyond the limit, infinities included; without a
    // branch the loop vectorises.
    for (int i = 0; i < n; ++i)
        data[i] = std::abs (data[i]) <= limit ? data[i] : 0.0f;
}
} // namespace kestrum::amp
