#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
// The eight fixed voicing filters after the cabinets; the 2150 Hz peak follows the channel.
class VoicingFilters
{
public:
    static constexpr int numFilters = 8;

    void prepare (double sampleRate);
    void buildFixedFilters (double sampleRate) noexcept;
    // Rebuilds the channel peak when its cache differs from the channel's gain.
    void updateChannelPeak (bool crunch, double sampleRate) noexcept;
    // Rebuilds the channel peak unconditionally (channel swap).
    void setChannelPeak (bool crunch, double sampleRate) noexcept;
    void invalidateCaches() noexcept { cacheChannelPeak.invalidate(); }
    void reset() noexcept;

    void process (float* data, int n) noexcept;
    // process for two chains' filters at once, each on its own run.
    static void processPair (VoicingFilters& a, VoicingFilters& b, float* dataA, float* dataB, int n) noexcept;

    static float channelPeakDb (bool crunch) noexcept { return crunch ? 4.0f : 3.0f; }
    static float lowPassHz (double sampleRate) noexcept { return (float) juce::jmin (17000.0, 0.49 * sampleRate); }

private:
    std::array<Biquad*, numFilters> sections() noexcept;

    std::array<Biquad, numFilters> filters;
    DesignCache cacheChannelPeak;
};
} // namespace kestrum::amp
