#pragma once

namespace kestrum::amp
{
// Zeroes every sample that is not finite or beyond the given magnitude.
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept;
} // namespace kestrum::amp
