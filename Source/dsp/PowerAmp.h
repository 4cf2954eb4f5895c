#pragma once

#include "AmpDspHelpers.h"
#include "CurveAntialiasing.h"

#include <vector>

namespace kestrum::amp
{
// Power amp: two tube-type curves always running side by side and crossfaded by the type switch.
class PowerAmp
{
public:
    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    void reset() noexcept;

    // copy: scratch of n samples (the "6973" branch).
    void process (float* data, float* copy, int n, float master, bool crunch, bool type6973) noexcept;
    // process for two channels at once, the curves both run paired.
    static void processPair (PowerAmp& a, PowerAmp& b, float* dataA, float* copyA, float* dataB, float* copyB, int n,
                             float master, bool crunch, bool type6973) noexcept;

    static float drive1 (float master, bool crunch) noexcept { return 1.0f + (crunch ? 5.0f : 3.0f) * master / 10.0f; }
    static float drive2 (float master, bool crunch) noexcept { return 1.0f + 0.75f * (crunch ? 5.0f : 3.0f) * master / 10.0f; }
    static float el84 (float x, float d1, bool crunch) noexcept;
    // The curves' means over the straight line from x0 to x1, for float, Float4 or Float8.
    template <typename T>
    static T el84Mean (T x0, T x1, float d1, bool crunch) noexcept
    {
        return powerAmpEl84Mean (x0, x1, d1, crunch);
    }
    template <typename T>
    static T type6973Mean (T x0, T x1, float d2) noexcept
    {
        return powerAmp6973Mean (x0, x1, d2);
    }

    const Ramp& typeMix() const noexcept { return typeRamp; }

private:
    // Which curves a block runs: the one at rest, or both into the crossfade (the 6973 on the copy).
    enum class Curves
    {
        el84,
        type6973,
        both
    };
    Curves startBlock (float* data, float* copy, int n, float d1, float d2, bool crunch, bool type6973) noexcept;
    void crossfade (float* data, const float* copy, int n, Curves curves) noexcept;
    static bool runsEl84 (Curves c) noexcept { return c != Curves::type6973; }
    static bool runs6973 (Curves c) noexcept { return c != Curves::el84; }
    static float* input6973 (float* data, float* copy, Curves c) noexcept { return c == Curves::both ? copy : data; }

    static means::El84 el84MeanWith (float d1, bool crunch) noexcept { return { d1, crunch }; }
    static means::Type6973 type6973MeanWith (float d2) noexcept { return { d2 }; }
    void runEl84 (float* data, int n, float d1, bool crunch) noexcept;
    void run6973 (float* data, int n, float d2) noexcept;
    void filter6973 (float* data, int n) noexcept;
    void resetType6973() noexcept;
    void remember (const float* data, int n) noexcept;

    // The input's recent past, from which an idle curve restarts (about 21 ms at 48 kHz).
    static constexpr int warmUpLength = 1024;
    std::vector<float> history, warmUp;
    int historyEnd = 0, historyMask = 0;

    Ramp typeRamp;
    Biquad lowShelf, peak, highShelf;
    AntialiasedCurve el84Curve, type6973Curve;
    // A curve skipped at rest, to be started afresh when the crossfade next moves.
    bool idleEl84 = false, idle6973 = false;
};

// Supply sag: the level pulls the gain down by up to 10 % with the snapshot's amount.
class PowerSag
{
public:
    PowerSag();

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    void process (float* data, int n, float sagAmount) noexcept;
    // process for two channels in one pass; each keeps its own detector and ramps.
    static void processPair (PowerSag& a, PowerSag& b, float* dataA, float* dataB, int n, float sagAmount) noexcept;

    float amount() const noexcept { return amountValue; }
    const Ramp& mix() const noexcept { return mixRamp; }

private:
    static constexpr float attackMs = 10.0f, releaseMs = 200.0f;

    template <size_t C>
    static void process (const std::array<PowerSag*, C>& sags, const std::array<float*, C>& data, int n,
                         float sagAmount) noexcept;
    // Takes this block's targets; true while either ramp moves.
    bool start (float sagAmount) noexcept;

    float amountValue = 5.25f;
    Ramp amountRamp, mixRamp;
    // The peak detector's level and its one-pole coefficients.
    float level = 0.0f, attackCoeff = 0.0f, releaseCoeff = 0.0f;
};
} // namespace kestrum::amp
