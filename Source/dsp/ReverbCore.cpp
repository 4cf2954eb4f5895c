/*
 * Turns a ReverbCore::Parameters set into the core's working values: delay-line sizes, smoothed
 * targets, filter coefficients, tap lengths and seeded spread factors. prepare sizes every line
 * for the sample rate and is the only step that gives the lines memory. reset clears the lines and
 * filter states, while setParameters stores the parameters, refreshes the spread factors and
 * reruns update. update clamps each parameter into its range and either writes a field at once or
 * gives one of the ramps a target, which glides over floor(0.02 × rate) steps. Tap lengths pass
 * through derivedTapLengths before they become ramp targets, so reset can snap those ramps to
 * them.
 */
#include "ReverbCore.h"

#include "ReverbDecayCurve.h"

#include <cmath>

namespace
{
float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

// Coefficient of a one-pole lowpass, 1 - exp(-2 pi f / rate); for example, 1 kHz at 48 kHz gives 1
// - exp(-0.1309) ≈ 0.123. f is held to 20 Hz..20 kHz and the result to 0.001..0.999, so the
// coefficient never reaches 0 or 1.
float onePoleCoefficient (float frequency, double rate) noexcept
{
    const auto f = std::clamp (frequency, 20.0f, 20000.0f);
    return std::clamp (1.0f - std::exp (-juce::MathConstants<float>::twoPi * f / (float) std::max (rate, 1.0)), 0.001f, 0.999f);
}

// Capacity in samples for a line of the given length, plus 24 spare and at least 16 in total; for
// example, 0.03 s at 48 kHz gives 1440 + 24 = 1464.
int lineCapacity (float seconds, float rate) noexcept
{
    return std::max (16, (int) std::ceil (seconds * rate) + 24);
}
} // namespace

// Mixes the bits of h by xor-shifts and multiplies, keeps the low 24 bits and divides by 2^24,
// giving a value in [0, 1) that depends only on h.
float ReverbCore::hashToUnit (std::uint32_t h) noexcept
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return (float) (h & 0xFFFFFFu) / 16777216.0f;
}

ReverbCore::ReverbCore()
{
    // Working values for 44.1 kHz without any line memory: hosts build and drop processors
    // freely, so the lines are only allocated by prepare().
    for (auto& r : ramps)
        r.reset ((int) std::floor (0.02 * rate));

    // Spread factors are computed before update, because update scales tap lengths by them.
    computeSpreadFactors();
    update();

    // Snaps every ramp to the target update just set, so a new core starts at its settings instead
    // of gliding toward them.
    for (auto& r : ramps)
        r.setCurrentAndTargetValue (r.getTargetValue());
}

void ReverbCore::prepare (double sampleRate)
{
    // The rate is held at 1 or more, because update divides by rateF.
    rate = std::max (sampleRate, 1.0);
    rateF = (float) rate;

    // Every ramp glides over this many steps, for example 960 at 48 kHz.
    const auto steps = (int) std::floor (0.02 * rate);

    for (auto& r : ramps)
        r.reset (steps);

    // 0.26 s covers the 250 ms upper clamp that update puts on predelayMs, plus spare samples.
    predelayLine.allocate ((int) std::ceil (0.26f * rateF) + 16);
    earlyLine.allocate ((int) std::ceil (0.1f * rateF) + 16);
    diffuser1.allocate (lineCapacity (0.03f, rateF));
    diffuser2.allocate (lineCapacity (0.03f, rateF));
    diffuser3.allocate (lineCapacity (0.03f, rateF));
    earlySide.allocate (lineCapacity (0.018f, rateF));
    mainTank.allocate ((int) std::ceil (10.5f * rateF) + 16);
    lateTank.allocate ((int) std::ceil (12.5f * rateF) + 16);
    // Allpass lines are sized from the longest delay update may give them: the 180, 220 and 260 ms
    // limits fit in 0.188, 0.228 and 0.268 s.
    tankAllpass1.allocate (lineCapacity (0.188f, rateF));
    tankAllpass2.allocate (lineCapacity (0.228f, rateF));
    tankAllpass3.allocate (lineCapacity (0.268f, rateF));
    lateAllpass1.allocate (lineCapacity (0.14f, rateF));
    lateAllpass2.allocate (lineCapacity (0.18f, rateF));
    sideAllpass1.allocate (lineCapacity (0.024f, rateF));
    sideAllpass2.allocate (lineCapacity (0.012f, rateF));
    sideAllpass3.allocate (lineCapacity (0.024f, rateF));
    prepared = true;

    // Order matters here: reset runs before update, so the tap-length ramps snap to the lengths of
    // the previous update, which update then retargets for the new rate.
    computeSpreadFactors();
    reset();
    update();
}

void ReverbCore::reset() noexcept
{
    for (auto* line : { &predelayLine, &earlyLine, &diffuser1, &diffuser2, &diffuser3, &earlySide, &mainTank, &lateTank,
                        &tankAllpass1, &tankAllpass2, &tankAllpass3, &lateAllpass1, &lateAllpass2,
                        &sideAllpass1, &sideAllpass2, &sideAllpass3 })
        line->clear();

    inputLowpassState = dampingState = splitState = lateDampState = sideLowpassState = 0.0f;
    outputLowpassState = {};
    presenceState = {};
    inputDc = {};
    mainDc = {};
    lateDc = {};

    lfoPhase1 = 0.0f;
    lfoPhase2 = 0.23f;
    randomValue = randomTarget = 0.0f;
    randomCounter = 0;
    // The random-modulation period is about 0.11 s and at least 64 samples, for example 5280 at 48
    // kHz.
    randomPeriod = std::max (64, (int) std::round (0.11 * rate));

    // The tap-length ramps jump to their last derived lengths, so after a clear the taps do not
    // sweep through the lines.
    for (int tap = 0; tap < numTapLengths; ++tap)
        ramps[(size_t) (RecircTap + tap)].setCurrentAndTargetValue (derivedTapLengths[(size_t) tap]);
}

void ReverbCore::setParameters (const Parameters& newParams) noexcept
{
    params = newParams;
    // computeSpreadFactors returns early when the seed index is unchanged; update then retargets
    // every field.
    computeSpreadFactors();
    update();
}

void ReverbCore::computeSpreadFactors() noexcept
{
    // The seed is quantized to 1024 steps; for example, 0.25 gives round(255.75) = 256. Seeds that
    // land on the same index keep the current factors.
    const auto index = std::clamp ((int) std::nearbyint (1023.0f * clamp01 (params.randomSeed)), 0, 1023);

    if (index == seedIndex)
        return;

    seedIndex = index;
    ++spreadRecomputations;

    // factor(offset, amount) lies in [1 - amount, 1 + amount) and is fixed by the seed index and
    // the offset; for example, r = 0.75 with amount 0.05 gives 1.025.
    const auto factor = [this] (std::uint32_t offset, float amount)
    {
        const auto r = hashToUnit ((std::uint32_t) seedIndex + offset);
        return 1.0f + amount * (2.0f * r - 1.0f);
    };

    // In update, spread indices 0..3 scale the output taps, 4..8 the early taps and 9..12 the
    // cross taps.
    static constexpr float amounts[13] = { 0.05f, 0.05f, 0.06f, 0.06f, 0.09f, 0.09f, 0.09f, 0.09f, 0.09f, 0.08f, 0.08f, 0.045f, 0.045f };

    for (std::uint32_t k = 0; k < 13; ++k)
        spread[k] = factor (0x1201u + k, amounts[k]);

    // With amount 1 the factor is 2r, so each sign is +1 when r ≥ 0.5 and -1 otherwise.
    for (std::uint32_t k = 0; k < 4; ++k)
        sign[k] = factor (0x1211u + k, 1.0f) >= 1.0f ? 1.0f : -1.0f;
}

void ReverbCore::setTarget (Ramp which, float value) noexcept
{
    ramps[(size_t) which].setTargetValue (value);
}

void ReverbCore::update() noexcept
{
    const auto& p = params;
    const auto base = clamp01 (p.decayAmount);
    const auto Z = clamp01 (p.stereoSpread);
    const auto K = 0.65f * clamp01 (p.modDepth);

    // Ramped fields.
    setTarget (DryGain, clamp01 (p.dryGain));
    setTarget (WetGain, clamp01 (p.wetGain));
    setTarget (StereoWidth, std::clamp (p.stereoWidth, 0.0f, 2.0f));
    setTarget (EarlyTrim, clamp01 (p.earlyTrim));
    setTarget (Diffusion, clamp01 (p.diffusion));
    setTarget (TankDiffusion, clamp01 (p.tankDiffusion));
    setTarget (ModRate, clamp01 (p.modRate));
    setTarget (Crossover, clamp01 (p.crossover));
    setTarget (InputTone, clamp01 (p.inputTone));
    setTarget (ToneBalance, clamp01 (p.toneBalance));
    setTarget (StereoSpread, Z);
    setTarget (Presence, clamp01 (p.presenceAmount));
    setTarget (SendGain, std::clamp (p.sendGain, 0.5f, 2.0f));
    setTarget (ModDepth, K);
    // Predelay is stored in samples: 22 ms at 48 kHz gives 1056, and the 250 ms clamp keeps it
    // inside predelayLine.
    setTarget (PredelaySamples, std::clamp (p.predelayMs, 0.0f, 250.0f) * 0.001f * rateF);
    // Damping 0 gives 0.97 and damping 1 gives 0.25.
    setTarget (DampingBase, 0.97f - 0.72f * clamp01 (p.damping));

    // Decay.
    decaySeconds = reverbDecaySeconds (base, p.minDecaySeconds, p.midDecaySeconds, p.maxDecaySeconds);
    shape = decayShape (base);
    // The loop length is held to 20..500 ms, and loopSeconds below is floored at 1 ms so it never
    // reaches zero.
    const auto loopSamples = msToSamples (std::clamp (p.loopMs, 20.0f, 500.0f));

    ReverbLoopGainInputs in;
    in.decaySeconds = decaySeconds;
    in.shape = shape;
    in.amount = base;
    in.loopSeconds = std::max (loopSamples / rateF, 0.001f);
    in.damping = p.damping;
    in.lowDecayRatio = p.lowDecayRatio;
    in.minFeedback = p.minFeedback;
    in.maxFeedback = p.maxFeedback;
    const auto gains = reverbLoopGains (in);
    setTarget (HighGain, gains.high);
    setTarget (LowGain, gains.low);
    setTarget (DecayShape11, std::pow (shape, 1.1f));

    // Input section.
    inputLowpassBase = std::clamp (p.inputLowpass, 0.22f, 0.995f);
    // Diffuser delays are held to 0.05..30 ms and at least one sample, and gains to ±0.95; the
    // longest delay fits the 0.03 s lines from prepare.
    const auto diffuser = [this] (ReverbLine& line, float ms, float g)
    {
        line.delay = std::max (1.0f, msToSamples (std::clamp (ms, 0.05f, 30.0f)));
        line.gain = std::clamp (g, -0.95f, 0.95f);
    };
    diffuser (diffuser1, p.diffuser1Ms, p.diffuser1Gain);
    diffuser (diffuser2, p.diffuser2Ms, p.diffuser2Gain);
    diffuser (diffuser3, p.diffuser3Ms, p.diffuser3Gain);

    // Early section.
    const float earlyMs[5] = { p.earlyTap1Ms, p.earlyTap2Ms, p.earlyTap3Ms, p.earlyTap4Ms, p.earlyTap5Ms };
    const float earlyGains[5] = { p.earlyTap1Gain, p.earlyTap2Gain, p.earlyTap3Gain, p.earlyTap4Gain, p.earlyTap5Gain };

    for (int k = 0; k < 5; ++k)
    {
        // Early tap k uses spread[4 + k], and its scaled time is held to 0.1..40 ms, inside the
        // 0.1 s early line.
        derivedTapLengths[(size_t) (EarlyTap1 - RecircTap + k)] = msToSamples (std::clamp (spread[(size_t) (4 + k)] * earlyMs[k], 0.1f, 40.0f));
        earlyGain[(size_t) k] = clamp01 (earlyGains[k]);
    }

    earlyTap4Right = std::clamp (p.earlyTap4RightWeight, -1.0f, 1.0f);
    // Stereo spread Z shifts the early level: Z = 1 adds 0.08 and Z = 0 subtracts 0.02, before the
    // 0..1 clamp.
    setTarget (EarlyLevel, clamp01 (0.1f * Z - 0.02f + p.earlyLevel));
    const auto P = clamp01 (p.diffusion);
    // Diffusion P sets this side allpass between 1.3 ms and 5.2 ms, with gain from 0.2 to 0.62.
    earlySide.delay = std::max (1.0f, msToSamples (1.3f + 3.9f * P));
    earlySide.gain = std::clamp (0.2f + 0.42f * P, -0.999f, 0.999f);
    earlySideDepth = msToSamples (0.1f + 0.48f * K);

    // Main tank.
    derivedTapLengths[RecircTap - RecircTap] = loopSamples;
    // The recirculation tap takes the loop length; output taps use spread[0..3] and are held to
    // 1..350 ms.
    const float outMs[4] = { p.outputTap1Ms, p.outputTap2Ms, p.outputTap3Ms, p.outputTap4Ms };

    for (int k = 0; k < 4; ++k)
        derivedTapLengths[(size_t) (OutTap1 - RecircTap + k)] = msToSamples (std::clamp (spread[(size_t) k] * outMs[k], 1.0f, 350.0f));

    // Cross taps 3 and 4 follow taps 1 and 2; for example, a 40 ms first tap gives 0.63 × 40 + 5.5
    // = 30.7 ms for the third.
    const float crossMs[4] = { p.crossTap1Ms, p.crossTap2Ms, 0.63f * p.crossTap1Ms + 5.5f, 0.57f * p.crossTap2Ms + 7.1f };

    for (int k = 0; k < 4; ++k)
        derivedTapLengths[(size_t) (CrossTap1 - RecircTap + k)] = msToSamples (std::clamp (spread[(size_t) (9 + k)] * crossMs[k], 0.5f, 220.0f));

    crossMix1 = std::clamp (p.crossMix1, 0.0f, 0.9f);
    crossMix2 = std::clamp (p.crossMix2, 0.0f, 0.9f);

    // The two cross mixes are scaled together so their sum is at most 0.95; for example, 0.9 and
    // 0.9 sum to 1.8 and become 0.475 each.
    if (const auto sum = crossMix1 + crossMix2; sum > 0.95f)
    {
        crossMix1 *= 0.95f / sum;
        crossMix2 *= 0.95f / sum;
    }

    crossTap2Scale = std::clamp (p.crossTap2Scale, -1.0f, 1.0f);

    // Tank allpasses.
    const auto tankAllpass = [this] (ReverbLine& line, float ms, float limit, float g)
    {
        line.delay = std::max (1.0f, msToSamples (std::clamp (ms, 0.5f, limit)));
        line.gain = std::clamp (g, -0.95f, 0.95f);
    };
    tankAllpass (tankAllpass1, p.tankAllpass1Ms, 180.0f, p.tankAllpass1Gain);
    tankAllpass (tankAllpass2, p.tankAllpass2Ms, 220.0f, p.tankAllpass2Gain);
    tankAllpass (tankAllpass3, p.tankAllpass3Ms, 260.0f, p.tankAllpass3Gain);
    // Modulation depth grows with K and is scaled per allpass by that allpass's mod-scale
    // parameter.
    tankAllpass1Depth = msToSamples ((0.2f + 1.1f * K) * p.tankAllpass1ModScale);
    tankAllpass3Depth = msToSamples ((0.28f + 1.27f * K) * p.tankAllpass3ModScale);

    // Late tank.
    const auto M = msToSamples (std::clamp (p.lateLoopMs, 60.0f, 480.0f));
    // The two extra late taps sit at 62 % and 84 % of the late loop and follow it as it changes.
    derivedTapLengths[LateTap - RecircTap] = M;
    derivedTapLengths[LateTap62 - RecircTap] = 0.62f * M;
    derivedTapLengths[LateTap84 - RecircTap] = 0.84f * M;
    // This is the per-pass gain for a 60 dB fall over lateDecaySeconds, 10^(-3 × loop seconds /
    // decay); for example, a 0.1 s loop with a 2 s decay gives 10^-0.15 ≈ 0.708. The result is
    // held to 0.1..0.8.
    setTarget (LateLoopGain, std::clamp (std::pow (10.0f, -3.0f * std::max (M / rateF, 0.001f) / std::clamp (p.lateDecaySeconds, 0.4f, 20.0f)),
                                         0.1f, 0.8f));
    // Late send and level both scale their parameter by 0.7 + 0.3 × base, so a low decay amount
    // trims the late tank.
    setTarget (LateSend, clamp01 (clamp01 (p.lateSend) * (0.7f + 0.3f * base) * (0.9f + 0.1f * shape)));
    setTarget (LateLevel, clamp01 ((0.92f + 0.08f * shape) * clamp01 (p.lateLevel) * (0.7f + 0.3f * base)));
    lateDampCoefficient = std::clamp ((0.08f + 0.2f * clamp01 (p.lateBrightness)) * (1.0f + 0.18f * shape), 0.03f, 0.45f);
    const auto Lt = clamp01 (p.lateDiffusion);
    // Late diffusion Lt lengthens both late allpasses, to 66 ms and 92 ms at Lt = 1, and raises
    // their gains.
    lateAllpass1.delay = std::max (1.0f, msToSamples (38.0f + 28.0f * Lt));
    lateAllpass1.gain = std::clamp (0.48f + 0.3f * Lt, -0.999f, 0.999f);
    lateAllpass1Scale = 0.9f + 0.18f * Lt;
    lateAllpass2.delay = std::max (1.0f, msToSamples (57.0f + 35.0f * Lt));
    lateAllpass2.gain = std::clamp (0.42f + 0.31f * Lt, -0.999f, 0.999f);
    lateAllpass2Scale = 0.88f + 0.18f * Lt;
    lateDepth = msToSamples (0.02f + 0.08f * K);

    // Side path.
    sideAllpass1.delay = std::max (1.0f, msToSamples (std::clamp (p.sideAllpass1Ms, 0.1f, 24.0f)));
    sideAllpass1.gain = std::clamp (p.sideAllpass1Gain, -0.95f, 0.95f);
    sideAllpass2.delay = std::max (1.0f, msToSamples (std::clamp (p.sideAllpass2Ms, 0.1f, 12.0f)));
    sideAllpass2.gain = std::clamp (p.sideAllpass2Gain, -0.9f, 0.9f);
    sideAllpass3.delay = std::max (1.0f, msToSamples (std::clamp (p.sideAllpass3Ms, 0.1f, 20.0f)));
    sideAllpass3.gain = std::clamp (p.sideAllpass3Gain, -0.9f, 0.9f);
    sideAllpass1Scale = 0.95f + 0.13f * Z;
    sideAllpass2Scale = 0.92f + 0.18f * Z;
    sideDepth = msToSamples (0.05f + 0.2f * K);

    // Output section.
    setTarget (SideLevel, clamp01 (0.16f * Z - 0.04f + p.sideLevel));
    setTarget (CrossOutput, std::clamp (p.crossOutput, -1.0f, 1.0f));
    // Both blends rise with stereo spread before clamping, and each one also lowers the cutoff of
    // its lowpass below.
    const auto sideBlend = clamp01 (0.08f * Z + 0.02f + p.sideLowpassBlend);
    const auto outputBlend = clamp01 (0.08f * Z + p.outputLowpassBlend);
    setTarget (SideLowpassBlend, sideBlend);
    setTarget (OutputLowpassBlend, outputBlend);
    // dark is 0.45 at toneBalance 0 and 0 at toneBalance 1.
    const auto dark = 0.45f * (1.0f - clamp01 (p.toneBalance));
    const auto d12 = std::pow (shape, 1.2f);
    // Cutoffs fall with blend and darkness and rise with shape; for example, sideBlend 0.1,
    // toneBalance 1 and shape 0 give 9800 - 0.055 × 8700 ≈ 9322 Hz.
    sideLowpassCoefficient = onePoleCoefficient (9800.0f - (0.55f * sideBlend + dark) * 8700.0f + 1200.0f * d12, rate);
    outputLowpassCoefficient = onePoleCoefficient (14500.0f - (0.55f * outputBlend + dark) * 12800.0f + 2200.0f * d12, rate);
    // The presence corner runs from 2.5 kHz to 5.5 kHz as presenceAmount goes from 0 to 1.
    presenceCoefficient = onePoleCoefficient (2500.0f + 3000.0f * clamp01 (p.presenceAmount), rate);

    // Tap lengths become ramp targets last, after every derived length above has been written.
    for (int tap = 0; tap < numTapLengths; ++tap)
        ramps[(size_t) (RecircTap + tap)].setTargetValue (derivedTapLengths[(size_t) tap]);
}
