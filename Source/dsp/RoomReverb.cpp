#include "RoomReverb.h"

namespace kestrum::amp
{
namespace
{
forcedinline void undenormalise (float& x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
}

forcedinline int nextIndex (int index, int size) noexcept { return index + 1 < size ? index + 1 : 0; }
} // namespace

RoomReverb::RoomReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    static constexpr short combTunings[numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44.1 kHz
    static constexpr short allPassTunings[numAllPasses] = { 556, 441, 341, 225 };
    const auto rate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        auto& c = combs[(size_t) i];
        c.size = std::max (1, (rate * combTunings[i]) / 44100);
        c.buffer.assign ((size_t) c.size, 0.0f);
        c.index = 0;
        c.last = 0.0f;
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        auto& a = allPasses[(size_t) i];
        a.size = std::max (1, (rate * allPassTunings[i]) / 44100);
        a.buffer.assign ((size_t) a.size, 0.0f);
        a.index = 0;
    }

    for (auto* s : { &damping, &feedback, &dryGain, &wetGain })
        s->reset (sampleRate, 0.01);
}

void RoomReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const auto frozen = p.freezeMode >= 0.5f;
    const auto wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain.setTargetValue (0.5f * wet * (1.0f + p.width));
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void RoomReverb::reset() noexcept
{
    for (auto& c : combs)
    {
        std::fill (c.buffer.begin(), c.buffer.end(), 0.0f);
        c.last = 0.0f;
    }

    for (auto& a : allPasses)
        std::fill (a.buffer.begin(), a.buffer.end(), 0.0f);
}

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    if (damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain.isSmoothing())
        run<true> (samples, numSamples);
    else
        run<false> (samples, numSamples);
}

template <bool smoothing>
void RoomReverb::run (float* samples, int numSamples) noexcept
{
    // Settled controls return their targets from getNextValue, so reading them once is the same.
    auto damp = damping.getTargetValue(), feedbackLevel = feedback.getTargetValue();
    auto dry = dryGain.getTargetValue(), wet = wetGain.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i] * gain;
        auto output = 0.0f;

        if constexpr (smoothing)
        {
            damp = damping.getNextValue();
            feedbackLevel = feedback.getNextValue();
        }

        const auto keep = 1.0f - damp;

        for (auto& c : combs)
        {
            const auto delayed = c.buffer[(size_t) c.index];
            c.last = (delayed * keep) + (c.last * damp);
            undenormalise (c.last);
            auto stored = input + (c.last * feedbackLevel);
            undenormalise (stored);
            c.buffer[(size_t) c.index] = stored;
            c.index = nextIndex (c.index, c.size);
            output += delayed;
        }

        for (auto& a : allPasses)
        {
            const auto delayed = a.buffer[(size_t) a.index];
            auto stored = output + (delayed * 0.5f);
            undenormalise (stored);
            a.buffer[(size_t) a.index] = stored;
            a.index = nextIndex (a.index, a.size);
            output = delayed - output;
        }

        if constexpr (smoothing)
        {
            dry = dryGain.getNextValue();
            wet = wetGain.getNextValue();
        }

        samples[i] = output * wet + samples[i] * dry;
    }
}
} // namespace kestrum::amp
