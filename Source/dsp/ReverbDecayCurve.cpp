/*
 * Maps a normalised decay amount to seconds along a three-point power curve and back, turns the
 * amount into a shape value, and derives the high and low band loop gains. reverbDecaySeconds and
 * decayTimeToNormalised rebuild the same curve through makeCurveRange, so with equal limits they
 * invert each other.
 */
#include "ReverbDecayCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

struct CurveRange
{
    float tMin, tMax, q;
    bool flat;
};

CurveRange makeCurveRange (float minSeconds, float midSeconds, float maxSeconds) noexcept
{
    CurveRange r {};
    r.tMin = std::max (minSeconds, 0.025f);
    r.tMax = std::max (maxSeconds, r.tMin + 0.05f);
    // Flat only when tMin is so large that the forced 0.05 s gap is under 0.01% of it; callers
    // then get tMin or amount 0.
    r.flat = r.tMax / r.tMin <= 1.0001f;
    r.q = 1.0f;

    if (! r.flat)
    {
        const auto tMid = std::clamp (midSeconds, r.tMin + 0.01f, r.tMax - 0.01f);
        const auto x = std::log (tMid / r.tMin) / std::log (r.tMax / r.tMin);
        // Picks q so amount 0.5 lands on tMid, since 0.5^q equals x; with min 0.5, mid 2 and max
        // 8, x is 0.5 and q is 1.
        auto q = std::log (std::clamp (x, 0.01f, 0.99f)) / std::log (0.5f);

        if (! std::isfinite (q) || q < 0.05f)
            q = 1.0f;

        r.q = q;
    }

    return r;
}

// Passes a loop gain needs to fall by 60 dB.
float passesTo60dB (float gain) noexcept { return -3.0f / std::log10 (gain); }
} // namespace

float reverbDecaySeconds (float amount, float minSeconds, float midSeconds, float maxSeconds) noexcept
{
    const auto r = makeCurveRange (minSeconds, midSeconds, maxSeconds);

    if (r.flat)
        return r.tMin;

    return r.tMin * std::pow (r.tMax / r.tMin, std::pow (clamp01 (amount), r.q));
}

float decayTimeToNormalised (float seconds, float minSeconds, float midSeconds, float maxSeconds) noexcept
{
    const auto r = makeCurveRange (minSeconds, midSeconds, maxSeconds);

    if (r.flat)
        return 0.0f;

    const auto y = std::log (std::clamp (seconds, r.tMin, r.tMax) / r.tMin) / std::log (r.tMax / r.tMin);
    // Undoes the curve by raising the log position y to 1/q.
    return clamp01 (std::pow (clamp01 (y), 1.0f / r.q));
}

float decayShape (float amount) noexcept
{
    const auto g = std::clamp (0.7f + 0.28f * clamp01 (amount), 0.0001f, 0.9999f);
    const auto n07 = passesTo60dB (0.7f);
    const auto span = passesTo60dB (0.98f) - n07;
    const auto v = clamp01 ((passesTo60dB (g) - n07) / span);
    const auto u = std::clamp ((passesTo60dB (0.84f) - n07) / span, 0.0001f, 0.9999f);

    // u is where amount 0.5 sits (gain 0.84), so both pieces meet at 0.5.
    if (v <= u)
        return 0.5f * std::pow (v / u, 0.82f);

    return 0.5f + 0.5f * std::pow ((v - u) / (1.0f - u), 1.2f);
}

ReverbLoopGains reverbLoopGains (const ReverbLoopGainInputs& in) noexcept
{
    const auto loopSec = std::max (in.loopSeconds, 0.001f);
    const auto damping = clamp01 (in.damping);
    const auto shape = in.shape;

    const auto t1 = std::max (0.05f, in.decaySeconds * (1.0f + 0.1f * shape) * (0.96f + 0.12f * clamp01 (1.0f - damping)));
    // Gain per pass that falls 60 dB in t1 seconds: a 0.05 s loop with t1 of 1 s gives 10^-0.15,
    // about 0.708.
    const auto g1 = std::pow (10.0f, -3.0f * loopSec / t1);

    // The low band ratio moves from 1 toward lowDecayRatio as amount rises.
    const auto ratio = std::clamp (1.0f + std::pow (clamp01 (in.amount), 0.65f) * (std::clamp (in.lowDecayRatio, 0.25f, 4.0f) - 1.0f),
                                   0.25f, 4.0f);
    const auto t2 = std::max (0.05f, in.decaySeconds * ratio * (1.02f + 0.12f * shape));
    const auto g2 = std::pow (10.0f, -3.0f * loopSec / t2);

    const auto gMin = std::clamp (in.minFeedback, 0.0f, 0.95f);
    const auto a = (gMin + 0.01f > in.maxFeedback) ? gMin + 0.01f : std::min (0.968f, in.maxFeedback);
    // Each cap stays at least 0.01 above gMin, and more damping lowers the high band cap.
    const auto gMaxHigh = (gMin + 0.01f > a - 0.01f * damping) ? gMin + 0.01f : std::min (0.968f, a - 0.01f * damping);
    const auto gMaxLow = std::min (0.974f, gMaxHigh + 0.006f * shape);

    return { std::clamp (g1, gMin, gMaxHigh), std::clamp (g2, gMin, gMaxLow) };
}
