#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrum::dsp
{
// A mono fractional delay on a power-of-two ring: each sample is written, then the output is read
// between the two samples the delay falls between, as v1 + frac * (v2 - v1) with v2 the older one.
// The index wraps by a mask, so a sample costs no division.
class LinearDelayRing
{
public:
    // Allocates: not on the audio thread. Clears the line.
    void setMaximumDelay (int maximumDelaySamples)
    {
        maximum = std::max (0, maximumDelaySamples);
        std::uint32_t size = 4;
        while (size < (std::uint32_t) maximum + 2u)
            size <<= 1;
        buffer.assign (size, 0.0f);
        mask = size - 1;
        reset();
    }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    // Clamped to [0, maximum].
    void setDelay (float samples) noexcept
    {
        const float d = std::clamp (samples, 0.0f, (float) maximum);
        delayInt = (int) std::floor (d);
        delayFrac = d - (float) delayInt;
    }

    int getMaximumDelay() const noexcept { return maximum; }

    // Delays a run in place.
    void process (float* data, int n) noexcept
    {
        float* const b = buffer.data();
        const std::uint32_t m = mask, back = (std::uint32_t) delayInt;
        const float frac = delayFrac;
        std::uint32_t w = writeIndex;
        for (int i = 0; i < n; ++i)
        {
            b[w] = data[i];
            const float v1 = b[(w - back) & m];
            const float v2 = b[(w - back - 1u) & m];
            data[i] = v1 + frac * (v2 - v1);
            w = (w + 1u) & m;
        }
        writeIndex = w;
    }

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    std::uint32_t mask = 3, writeIndex = 0;
    int maximum = 0, delayInt = 0;
    float delayFrac = 0.0f;
};
} // namespace kestrum::dsp
