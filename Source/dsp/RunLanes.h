#pragma once

#include "Float4.h"

#include <type_traits>

namespace kestrum::amp
{
// body (i, lanes) over a run of n samples, four at a time as Float4 and the rest one by one as
// float, for loops whose samples do not depend on each other: the same arithmetic lane by lane.
template <typename Body>
forcedinline void overLanes (int n, Body&& body) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        body (i, Float4());

    for (; i < n; ++i)
        body (i, 0.0f);
}

template <typename T>
forcedinline T loadLanes (const float* p) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return *p;
    else
        return T::load (p);
}

forcedinline void storeLanes (float x, float* p) noexcept { *p = x; }
forcedinline void storeLanes (Float4 x, float* p) noexcept { x.store (p); }
} // namespace kestrum::amp
