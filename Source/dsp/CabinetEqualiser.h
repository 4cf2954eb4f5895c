#pragma once

#include "common/Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// High-pass, eight peak bands and low-pass after the channel engines, with a crossfaded bypass.
// Reads its settings from the processor's raw parameter values; runs on one channel (mono paths)
// or two (dual routing). While bypassed it keeps filtering a copy, so switching it on again
// continues from live filter states.
class CabinetEqualiser
{
public:
    static constexpr int numBands = 8;

    struct Sources
    {
        const std::atomic<float>* highPass = nullptr;        // "cabEqHPF"
        const std::atomic<float>* lowPass = nullptr;         // "cabEqLPF"
        std::array<const std::atomic<float>*, 8> bands {};   // "eq60" … "eq8k"
        const std::atomic<float>* bypass = nullptr;          // "cabEqBypass"
        const std::atomic<float>* tabBypassCab = nullptr;    // "tabBypassCab"
        std::atomic<bool>* equaliserDirty = nullptr;         // the processor's change flag
    };

    struct Band
    {
        float frequency, baseQ, boostQ, cutQ;
    };
    static constexpr std::array<Band, numBands> bandTable { {
        { 60.0f, 0.707f, 0.6f, 0.9f },
        { 125.0f, 0.707f, 0.62f, 0.95f },
        { 250.0f, 0.707f, 0.68f, 1.05f },
        { 500.0f, 0.6f, 0.75f, 1.2f },
        { 1000.0f, 0.6f, 0.78f, 1.25f },
        { 2000.0f, 0.6f, 0.82f, 1.22f },
        { 4000.0f, 0.6f, 0.78f, 1.08f },
        { 8000.0f, 0.6f, 0.7f, 0.98f },
    } };

    CabinetEqualiser();

    void setSources (const Sources& newSources) noexcept { sources = newSources; }

    // Sizes the dry copy and rebuilds every filter at the first update; while no audio is processed.
    void prepare (double sampleRate, int maximumBlockSize);
    // Clears the filter states; ramps and caches stay.
    void reset();

    // Bypass crossfade target: true while "tabBypassCab" or "cabEqBypass" is on.
    void setBypassTarget (bool bypassed) noexcept;
    bool isBypassFading() const noexcept { return bypassRamp.isSmoothing(); }

    // Processes the first `numChannels` (1 or 2) channels of the block in place.
    void processCabEq (const juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept;
    // Brings ramps and coefficients up to date for the next `numSamples` samples.
    void updateCabEq (int numSamples) noexcept;

    // The Q of a band for a gain: moves from the base Q towards the full-boost or full-cut Q.
    static float bandQ (const Band& band, float gainDb) noexcept;
    // The low-pass design frequency for a setting: at least 1 kHz, at most min(18 kHz, 0.45 x rate).
    static float lowPassDesignFrequency (float setting, double sampleRate) noexcept;

    float getBuiltBandGain (int band) const noexcept { return builtBandGain[(size_t) band]; }

private:
    using Filter = kestrum::dsp::Biquad;
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    static constexpr int numFilters = numBands + 2; // high-pass, bands, low-pass
    using FilterSet = std::array<Filter, numFilters>;

    float read (const std::atomic<float>* source, float fallback) const noexcept;
    float bandParameter (int band) const noexcept { return read (sources.bands[(size_t) band], 0.0f); }
    void filterPass (const juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept;
    void setCoefficients (int filterIndex, const std::array<float, 6>& coefficients) noexcept;
    void setFlat (int filterIndex, const std::array<float, 6>& coefficients) noexcept;
    double effectiveRate() const noexcept { return sampleRate > 0.0 ? sampleRate : 48000.0; }

    Sources sources;
    double sampleRate = 0.0;

    std::array<FilterSet, 2> stereoFilters;
    FilterSet monoFilters;

    Ramp highPassRamp, lowPassRamp;
    std::array<Ramp, numBands> bandRamps;

    double cachedRate = 0.0;
    float builtHighPass = -1.0f, builtLowPass = -1.0f;
    std::array<float, numBands> lastBandTarget {};
    std::array<float, numBands> builtBandGain {};
    bool rampsWereMoving = false;

    Ramp bypassRamp { 1.0f };
    bool bypassRampUsed = false;

    juce::AudioBuffer<float> dry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetEqualiser)
};
