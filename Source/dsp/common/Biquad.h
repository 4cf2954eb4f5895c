#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace kestrum::dsp
{
// One second-order IIR section in transposed direct form II, coefficients normalised to a0 = 1.
// Setting coefficients never allocates and never clears the state, so the audio thread can redesign
// it while it runs.
class Biquad
{
public:
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    // b0, b1, b2, a1, a2 for a0 = 1.
    void setNormalised (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
    }

    // b0, b1, b2, a0, a1, a2 as the design formulas give them.
    void setCoefficients (const std::array<float, 6>& c) noexcept
    {
        const auto a0Inverse = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
        setNormalised (c[0] * a0Inverse, c[1] * a0Inverse, c[2] * a0Inverse, c[4] * a0Inverse, c[5] * a0Inverse);
    }

    void setPeak (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makePeakFilter (rate, freq, q, gainFactor));
    }
    void setLowShelf (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makeLowShelf (rate, freq, q, gainFactor));
    }
    void setHighShelf (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makeHighShelf (rate, freq, q, gainFactor));
    }
    void setLowPass (double rate, float freq, float q) noexcept { setCoefficients (Designs::makeLowPass (rate, freq, q)); }
    void setHighPass (double rate, float freq, float q) noexcept { setCoefficients (Designs::makeHighPass (rate, freq, q)); }

    float processSample (float x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Filters a run in place, then drops state too small to hear (and a state gone non-finite),
    // so a decaying filter does not sink into denormals.
    void process (float* data, int n) noexcept
    {
        if (n <= 0)
            return;

        for (int i = 0; i < n; ++i)
            data[i] = processSample (data[i]);

        flushStateBelow (1.0e-8f);
    }

    // Filters a run through several sections in series, sample by sample, so the sections'
    // recursions overlap instead of each waiting for the one before; same result as one
    // section after the other.
    template <size_t N>
    static void processCascade (const std::array<Biquad*, N>& sections, float* data, int n) noexcept
    {
        if (n <= 0)
            return;

        std::array<Biquad, N> local;
        for (size_t k = 0; k < N; ++k)
            local[k] = *sections[k];

        for (int i = 0; i < n; ++i)
        {
            float x = data[i];
            for (auto& f : local)
                x = f.processSample (x);
            data[i] = x;
        }

        for (size_t k = 0; k < N; ++k)
        {
            local[k].flushStateBelow (1.0e-8f);
            *sections[k] = local[k];
        }
    }

    // Zeroes each state value whose magnitude is not above limit (NaN included).
    void flushStateBelow (float limit) noexcept
    {
        if (! (s1 < -limit || s1 > limit))
            s1 = 0.0f;
        if (! (s2 < -limit || s2 > limit))
            s2 = 0.0f;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

private:
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace kestrum::dsp
