#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// High-pass, eight peak bands and low-pass after the channel engines, with a crossfaded bypass.
// Reads its settings from the processor's raw parameter values; runs on one channel (mono paths)
// or two (dual routing).
class CabinetEqualiser
{
public:
    struct Sources
    {
        const std::atomic<float>* highPass = nullptr;        // "cabEqHPF"
        const std::atomic<float>* lowPass = nullptr;         // "cabEqLPF"
        std::array<const std::atomic<float>*, 8> bands {};   // "eq60" … "eq8k"
        const std::atomic<float>* bypass = nullptr;          // "cabEqBypass"
        const std::atomic<float>* tabBypassCab = nullptr;    // "tabBypassCab"
        std::atomic<bool>* equaliserDirty = nullptr;         // the processor's change flag
    };

    CabinetEqualiser();

    void setSources (const Sources& newSources) noexcept { sources = newSources; }

    // Sizes the dry copy; while no audio is processed.
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();

    // Bypass crossfade target: true while "tabBypassCab" or "cabEqBypass" is on.
    void setBypassTarget (bool bypassed) noexcept;

    // Processes the first `numChannels` (1 or 2) channels of the block in place.
    void processCabEq (const juce::dsp::AudioBlock<float>& block, int numSamples, int numChannels) noexcept;
    void updateCabEq (int numSamples) noexcept;

private:
    Sources sources;
    double sampleRate = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassRamp { 1.0f };
    juce::AudioBuffer<float> dry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetEqualiser)
};
