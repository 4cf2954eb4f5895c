#pragma once

#include "ToneRamps.h"

namespace kestrum::amp
{
// After the power amp: CRUNCH-only peaks, depth and the two presence peaks, the amp output level
// and a fixed -13 dB.
class PostAmpVoicing
{
public:
    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    void invalidatePresenceDepthCaches() noexcept;
    void invalidateCrunchCaches() noexcept;
    void reset() noexcept;

    void process (float* data, int n, bool crunch, const ToneValues& tone, float ch1OutputDb, float ch2OutputDb,
                  double sampleRate) noexcept;
    // process for two chains on one channel, each with its own run and tone, their filters paired.
    static void processPair (PostAmpVoicing& a, PostAmpVoicing& b, float* dataA, float* dataB, int n, bool crunch,
                             const ToneValues& toneA, const ToneValues& toneB, float ch1OutputDb, float ch2OutputDb,
                             double sampleRate) noexcept;

    static float crunchMidHz (float m) noexcept { return m < 5.0f ? 400.0f : 700.0f; }
    static float crunchMidDb (float m) noexcept { return m < 5.0f ? 0.96f * m - 4.8f : 0.8f * (m - 5.0f); }
    static float crunchTrebleDb (float t) noexcept { return t <= 5.0f ? 0.4f * t - 2.0f : 0.576f * (t - 5.0f); }
    static float depthDb (float d) noexcept { return 2.4f * d; }
    static float presenceDb (float p) noexcept { return 1.8f * p; }
    static float upperPresenceDb (float p) noexcept { return p > 5.0f ? p - 5.0f : 0.0f; }
    static float outputDb (bool crunch, float ch1OutputDb, float ch2OutputDb) noexcept
    {
        return crunch ? ch2OutputDb - 1.0f : ch1OutputDb + 1.5f;
    }

private:
    // The parts before and after the filters.
    void updateFilters (bool crunch, const ToneValues& tone, double sampleRate) noexcept;
    void applyOutput (float* data, int n, bool crunch, float ch1OutputDb, float ch2OutputDb) noexcept;
    std::array<Biquad*, 7> crunchSections() noexcept
    {
        return { &peak2400, &peak5500, &crunchMid, &crunchTreble, &depth, &presence, &upperPresence };
    }
    std::array<Biquad*, 3> cleanSections() noexcept { return { &depth, &presence, &upperPresence }; }

    Biquad peak2400, peak5500, crunchMid, crunchTreble, depth, presence, upperPresence;
    Gain output;
    DesignCache cacheMidHz, cacheMidDb, cacheTreble, cacheDepth, cachePresence, cacheUpperPresence;
    const float fixedTrim = powerOfTen (-0.65);
};
} // namespace kestrum::amp
