#include "CleanPreamp.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
namespace
{
constexpr means::GainCurve preCurveMean { 0.8f }, volumeCurveMean { 1.2f };
} // namespace

void CleanPreamp::prepare (double sampleRate, int maxBlock)
{
    volumeShelfMix.reset (sampleRate, 0.023);
    brightMix.reset (sampleRate, 0.025);
    prepareGain (preGain, sampleRate, maxBlock, 0.023);
    prepareGain (volume2, sampleRate, maxBlock, 0.023);
    prepareGain (plusOneDb, sampleRate, maxBlock, 0.0);
    plusOneDb.setGainLinear (dbToGain (1.0f));
    preCurve.prepare (maxBlock);
    volumeCurve.prepare (maxBlock);
    for (auto* f : { &brightShelf, &bass, &mid, &treble, &postLowShelf, &postPeak })
        f->reset();
    buildFixedFilters (sampleRate);
    invalidateToneCaches();
}

void CleanPreamp::buildFixedFilters (double sampleRate) noexcept
{
    brightShelf.setHighShelf (sampleRate, 3000.0f, 0.5f, powerOfTen (0.4));
    postLowShelf.setLowShelf (sampleRate, 150.0f, 0.7f, powerOfTen (0.075));
    postPeak.setPeak (sampleRate, 1500.0f, 0.5f, powerOfTen (0.1));
}

void CleanPreamp::invalidateToneCaches() noexcept
{
    cacheBass.invalidate();
    cacheMid.invalidate();
    cacheTreble.invalidate();
}

void CleanPreamp::reset() noexcept
{
    for (auto* f : { &brightShelf, &bass, &mid, &treble, &postLowShelf, &postPeak })
        f->reset();
    preGain.reset();
    volume2.reset();
    plusOneDb.reset();
    preCurve.reset();
    volumeCurve.reset();
    brightMix.setCurrentAndTargetValue (0.0f);
    brightResting = true;
}

void CleanPreamp::updateToneFilters (const ToneValues& tone, double sampleRate) noexcept
{
    const float b = bassDb (tone.bass), m = midDb (tone.mid), t = trebleDb (tone.treble);
    if (cacheBass.update (b))
        bass.setLowShelf (sampleRate, 150.0f, 0.7f, dbToGain (b));
    if (cacheMid.update (m))
        mid.setPeak (sampleRate, 600.0f, 0.5f, dbToGain (m));
    if (cacheTreble.update (t))
        treble.setHighShelf (sampleRate, 2500.0f, 0.7f, dbToGain (t));
}

void CleanPreamp::processPreamp (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s,
                                 const ToneValues& tone, double sampleRate) noexcept
{
    shelvesAndPreGain (data, scratch, n, volumeShelf, s);
    preCurve.processMean (data, n, preCurveMean);
    toneAndVolume (data, n, s, tone, sampleRate);
    volumeCurve.processMean (data, n, volumeCurveMean);
    applyGain (plusOneDb, data, n);
}

void CleanPreamp::processPreampPair (CleanPreamp& a, CleanPreamp& b, const PreampChannel& inA,
                                     const PreampChannel& inB, int n, const Settings& s, double sampleRate) noexcept
{
    a.shelvesAndPreGain (inA.data, inA.scratch, n, inA.volumeShelf, s);
    b.shelvesAndPreGain (inB.data, inB.scratch, n, inB.volumeShelf, s);
    AntialiasedCurvePair::processMean (a.preCurve, b.preCurve, inA.data, inB.data, n, preCurveMean);
    toneAndVolumePair (a, b, inA, inB, n, s, sampleRate);
    AntialiasedCurvePair::processMean (a.volumeCurve, b.volumeCurve, inA.data, inB.data, n, volumeCurveMean);
    applyGain (a.plusOneDb, inA.data, n);
    applyGain (b.plusOneDb, inB.data, n);
}

void CleanPreamp::shelvesAndPreGain (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s) noexcept
{
    // Volume shelf
    const float shelfTarget = juce::jlimit (0.0f, 1.0f, s.gain1 / 10.0f);
    if (! volumeShelfUsed)
    {
        volumeShelfUsed = true;
        volumeShelfMix.setCurrentAndTargetValue (shelfTarget);
    }
    else
        volumeShelfMix.setTargetValue (shelfTarget);

    if (volumeShelfMix.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            const float y = volumeShelf.processSample (x);
            data[i] = x + (y - x) * volumeShelfMix.getNextValue();
        }
    }
    else
    {
        const float mix = volumeShelfMix.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            const float y = volumeShelf.processSample (x);
            data[i] = x + (y - x) * mix;
        }
    }

    // Bright: while off and settled its shelf is not heard and does not run; it starts again from
    // rest under the fade-in.
    brightMix.setTargetValue (s.bright ? 1.0f : 0.0f);
    if (brightMix.isSmoothing() || brightMix.getTargetValue() > 0.0f)
    {
        if (brightResting)
        {
            brightShelf.reset();
            brightResting = false;
        }
        copySamples (scratch, data, n);
        brightShelf.process (scratch, n);
        for (int i = 0; i < n; ++i)
            data[i] = data[i] + (scratch[i] - data[i]) * brightMix.getNextValue();
    }
    else
        brightResting = true;

    // Pre-gain into the first curve
    preGain.setGainLinear (dbToGain (1.8f * s.gain1 - 6.0f));
    applyGain (preGain, data, n);
}

void CleanPreamp::toneAndVolume (float* data, int n, const Settings& s, const ToneValues& tone, double sampleRate) noexcept
{
    // Tone stack; the treble shelf runs after the master
    updateToneFilters (tone, sampleRate);
    Biquad::processCascade (toneSections(), data, n);
    intoVolumeCurve (data, n, s);
}

void CleanPreamp::toneAndVolumePair (CleanPreamp& a, CleanPreamp& b, const PreampChannel& inA, const PreampChannel& inB,
                                     int n, const Settings& s, double sampleRate) noexcept
{
    a.updateToneFilters (inA.tone, sampleRate);
    b.updateToneFilters (inB.tone, sampleRate);
    Biquad::processCascadePair (a.toneSections(), inA.data, b.toneSections(), inB.data, n);
    a.intoVolumeCurve (inA.data, n, s);
    b.intoVolumeCurve (inB.data, n, s);
}

void CleanPreamp::intoVolumeCurve (float* data, int n, const Settings& s) noexcept
{
    // Volume 2 into the second curve
    volume2.setGainLinear (dbToGain (3.5f * s.gain2));
    applyGain (volume2, data, n);
}

void CleanPreamp::processPostMaster (float* data, int n) noexcept
{
    Biquad::processCascade (postMasterSections(), data, n);
}

void CleanPreamp::processPostMasterPair (CleanPreamp& a, CleanPreamp& b, float* dataA, float* dataB, int n) noexcept
{
    Biquad::processCascadePair (a.postMasterSections(), dataA, b.postMasterSections(), dataB, n);
}
} // namespace kestrum::amp
