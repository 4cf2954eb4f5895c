#include "ChorusVoice.h"

#include "LfoSine.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace kestrum::dsp
{
void ChorusVoice::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    lfoRate = (float) rate;
    maximumDelay = (int) std::ceil ((maximumModulationMs * 1.0f * lfoVolumeScale + maximumCentreDelayMs) * rate / 1000.0);
    // Two beyond the longest delay, so every delay the voice can ask for reads what was written.
    line.allocate (maximumDelay + 2);
    delayTimes.assign ((size_t) std::max (1, maximumBlockSize), 0.0f);
    reset();
}

void ChorusVoice::reset() noexcept
{
    line.clear();
    lastOutput = 0.0f;
    phase = 0.0f;
    frequency.reset (lfoRate, 0.05);
    lfoVolume.reset (sampleRate, 0.05);
    feedbackVolume.reset (sampleRate, 0.05);
}

void ChorusVoice::process (float* samples, int numSamples) noexcept
{
    numSamples = std::min (numSamples, (int) delayTimes.size());
    constexpr auto pi = juce::MathConstants<float>::pi, twoPi = juce::MathConstants<float>::twoPi;
    const auto baseIncrement = twoPi / lfoRate;
    auto* d = delayTimes.data();

    // The phase in a local: the stores to d could otherwise alias the member, so each sample would
    // wait on a reload of the previous one.
    auto phaseNow = phase;
    const auto advance = [&phaseNow, twoPi] (float increment) noexcept
    {
        const auto last = phaseNow;
        auto next = last + increment;

        while (next >= twoPi)
            next -= twoPi;

        phaseNow = next;
        return last;
    };

    // The LFO's phases, from -pi, then their sines four at a time.
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            d[i] = advance (baseIncrement * frequency.getNextValue()) - pi;
    }
    else
    {
        const auto increment = baseIncrement * frequency.getNextValue();

        for (int i = 0; i < numSamples; ++i)
            d[i] = advance (increment) - pi;
    }

    phase = phaseNow;

    int sines = 0;

    for (; sines + 4 <= numSamples; sines += 4)
        lfoSine (amp::Float4::load (d + sines)).store (d + sines);

    for (; sines < numSamples; ++sines)
        d[sines] = lfoSine (d[sines]);

    if (lfoVolume.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            d[i] *= lfoVolume.getNextValue();
    }
    else
    {
        const auto volume = lfoVolume.getTargetValue();

        for (int i = 0; i < numSamples; ++i)
            d[i] *= volume;
    }

    const auto centre = centreDelay;
    const auto rate = sampleRate;
    int start = 0;

#if defined(__SSE2__) || defined(_M_X64)
    // Four at a time, lane for lane the scalar arithmetic below (maxps keeps the second operand
    // on a tie or a NaN, as std::max (1, x) keeps the 1).
    {
        const auto scale = _mm_set1_ps (maximumModulationMs), centreV = _mm_set1_ps (centre), one = _mm_set1_ps (1.0f);
        const auto rateV = _mm_set1_pd (rate), thousand = _mm_set1_pd (1000.0);

        for (; start + 4 <= numSamples; start += 4)
        {
            const auto lfo = _mm_max_ps (_mm_add_ps (_mm_mul_ps (scale, _mm_loadu_ps (d + start)), centreV), one);
            const auto low = _mm_cvtpd_ps (_mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (lfo), rateV), thousand));
            const auto high = _mm_cvtpd_ps (_mm_div_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (lfo, lfo)), rateV), thousand));
            _mm_storeu_ps (d + start, _mm_movelh_ps (low, high));
        }
    }
#endif

    for (int i = start; i < numSamples; ++i)
    {
        const auto lfo = std::max (1.0f, maximumModulationMs * d[i] + centre);
        d[i] = (float) (lfo * rate / 1000.0);
    }

    const auto longest = (float) maximumDelay;

    // Every delay is at least a millisecond, so a chunk up to that long reads only samples pushed
    // before it: its reads are made first, then its pushes (each the input less the previous
    // output's feedback) go in as one run.
    constexpr int longestChunk = 32;
    const auto chunkLength = std::clamp ((int) (rate / 1000.0) - 1, 1, longestChunk);
    std::array<float, longestChunk> reads, pushes;

    // The feedback in a local and, while it rests, its gain too: the loop's stores could otherwise
    // be the members', so they would be reloaded every sample.
    auto feedback = lastOutput;
    const auto run = [&] (auto gainAt) noexcept
    {
        for (int first = 0; first < numSamples; first += chunkLength)
        {
            const auto count = std::min (chunkLength, numSamples - first);

            for (int k = 0; k < count; ++k)
            {
                // The read after this chunk's first k + 1 pushes, as ages from before them.
                const auto delay = juce::jlimit (0.0f, longest, d[first + k]);
                const auto whole = (int) delay;
                const auto fraction = delay - (float) whole;
                const auto value1 = line.ago (whole - k), value2 = line.ago (whole + 1 - k);
                reads[(size_t) k] = value1 + fraction * (value2 - value1);
            }

            for (int k = 0; k < count; ++k)
            {
                pushes[(size_t) k] = samples[first + k] - feedback;
                feedback = reads[(size_t) k] * gainAt();
                // Fully wet: the mixer adds the dry share.
                samples[first + k] = reads[(size_t) k];
            }

            line.pushRun (pushes.data(), count);
        }
    };

    if (feedbackVolume.isSmoothing())
        run ([this] { return feedbackVolume.getNextValue(); });
    else
        run ([gain = feedbackVolume.getTargetValue()] { return gain; });

    lastOutput = feedback;
}
} // namespace kestrum::dsp
