/*
 * Header-only signal generators for tests: a harmonic tone scaled so its largest sample equals the
 * given peak, a plain sine at a given amplitude, and the cents interval between two frequencies.
 */
#pragma once

#include <cmath>
#include <vector>

namespace kestrum::test
{
enum class ToneKind { harmonic, plucked };

// A guitar-like test tone: eight harmonics falling as 1/h. A plucked tone starts with a 5 ms
// attack and lets each harmonic decay, the upper ones faster.
inline std::vector<float> makeTone (double frequency, double sampleRate, double seconds, ToneKind kind, float peak = 0.3f)
{
    constexpr int harmonics = 8;
    constexpr double twoPi = 6.283185307179586;
    const auto n = (size_t) std::lround (seconds * sampleRate);
    std::vector<float> out (n, 0.0f);

    for (int h = 1; h <= harmonics; ++h)
    {
        // Harmonics rise with h, so the first one at or above 0.45 x rate ends the loop. At 48 kHz
        // that limit is 21600 Hz; for 3000 Hz, h = 7 (21000 Hz) is kept and h = 8 (24000 Hz) stops
        // it.
        if (h * frequency >= 0.45 * sampleRate)
            break;

        // Each harmonic's phase is fixed, so every tone comes out the same on each run.
        const auto phase = 0.7 * h * h;
        const auto step = twoPi * h * frequency / sampleRate;
        const auto decayPerSecond = kind == ToneKind::plucked ? 1.0 + 0.6 * h : 0.0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto t = (double) i / sampleRate;
            out[i] += (float) (std::sin (step * (double) i + phase) * std::exp (-decayPerSecond * t) / h);
        }
    }

    if (kind == ToneKind::plucked)
    {
        // At 48 kHz the attack is 240 samples, and the gain rises from 0 to 239/240.
        const auto attack = (size_t) (0.005 * sampleRate);
        for (size_t i = 0; i < std::min (attack, n); ++i)
            out[i] *= (float) i / (float) attack;
    }

    float maxAbs = 0.0f;
    for (auto v : out)
        maxAbs = std::max (maxAbs, std::abs (v));
    // The guard skips scaling when all samples are zero, including when n is 0.
    if (maxAbs > 0.0f)
        for (auto& v : out)
            v *= peak / maxAbs;

    return out;
}

inline std::vector<float> makeSine (double frequency, double sampleRate, double seconds, float amplitude)
{
    const auto n = (size_t) std::lround (seconds * sampleRate);
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = amplitude * (float) std::sin (6.283185307179586 * frequency * (double) i / sampleRate);
    return out;
}

// A frequency twice the reference gives 1200 cents; one below it gives a negative value.
inline double centsBetween (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
} // namespace kestrum::test
