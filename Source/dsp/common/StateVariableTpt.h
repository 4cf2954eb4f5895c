#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace kestrum::dsp
{
// One channel of juce::dsp::StateVariableTPTFilter in low-pass or high-pass mode, bit for bit: the
// same coefficient and sample arithmetic, but inline and with its state in plain members, so a
// per-sample loop can keep it in registers instead of calling out and reloading it every sample.
struct StateVariableTpt
{
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // The coefficients exactly as JUCE's filter works them out from cutoff and resonance.
    void setCutoff (float cutoffHz, float resonance, double sampleRate) noexcept
    {
        g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    forcedinline float lowPass (float x) noexcept { return step (x).lowPass; }
    forcedinline float highPass (float x) noexcept { return step (x).highPass; }

private:
    struct Outputs
    {
        float highPass, lowPass;
    };

    forcedinline Outputs step (float x) noexcept
    {
        const auto yHP = h * (x - s1 * (g + R2) - s2);
        const auto yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const auto yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return { yHP, yLP };
    }
};
} // namespace kestrum::dsp
