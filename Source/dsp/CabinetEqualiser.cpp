/*
 * Applies a cabinet equaliser (a high-pass, a row of peaking bands and a low-pass) to one or two
 * channels, with settings read from atomic sources and glided by linear ramps. processCabEq cuts a
 * block into pieces that fit the dry copy, and filterPass cuts each piece into 64-sample slices.
 * Before each slice, updateCabEq redesigns only the filters whose ramped value has moved past a
 * threshold. Filters that pass their input unchanged are skipped. prepare must run first: it sizes
 * the dry copy and seeds the ramps. Bypass fades between that dry copy and the filtered signal.
 */
#include "CabinetEqualiser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Length of every glide. At 48000 Hz, floor(0.023 * 48000) gives 1104 ramp steps.
constexpr double rampSeconds = 0.023;
constexpr float passQ = 0.707f;
// Sentinel for "no coefficients built yet", far enough from ordinary gains that the first
// comparison exceeds the 0.02 rebuild threshold.
constexpr float neverBuilt = -9999.0f;
// Coefficients change at most once per slice. A 200-sample piece runs as 64, 64, 64 and 8.
constexpr int sliceLength = 64;

// Calls run with std::integral_constant<size_t, count> for a count of 1 to sizeof...(k).
template <typename Run, size_t... k>
void runWithCount (size_t count, Run&& run, std::index_sequence<k...>)
{
    ((count == k + 1 ? run (std::integral_constant<size_t, k + 1> {}) : void()), ...);
}

int rampSteps (double rate) noexcept
{
    return (int) std::floor (rampSeconds * rate);
}

// A second-order pass-through, so the filters hold second-order state from preparation on and
// never resize it on the audio thread.
} // namespace

CabinetEqualiser::CabinetEqualiser()
{
    lastBandTarget.fill (neverBuilt);
    builtBandGain.fill (neverBuilt);
}

// A missing source or a non-finite value such as NaN yields the fallback, so a bad parameter never
// reaches a filter design.
float CabinetEqualiser::read (const std::atomic<float>* source, float fallback) const noexcept
{
    if (source == nullptr)
        return fallback;
    const float v = source->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

// Q slides from baseQ towards the boost or cut Q as the gain grows, reaching it at ±12 dB. With
// baseQ 0.7, boostQ 1.5 and +6 dB, t is 0.5 and Q is 1.1.
float CabinetEqualiser::bandQ (const Band& band, float gainDb) noexcept
{
    const float t = std::min (std::abs (gainDb) / 12.0f, 1.0f);
    const float fullQ = gainDb >= 0.0f ? band.boostQ : band.cutQ;
    return band.baseQ + (fullQ - band.baseQ) * t;
}

// Settings below 1000 Hz design at 1000 Hz. Higher ones are capped at 18000 Hz and at 0.45 of the
// rate, e.g. 14400 Hz at 32000 Hz.
float CabinetEqualiser::lowPassDesignFrequency (float setting, double rate) noexcept
{
    if (setting < 1000.0f)
        return 1000.0f;
    return std::min ({ setting, 18000.0f, (float) (0.45 * rate) });
}

//==============================================================================
void CabinetEqualiser::prepare (double newSampleRate, int maximumBlockSize)
{
    // Clears filter state and marks everything unbuilt, so the next update designs all filters.
    // Ramps start at their current settings, so no glide plays after preparing.
    sampleRate = newSampleRate;

    for (auto* set : { &stereoFilters[0], &stereoFilters[1], &monoFilters })
        for (auto& filter : *set)
            filter.reset();

    cachedRate = newSampleRate;
    builtHighPass = builtLowPass = -1.0f;
    builtBandGain.fill (neverBuilt);

    const int steps = rampSteps (newSampleRate);
    highPassRamp.reset (steps);
    highPassRamp.setCurrentAndTargetValue (read (sources.highPass, 80.0f));
    lowPassRamp.reset (steps);
    lowPassRamp.setCurrentAndTargetValue (read (sources.lowPass, 9000.0f));
    for (int b = 0; b < numBands; ++b)
    {
        bandRamps[(size_t) b].reset (steps);
        lastBandTarget[(size_t) b] = bandParameter (b);
        bandRamps[(size_t) b].setCurrentAndTargetValue (lastBandTarget[(size_t) b]);
    }

    // Raising the dirty flag forces the next update past its early return.
    if (sources.equaliserDirty != nullptr)
        sources.equaliserDirty->exchange (true);

    // Either bypass source above 0.5 counts as bypassed. The ramp starts at that state, without a
    // fade.
    const bool bypassed = read (sources.tabBypassCab, 0.0f) > 0.5f || read (sources.bypass, 0.0f) > 0.5f;
    bypassRamp.reset (steps);
    bypassRamp.setCurrentAndTargetValue (bypassed ? 0.0f : 1.0f);
    bypassRampUsed = true;

    // At least one sample, so the dry copy is never empty after prepare.
    dry.setSize (2, std::max (1, maximumBlockSize));
    dry.clear();
}

// Clears filter state only: ramps and built coefficients stay, so the same designs carry on.
void CabinetEqualiser::reset()
{
    for (auto* set : { &stereoFilters[0], &stereoFilters[1], &monoFilters })
        for (auto& filter : *set)
            filter.reset();
}

void CabinetEqualiser::setBypassTarget (bool bypassed) noexcept
{
    const float target = bypassed ? 0.0f : 1.0f;
    // Before any ramp was set up, the target is taken at once, with no fade.
    if (! bypassRampUsed)
    {
        bypassRamp.reset (rampSteps (effectiveRate()));
        bypassRamp.setCurrentAndTargetValue (target);
        bypassRampUsed = true;
        return;
    }
    bypassRamp.setTargetValue (target);
}

//==============================================================================
void CabinetEqualiser::setCoefficients (int filterIndex, const std::array<float, 6>& coefficients) noexcept
{
    // Sets the coefficients in place: filter states kept.
    stereoFilters[0][(size_t) filterIndex].setCoefficients (coefficients);
    stereoFilters[1][(size_t) filterIndex].setCoefficients (coefficients);
    // All three sets get the same design, so a switch between mono and stereo finds current
    // coefficients.
    monoFilters[(size_t) filterIndex].setCoefficients (coefficients);
}

void CabinetEqualiser::setFlat (int filterIndex, const std::array<float, 6>& coefficients) noexcept
{
    stereoFilters[0][(size_t) filterIndex].setFlat (coefficients);
    stereoFilters[1][(size_t) filterIndex].setFlat (coefficients);
    monoFilters[(size_t) filterIndex].setFlat (coefficients);
}

// Runs once per slice of m samples. It draws one ramp value for the slice and skips the other m -
// 1, so a 1104-step glide spans 18 slices of 64.
void CabinetEqualiser::updateCabEq (int numSamples) noexcept
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const int m = std::max (1, numSamples);
    const double rate = effectiveRate();
    bool forced = false;

    // After a rate change, ramps are re-timed and jump to their targets. Every filter is rebuilt
    // for the new rate.
    if (rate != cachedRate)
    {
        cachedRate = rate;
        const int steps = rampSteps (rate);
        for (auto* ramp : { &highPassRamp, &lowPassRamp })
            ramp->reset (steps);
        for (auto& ramp : bandRamps)
        {
            ramp.reset (steps);
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
        }
        highPassRamp.setCurrentAndTargetValue (read (sources.highPass, 80.0f));
        lowPassRamp.setCurrentAndTargetValue (read (sources.lowPass, 9000.0f));
        builtHighPass = builtLowPass = -1.0f;
        builtBandGain.fill (neverBuilt);
        forced = true;
    }

    bool changed = false;
    const float hpSetting = read (sources.highPass, 80.0f);
    const float lpSetting = read (sources.lowPass, 9000.0f);
    // A target that moved by more than 1e-4 starts a new glide from the current value.
    if (std::abs (hpSetting - highPassRamp.getTargetValue()) > 1.0e-4f)
    {
        highPassRamp.setTargetValue (hpSetting);
        changed = true;
    }
    if (std::abs (lpSetting - lowPassRamp.getTargetValue()) > 1.0e-4f)
    {
        lowPassRamp.setTargetValue (lpSetting);
        changed = true;
    }
    for (int b = 0; b < numBands; ++b)
    {
        const float g = bandParameter (b);
        if (std::abs (g - lastBandTarget[(size_t) b]) > 1.0e-4f)
        {
            bandRamps[(size_t) b].setTargetValue (g);
            lastBandTarget[(size_t) b] = g;
            changed = true;
        }
    }

    if (! forced)
    {
        // exchange(false) consumes the dirty flag, so one request triggers one rebuild.
        const bool dirty = sources.equaliserDirty != nullptr && sources.equaliserDirty->exchange (false);
        bool moving = highPassRamp.isSmoothing() || lowPassRamp.isSmoothing();
        for (const auto& ramp : bandRamps)
            moving = moving || ramp.isSmoothing();
        // One more pass after the ramps stop: a ramp that ended inside a slice has a final value
        // that no update has built yet.
        const bool settling = rampsWereMoving;
        rampsWereMoving = moving;
        // builtHighPass below zero means nothing is built yet, which keeps the first update after
        // prepare from returning early.
        if (! dirty && ! changed && ! moving && ! settling && builtHighPass >= 0.0f)
            return;
    }

    const float hp = highPassRamp.getNextValue();
    const float lp = lowPassRamp.getNextValue();
    if (m > 1)
    {
        highPassRamp.skip (m - 1);
        lowPassRamp.skip (m - 1);
    }

    // A quarter-hertz hysteresis keeps a slow glide from redesigning on every slice.
    if (forced || std::abs (hp - builtHighPass) > 0.25f)
    {
        setCoefficients (0, Design::makeHighPass (rate, hp, passQ));
        builtHighPass = hp;
    }

    if (forced || std::abs (lp - builtLowPass) > 0.25f)
    {
        // The low-pass sits in the last filter. builtLowPass records the raw setting, not the
        // clamped design frequency.
        setCoefficients (numFilters - 1, Design::makeLowPass (rate, lowPassDesignFrequency (lp, rate), passQ));
        builtLowPass = lp;
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& ramp = bandRamps[(size_t) b];
        const float g = ramp.getNextValue();

        // A change above 0.02 dB rebuilds the band. Gains at or below -100 dB become a notch.
        // Other gains become a peak with linear gain 10^(g/20), e.g. -6 dB gives about 0.501.
        if (forced || std::abs (g - builtBandGain[(size_t) b]) > 0.02f)
        {
            const auto& band = bandTable[(size_t) b];
            const float q = bandQ (band, g);
            // A gain of nothing is a notch; the peak design would divide by zero there.
            if (g == 0.0f)
                setFlat (b + 1, Design::makePeakFilter (rate, band.frequency, q, 1.0f));
            else
                setCoefficients (b + 1, g > -100.0f ? Design::makePeakFilter (rate, band.frequency, q, std::pow (10.0f, g / 20.0f))
                                                    : Design::makeNotch (rate, band.frequency, q));
            builtBandGain[(size_t) b] = g;
        }

        // Keeps each band ramp in step with the slice, as with the pass ramps.
        if (m > 1)
            ramp.skip (m - 1);
    }
}

void CabinetEqualiser::filterPass (const juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept
{
    for (int offset = 0; offset < numSamples; offset += sliceLength)
    {
        const int len = std::min (sliceLength, numSamples - offset);
        updateCabEq (len);

        // A flat band at rest passes its input bit for bit: only the others run.
        std::array<size_t, numFilters> running {};
        size_t count = 0;
        // In stereo, a filter is skipped only if both channel copies pass unchanged.
        for (size_t k = 0; k < (size_t) numFilters; ++k)
        {
            const bool still = numChannels == 2 ? stereoFilters[0][k].passesUnchanged() && stereoFilters[1][k].passesUnchanged()
                                                : monoFilters[k].passesUnchanged();
            if (! still)
                running[count++] = k;
        }

        float* left = block.getChannelPointer (0) + offset;
        float* right = numChannels == 2 ? block.getChannelPointer (1) + offset : nullptr;
        // Gathers the running filters into a fixed-size array, so the cascade length is known at
        // compile time.
        const auto run = [&] (auto sections)
        {
            constexpr size_t used = decltype (sections)::value;
            const auto sectionsOf = [&] (FilterSet& set)
            {
                std::array<Filter*, used> chosen;
                for (size_t k = 0; k < used; ++k)
                    chosen[k] = &set[running[k]];
                return chosen;
            };
            if (right != nullptr)
                Filter::processCascadePair (sectionsOf (stereoFilters[0]), left, sectionsOf (stereoFilters[1]), right, len);
            else
                Filter::processCascade (sectionsOf (monoFilters), left, len);
        };
        // A count of zero matches no case, so the slice is left untouched.
        runWithCount (count, run, std::make_index_sequence<numFilters> {});
    }
}

void CabinetEqualiser::processCabEq (const juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept
{
    // At most two channels are processed. Any further channels are left as they are.
    const int channels = std::clamp (std::min (numChannels, (int) block.getNumChannels()), 0, 2);
    const int total = std::min (numSamples, (int) block.getNumSamples());
    // An empty dry copy means prepare has not run, and the block passes unchanged.
    if (total <= 0 || channels == 0 || dry.getNumSamples() == 0)
        return;

    // Blocks longer than the prepared size are taken in pieces that fit the dry copy.
    for (int offset = 0; offset < total; offset += dry.getNumSamples())
    {
        // With a 512-sample dry copy, a 1200-sample block runs as 512, 512 and 176.
        const int n = std::min (dry.getNumSamples(), total - offset);
        const auto part = block.getSubsetChannelBlock (0, (size_t) channels).getSubBlock ((size_t) offset, (size_t) n);
        auto copy = juce::dsp::AudioBlock<float> (dry).getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) n);

        // While fully bypassed, the filters run on the copy, so their state keeps tracking the
        // input and the output stays dry. While fully active, they filter in place.
        if (! bypassRamp.isSmoothing())
        {
            if (bypassRamp.getTargetValue() <= 0.5f)
            {
                copy.copyFrom (part);
                filterPass (copy, n, channels);
            }
            else
            {
                filterPass (part, n, channels);
            }
            continue;
        }

        // Mid-fade, the output is dry plus mix times (wet minus dry). With mix 0.25, dry 1 and wet
        // 0, the output is 0.75.
        copy.copyFrom (part);
        filterPass (part, n, channels);

        for (int i = 0; i < n; ++i)
        {
            const float mix = bypassRamp.getNextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* wet = part.getChannelPointer ((size_t) ch);
                const float d = copy.getChannelPointer ((size_t) ch)[i];
                wet[i] = d + mix * (wet[i] - d);
            }
        }
    }
}
