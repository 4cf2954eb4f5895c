#pragma once

#include "CurveMath.h"
#include "common/Biquad.h"
#include "common/SampleMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace kestrum::amp
{
// Linear ramp used by every stage of the amp chain.
using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
using Designs = juce::dsp::IIR::ArrayCoefficients<float>;
using Gain = juce::dsp::Gain<float>;
using Shaper = juce::dsp::WaveShaper<float, float (*) (float)>;

// The amp stages' short name for the shared decibel conversion (-100 dB and below is silence).
inline constexpr auto& dbToGain = kestrum::dsp::decibelsToGain;

// A linear factor given as a power of ten (for the fixed gains written as 10^x).
inline float powerOfTen (double exponent) noexcept { return (float) std::pow (10.0, exponent); }

using kestrum::dsp::decibelsToFactor;

inline bool isAtRestOff (const Ramp& r) noexcept
{
    return ! r.isSmoothing() && r.getCurrentValue() <= 1.0e-4f && r.getTargetValue() <= 1.0e-4f;
}

inline bool isAtRestOn (const Ramp& r) noexcept
{
    return ! r.isSmoothing() && r.getCurrentValue() >= 0.9999f && r.getTargetValue() >= 0.9999f;
}

inline void copySamples (float* dest, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::copy (dest, src, n);
}

// Value a coefficient design was last built for; rebuilt only when it moves by more than 1e-4.
class DesignCache
{
public:
    static constexpr float neverBuilt = 1.0e9f;

    bool needsUpdate (float v) const noexcept { return std::abs (v - value) > 1.0e-4f; }
    bool update (float v) noexcept
    {
        if (! needsUpdate (v))
            return false;
        value = v;
        return true;
    }
    void invalidate() noexcept { value = neverBuilt; }
    bool isBuilt() const noexcept { return value != neverBuilt; }
    float get() const noexcept { return value; }

private:
    float value = neverBuilt;
};

using kestrum::dsp::Biquad;

// Runs a gain stage over a raw channel. A settled gain gives its target for every sample, so it
// is applied as one constant without the per-sample ramp step.
inline void applyGain (Gain& gain, float* data, int n) noexcept
{
    if (n <= 0)
        return;
    if (! gain.isSmoothing())
    {
        const float g = gain.getGainLinear();
        for (int i = 0; i < n; ++i)
            data[i] *= g;
        return;
    }
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    gain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

inline void prepareGain (Gain& gain, double rate, int maxBlock, double rampSeconds)
{
    gain.setRampDurationSeconds (rampSeconds);
    gain.prepare ({ rate, (juce::uint32) juce::jmax (1, maxBlock), 1 });
}

inline void applyShaper (Shaper& shaper, float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = shaper.functionToUse (data[i]);
}
} // namespace kestrum::amp
