/*
 * Clean-channel preamp: volume and bright shelves with pre-gain, a first curve, the tone stack and
 * volume 2, a second curve and a fixed +1 dB, plus post-master sections run separately. Each stage
 * has a one-channel form and a Pair form that runs two preamps through the same stages together.
 * Settings supply the knob values; the tone filters are recomputed only when their dB values
 * change, and the bright shelf only runs while it can be heard.
 */
#include "CleanPreamp.h"

namespace kestrum::amp
{
namespace
{
// Shared by the one-channel and paired paths, so both use the same curve settings.
constexpr means::GainCurve preCurveMean { 0.8f }, volumeCurveMean { 1.2f };
} // namespace

void CleanPreamp::prepare (double sampleRate, int maxBlock)
{
    volumeShelfMix.reset (sampleRate, 0.023);
    brightMix.reset (sampleRate, 0.025);
    prepareGain (preGain, sampleRate, maxBlock, 0.023);
    prepareGain (volume2, sampleRate, maxBlock, 0.023);
    // A ramp time of 0 makes the fixed +1 dB apply at once, with no glide.
    prepareGain (plusOneDb, sampleRate, maxBlock, 0.0);
    plusOneDb.setGainLinear (dbToGain (1.0f));
    preCurve.prepare (maxBlock);
    volumeCurve.prepare (maxBlock);
    for (auto* f : { &brightShelf, &bass, &mid, &treble, &postLowShelf, &postPeak })
        f->reset();
    // The fixed shelves and peak depend only on the rate, so they are designed here and nowhere
    // else.
    buildFixedFilters (sampleRate);
    // The tone caches are keyed on dB alone, so after a rate change they must be cleared or the
    // tone filters would keep coefficients for the old rate.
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
    // The bright mix drops to 0 and is marked resting, so turning bright on afterwards fades in
    // over a freshly cleared shelf.
    brightMix.setCurrentAndTargetValue (0.0f);
    brightResting = true;
}

void CleanPreamp::updateToneFilters (const ToneValues& tone, double sampleRate) noexcept
{
    const float b = bassDb (tone.bass), m = midDb (tone.mid), t = trebleDb (tone.treble);
    // update() is true only when the value has changed, so a steady knob costs no coefficient
    // design per block.
    if (cacheBass.update (b))
        bass.setLowShelf (sampleRate, 150.0f, 0.7f, dbToGain (b));
    if (cacheMid.update (m))
        mid.setPeak (sampleRate, 600.0f, 0.5f, dbToGain (m));
    if (cacheTreble.update (t))
        treble.setHighShelf (sampleRate, 2500.0f, 0.7f, dbToGain (t));
}

void CleanPreamp::processPreamp (float* data, int n, Biquad& volumeShelf, const Settings& s,
                                 const ToneValues& tone, double sampleRate) noexcept
{
    shelvesAndPreGain<1> ({ this }, { data }, { &volumeShelf }, n, s);
    preCurve.processMean (data, n, preCurveMean);
    toneAndVolume (data, n, s, tone, sampleRate);
    volumeCurve.processMean (data, n, volumeCurveMean);
    applyGain (plusOneDb, data, n);
}

void CleanPreamp::processPreampPair (CleanPreamp& a, CleanPreamp& b, const PreampChannel& inA,
                                     const PreampChannel& inB, int n, const Settings& s, double sampleRate) noexcept
{
    shelvesAndPreGain<2> ({ &a, &b }, { inA.data, inB.data }, { &inA.volumeShelf, &inB.volumeShelf }, n, s);
    TwiceAntialiasedCurve::processMean (a.preCurve, b.preCurve, inA.data, inB.data, n, preCurveMean);
    toneAndVolumePair (a, b, inA, inB, n, s, sampleRate);
    TwiceAntialiasedCurve::processMean (a.volumeCurve, b.volumeCurve, inA.data, inB.data, n, volumeCurveMean);
    applyGain (a.plusOneDb, inA.data, n);
    applyGain (b.plusOneDb, inB.data, n);
}

bool CleanPreamp::startShelves (const Settings& s) noexcept
{
    // gain1 maps to the volume-shelf share: 5 gives 0.5; 10 and above give 1. The first use snaps
    // to it instead of gliding from 0.
    const float shelfTarget = juce::jlimit (0.0f, 1.0f, s.gain1 / 10.0f);
    if (! volumeShelfUsed)
    {
        volumeShelfUsed = true;
        volumeShelfMix.setCurrentAndTargetValue (shelfTarget);
    }
    else
        volumeShelfMix.setTargetValue (shelfTarget);

    // Bright: while off and settled its shelf is not heard and does not run; it starts again from
    // rest under the fade-in.
    brightMix.setTargetValue (s.bright ? 1.0f : 0.0f);
    // Off and settled: the shelf is skipped and its state left alone.
    if (! (brightMix.isSmoothing() || brightMix.getTargetValue() > 0.0f))
    {
        brightResting = true;
        return false;
    }
    // Coming back from rest, the shelf's stale state is cleared before the fade-in starts.
    if (brightResting)
    {
        brightShelf.reset();
        brightResting = false;
    }
    return true;
}

template <size_t C>
void CleanPreamp::shelvesAndPreGain (const std::array<CleanPreamp*, C>& preamps, const std::array<float*, C>& data,
                                     const std::array<Biquad*, C>& volumeShelves, int n, const Settings& s) noexcept
{
    // Filters and ramps run on local copies, kept in registers across the samples; the channels'
    // recursions are independent, so one loop over both overlaps them.
    std::array<bool, C> bright;
    // The copies are written back after the loop; a channel whose bright shelf did not run keeps
    // its stored shelf and mix unchanged.
    std::array<Biquad, C> volume, brightShelf;
    std::array<Ramp, C> volumeMix, brightMix;
    for (size_t c = 0; c < C; ++c)
    {
        bright[c] = preamps[c]->startShelves (s);
        volume[c] = *volumeShelves[c];
        brightShelf[c] = preamps[c]->brightShelf;
        volumeMix[c] = preamps[c]->volumeShelfMix;
        brightMix[c] = preamps[c]->brightMix;
    }

    const auto run = [&] (auto withBright)
    {
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < C; ++c)
            {
                float x = data[c][i];
                const float y = volume[c].processSample (x);
                x = x + (y - x) * volumeMix[c].getNextValue();
                if (decltype (withBright)::value || bright[c])
                {
                    const float b = brightShelf[c].processSample (x);
                    x = x + (b - x) * brightMix[c].getNextValue();
                }
                data[c][i] = x;
            }
    };
    bool allBright = true;
    for (auto b : bright)
        allBright = allBright && b;
    // With every channel bright, the per-sample check on bright[c] is removed at compile time;
    // otherwise it is tested for each sample.
    if (allBright)
        run (std::true_type {});
    else
        run (std::false_type {});

    for (size_t c = 0; c < C; ++c)
    {
        auto& p = *preamps[c];
        *volumeShelves[c] = volume[c];
        p.volumeShelfMix = volumeMix[c];
        if (bright[c])
        {
            brightShelf[c].flushStateBelow (1.0e-8f);
            p.brightShelf = brightShelf[c];
            p.brightMix = brightMix[c];
        }

        // Pre-gain into the first curve
        p.preGain.setGainLinear (dbToGain (1.8f * s.gain1 - 6.0f));
        applyGain (p.preGain, data[c], n);
    }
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
    // Both channels' tone cascades run in one pass, after each side has updated its own filters
    // from its own tone values.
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
    // The post-master sections of both preamps run in one paired cascade, with the same stages as
    // processPostMaster.
    Biquad::processCascadePair (a.postMasterSections(), dataA, b.postMasterSections(), dataB, n);
}
} // namespace kestrum::amp
