#pragma once

#include <algorithm>
#include <cmath>

namespace kestrum::dsp
{
// A non-finite sample (NaN, infinity) becomes silence, so it cannot spread through a filter or a line.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

inline float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// Decibels to a linear factor; -100 dB and below is silence.
inline float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? (float) std::pow (10.0, (double) dB / 20.0) : 0.0f;
}

// Decibels to a linear factor without the silence floor, cheap enough to run per sample.
inline float decibelsToFactor (float dB) noexcept { return std::exp (dB * 0.11512925465f); }
} // namespace kestrum::dsp
