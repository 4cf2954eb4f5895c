// Per-sample processing of ReverbCore.
#include "ReverbCore.h"
#include "CurveAntialiasing.h"
#include "common/SampleMath.h"
#include "common/SineApprox.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float invSqrt2 = 0.70710677f;

inline float safe (float x) noexcept { return ReverbLine::safe (x); }

// Stored filter states pass through this so decaying tails end in exact zeros, not denormals.
inline float flush (float v) noexcept { return (v + 0.1f) - 0.1f; }

// The dry share passes unclamped, but a non-finite input must not reach the output through it.
using kestrum::dsp::finiteOrZero;

inline float onePole (float& state, float coefficient, float x) noexcept
{
    state = flush (safe (state + coefficient * (safe (x) - state)));
    return state;
}


inline float softClip (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    auto c = std::clamp (x, -6.0f, 6.0f);

    if (std::abs (c) > 1.5f)
    {
        const auto e = std::abs (c) - 1.5f;
        c = std::copysign (1.5f + e / (1.0f + 0.35f * e), c);
    }

    return c;
}

inline float wrapPhase (float phase) noexcept
{
    if (! std::isfinite (phase))
        return 0.0f;

    phase -= std::floor (phase);
    return phase >= 1.0f ? 0.0f : phase;
}
} // namespace

void ReverbCore::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (numSamples < 1 || left == nullptr || right == nullptr || ! prepared)
        return;

    const juce::ScopedNoDenormals noDenormals;
    process<true> (left, right, numSamples);
}

void ReverbCore::processMono (float* samples, int numSamples) noexcept
{
    if (numSamples < 1 || samples == nullptr || ! prepared)
        return;

    const juce::ScopedNoDenormals noDenormals;
    process<false> (samples, nullptr, numSamples);
}

ReverbCore::BlockValues ReverbCore::beginBlock() const noexcept
{
    BlockValues block;

    // Settled ramps hold their targets for the whole block, so they need no per-sample step.
    block.anyRamping = std::any_of (ramps.begin(), ramps.end(), [] (const auto& r) { return r.isSmoothing(); });

    if (! block.anyRamping)
        for (size_t r = 0; r < (size_t) NumRamps; ++r)
            block.values[r] = ramps[r].getTargetValue();

    return block;
}

template <bool stereo>
forcedinline void ReverbCore::processFrame (BlockValues& block, float& left, float& right) noexcept
{
    const auto dcBlock = [] (DcBlocker& s, float x) noexcept
    {
        const auto in = safe (x);
        const auto y = safe (in - s.x1 + 0.9997f * s.y1);
        s.x1 = in;
        s.y1 = flush (y);
        return y;
    };

    const auto twoPi = juce::MathConstants<float>::twoPi;

    // Ramps.
    auto& v = block.values;
    if (block.anyRamping)
        for (size_t r = 0; r < (size_t) NumRamps; ++r)
            v[r] = ramps[r].getNextValue();

    const auto K = v[ModDepth];
    const auto xL = left;
    const auto xR = stereo ? right : 0.0f;

    // Slowly wandering random value.
    if (++randomCounter >= randomPeriod)
    {
        randomCounter = 0;
        const auto phaseIndex = (std::uint32_t) (std::int64_t) std::nearbyint (wrapPhase (lfoPhase1) * 65535.0f);
        const auto input = ((std::uint32_t) seedIndex * 65536u) ^ phaseIndex ^ 0x91F3u;
        randomTarget = 2.0f * hashToUnit (input) - 1.0f;
    }

    randomValue += (randomTarget - randomValue) * 0.00025f;

    // LFOs.
    lfoPhase1 = wrapPhase (lfoPhase1 + (0.07f + 0.78f * v[ModRate]) / rateF);
    lfoPhase2 = wrapPhase (lfoPhase2 + (0.11f + 1.1f * v[ModRate]) / rateF);
    const auto s1 = kestrum::dsp::sinTurns (lfoPhase1);
    const auto s2 = kestrum::dsp::sinRadians (twoPi * lfoPhase2 + 0.65f * randomValue);
    const auto s3 = kestrum::dsp::sinRadians (twoPi * lfoPhase1 + 0.37f * s2 + 0.31f);

    // Input, predelay.
    auto m = dcBlock (inputDc, safe (stereo ? (xL + xR) * 0.5f : xL)) * v[SendGain];
    predelayLine.write (m);
    earlyLine.write (m);

    if (v[PredelaySamples] > 0.5f)
    {
        const auto distance = std::clamp (v[PredelaySamples], 1.0f, (float) (predelayLine.getSize() - 3));
        m = predelayLine.readWhole ((int) std::round (distance));
    }

    // Input low-pass and diffusers.
    m = onePole (inputLowpassState, std::clamp ((0.7f + 0.46f * v[InputTone]) * inputLowpassBase, 0.2f, 0.995f), m);
    m = diffuser1.scaledAllpass (m, 0.82f + 0.23f * v[Diffusion]);
    m = diffuser2.scaledAllpass (m, 0.86f + 0.22f * v[Diffusion]);
    const auto D = diffuser3.scaledAllpass (m, 0.78f + 0.34f * v[Diffusion]);

    // Early reflections.
    const auto trim = 1.18f - 0.4f * v[EarlyTrim];
    float EL = 0.0f, ER = 0.0f, early = 0.0f;

    if constexpr (stereo)
    {
        float e[5];

        for (int k = 0; k < 5; ++k)
            e[k] = earlyLine.read (v[(size_t) (EarlyTap1 + k)]);

        const auto offset = 0.1f * (0.11f + 0.25f * v[StereoSpread]);
        const auto& g = earlyGain;
        const auto erL = trim * (g[0] * e[0] + (g[1] + offset) * e[1] + 0.6f * g[2] * e[2] + g[3] * e[3] + g[4] * e[4]);
        const auto erR = trim * (0.42f * g[1] * e[0] + (g[0] - offset) * e[1] + g[2] * e[2]
                                 - sign[0] * earlyTap4Right * g[3] * e[3] + 0.85f * g[4] * e[4]);
        const auto a = earlySide.modulatedAllpass (safe ((erL - erR) * 0.5f), earlySide.gain, s3, earlySideDepth);
        EL = erL + 0.4f * a;
        ER = erR - 0.4f * a;
    }
    else
    {
        const auto e1 = earlyLine.read (v[EarlyTap1]);
        const auto e2 = earlyLine.read (v[EarlyTap2]);
        const auto e4 = earlyLine.read (v[EarlyTap4]);
        const auto e5 = earlyLine.read (v[EarlyTap5]);
        const auto er = trim * (0.55f * e1 + 0.35f * e2 + earlyGain[3] * e4 + 0.12f * e5);
        early = earlySide.modulatedAllpass (safe (er), earlySide.gain, s3, earlySideDepth);
    }

    // Main tank taps, before this sample's write.
    const auto o1 = mainTank.read (v[OutTap1]);
    const auto o3 = mainTank.read (v[OutTap3]);
    const auto o2 = stereo ? mainTank.read (v[OutTap2]) : 0.0f;
    const auto o4 = stereo ? mainTank.read (v[OutTap4]) : 0.0f;
    const auto loop = mainTank.read (v[RecircTap]);
    const auto c1 = mainTank.read (v[CrossTap1]);
    const auto c2 = mainTank.read (v[CrossTap2]);
    const auto c3 = mainTank.read (v[CrossTap3]);
    const auto c4 = mainTank.read (v[CrossTap4]);

    const auto k2 = c2 * crossTap2Scale * sign[1];
    const auto h = (c3 + sign[2] * c4) * invSqrt2;
    const auto hs = (c3 - sign[2] * c4) * invSqrt2;
    const auto q = (c1 * crossMix1 + k2 * crossMix2) * invSqrt2;
    const auto qs = (c1 * crossMix1 - k2 * crossMix2) * invSqrt2;

    // Loop input.
    const auto shape11 = v[DecayShape11];
    const auto share = 0.08f * (1.0f - shape11);
    auto x = ((c1 + k2) * invSqrt2 * 0.7f + h * 0.3f) * share * invSqrt2 + loop * (1.0f - share);

    // Damping and the two-band loop gain.
    const auto damped = onePole (dampingState,
                                 std::clamp ((1.0f + 0.16f * shape11) * (1.12f - 0.26f * v[ToneBalance]) * v[DampingBase], 0.08f, 0.995f),
                                 x);
    const auto low = onePole (splitState, std::clamp (0.01f + 0.21f * v[Crossover], 0.001f, 0.995f), damped);
    const auto high = damped - low;
    x = softClip (low * v[LowGain] + high * v[HighGain]);
    x = softClip (x + D);

    // Tank allpasses.
    x = tankAllpass1.modulatedAllpass (x, tankAllpass1.gain, (0.18f * randomValue + s1) * K, tankAllpass1Depth);
    x = tankAllpass2.scaledAllpass (x, 0.86f + 0.24f * v[TankDiffusion]);
    x = tankAllpass3.modulatedAllpass (x, std::clamp (tankAllpass3.gain * (0.84f + 0.28f * v[TankDiffusion]), -0.999f, 0.999f),
                                       (0.63f * s2 - 0.11f * randomValue) * K, tankAllpass3Depth);
    x = softClip (x);
    const auto t = dcBlock (mainDc, x);
    mainTank.write (t);

    // Late tank.
    const auto l = onePole (lateDampState, lateDampCoefficient, lateTank.read (v[LateTap]));
    auto y = softClip (t * v[LateSend] + l * v[LateLoopGain]);
    y = lateAllpass1.modulatedAllpass (y, std::clamp (lateAllpass1.gain * lateAllpass1Scale, -0.999f, 0.999f), 0.17f * s1, lateDepth);
    y = lateAllpass2.modulatedAllpass (y, std::clamp (lateAllpass2.gain * lateAllpass2Scale, -0.999f, 0.999f), 0.11f * s2,
                                       0.75f * lateDepth);
    y = softClip (y);
    lateTank.write (dcBlock (lateDc, y));
    const auto c62 = lateTank.read (v[LateTap62]);
    const auto c84 = lateTank.read (v[LateTap84]);

    if constexpr (stereo)
    {
        // Side signal.
        const auto spreadNow = v[StereoSpread];
        const auto sIn = (o1 - o2) * 0.3676955f + (o3 - o4) * 0.15556349f + (0.34f * hs + 0.5f * qs) * v[SideLevel]
                         + hs * (0.1f + 0.14f * spreadNow) * sign[0]
                         + (EL - ER) * (0.9f - 0.28f * v[EarlyTrim]) * v[EarlyLevel] * 0.5f
                         + v[LateLevel] * 0.3f * (c62 - c84 * sign[3]) * 0.5f;
        const auto a = sideAllpass1.scaledAllpass (sIn, sideAllpass1Scale);
        const auto b = sideAllpass3.modulatedAllpass (a, sideAllpass3.gain, s3 * 0.22f * K, sideDepth);
        const auto c = sideAllpass2.scaledAllpass (0.26f * b + 0.74f * a, sideAllpass2Scale);
        const auto s0 = a + spreadNow * (0.32f * c + 0.68f * a - a);
        const auto xo = (0.35f + 0.325f * v[StereoWidth]) * v[CrossOutput];
        const auto lp = onePole (sideLowpassState, sideLowpassCoefficient, s0);
        const auto S = qs * 0.05f * xo + lp * v[SideLowpassBlend] + s0 * (1.0f - v[SideLowpassBlend]);

        // Mid signal.
        const auto mid = q * 0.018f * xo + v[LateLevel] * (0.38f * c84 + 0.62f * c62) + 0.12f * h + 0.17f * q
                         + (o3 + o4) * 0.16263457f + (o1 + o2) * 0.33941123f
                         + (EL + ER) * v[EarlyLevel] * (0.72f - 0.28f * v[EarlyTrim]) * 0.5f;

        // Width.
        const auto L0 = mid + S;
        const auto R0 = mid - S;
        const auto w = std::clamp (v[StereoWidth], 0.0f, 2.0f);
        const auto L1 = L0 * (1.0f + w) * 0.5f + R0 * (1.0f - w) * 0.5f;
        const auto R1 = R0 * (1.0f + w) * 0.5f + L0 * (1.0f - w) * 0.5f;

        // Output low-pass blend, presence, saturation.
        const auto blend = v[OutputLowpassBlend];
        const auto L2 = onePole (outputLowpassState[0], outputLowpassCoefficient, L1) * blend + L1 * (1.0f - blend);
        const auto R2 = onePole (outputLowpassState[1], outputLowpassCoefficient, R1) * blend + R1 * (1.0f - blend);
        const auto L3 = L2 + (L2 - onePole (presenceState[0], presenceCoefficient, L2)) * 0.18f * v[Presence];
        const auto R3 = R2 + (R2 - onePole (presenceState[1], presenceCoefficient, R2)) * 0.18f * v[Presence];
        left = finiteOrZero (xL) * v[DryGain] + kestrum::amp::fastTanh (safe (L3)) * v[WetGain];
        right = finiteOrZero (xR) * v[DryGain] + kestrum::amp::fastTanh (safe (R3)) * v[WetGain];
    }
    else
    {
        const auto y0 = v[LateLevel] * (0.38f * c84 + 0.62f * c62) + early * v[EarlyLevel] + 0.15f * q + 0.21f * o3 + 0.56f * o1 + 0.1f * h;
        const auto blend = v[OutputLowpassBlend];
        const auto y2 = onePole (outputLowpassState[0], outputLowpassCoefficient, y0) * blend + y0 * (1.0f - blend);
        const auto y3 = y2 + (y2 - onePole (presenceState[0], presenceCoefficient, y2)) * 0.18f * v[Presence];
        left = finiteOrZero (xL) * v[DryGain] + kestrum::amp::fastTanh (safe (y3)) * v[WetGain];
    }
}

template <bool stereo>
void ReverbCore::process (float* left, float* right, int numSamples) noexcept
{
    auto block = beginBlock();
    float unusedRight = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        processFrame<stereo> (block, left[i], stereo ? right[i] : unusedRight);
}

void ReverbCore::processStereoPair (ReverbCore& a, float* aLeft, float* aRight,
                                    ReverbCore& b, float* bLeft, float* bRight, int numSamples) noexcept
{
    if (! a.prepared || ! b.prepared || numSamples < 1 || aLeft == nullptr || aRight == nullptr || bLeft == nullptr || bRight == nullptr)
    {
        a.processStereo (aLeft, aRight, numSamples);
        b.processStereo (bLeft, bRight, numSamples);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    auto blockA = a.beginBlock();
    auto blockB = b.beginBlock();

    // One sample of each core in turn: their feedback chains are independent, so the processor
    // overlaps them instead of waiting out one long chain of dependent steps at a time.
    for (int i = 0; i < numSamples; ++i)
    {
        a.processFrame<true> (blockA, aLeft[i], aRight[i]);
        b.processFrame<true> (blockB, bLeft[i], bRight[i]);
    }
}
