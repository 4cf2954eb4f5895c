#include "OutputStages.h"

#include <cmath>

float meterLevelFromGain (float gain) noexcept
{
    const auto dB = 20.0f * std::log10 (std::max (gain, 1.0e-7f));
    return (juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f;
}

void sanitiseBuffer (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept
{
    const int channels = std::min (numChannels, (int) block.getNumChannels());
    const int n = std::min (numSamples, (int) block.getNumSamples());

    for (int c = 0; c < channels; ++c)
    {
        auto* data = block.getChannelPointer ((size_t) c);

        // One comparison drops NaN and everything beyond 32, infinities included; without a branch
        // the loop vectorises.
        for (int i = 0; i < n; ++i)
        {
            const auto x = data[i];
            data[i] = std::abs (x) <= 32.0f ? juce::jlimit (-4.0f, 4.0f, x) : 0.0f;
        }
    }
}

void updatePeakMeter (std::atomic<float>& heldPeak, std::atomic<float>& level, const juce::dsp::AudioBlock<float>& block,
                      double sampleRate, int numSamples, float offsetDb) noexcept
{
    const int n = std::min (numSamples, (int) block.getNumSamples());
    float peak = 0.0f;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* data = block.getChannelPointer (c);
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (data[i]));
    }

    const auto k = sampleRate > 1.0 ? (float) std::exp (-((double) n / sampleRate) / 0.1) : 1.0f;
    auto h = heldPeak.load (std::memory_order_relaxed);
    h = peak >= h ? peak : (1.0f - k) * peak + k * h;
    heldPeak.store (h, std::memory_order_relaxed);

    const auto dB = 20.0f * std::log10 (std::max (h, 1.0e-7f)) + offsetDb;
    level.store ((juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f, std::memory_order_relaxed);
}
