#pragma once

namespace kestrum::dsp
{
// sin (2 pi t) for t in turns, in float, to about 1e-7: the turn is reduced to [-1/4, 1/4] and a
// Taylor polynomial to the 11th power runs there. Cheap enough for per-sample modulation, where
// the library's sinf costs several times as much. Finite t below 2^22 turns.
inline float sinTurns (float t) noexcept
{
    // Nearest integer by the float format itself: no library call.
    t -= (t + 12582912.0f) - 12582912.0f;
    t = t > 0.25f ? 0.5f - t : t;
    t = t < -0.25f ? -0.5f - t : t;

    constexpr float c1 = 6.28318531f, c3 = -41.3417022f, c5 = 81.6052493f, c7 = -76.7058597f, c9 = 42.0586940f,
                    c11 = -15.0946426f;
    const float t2 = t * t;
    return t * (c1 + t2 * (c3 + t2 * (c5 + t2 * (c7 + t2 * (c9 + t2 * c11)))));
}

// sin (x) for x in radians, by sinTurns.
inline float sinRadians (float x) noexcept { return sinTurns (x * 0.159154943f); }
} // namespace kestrum::dsp
