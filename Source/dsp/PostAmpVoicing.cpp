/*
 * Runs the block after the power amp through tone peaks and output level. updateFilters redesigns
 * only the peaks whose derived setting changed, as tracked by the DesignCache members. The block
 * then goes through a biquad cascade: all seven sections in crunch, or only depth and the two
 * presence peaks otherwise. applyOutput then sets the smoothed output level and applies the fixed
 * trim. prepare must run before any processing, and processPair does the same work for two chains
 * with their cascades run together.
 */
#include "PostAmpVoicing.h"

namespace kestrum::amp
{
void PostAmpVoicing::prepare (double sampleRate, int maxBlock)
{
    prepareGain (output, sampleRate, maxBlock, 0.023);
    for (auto* f : { &peak2400, &peak5500, &crunchMid, &crunchTreble, &depth, &presence, &upperPresence })
        f->reset();
    buildFixedFilters (sampleRate);
    // The caches would otherwise still hold the last values and skip redesigning the varying peaks
    // for the new sample rate.
    invalidatePresenceDepthCaches();
    invalidateCrunchCaches();
}

void PostAmpVoicing::buildFixedFilters (double sampleRate) noexcept
{
    peak2400.setPeak (sampleRate, 2400.0f, 3.0f, powerOfTen (-0.2));
    peak5500.setPeak (sampleRate, 5500.0f, 3.1f, powerOfTen (-0.2));
}

void PostAmpVoicing::invalidatePresenceDepthCaches() noexcept
{
    cacheDepth.invalidate();
    cachePresence.invalidate();
    cacheUpperPresence.invalidate();
}

void PostAmpVoicing::invalidateCrunchCaches() noexcept
{
    cacheMidHz.invalidate();
    cacheMidDb.invalidate();
    cacheTreble.invalidate();
}

void PostAmpVoicing::reset() noexcept
{
    for (auto* f : { &peak2400, &peak5500, &crunchMid, &crunchTreble, &depth, &presence, &upperPresence })
        f->reset();
    // The DesignCache members are left as they are, so the current filter designs stay valid after
    // a reset.
    output.reset();
}

void PostAmpVoicing::process (float* data, int n, bool crunch, const ToneValues& tone, float ch1OutputDb,
                              float ch2OutputDb, double sampleRate) noexcept
{
    updateFilters (crunch, tone, sampleRate);
    if (crunch)
        Biquad::processCascade (crunchSections(), data, n);
    else
        Biquad::processCascade (cleanSections(), data, n);
    applyOutput (data, n, crunch, ch1OutputDb, ch2OutputDb);
}

void PostAmpVoicing::processPair (PostAmpVoicing& a, PostAmpVoicing& b, float* dataA, float* dataB, int n, bool crunch,
                                  const ToneValues& toneA, const ToneValues& toneB, float ch1OutputDb,
                                  float ch2OutputDb, double sampleRate) noexcept
{
    a.updateFilters (crunch, toneA, sampleRate);
    b.updateFilters (crunch, toneB, sampleRate);
    if (crunch)
        Biquad::processCascadePair (a.crunchSections(), dataA, b.crunchSections(), dataB, n);
    else
        Biquad::processCascadePair (a.cleanSections(), dataA, b.cleanSections(), dataB, n);
    a.applyOutput (dataA, n, crunch, ch1OutputDb, ch2OutputDb);
    b.applyOutput (dataB, n, crunch, ch1OutputDb, ch2OutputDb);
}

void PostAmpVoicing::updateFilters (bool crunch, const ToneValues& tone, double sampleRate) noexcept
{
    if (crunch)
    {
        const float hz = crunchMidHz (tone.mid), db = crunchMidDb (tone.mid);
        // Centre and gain feed one setPeak, so a change in either redesigns it and both caches are
        // updated. Example: mid 3 gives 400 Hz at -1.92 dB; mid 7 gives 700 Hz at +1.6 dB.
        if (cacheMidHz.needsUpdate (hz) || cacheMidDb.needsUpdate (db))
        {
            cacheMidHz.update (hz);
            cacheMidDb.update (db);
            crunchMid.setPeak (sampleRate, hz, 0.6f, dbToGain (db));
        }

        const float tdb = crunchTrebleDb (tone.treble);
        // update reports a change, so the peak is only redesigned then. Example: treble 5 gives 0
        // dB; treble 10 gives +2.88 dB.
        if (cacheTreble.update (tdb))
            crunchTreble.setPeak (sampleRate, 3200.0f, 0.4f, dbToGain (tdb));
    }

    const float d = depthDb (tone.depth);
    if (cacheDepth.update (d))
        depth.setPeak (sampleRate, 90.0f, 0.5f, dbToGain (d));
    const float p = presenceDb (tone.presence);
    if (cachePresence.update (p))
        presence.setPeak (sampleRate, 5000.0f, 0.5f, dbToGain (p));
    // The upper peak only lifts for presence above 5. Example: presence 8 gives 3 dB here and 14.4
    // dB on the 5 kHz peak.
    const float up = upperPresenceDb (tone.presence);
    if (cacheUpperPresence.update (up))
        upperPresence.setPeak (sampleRate, 1630.0f, 0.5f, dbToGain (up));
}

void PostAmpVoicing::applyOutput (float* data, int n, bool crunch, float ch1OutputDb, float ch2OutputDb) noexcept
{
    // Example: crunch with a channel 2 level of 0 dB gives -1 dB; clean with a channel 1 level of
    // 0 dB gives +1.5 dB.
    output.setGainLinear (dbToGain (outputDb (crunch, ch1OutputDb, ch2OutputDb)));
    if (output.isSmoothing())
    {
        // While ramping, the gain changes per sample, so the trim follows as a separate pass.
        applyGain (output, data, n);
        juce::FloatVectorOperations::multiply (data, fixedTrim, n);
        return;
    }
    // The level and the trim in one pass, multiplied in the same order.
    const float g = output.getGainLinear(), trim = fixedTrim;
    for (int i = 0; i < n; ++i)
        data[i] = data[i] * g * trim;
}
} // namespace kestrum::amp
