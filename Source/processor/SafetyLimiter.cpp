/*
 * Holds the output under a fixed ceiling with one gain per channel. A sample above the ceiling
 * drops that channel's gain at once, the gain recovers toward 1 through a one-pole smoother, and a
 * hard clip just above the ceiling catches the rest. prepare must run before process, because
 * after release there are no channels and process does nothing.
 */
#include "SafetyLimiter.h"

#include <cmath>

float SafetyLimiter::ceiling() noexcept
{
    // 10^-0.0005 is -0.01 dB, about 0.99885 in amplitude; clipLevel's 10^-0.00015 is -0.003 dB, so
    // the hard clip sits just above the ceiling.
    static const float value = std::pow (10.0f, -0.0005f);
    return value;
}

float SafetyLimiter::clipLevel() noexcept
{
    static const float value = std::pow (10.0f, -0.00015f);
    return value;
}

void SafetyLimiter::prepare (int numChannels, double sampleRate) noexcept
{
    numGains = juce::jlimit (2, maxChannels, numChannels);
    resetGains();
    // exp(-1 / (0.15 fs)) gives a 150 ms time constant, which is 7200 samples at 48 kHz; a
    // non-positive rate gives 0, so the gain jumps straight to its target.
    releaseCoefficient = sampleRate > 0.0 ? (float) std::exp (-1.0 / (0.15 * sampleRate)) : 0.0f;
}

void SafetyLimiter::release() noexcept
{
    numGains = 0;
}

void SafetyLimiter::resetGains() noexcept
{
    gains.fill (1.0f);
}

void SafetyLimiter::process (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept
{
    const auto top = ceiling();
    const auto clip = clipLevel();
    const auto r = releaseCoefficient;
    // Only channels that are both prepared and present in the block are processed.
    const int channels = std::min ({ numChannels, numGains, (int) block.getNumChannels() });
    const int n = std::min (numSamples, (int) block.getNumSamples());

    const auto limit = [top, clip, r] (float x, float& g) noexcept
    {
        // NaN or infinity becomes silence and resets that channel's gain to 1.
        if (! std::isfinite (x))
        {
            g = 1.0f;
            return 0.0f;
        }

        const auto y = juce::jlimit (-32.0f, 32.0f, x);
        const auto a = std::abs (y);
        // For example, a sample of 2.0 gives a target of about 0.4994 and an output of about
        // 0.9989; the gain falls to a lower target at once and otherwise moves a fraction 1 - r
        // toward it each sample.
        auto wanted = (a > top && a > 1.0e-12f) ? top / a : 1.0f;
        if (! std::isfinite (wanted))
            wanted = 1.0f;

        if (g > wanted)
            g = wanted;
        else
            g = (1.0f - r) * wanted + r * g;

        if (! std::isfinite (g))
            g = 1.0f;

        return juce::jlimit (-clip, clip, y * g);
    };

    for (int c = 0; c < channels; ++c)
    {
        auto* data = block.getChannelPointer ((size_t) c);
        auto g = gains[(size_t) c];

        for (int i = 0; i < n; ++i)
            data[i] = limit (data[i], g);

        // The gain is stored back so that the release carries on into the next block.
        gains[(size_t) c] = g;
    }
}
