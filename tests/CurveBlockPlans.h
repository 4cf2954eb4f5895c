#pragma once

// Test signals and block plans for the oversampled curves: each run block by block must give the
// bits of another form of the same curve.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrum::test::curves
{
inline std::vector<float> guitarLike (int n, int seed, float level)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) n);
    float low = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Loud, partly smooth, partly noisy, with runs of exact silence and repeated values.
        low = 0.97f * low + 0.03f * (rng.nextFloat() * 2.0f - 1.0f);
        const bool quiet = (i / 97) % 5 == 3;
        const bool held = (i / 53) % 7 == 2;
        x[(size_t) i] = quiet ? 0.0f : held && i > 0 ? x[(size_t) i - 1] : level * (8.0f * low + 0.3f * (rng.nextFloat() - 0.5f));
    }
    return x;
}

inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

inline int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;
    return -1;
}

struct BlockPlan
{
    const char* name;
    std::vector<int> sizes; // repeated until the signal ends
};

inline const std::vector<BlockPlan> plans {
    { "single samples", { 1 } },
    { "odd sizes", { 7, 13, 1, 31 } },
    { "chunk borders", { 63, 64, 65, 127, 128, 129 } },
    { "long blocks", { 300, 512 } },
};

template <typename Fn>
void forEachBlock (const BlockPlan& plan, int total, Fn&& fn)
{
    for (int start = 0, k = 0; start < total; ++k)
    {
        const int n = std::min (plan.sizes[(size_t) k % plan.sizes.size()], total - start);
        fn (start, n, k);
        start += n;
    }
}
} // namespace kestrum::test::curves
