/*
 * Keeps eight biquads in series for the voicing. Seven have fixed designs, and section 3 is a 2150
 * Hz peak whose gain depends on the channel. prepare clears state, designs the fixed sections and
 * invalidates the cache, so the next updateChannelPeak designs section 3.
 */
#include "VoicingFilters.h"

namespace kestrum::amp
{
void VoicingFilters::prepare (double sampleRate)
{
    for (auto& f : filters)
        f.reset();
    buildFixedFilters (sampleRate);
    invalidateCaches();
}

void VoicingFilters::buildFixedFilters (double sampleRate) noexcept
{
    filters[0].setPeak (sampleRate, 105.0f, 2.0f, powerOfTen (0.3));
    filters[1].setPeak (sampleRate, 625.0f, 1.1f, powerOfTen (0.05));
    filters[2].setPeak (sampleRate, 1500.0f, 0.707f, powerOfTen (0.125));
    filters[4].setPeak (sampleRate, 4440.0f, 4.0f, powerOfTen (-0.1));
    filters[5].setHighShelf (sampleRate, 9000.0f, 0.7f, powerOfTen (0.5));
    filters[6].setHighPass (sampleRate, 25.0f, 0.707f);
    // Uses 17 kHz or 0.49 times the rate, whichever is lower; at 32 kHz that is 15680 Hz.
    filters[7].setLowPass (sampleRate, lowPassHz (sampleRate), 0.707f);
}

void VoicingFilters::setChannelPeak (bool crunch, double sampleRate) noexcept
{
    const float db = channelPeakDb (crunch);
    // Recording the gain lets updateChannelPeak skip the redesign until the channel changes.
    cacheChannelPeak.update (db);
    filters[3].setPeak (sampleRate, 2150.0f, 0.5f, powerOfTen (0.05 * db));
}

void VoicingFilters::updateChannelPeak (bool crunch, double sampleRate) noexcept
{
    // Crunch gives 4 dB and the other channel 3 dB, so the filter is redesigned only when the
    // channel changes or after invalidation.
    if (cacheChannelPeak.needsUpdate (channelPeakDb (crunch)))
        setChannelPeak (crunch, sampleRate);
}

void VoicingFilters::reset() noexcept
{
    for (auto& f : filters)
        f.reset();
}

std::array<Biquad*, VoicingFilters::numFilters> VoicingFilters::sections() noexcept
{
    return { &filters[0], &filters[1], &filters[2], &filters[3], &filters[4], &filters[5], &filters[6], &filters[7] };
}

void VoicingFilters::process (float* data, int n) noexcept
{
    // Section 3 sits fourth in the series, between the fixed peaks.
    Biquad::processCascade (sections(), data, n);
}

void VoicingFilters::processPair (VoicingFilters& a, VoicingFilters& b, float* dataA, float* dataB, int n) noexcept
{
    Biquad::processCascadePair (a.sections(), dataA, b.sections(), dataB, n);
}
} // namespace kestrum::amp
