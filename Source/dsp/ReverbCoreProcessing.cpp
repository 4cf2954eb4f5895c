// Per-sample processing of ReverbCore.
#include "ReverbCore.h"
#include "RunLanes.h"
#include "TableRows.h"
#include "LfoSine.h"
#include "common/SampleMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <type_traits>

using kestrum::amp::loadLanes;
using kestrum::amp::overLanes;
using kestrum::amp::storeLanes;

namespace
{
constexpr float invSqrt2 = 0.70710677f;

forcedinline float safe (float x) noexcept { return ReverbLine::safe (x); }

// Stored filter states pass through this so decaying tails end in exact zeros, not denormals.
forcedinline float flush (float v) noexcept { return (v + 0.1f) - 0.1f; }
forcedinline kestrum::amp::Float4 flush (kestrum::amp::Float4 v) noexcept { return (v + kestrum::amp::Float4 (0.1f)) - kestrum::amp::Float4 (0.1f); }

// The dry share passes unclamped, but a non-finite input must not reach the output through it.
using kestrum::dsp::finiteOrZero;

forcedinline kestrum::amp::Float4 finiteOrZero (kestrum::amp::Float4 x) noexcept
{
    return select (abs (x) < kestrum::amp::Float4 (INFINITY), x, kestrum::amp::Float4 (0.0f));
}

// The output's saturation: tanh of a finite sample as a rational function (odd over even, held
// at the point where it reaches 1 in float), within 4e-7 of tanh relative to the result, without
// a library call and the same bits one sample or four at a time.
template <typename T>
forcedinline T saturate (T x) noexcept
{
    const auto c = kestrum::amp::clampWithin (x, -7.90531110763549805f, 7.90531110763549805f);
    const auto c2 = c * c;
    auto p = T (-2.76076847742355e-16f);
    p = p * c2 + T (2.00018790482477e-13f);
    p = p * c2 + T (-8.60467152213735e-11f);
    p = p * c2 + T (5.12229709037114e-08f);
    p = p * c2 + T (1.48572235717979e-05f);
    p = p * c2 + T (6.37261928875436e-04f);
    p = p * c2 + T (4.89352455891786e-03f);
    auto q = T (1.19825839466702e-06f);
    q = q * c2 + T (1.18534705686654e-04f);
    q = q * c2 + T (2.26843463243900e-03f);
    q = q * c2 + T (4.89352518554385e-03f);
    return p * c / q;
}

// The state's share and the input's share apart, so only one product and one sum wait on the
// previous sample.
template <typename T>
forcedinline T onePole (T& state, T coefficient, T x) noexcept
{
    state = flush (ReverbLine::safe (state * (T (1.0f) - coefficient) + coefficient * ReverbLine::safe (x)));
    return state;
}

// An allpass step on an input that is already safe: the step's own safe of its input would
// change nothing, as safe is idempotent.
template <typename T>
forcedinline T allpassOnSafe (T in, T g, T v, T& stored) noexcept
{
    const auto y = ReverbLine::safe (v - g * in);
    stored = ReverbLine::safe (in + g * y);
    return y;
}


// Four first-order recursions side by side, one per lane, over four samples whose inputs p come
// as rows (a lane's four samples each): each step takes z = safe (state * gain + p) and keeps
// flush (z), the arithmetic of onePole and of dcBlock. The rows come back as the z of each step.
forcedinline void recurseRows (kestrum::amp::Float4& state, kestrum::amp::Float4 gain, kestrum::amp::Float4 (&rows)[4]) noexcept
{
    transpose (rows[0], rows[1], rows[2], rows[3]);

    for (auto& p : rows)
    {
        p = ReverbLine::safe (state * gain + p);
        state = flush (p);
    }

    transpose (rows[0], rows[1], rows[2], rows[3]);
}

// recurseRows for a pass where lanes 0 and 1 or lanes 2 and 3 may have no samples: those keep
// their states.
forcedinline void recurseHalves (kestrum::amp::Float4& state, kestrum::amp::Float4 gain, kestrum::amp::Float4 (&rows)[4], bool lowHalf,
                                 bool highHalf) noexcept
{
    using kestrum::amp::Float4;
    const auto before = state;
    recurseRows (state, gain, rows);

    if (! (lowHalf && highHalf))
    {
        const auto low = lowHalf ? 1.0f : 0.0f, high = highHalf ? 1.0f : 0.0f;
        state = select (Float4::of (low, low, high, high) > Float4 (0.5f), state, before);
    }
}

// (previous[3], x[0], x[1], x[2]): each sample's predecessor in a run taken four at a time.
forcedinline kestrum::amp::Float4 precedingSamples (kestrum::amp::Float4 previous, kestrum::amp::Float4 x) noexcept
{
    using kestrum::amp::shuffle;
    return shuffle<0, 2, 1, 2> (shuffle<3, 3, 0, 0> (previous, x), x);
}


forcedinline float softClip (float x) noexcept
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

// The same on four samples; the bend is worked out on every lane and kept where it applies.
forcedinline kestrum::amp::Float4 softClip (kestrum::amp::Float4 x) noexcept
{
    using kestrum::amp::Float4;
    const Float4 knee (1.5f);
    auto c = kestrum::amp::clampWithin (x, -6.0f, 6.0f);
    const auto magnitude = abs (c);
    const auto e = magnitude - knee;
    c = select (knee < magnitude, copysign (knee + e / (Float4 (1.0f) + Float4 (0.35f) * e), c), c);
    return select (abs (x) < Float4 (INFINITY), c, Float4 (0.0f));
}

forcedinline float wrapPhase (float phase) noexcept
{
    // A phase stepped on from [0, 1) lies in (0, 2): there the rule below comes to one comparison
    // and an exact subtraction, without the rounding to whole turns on the LFO's feedback chain.
    if (phase > 0.0f && phase < 2.0f)
        return phase >= 1.0f ? phase - 1.0f : phase;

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
    {
        for (size_t r = 0; r < (size_t) NumRamps; ++r)
            block.values[r] = ramps[r].getTargetValue();

        findTaps (block);
    }

    return block;
}

void ReverbCore::findTaps (BlockValues& block) const noexcept
{
    const auto& v = block.values;
    auto& t = block.taps;
    const std::pair<FixedTap, Ramp> mainTaps[] = { { OutTap1Read, OutTap1 }, { OutTap2Read, OutTap2 }, { OutTap3Read, OutTap3 },
                                                   { OutTap4Read, OutTap4 }, { RecircRead, RecircTap }, { CrossTap1Read, CrossTap1 },
                                                   { CrossTap2Read, CrossTap2 }, { CrossTap3Read, CrossTap3 }, { CrossTap4Read, CrossTap4 } };

    for (const auto& [tap, ramp] : mainTaps)
        t[tap] = mainTank.tapAt (v[ramp]);

    t[LateRead] = lateTank.tapAt (v[LateTap]);
    t[Late62Read] = lateTank.tapAt (v[LateTap62]);
    t[Late84Read] = lateTank.tapAt (v[LateTap84]);

    for (int k = 0; k < 5; ++k)
        t[(size_t) (EarlyTap1Read + k)] = earlyLine.tapAt (v[(size_t) (EarlyTap1 + k)]);

    t[Diffuser1Read] = diffuser1.tapAt (diffuser1.delay);
    t[Diffuser2Read] = diffuser2.tapAt (diffuser2.delay);
    t[Diffuser3Read] = diffuser3.tapAt (diffuser3.delay);
    t[TankAllpass2Read] = tankAllpass2.tapAt (tankAllpass2.delay);
    t[SideAllpass1Read] = sideAllpass1.tapAt (sideAllpass1.delay);
    t[SideAllpass2Read] = sideAllpass2.tapAt (sideAllpass2.delay);
}

forcedinline float ReverbCore::dcBlock (DcBlocker& s, float x) noexcept
{
    const auto in = safe (x);
    const auto y = safe (in - s.x1 + 0.9997f * s.y1);
    s.x1 = in;
    s.y1 = flush (y);
    return y;
}

// The three modulation sines of a sample, or of four lane by lane with the same bits.
template <typename T>
forcedinline void ReverbCore::modulationSines (T phase1, T phase2Argument, T& s1, T& s2, T& s3) noexcept
{
    const auto a1 = T (juce::MathConstants<float>::twoPi) * phase1;
    s1 = kestrum::dsp::lfoSine (a1);
    s2 = kestrum::dsp::lfoSine (phase2Argument);
    s3 = kestrum::dsp::lfoSine (a1 + T (0.37f) * s2 + T (0.31f));
}

// The modulation of one or two cores over a run. The random values and the LFO phases step
// sample by sample; while no random target is due and the phases step within [0, 1), which is
// wrapPhase's plain case, the phases and random values of both cores step side by side in the
// lanes of one register, four samples at a time, with the same bits. The sines of each four are
// taken at once, lane by lane.
template <size_t N>
void ReverbCore::advanceModulations (const std::array<ReverbCore*, N>& cores, const std::array<const BlockValues*, N>& blocks, int n,
                                     const std::array<ModulationRun*, N>& runs) noexcept
{
    static_assert (N == 1 || N == 2);
    using kestrum::amp::Float4;
    const auto twoPi = juce::MathConstants<float>::twoPi;

    struct Lfo
    {
        float step1, step2, phase1, phase2, random, target;
        int counter;
    };

    std::array<Lfo, N> lfos;
    auto plain = n >= 4; // a single sample, as a frame at a time takes, goes the scalar way

    for (size_t k = 0; k < N; ++k)
    {
        const auto& core = *cores[k];
        const auto& v = blocks[k]->values;
        auto& lfo = lfos[k];
        lfo.step1 = (0.07f + 0.78f * v[ModRate]) / core.rateF;
        lfo.step2 = (0.11f + 1.1f * v[ModRate]) / core.rateF;
        lfo.phase1 = core.lfoPhase1;
        lfo.phase2 = core.lfoPhase2;
        lfo.random = core.randomValue;
        lfo.target = core.randomTarget;
        lfo.counter = core.randomCounter;

        const auto inTurn = [] (float x) { return x >= 0.0f && x < 1.0f; };
        plain = plain && inTurn (lfo.phase1) && inTurn (lfo.phase2) && lfo.step1 > 0.0f && lfo.step1 < 1.0f && lfo.step2 > 0.0f
                && lfo.step2 < 1.0f;
    }

    const auto stepOne = [&] (int j)
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& lfo = lfos[k];
            const auto& core = *cores[k];

            // Slowly wandering random value.
            if (++lfo.counter >= core.randomPeriod)
            {
                lfo.counter = 0;
                const auto phaseIndex = (std::uint32_t) (std::int64_t) std::nearbyint (wrapPhase (lfo.phase1) * 65535.0f);
                lfo.target = 2.0f * hashToUnit (((std::uint32_t) core.seedIndex * 65536u) ^ phaseIndex ^ 0x91F3u) - 1.0f;
            }

            lfo.random += (lfo.target - lfo.random) * 0.00025f;
            lfo.phase1 = wrapPhase (lfo.phase1 + lfo.step1);
            lfo.phase2 = wrapPhase (lfo.phase2 + lfo.step2);

            auto& run = *runs[k];
            modulationSines (lfo.phase1, twoPi * lfo.phase2 + 0.65f * lfo.random, run.s1[j], run.s2[j], run.s3[j]);
            run.random[j] = lfo.random;
        }
    };

    // Core k in lanes 2k (phase 1) and 2k + 1 (phase 2); a single core fills both halves.
    const auto& last = lfos[N - 1];
    const auto lanes = [&] (auto field)
    { return Float4::of (lfos[0].*field, lfos[0].*field, last.*field, last.*field); };
    const auto phaseLanes = [&] (float Lfo::*one, float Lfo::*two)
    { return Float4::of (lfos[0].*one, lfos[0].*two, last.*one, last.*two); };

    int j = 0;

    while (j < n)
    {
        // One at a time where a random target falls due within the four.
        auto oneByOne = ! plain || j + 4 > n;

        for (size_t k = 0; k < N && ! oneByOne; ++k)
            oneByOne = lfos[k].counter + 4 >= cores[k]->randomPeriod;

        if (oneByOne)
        {
            stepOne (j++);
            continue;
        }

        const auto steps = phaseLanes (&Lfo::step1, &Lfo::step2), targets = lanes (&Lfo::target);
        auto phases = phaseLanes (&Lfo::phase1, &Lfo::phase2), randoms = lanes (&Lfo::random);
        Float4 p[4], r[4];

        for (int i = 0; i < 4; ++i)
        {
            randoms = randoms + (targets - randoms) * Float4 (0.00025f);
            phases = phases + steps;
            phases = select (phases < Float4 (1.0f), phases, phases - Float4 (1.0f));
            p[i] = phases;
            r[i] = randoms;
        }

        // Rows become each lane's four samples: phase 1 and 2 of core 0, then of core 1.
        transpose (p[0], p[1], p[2], p[3]);
        transpose (r[0], r[1], r[2], r[3]);

        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            Float4 s1, s2, s3;
            modulationSines (p[2 * k], Float4 (twoPi) * p[2 * k + 1] + Float4 (0.65f) * r[2 * k], s1, s2, s3);
            s1.store (run.s1 + j);
            s2.store (run.s2 + j);
            s3.store (run.s3 + j);
            r[2 * k].store (run.random + j);

            auto& lfo = lfos[k];
            float lane[4];
            phases.store (lane);
            lfo.phase1 = lane[2 * k];
            lfo.phase2 = lane[2 * k + 1];
            randoms.store (lane);
            lfo.random = lane[2 * k];
            lfo.counter += 4;
        }

        j += 4;
    }

    for (size_t k = 0; k < N; ++k)
    {
        auto& core = *cores[k];
        const auto& lfo = lfos[k];
        core.lfoPhase1 = lfo.phase1;
        core.lfoPhase2 = lfo.phase2;
        core.randomValue = lfo.random;
        core.randomTarget = lfo.target;
        core.randomCounter = lfo.counter;
    }
}

forcedinline ReverbCore::Modulation ReverbCore::advanceModulation (const BlockValues& block) noexcept
{
    ModulationRun run;
    advanceModulations<1> ({ this }, { &block }, 1, { &run });
    return run.at (0);
}

forcedinline ReverbCore::InputCoefficients ReverbCore::inputCoefficients (const BlockValues& block) const noexcept
{
    const auto& v = block.values;
    InputCoefficients c;
    c.lowpass = std::clamp ((0.7f + 0.46f * v[InputTone]) * inputLowpassBase, 0.2f, 0.995f);
    c.diffuser1 = std::clamp (diffuser1.gain * (0.82f + 0.23f * v[Diffusion]), -0.999f, 0.999f);
    c.diffuser2 = std::clamp (diffuser2.gain * (0.86f + 0.22f * v[Diffusion]), -0.999f, 0.999f);
    c.diffuser3 = std::clamp (diffuser3.gain * (0.78f + 0.34f * v[Diffusion]), -0.999f, 0.999f);
    return c;
}

template <typename T>
forcedinline T ReverbCore::diffuse (const InputCoefficients& c, T filtered, const T (&read)[NumInputLines],
                                    T (&stored)[NumInputLines]) const noexcept
{
    auto m = ReverbLine::allpassStep (filtered, T (c.diffuser1), read[Diffuser1], stored[Diffuser1]);
    m = allpassOnSafe (m, T (c.diffuser2), read[Diffuser2], stored[Diffuser2]);
    return allpassOnSafe (m, T (c.diffuser3), read[Diffuser3], stored[Diffuser3]);
}

// The stereo early reflections from the five early taps, spread by the side allpass.
template <typename T>
forcedinline void ReverbCore::earlyStereo (const BlockValues& block, const T (&e)[5], T sideRead, T& sideStored, T& left,
                                           T& right) const noexcept
{
    const auto& v = block.values;
    const auto trim = 1.18f - 0.4f * v[EarlyTrim];
    const auto offset = 0.1f * (0.11f + 0.25f * v[StereoSpread]);
    const auto& g = earlyGain;
    const auto erL = T (trim) * (T (g[0]) * e[0] + T (g[1] + offset) * e[1] + T (0.6f * g[2]) * e[2] + T (g[3]) * e[3] + T (g[4]) * e[4]);
    const auto erR = T (trim) * (T (0.42f * g[1]) * e[0] + T (g[0] - offset) * e[1] + T (g[2]) * e[2]
                                 - T (sign[0] * earlyTap4Right * g[3]) * e[3] + T (0.85f * g[4]) * e[4]);
    const auto a = allpassOnSafe (ReverbLine::safe ((erL - erR) * T (0.5f)), T (earlySide.gain), sideRead, sideStored);
    left = erL + T (0.4f) * a;
    right = erR - T (0.4f) * a;
}

template <bool stereo>
forcedinline ReverbCore::InputResult ReverbCore::processInput (const BlockValues& block, const Modulation& mod, float xL, float xR) noexcept
{
    const auto& v = block.values;
    const auto& fixed = block.taps;
    const auto s3 = mod.s3;
    const auto c = inputCoefficients (block);

    // Input, predelay.
    auto m = dcBlock (inputDc, safe (stereo ? (xL + xR) * 0.5f : xL)) * v[SendGain];
    predelayLine.write (m);
    earlyLine.write (m);

    if (v[PredelaySamples] > 0.5f)
    {
        const auto distance = std::clamp (v[PredelaySamples], 1.0f, (float) (predelayLine.getSize() - 3));
        m = predelayLine.readWhole ((int) std::round (distance));
    }

    // Input low-pass and diffusers; each line is read before the step stores into it.
    m = onePole (inputLowpassState, c.lowpass, m);
    float read[NumInputLines] {}, stored[NumInputLines] {};
    read[Diffuser1] = diffuser1.read (fixed[Diffuser1Read]);
    read[Diffuser2] = diffuser2.read (fixed[Diffuser2Read]);
    read[Diffuser3] = diffuser3.read (fixed[Diffuser3Read]);
    InputResult r;
    r.diffused = diffuse (c, m, read, stored);
    diffuser1.write (stored[Diffuser1]);
    diffuser2.write (stored[Diffuser2]);
    diffuser3.write (stored[Diffuser3]);

    // Early reflections; a mono core keeps its single early signal in earlyLeft.
    if constexpr (stereo)
    {
        float e[5];

        for (int k = 0; k < 5; ++k)
            e[k] = earlyLine.read (fixed[(size_t) (EarlyTap1Read + k)]);

        earlyStereo (block, e, earlySide.read (earlySide.modulatedTap (s3, earlySideDepth)), stored[EarlySide], r.earlyLeft, r.earlyRight);
        earlySide.write (stored[EarlySide]);
    }
    else
    {
        const auto trim = 1.18f - 0.4f * v[EarlyTrim];
        const auto e1 = earlyLine.read (fixed[EarlyTap1Read]);
        const auto e2 = earlyLine.read (fixed[EarlyTap2Read]);
        const auto e4 = earlyLine.read (fixed[EarlyTap4Read]);
        const auto e5 = earlyLine.read (fixed[EarlyTap5Read]);
        const auto er = trim * (0.55f * e1 + 0.35f * e2 + earlyGain[3] * e4 + 0.12f * e5);
        r.earlyLeft = earlySide.modulatedAllpass (safe (er), earlySide.gain, s3, earlySideDepth);
        r.earlyRight = 0.0f;
    }

    return r;
}

// A stereo run of the input section with every delayed sample read first; false (and nothing
// done) where a delay is shorter than the run or the predelay is on.
bool ReverbCore::readInputAhead (const BlockValues& block, const ModulationRun& mod, int n, InputRun& run) const noexcept
{
    const auto& fixed = block.taps;

    if (block.values[PredelaySamples] > 0.5f)
        return false;

    auto ahead = ReverbLine::readsAhead (fixed[Diffuser1Read], n, 0) && ReverbLine::readsAhead (fixed[Diffuser2Read], n, 0)
                 && ReverbLine::readsAhead (fixed[Diffuser3Read], n, 0);

    for (int k = 0; k < 5; ++k)
        ahead = ahead && ReverbLine::readsAhead (fixed[(size_t) (EarlyTap1Read + k)], n, 1);

    if (! ahead || ! earlySide.readAheadModulated (mod.s3, earlySideDepth, n, run.read[EarlySide]))
        return false;

    diffuser1.readAhead (fixed[Diffuser1Read], n, 0, run.read[Diffuser1]);
    diffuser2.readAhead (fixed[Diffuser2Read], n, 0, run.read[Diffuser2]);
    diffuser3.readAhead (fixed[Diffuser3Read], n, 0, run.read[Diffuser3]);

    // The early taps are read after each sample's own write.
    for (int k = 0; k < 5; ++k)
        earlyLine.readAhead (fixed[(size_t) (EarlyTap1Read + k)], n, 1, run.early[k]);

    run.coefficients = inputCoefficients (block);
    return true;
}

forcedinline ReverbCore::TankCoefficients ReverbCore::tankCoefficients (const BlockValues& block) const noexcept
{
    const auto& v = block.values;
    const auto shape11 = v[DecayShape11];
    TankCoefficients c;
    c.damping = std::clamp ((1.0f + 0.16f * shape11) * (1.12f - 0.26f * v[ToneBalance]) * v[DampingBase], 0.08f, 0.995f);
    c.split = std::clamp (0.01f + 0.21f * v[Crossover], 0.001f, 0.995f);
    c.lowGain = v[LowGain];
    c.highGain = v[HighGain];
    c.allpass1 = tankAllpass1.gain;
    c.allpass2 = std::clamp (tankAllpass2.gain * (0.86f + 0.24f * v[TankDiffusion]), -0.999f, 0.999f);
    c.allpass3 = std::clamp (tankAllpass3.gain * (0.84f + 0.28f * v[TankDiffusion]), -0.999f, 0.999f);
    c.lateSend = v[LateSend];
    c.lateLoopGain = v[LateLoopGain];
    c.late1 = std::clamp (lateAllpass1.gain * lateAllpass1Scale, -0.999f, 0.999f);
    c.late2 = std::clamp (lateAllpass2.gain * lateAllpass2Scale, -0.999f, 0.999f);
    return c;
}

// The cross taps' shares of the output and of the loop; returns the loop's input.
template <typename T>
forcedinline T ReverbCore::mixTankTaps (const BlockValues& block, T loop, T c1, T c2, T c3, T c4, T& h, T& hs, T& q, T& qs) const noexcept
{
    const auto k2 = c2 * T (crossTap2Scale) * T (sign[1]);
    h = (c3 + T (sign[2]) * c4) * T (invSqrt2);
    hs = (c3 - T (sign[2]) * c4) * T (invSqrt2);
    q = (c1 * T (crossMix1) + k2 * T (crossMix2)) * T (invSqrt2);
    qs = (c1 * T (crossMix1) - k2 * T (crossMix2)) * T (invSqrt2);

    const auto share = 0.08f * (1.0f - block.values[DecayShape11]);
    return ((c1 + k2) * T (invSqrt2) * T (0.7f) + h * T (0.3f)) * T (share) * T (invSqrt2) + loop * T (1.0f - share);
}

// The tank's steps between its filters: the loop's gains, the clippers and the allpasses, each a
// function of its sample alone once the delayed samples are read, so a run takes them four at a time.
template <typename T>
forcedinline T ReverbCore::mainAllpasses (const TankCoefficients& c, T low, T high, T diffused, T read1, T read2, T read3, T& stored1,
                                          T& stored2, T& stored3) noexcept
{
    auto x = softClip (low * T (c.lowGain) + high * T (c.highGain));
    x = softClip (x + diffused);
    // A soft-clipped sample is finite and within +-3.25, so safe already.
    x = allpassOnSafe (x, T (c.allpass1), read1, stored1);
    x = allpassOnSafe (x, T (c.allpass2), read2, stored2);
    x = allpassOnSafe (x, T (c.allpass3), read3, stored3);
    return softClip (x);
}

template <typename T>
forcedinline T ReverbCore::lateAllpasses (const TankCoefficients& c, T t, T lateDamped, T read1, T read2, T& stored1, T& stored2) noexcept
{
    auto y = softClip (t * T (c.lateSend) + lateDamped * T (c.lateLoopGain));
    y = allpassOnSafe (y, T (c.late1), read1, stored1);
    y = allpassOnSafe (y, T (c.late2), read2, stored2);
    return softClip (y);
}

// Damping, the two-band loop gain, the tank allpasses and the late tank: the part of a sample
// that feeds back into itself.
forcedinline void ReverbCore::runTankChain (const TankCoefficients& c, float x, float diffused, const float (&read)[NumChainLines],
                                            float (&stored)[NumChainLines]) noexcept
{
    const auto damped = onePole (dampingState, c.damping, x);
    const auto low = onePole (splitState, c.split, damped);
    const auto t = dcBlock (mainDc, mainAllpasses (c, low, damped - low, diffused, read[Allpass1], read[Allpass2], read[Allpass3],
                                                   stored[Allpass1], stored[Allpass2], stored[Allpass3]));
    stored[MainLine] = t;

    const auto l = onePole (lateDampState, lateDampCoefficient, read[LateLine]);
    stored[LateLine] = dcBlock (lateDc, lateAllpasses (c, t, l, read[LateAllpass1], read[LateAllpass2], stored[LateAllpass1],
                                                       stored[LateAllpass2]));
}

template <bool stereo>
forcedinline ReverbCore::TankTaps ReverbCore::processTank (const BlockValues& block, const Modulation& mod, float D) noexcept
{
    const auto& v = block.values;
    const auto& fixed = block.taps;
    const auto K = v[ModDepth];
    const auto s1 = mod.s1, s2 = mod.s2, randomNow = mod.random;
    TankTaps taps;

    // Main tank taps, before this sample's write.
    taps.o1 = mainTank.read (fixed[OutTap1Read]);
    taps.o3 = mainTank.read (fixed[OutTap3Read]);
    taps.o2 = stereo ? mainTank.read (fixed[OutTap2Read]) : 0.0f;
    taps.o4 = stereo ? mainTank.read (fixed[OutTap4Read]) : 0.0f;
    const auto loop = mainTank.read (fixed[RecircRead]);
    const auto x = mixTankTaps (block, loop, mainTank.read (fixed[CrossTap1Read]), mainTank.read (fixed[CrossTap2Read]),
                                mainTank.read (fixed[CrossTap3Read]), mainTank.read (fixed[CrossTap4Read]), taps.h, taps.hs, taps.q, taps.qs);

    // Each line is read before the chain stores into it.
    float read[NumChainLines] {}, stored[NumChainLines];
    read[Allpass1] = tankAllpass1.read (tankAllpass1.modulatedTap ((0.18f * randomNow + s1) * K, tankAllpass1Depth));
    read[Allpass2] = tankAllpass2.read (fixed[TankAllpass2Read]);
    read[Allpass3] = tankAllpass3.read (tankAllpass3.modulatedTap ((0.63f * s2 - 0.11f * randomNow) * K, tankAllpass3Depth));
    read[LateLine] = lateTank.read (fixed[LateRead]);
    read[LateAllpass1] = lateAllpass1.read (lateAllpass1.modulatedTap (0.17f * s1, lateDepth));
    read[LateAllpass2] = lateAllpass2.read (lateAllpass2.modulatedTap (0.11f * s2, 0.75f * lateDepth));

    runTankChain (tankCoefficients (block), x, D, read, stored);

    tankAllpass1.write (stored[Allpass1]);
    tankAllpass2.write (stored[Allpass2]);
    tankAllpass3.write (stored[Allpass3]);
    mainTank.write (stored[MainLine]);
    lateAllpass1.write (stored[LateAllpass1]);
    lateAllpass2.write (stored[LateAllpass2]);
    lateTank.write (stored[LateLine]);
    taps.c62 = lateTank.read (fixed[Late62Read]);
    taps.c84 = lateTank.read (fixed[Late84Read]);
    return taps;
}

template <bool stereo>
bool ReverbCore::readTankAhead (const BlockValues& block, const ModulationRun& mod, int n, TankRun& run) noexcept
{
    const auto& v = block.values;
    const auto& fixed = block.taps;
    const FixedTap mainReads[] = { OutTap1Read, OutTap3Read, RecircRead, CrossTap1Read, CrossTap2Read, CrossTap3Read, CrossTap4Read,
                                   stereo ? OutTap2Read : OutTap1Read, stereo ? OutTap4Read : OutTap1Read };
    auto ahead = true;

    for (const auto tap : mainReads)
        ahead = ahead && ReverbLine::readsAhead (fixed[tap], n, 0);

    ahead = ahead && ReverbLine::readsAhead (fixed[TankAllpass2Read], n, 0) && ReverbLine::readsAhead (fixed[LateRead], n, 0)
            && ReverbLine::readsAhead (fixed[Late62Read], n, 1) && ReverbLine::readsAhead (fixed[Late84Read], n, 1);

    if (! ahead)
        return false;

    // The modulation of the four moving allpasses, four samples at a time.
    const auto K = v[ModDepth];
    float moving[4][ReverbLine::maxRun];

    overLanes (n,
               [&] (int j, auto lanes)
               {
                   using T = decltype (lanes);
                   const auto s1 = loadLanes<T> (mod.s1 + j), s2 = loadLanes<T> (mod.s2 + j), randomNow = loadLanes<T> (mod.random + j);
                   storeLanes ((T (0.18f) * randomNow + s1) * T (K), moving[0] + j);
                   storeLanes ((T (0.63f) * s2 - T (0.11f) * randomNow) * T (K), moving[1] + j);
                   storeLanes (T (0.17f) * s1, moving[2] + j);
                   storeLanes (T (0.11f) * s2, moving[3] + j);
               });

    if (! tankAllpass1.readAheadModulated (moving[0], tankAllpass1Depth, n, run.read[Allpass1])
        || ! tankAllpass3.readAheadModulated (moving[1], tankAllpass3Depth, n, run.read[Allpass3])
        || ! lateAllpass1.readAheadModulated (moving[2], lateDepth, n, run.read[LateAllpass1])
        || ! lateAllpass2.readAheadModulated (moving[3], 0.75f * lateDepth, n, run.read[LateAllpass2]))
        return false;

    float reads[std::size (mainReads)][ReverbLine::maxRun];

    for (size_t k = 0; k < std::size (mainReads); ++k)
        mainTank.readAhead (fixed[mainReads[k]], n, 0, reads[k]);

    lateTank.readAhead (fixed[Late62Read], n, 1, run.output[OutC62]);
    lateTank.readAhead (fixed[Late84Read], n, 1, run.output[OutC84]);

    overLanes (n,
               [&] (int j, auto lanes)
               {
                   using T = decltype (lanes);
                   const auto o1 = loadLanes<T> (reads[0] + j), o3 = loadLanes<T> (reads[1] + j);
                   storeLanes (o1, run.output[OutO1] + j);
                   storeLanes (o3, run.output[OutO3] + j);
                   storeLanes (stereo ? loadLanes<T> (reads[7] + j) : T (0.0f), run.output[OutO2] + j);
                   storeLanes (stereo ? loadLanes<T> (reads[8] + j) : T (0.0f), run.output[OutO4] + j);
                   T h, hs, q, qs;
                   const auto loop = mixTankTaps (block, loadLanes<T> (reads[2] + j), loadLanes<T> (reads[3] + j), loadLanes<T> (reads[4] + j),
                                                  loadLanes<T> (reads[5] + j), loadLanes<T> (reads[6] + j), h, hs, q, qs);
                   storeLanes (loop, run.loopInput + j);
                   storeLanes (h, run.output[OutH] + j);
                   storeLanes (hs, run.output[OutHs] + j);
                   storeLanes (q, run.output[OutQ] + j);
                   storeLanes (qs, run.output[OutQs] + j);
               });

    tankAllpass2.readAhead (fixed[TankAllpass2Read], n, 0, run.read[Allpass2]);
    lateTank.readAhead (fixed[LateRead], n, 0, run.read[LateLine]);
    run.coefficients = tankCoefficients (block);
    return true;
}

ReverbCore::TankTaps ReverbCore::tankTapsAt (const TankRun& run, int j) noexcept
{
    const auto& t = run.output;
    return { t[OutO1][j], t[OutO2][j], t[OutO3][j], t[OutO4][j], t[OutH][j], t[OutHs][j], t[OutQ][j], t[OutQs][j], t[OutC62][j], t[OutC84][j] };
}

// The input section's diffusers and early reflections at sample j, or at j ... j + 3 lane by lane.
template <typename T>
forcedinline void ReverbCore::inputAt (const BlockValues& block, InputRun& run, int j) const noexcept
{
    T read[NumInputLines], stored[NumInputLines], early[5], left, right;

    for (int k = 0; k < NumInputLines; ++k)
        read[k] = loadLanes<T> (run.read[k] + j);

    for (int k = 0; k < 5; ++k)
        early[k] = loadLanes<T> (run.early[k] + j);

    storeLanes (diffuse (run.coefficients, loadLanes<T> (run.filtered + j), read, stored), run.diffused + j);
    earlyStereo (block, early, read[EarlySide], stored[EarlySide], left, right);
    storeLanes (left, run.earlyLeft + j);
    storeLanes (right, run.earlyRight + j);

    for (int k = 0; k < NumInputLines; ++k)
        storeLanes (stored[k], run.stored[k] + j);
}

// What a run of the input section stores into its lines.
void ReverbCore::storeInputRun (const InputRun& run, int n) noexcept
{
    predelayLine.writeRun (run.send, n);
    earlyLine.writeRun (run.send, n);
    diffuser1.writeRun (run.stored[Diffuser1], n);
    diffuser2.writeRun (run.stored[Diffuser2], n);
    diffuser3.writeRun (run.stored[Diffuser3], n);
    earlySide.writeRun (run.stored[EarlySide], n);
}

// The input sections of one or two cores over a run read ahead. Their filters feed back from
// sample to sample: the DC blockers of one group of four samples and the low-passes of the group
// before go side by side in one register, while the diffusers take the group before that.
template <size_t N>
void ReverbCore::runInputs (const std::array<ReverbCore*, N>& cores, const std::array<const BlockValues*, N>& blocks,
                            const std::array<InputRun*, N>& runs, const std::array<const float*, N>& lefts,
                            const std::array<const float*, N>& rights, int n) noexcept
{
    static_assert (N == 1 || N == 2);
    using kestrum::amp::Float4;

    // Lanes k: core k's DC blocker (its state y); lanes 2 + k: its low-pass.
    std::array<DcBlocker, N> dc;
    float state[4] {}, gain[4] {};

    for (size_t k = 0; k < N; ++k)
    {
        dc[k] = cores[k]->inputDc;
        state[k] = dc[k].y1;
        gain[k] = 0.9997f;
        state[2 + k] = cores[k]->inputLowpassState;
        gain[2 + k] = 1.0f - runs[k]->coefficients.lowpass;
    }

    const auto groups = n / 4;

    if (groups > 0)
    {
        auto recursion = Float4::load (state);
        const auto gains = Float4::load (gain);
        std::array<Float4, N> last;

        for (size_t k = 0; k < N; ++k)
            last[k] = Float4 (dc[k].x1);

        const auto within = [groups] (int g) { return g >= 0 && g < groups; };

        for (int g = 0; g < groups + 2; ++g)
        {
            const auto dcOn = within (g), lowpassOn = within (g - 1);

            if (dcOn || lowpassOn)
            {
                Float4 steps[4];

                for (size_t k = 0; k < N; ++k)
                {
                    if (dcOn)
                    {
                        const auto in = ReverbLine::safe ((Float4::load (lefts[k] + 4 * g) + Float4::load (rights[k] + 4 * g)) * Float4 (0.5f));
                        steps[k] = in - precedingSamples (last[k], in);
                        last[k] = in;
                    }

                    if (lowpassOn)
                        steps[2 + k] = Float4 (runs[k]->coefficients.lowpass) * ReverbLine::safe (Float4::load (runs[k]->send + 4 * (g - 1)));
                }

                recurseHalves (recursion, gains, steps, dcOn, lowpassOn);

                for (size_t k = 0; k < N; ++k)
                {
                    if (dcOn)
                        (steps[k] * Float4 (blocks[k]->values[SendGain])).store (runs[k]->send + 4 * g);

                    // The low-pass passes on its state, the step's result flushed.
                    if (lowpassOn)
                        flush (steps[2 + k]).store (runs[k]->filtered + 4 * (g - 1));
                }
            }

            if (within (g - 2))
                for (size_t k = 0; k < N; ++k)
                    cores[k]->template inputAt<Float4> (*blocks[k], *runs[k], 4 * (g - 2));
        }

        recursion.store (state);

        for (size_t k = 0; k < N; ++k)
        {
            float lastIn[4];
            last[k].store (lastIn);
            dc[k] = { lastIn[3], state[k] };
        }
    }

    // The run's last samples one at a time, with the same arithmetic per sample.
    for (int i = 4 * groups; i < n; ++i)
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            const auto m = dcBlock (dc[k], safe ((lefts[k][i] + rights[k][i]) * 0.5f)) * blocks[k]->values[SendGain];
            run.send[i] = m;
            run.filtered[i] = onePole (state[2 + k], run.coefficients.lowpass, m);
            cores[k]->template inputAt<float> (*blocks[k], run, i);
        }
    }

    for (size_t k = 0; k < N; ++k)
    {
        cores[k]->inputDc = dc[k];
        cores[k]->inputLowpassState = state[2 + k];
        cores[k]->storeInputRun (*runs[k], n);
    }
}

// The tanks' filters that feed back, a lane per filter and core: lanes k hold core k's damping,
// split and DC blockers, lanes 2 + k core k's late damping. The DC blockers keep their last input
// (x) and output (y).
template <size_t N>
struct ReverbCore::TankFilterLanes
{
    float damping[4] {}, dampingCoefficient[4] {}, split[4] {}, splitCoefficient[4] {};
    float mainX[4] {}, mainY[4] {}, lateX[4] {}, lateY[4] {};

    forcedinline TankFilterLanes (const std::array<ReverbCore*, N>& cores, const std::array<TankRun*, N>& runs) noexcept
    {
        for (size_t k = 0; k < N; ++k)
        {
            const auto& core = *cores[k];
            const auto& c = runs[k]->coefficients;
            damping[k] = core.dampingState;
            dampingCoefficient[k] = c.damping;
            damping[2 + k] = core.lateDampState;
            dampingCoefficient[2 + k] = core.lateDampCoefficient;
            split[k] = core.splitState;
            splitCoefficient[k] = c.split;
            mainX[k] = core.mainDc.x1;
            mainY[k] = core.mainDc.y1;
            lateX[k] = core.lateDc.x1;
            lateY[k] = core.lateDc.y1;
        }
    }

    forcedinline void keepIn (const std::array<ReverbCore*, N>& cores) const noexcept
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& core = *cores[k];
            core.dampingState = damping[k];
            core.lateDampState = damping[2 + k];
            core.splitState = split[k];
            core.mainDc = { mainX[k], mainY[k] };
            core.lateDc = { lateX[k], lateY[k] };
        }
    }

    // One sample of core k's tank, the same arithmetic as a group's.
    forcedinline void runSample (size_t k, TankRun& run, const float* diffused, int j) noexcept
    {
        const auto& c = run.coefficients;
        const auto damped = onePole (damping[k], c.damping, run.loopInput[j]);
        const auto low = onePole (split[k], c.split, damped);
        const auto lateDamped = onePole (damping[2 + k], dampingCoefficient[2 + k], run.read[LateLine][j]);
        DcBlocker mainDc { mainX[k], mainY[k] }, lateDc { lateX[k], lateY[k] };
        const auto t = dcBlock (mainDc, mainAllpasses (c, low, damped - low, diffused[j], run.read[Allpass1][j], run.read[Allpass2][j],
                                                       run.read[Allpass3][j], run.stored[Allpass1][j], run.stored[Allpass2][j],
                                                       run.stored[Allpass3][j]));
        run.stored[MainLine][j] = t;
        run.stored[LateLine][j] = dcBlock (lateDc, lateAllpasses (c, t, lateDamped, run.read[LateAllpass1][j], run.read[LateAllpass2][j],
                                                                  run.stored[LateAllpass1][j], run.stored[LateAllpass2][j]));
        mainX[k] = mainDc.x1;
        mainY[k] = mainDc.y1;
        lateX[k] = lateDc.x1;
        lateY[k] = lateDc.y1;
    }
};

// The tanks' stages over groups of four samples, as a pipeline: each pass takes the damping of
// one group, the main allpasses of the group before, the DC blockers of the two groups before
// that (main) and of the fourth before (late), and the late allpasses of the third before. No
// stage of a pass waits on another, so the processor overlaps their chains. The filters' states
// stay in registers from the first pass to the last.
template <size_t N>
struct ReverbCore::TankPipeline
{
    using Float4 = kestrum::amp::Float4;

    // Passes after the last group's first, until its late DC blockers are done.
    static constexpr int lag = 4;

    forcedinline TankPipeline (const TankFilterLanes<N>& lanes, const std::array<TankRun*, N>& tankRuns,
                               const std::array<const float*, N>& diffusedInputs, int groupCount) noexcept
        : runs (tankRuns), diffused (diffusedInputs), dampingCoefficient (lanes.dampingCoefficient), groups (groupCount),
          dampingState (Float4::load (lanes.damping)), splitState (Float4::load (lanes.split)),
          dampingGain (gainOf (lanes.dampingCoefficient)), splitGain (gainOf (lanes.splitCoefficient)),
          splitCoefficient (Float4::load (lanes.splitCoefficient))
    {
        float dcState[4] {};

        for (size_t k = 0; k < N; ++k)
        {
            dcState[k] = lanes.mainY[k];
            dcState[2 + k] = lanes.lateY[k];
        }

        dc = Float4::load (dcState);

        for (size_t k = 0; k < N; ++k)
        {
            mainLast[k] = Float4 (lanes.mainX[k]);
            lateLast[k] = Float4 (lanes.lateX[k]);
        }
    }

    forcedinline void pass (int g) noexcept
    {
        if (within (g))
            dampAndSplit (4 * g);

        if (within (g - 1))
            mainAllpassGroup (4 * (g - 1));

        dcBlockGroups (g);

        if (within (g - 3))
            lateAllpassGroup (4 * (g - 3));
    }

    forcedinline void keepIn (TankFilterLanes<N>& lanes) const noexcept
    {
        float dcState[4] {};
        dampingState.store (lanes.damping);
        splitState.store (lanes.split);
        dc.store (dcState);

        for (size_t k = 0; k < N; ++k)
        {
            lanes.mainY[k] = dcState[k];
            lanes.lateY[k] = dcState[2 + k];
            float last[4];
            mainLast[k].store (last);
            lanes.mainX[k] = last[3];
            lateLast[k].store (last);
            lanes.lateX[k] = last[3];
        }
    }

private:
    static forcedinline Float4 gainOf (const float (&coefficient)[4]) noexcept
    {
        return Float4::of (1.0f - coefficient[0], 1.0f - coefficient[1], 1.0f - coefficient[2], 1.0f - coefficient[3]);
    }

    forcedinline bool within (int g) const noexcept { return g >= 0 && g < groups; }

    // The damping of the loop and of the late tank's return, and the split of the damped loop.
    forcedinline void dampAndSplit (int j) noexcept
    {
        Float4 damped[4], lows[4];

        for (size_t k = 0; k < N; ++k)
        {
            damped[k] = Float4 (dampingCoefficient[k]) * ReverbLine::safe (Float4::load (runs[k]->loopInput + j));
            // A line's reads are safe already, as are the damping's states.
            damped[2 + k] = Float4 (dampingCoefficient[2 + k]) * Float4::load (runs[k]->read[LateLine] + j);
        }

        transpose (damped[0], damped[1], damped[2], damped[3]);

        for (int i = 0; i < 4; ++i)
        {
            dampingState = flush (ReverbLine::safe (dampingState * dampingGain + damped[i]));
            damped[i] = dampingState;
            splitState = flush (ReverbLine::safe (splitState * splitGain + splitCoefficient * dampingState));
            lows[i] = splitState;
        }

        transpose (damped[0], damped[1], damped[2], damped[3]);
        transpose (lows[0], lows[1], lows[2], lows[3]);

        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            lows[k].store (run.low + j);
            (damped[k] - lows[k]).store (run.high + j);
            damped[2 + k].store (run.lateDamped + j);
        }
    }

    // The main allpasses; soft-clipped, so safe already as the DC blocker's input.
    forcedinline void mainAllpassGroup (int j) noexcept
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            Float4 s1, s2, s3;
            const auto in = mainAllpasses (run.coefficients, Float4::load (run.low + j), Float4::load (run.high + j),
                                           Float4::load (diffused[k] + j), Float4::load (run.read[Allpass1] + j),
                                           Float4::load (run.read[Allpass2] + j), Float4::load (run.read[Allpass3] + j), s1, s2, s3);
            s1.store (run.stored[Allpass1] + j);
            s2.store (run.stored[Allpass2] + j);
            s3.store (run.stored[Allpass3] + j);
            (in - precedingSamples (mainLast[k], in)).store (run.mainStep + j);
            mainLast[k] = in;
        }
    }

    // The main DC blockers (lanes k, two groups back) and the late ones (lanes 2 + k, four groups
    // back) in one register.
    forcedinline void dcBlockGroups (int g) noexcept
    {
        const auto mainOn = within (g - 2), lateOn = within (g - 4);

        if (! (mainOn || lateOn))
            return;

        Float4 steps[4];

        for (size_t k = 0; k < N; ++k)
        {
            if (mainOn)
                steps[k] = Float4::load (runs[k]->mainStep + 4 * (g - 2));

            if (lateOn)
                steps[2 + k] = Float4::load (runs[k]->lateStep + 4 * (g - 4));
        }

        recurseHalves (dc, dcGain, steps, mainOn, lateOn);

        for (size_t k = 0; k < N; ++k)
        {
            if (mainOn)
                steps[k].store (runs[k]->stored[MainLine] + 4 * (g - 2));

            if (lateOn)
                steps[2 + k].store (runs[k]->stored[LateLine] + 4 * (g - 4));
        }
    }

    // The late tank's allpasses.
    forcedinline void lateAllpassGroup (int j) noexcept
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            Float4 s1, s2;
            const auto in = lateAllpasses (run.coefficients, Float4::load (run.stored[MainLine] + j), Float4::load (run.lateDamped + j),
                                           Float4::load (run.read[LateAllpass1] + j), Float4::load (run.read[LateAllpass2] + j), s1, s2);
            s1.store (run.stored[LateAllpass1] + j);
            s2.store (run.stored[LateAllpass2] + j);
            (in - precedingSamples (lateLast[k], in)).store (run.lateStep + j);
            lateLast[k] = in;
        }
    }

    const std::array<TankRun*, N>& runs;
    const std::array<const float*, N>& diffused;
    const float (&dampingCoefficient)[4];
    const int groups;
    Float4 dampingState, splitState, dc;
    const Float4 dampingGain, splitGain, splitCoefficient, dcGain { 0.9997f };
    std::array<Float4, N> mainLast, lateLast;
};

// The tanks of one or two cores over a run read ahead. The filters that feed back go side by
// side in the lanes of one register, a lane per filter and core, stepping four samples at a time
// between the allpasses, which take the four samples of a core in one register.
template <size_t N>
void ReverbCore::runTanks (const std::array<ReverbCore*, N>& cores, const std::array<TankRun*, N>& runs,
                           const std::array<const float*, N>& diffused, int n) noexcept
{
    static_assert (N == 1 || N == 2);
    TankFilterLanes<N> lanes (cores, runs);
    const auto groups = n / 4;

    if (groups > 0)
    {
        TankPipeline<N> pipeline (lanes, runs, diffused, groups);

        for (int g = 0; g < groups + TankPipeline<N>::lag; ++g)
            pipeline.pass (g);

        pipeline.keepIn (lanes);
    }

    // The run's last samples one at a time, with the same arithmetic per sample.
    for (int j = 4 * groups; j < n; ++j)
        for (size_t k = 0; k < N; ++k)
            lanes.runSample (k, *runs[k], diffused[k], j);

    lanes.keepIn (cores);

    for (size_t k = 0; k < N; ++k)
        cores[k]->storeTankRun (*runs[k], n);
}

void ReverbCore::storeTankRun (const TankRun& run, int n) noexcept
{
    tankAllpass1.writeRun (run.stored[Allpass1], n);
    tankAllpass2.writeRun (run.stored[Allpass2], n);
    tankAllpass3.writeRun (run.stored[Allpass3], n);
    mainTank.writeRun (run.stored[MainLine], n);
    lateAllpass1.writeRun (run.stored[LateAllpass1], n);
    lateAllpass2.writeRun (run.stored[LateAllpass2], n);
    lateTank.writeRun (run.stored[LateLine], n);
}

forcedinline ReverbCore::OutputCoefficients ReverbCore::outputCoefficients() const noexcept
{
    OutputCoefficients c;
    c.side1 = std::clamp (sideAllpass1.gain * sideAllpass1Scale, -0.999f, 0.999f);
    c.side3 = sideAllpass3.gain;
    c.side2 = std::clamp (sideAllpass2.gain * sideAllpass2Scale, -0.999f, 0.999f);
    return c;
}

template <typename T>
forcedinline T ReverbCore::sideInput (const BlockValues& block, const T* t, T EL, T ER) const noexcept
{
    const auto& v = block.values;
    return (t[OutO1] - t[OutO2]) * T (0.3676955f) + (t[OutO3] - t[OutO4]) * T (0.15556349f)
           + (T (0.34f) * t[OutHs] + T (0.5f) * t[OutQs]) * T (v[SideLevel]) + t[OutHs] * T (0.1f + 0.14f * v[StereoSpread]) * T (sign[0])
           + (EL - ER) * T (0.9f - 0.28f * v[EarlyTrim]) * T (v[EarlyLevel]) * T (0.5f)
           + T (v[LateLevel] * 0.3f) * (t[OutC62] - t[OutC84] * T (sign[3])) * T (0.5f);
}

template <typename T>
forcedinline T ReverbCore::sideAllpasses (const BlockValues& block, const OutputCoefficients& c, T input, const T (&read)[NumSideLines],
                                          T (&stored)[NumSideLines]) const noexcept
{
    const auto a = ReverbLine::allpassStep (input, T (c.side1), read[Side1], stored[Side1]);
    const auto b = allpassOnSafe (a, T (c.side3), read[Side3], stored[Side3]);
    const auto d = ReverbLine::allpassStep (T (0.26f) * b + T (0.74f) * a, T (c.side2), read[Side2], stored[Side2]);
    return a + T (block.values[StereoSpread]) * (T (0.32f) * d + T (0.68f) * a - a);
}

template <typename T>
forcedinline T ReverbCore::midSignal (const BlockValues& block, const T* t, T EL, T ER) const noexcept
{
    const auto& v = block.values;
    const auto xo = (0.35f + 0.325f * v[StereoWidth]) * v[CrossOutput];
    return t[OutQ] * T (0.018f) * T (xo) + T (v[LateLevel]) * (T (0.38f) * t[OutC84] + T (0.62f) * t[OutC62]) + T (0.12f) * t[OutH]
           + T (0.17f) * t[OutQ] + (t[OutO3] + t[OutO4]) * T (0.16263457f) + (t[OutO1] + t[OutO2]) * T (0.33941123f)
           + (EL + ER) * T (v[EarlyLevel]) * T (0.72f - 0.28f * v[EarlyTrim]) * T (0.5f);
}

// Mid and side to left and right at the width.
template <typename T>
forcedinline void ReverbCore::widen (const BlockValues& block, T qs, T mid, T side, T sideLowpassed, T& left, T& right) const noexcept
{
    const auto& v = block.values;
    const auto xo = (0.35f + 0.325f * v[StereoWidth]) * v[CrossOutput];
    const auto S = qs * T (0.05f) * T (xo) + sideLowpassed * T (v[SideLowpassBlend]) + side * T (1.0f - v[SideLowpassBlend]);
    const auto L0 = mid + S;
    const auto R0 = mid - S;
    const auto w = std::clamp (v[StereoWidth], 0.0f, 2.0f);
    left = L0 * T (1.0f + w) * T (0.5f) + R0 * T (1.0f - w) * T (0.5f);
    right = R0 * T (1.0f + w) * T (0.5f) + L0 * T (1.0f - w) * T (0.5f);
}

// Output low-pass blend, presence, saturation and the dry mix; left and right hold the dry input.
forcedinline void ReverbCore::finishStereo (const BlockValues& block, float L1, float R1, float& left, float& right) noexcept
{
    const auto& v = block.values;
    const auto blend = v[OutputLowpassBlend];
    const auto L2 = onePole (outputLowpassState[0], outputLowpassCoefficient, L1) * blend + L1 * (1.0f - blend);
    const auto R2 = onePole (outputLowpassState[1], outputLowpassCoefficient, R1) * blend + R1 * (1.0f - blend);
    const auto L3 = L2 + (L2 - onePole (presenceState[0], presenceCoefficient, L2)) * 0.18f * v[Presence];
    const auto R3 = R2 + (R2 - onePole (presenceState[1], presenceCoefficient, R2)) * 0.18f * v[Presence];
    left = finiteOrZero (left) * v[DryGain] + saturate (safe (L3)) * v[WetGain];
    right = finiteOrZero (right) * v[DryGain] + saturate (safe (R3)) * v[WetGain];
}

template <bool stereo>
forcedinline void ReverbCore::processOutput (const BlockValues& block, const Modulation& mod, const InputResult& in,
                                             const TankTaps& taps, float& left, float& right) noexcept
{
    const auto& v = block.values;
    const auto& fixed = block.taps;
    const auto K = v[ModDepth];
    const auto s3 = mod.s3;
    const auto [o1, o2, o3, o4, h, hs, q, qs, c62, c84] = taps;

    if constexpr (stereo)
    {
        const float t[NumTankOutputs] = { o1, o2, o3, o4, h, hs, q, qs, c62, c84 };
        float read[NumSideLines], stored[NumSideLines];
        read[Side1] = sideAllpass1.read (fixed[SideAllpass1Read]);
        read[Side3] = sideAllpass3.read (sideAllpass3.modulatedTap (s3 * 0.22f * K, sideDepth));
        read[Side2] = sideAllpass2.read (fixed[SideAllpass2Read]);
        const auto s0 = sideAllpasses (block, outputCoefficients(), sideInput (block, t, in.earlyLeft, in.earlyRight), read, stored);
        sideAllpass1.write (stored[Side1]);
        sideAllpass3.write (stored[Side3]);
        sideAllpass2.write (stored[Side2]);
        const auto lp = onePole (sideLowpassState, sideLowpassCoefficient, s0);
        float L1, R1;
        widen (block, qs, midSignal (block, t, in.earlyLeft, in.earlyRight), s0, lp, L1, R1);
        finishStereo (block, L1, R1, left, right);
    }
    else
    {
        juce::ignoreUnused (o2, o4, hs, qs, K, s3, fixed);
        const auto xL = left;
        const auto early = in.earlyLeft;
        const auto y0 = v[LateLevel] * (0.38f * c84 + 0.62f * c62) + early * v[EarlyLevel] + 0.15f * q + 0.21f * o3 + 0.56f * o1 + 0.1f * h;
        const auto blend = v[OutputLowpassBlend];
        const auto y2 = onePole (outputLowpassState[0], outputLowpassCoefficient, y0) * blend + y0 * (1.0f - blend);
        const auto y3 = y2 + (y2 - onePole (presenceState[0], presenceCoefficient, y2)) * 0.18f * v[Presence];
        left = finiteOrZero (xL) * v[DryGain] + saturate (safe (y3)) * v[WetGain];
    }
}

// A stereo run of the output section with the side allpasses' delayed samples read first.
bool ReverbCore::readOutputAhead (const BlockValues& block, const ModulationRun& mod, int n, OutputRun& run) const noexcept
{
    const auto& fixed = block.taps;
    const auto K = block.values[ModDepth];

    if (! ReverbLine::readsAhead (fixed[SideAllpass1Read], n, 0) || ! ReverbLine::readsAhead (fixed[SideAllpass2Read], n, 0))
        return false;

    float m[ReverbLine::maxRun];

    for (int j = 0; j < n; ++j)
        m[j] = mod.s3[j] * 0.22f * K;

    if (! sideAllpass3.readAheadModulated (m, sideDepth, n, run.read[Side3]))
        return false;

    sideAllpass1.readAhead (fixed[SideAllpass1Read], n, 0, run.read[Side1]);
    sideAllpass2.readAhead (fixed[SideAllpass2Read], n, 0, run.read[Side2]);
    run.coefficients = outputCoefficients();
    return true;
}

// The side path's allpasses and the mid signal at sample j, or at j ... j + 3 lane by lane.
template <typename T>
forcedinline void ReverbCore::sideAt (const BlockValues& block, const InputRun& input, const TankRun& tank, OutputRun& run, int j) const noexcept
{
    T t[NumTankOutputs], read[NumSideLines], stored[NumSideLines];

    for (int k = 0; k < NumTankOutputs; ++k)
        t[k] = loadLanes<T> (tank.output[k] + j);

    for (int k = 0; k < NumSideLines; ++k)
        read[k] = loadLanes<T> (run.read[k] + j);

    const auto EL = loadLanes<T> (input.earlyLeft + j), ER = loadLanes<T> (input.earlyRight + j);
    storeLanes (sideAllpasses (block, run.coefficients, sideInput (block, t, EL, ER), read, stored), run.side + j);
    storeLanes (midSignal (block, t, EL, ER), run.mid + j);

    for (int k = 0; k < NumSideLines; ++k)
        storeLanes (stored[k], run.stored[k] + j);
}

// Mid and side to left and right at sample j (or four), once the side is low-passed.
template <typename T>
forcedinline void ReverbCore::widenAt (const BlockValues& block, const TankRun& tank, OutputRun& run, int j) const noexcept
{
    T l, r;
    widen (block, loadLanes<T> (tank.output[OutQs] + j), loadLanes<T> (run.mid + j), loadLanes<T> (run.side + j),
           loadLanes<T> (run.sideLowpassed + j), l, r);
    storeLanes (l, run.left + j);
    storeLanes (r, run.right + j);
}

// The output sections of one or two cores over a run. The side low-passes, which feed back, go
// side by side in one register, a group of four samples behind the side allpasses and one ahead
// of the widening, so no stage of a pass waits on another.
template <size_t N>
void ReverbCore::runOutputs (const std::array<ReverbCore*, N>& cores, const std::array<const BlockValues*, N>& blocks,
                             const std::array<const InputRun*, N>& inputs, const std::array<const TankRun*, N>& tanks,
                             const std::array<OutputRun*, N>& runs, int n) noexcept
{
    static_assert (N == 1 || N == 2);
    using kestrum::amp::Float4;
    float state[4] {}, coefficient[4] {}, gain[4] {};

    for (size_t k = 0; k < N; ++k)
    {
        state[k] = cores[k]->sideLowpassState;
        coefficient[k] = cores[k]->sideLowpassCoefficient;
        gain[k] = 1.0f - coefficient[k];
    }

    const auto groups = n / 4;

    if (groups > 0)
    {
        auto lowpass = Float4::load (state);
        const auto gains = Float4::load (gain);
        const auto within = [groups] (int g) { return g >= 0 && g < groups; };

        for (int g = 0; g < groups + 2; ++g)
        {
            if (within (g))
                for (size_t k = 0; k < N; ++k)
                    cores[k]->template sideAt<Float4> (*blocks[k], *inputs[k], *tanks[k], *runs[k], 4 * g);

            if (within (g - 1))
            {
                const auto j = 4 * (g - 1);
                Float4 steps[4];

                for (size_t k = 0; k < N; ++k)
                    steps[k] = Float4 (coefficient[k]) * ReverbLine::safe (Float4::load (runs[k]->side + j));

                recurseRows (lowpass, gains, steps);

                // The low-pass passes on its state, the step's result flushed.
                for (size_t k = 0; k < N; ++k)
                    flush (steps[k]).store (runs[k]->sideLowpassed + j);
            }

            if (within (g - 2))
                for (size_t k = 0; k < N; ++k)
                    cores[k]->template widenAt<Float4> (*blocks[k], *tanks[k], *runs[k], 4 * (g - 2));
        }

        lowpass.store (state);
    }

    for (int i = 4 * groups; i < n; ++i)
    {
        for (size_t k = 0; k < N; ++k)
        {
            auto& run = *runs[k];
            cores[k]->template sideAt<float> (*blocks[k], *inputs[k], *tanks[k], run, i);
            run.sideLowpassed[i] = onePole (state[k], coefficient[k], run.side[i]);
            cores[k]->template widenAt<float> (*blocks[k], *tanks[k], run, i);
        }
    }

    for (size_t k = 0; k < N; ++k)
    {
        auto& core = *cores[k];
        const auto& run = *runs[k];
        core.sideLowpassState = state[k];
        core.sideAllpass1.writeRun (run.stored[Side1], n);
        core.sideAllpass3.writeRun (run.stored[Side3], n);
        core.sideAllpass2.writeRun (run.stored[Side2], n);
    }
}

// finishStereo over a run of two cores: the filters of both channels of both cores, each feeding
// back from sample to sample, side by side in one register.
void ReverbCore::finishStereoPair (ReverbCore& a, const BlockValues& blockA, OutputRun& runA, float* aLeft, float* aRight, ReverbCore& b,
                                   const BlockValues& blockB, OutputRun& runB, float* bLeft, float* bRight, int n) noexcept
{
    using kestrum::amp::Float4;
    const auto& va = blockA.values;
    const auto& vb = blockB.values;
    const auto perCore = [] (float x, float y) { return Float4::of (x, x, y, y); };
    const auto lowpass = perCore (a.outputLowpassCoefficient, b.outputLowpassCoefficient);
    const auto blend = perCore (va[OutputLowpassBlend], vb[OutputLowpassBlend]);
    const auto unblended = perCore (1.0f - va[OutputLowpassBlend], 1.0f - vb[OutputLowpassBlend]);
    const auto presenceCoefficient = perCore (a.presenceCoefficient, b.presenceCoefficient);
    const auto presence = perCore (va[Presence], vb[Presence]);
    auto lowpassState = Float4::of (a.outputLowpassState[0], a.outputLowpassState[1], b.outputLowpassState[0], b.outputLowpassState[1]);
    auto presenceState = Float4::of (a.presenceState[0], a.presenceState[1], b.presenceState[0], b.presenceState[1]);

    // Each channel's widened samples in, its shaped samples (before saturation) out, in place.
    float* const channels[4] = { runA.left, runA.right, runB.left, runB.right };

    const auto step = [&] (Float4 x)
    {
        const auto x2 = onePole (lowpassState, lowpass, x) * blend + x * unblended;
        return x2 + (x2 - onePole (presenceState, presenceCoefficient, x2)) * Float4 (0.18f) * presence;
    };

    int j = 0;

    for (; j + 4 <= n; j += 4)
    {
        Float4 t[4];

        for (int c = 0; c < 4; ++c)
            t[c] = Float4::load (channels[c] + j);

        transpose (t[0], t[1], t[2], t[3]);

        for (auto& sample : t)
            sample = step (sample);

        transpose (t[0], t[1], t[2], t[3]);

        for (int c = 0; c < 4; ++c)
            t[c].store (channels[c] + j);
    }

    for (; j < n; ++j)
    {
        float lanes[4];
        step (Float4::of (channels[0][j], channels[1][j], channels[2][j], channels[3][j])).store (lanes);

        for (int c = 0; c < 4; ++c)
            channels[c][j] = lanes[c];
    }

    float states[8];
    lowpassState.store (states);
    presenceState.store (states + 4);
    a.outputLowpassState = { states[0], states[1] };
    b.outputLowpassState = { states[2], states[3] };
    a.presenceState = { states[4], states[5] };
    b.presenceState = { states[6], states[7] };

    float* const outputs[4] = { aLeft, aRight, bLeft, bRight };

    for (int c = 0; c < 4; ++c)
    {
        const auto& v = c < 2 ? va : vb;
        const auto dryGain = v[DryGain], wetGain = v[WetGain];
        auto* out = outputs[c];
        const auto* shaped = channels[c];

        overLanes (n,
                   [&] (int i, auto lanes)
                   {
                       using T = decltype (lanes);
                       const auto wet = saturate (ReverbLine::safe (loadLanes<T> (shaped + i)));
                       storeLanes (finiteOrZero (loadLanes<T> (out + i)) * T (dryGain) + wet * T (wetGain), out + i);
                   });
    }
}

template <bool stereo>
forcedinline void ReverbCore::processFrame (BlockValues& block, float& left, float& right) noexcept
{
    // Ramps.
    auto& v = block.values;
    if (block.anyRamping)
    {
        for (size_t r = 0; r < (size_t) NumRamps; ++r)
            v[r] = ramps[r].getNextValue();

        findTaps (block);
    }

    const auto mod = advanceModulation (block);
    const auto in = processInput<stereo> (block, mod, left, stereo ? right : 0.0f);
    const auto taps = processTank<stereo> (block, mod, in.diffused);
    processOutput<stereo> (block, mod, in, taps, left, right);
}

template <bool stereo>
void ReverbCore::process (float* left, float* right, int numSamples) noexcept
{
    auto block = beginBlock();
    float unusedRight = 0.0f;

    if (block.anyRamping)
    {
        for (int i = 0; i < numSamples; ++i)
            processFrame<stereo> (block, left[i], stereo ? right[i] : unusedRight);

        return;
    }

    ModulationRun mod;
    std::array<TankTaps, stageRun> taps;
    TankRun run;
    InputRun input;

    for (int start = 0; start < numSamples; start += stageRun)
    {
        const auto n = std::min (stageRun, numSamples - start);
        auto* l = left + start;
        auto* r = stereo ? right + start : nullptr;

        advanceModulations<1> ({ this }, { &block }, n, { &mod });

        if (stereo && readInputAhead (block, mod, n, input))
        {
            runInputs<1> ({ this }, { &block }, { &input }, { l }, { r }, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                input.keep (i, processInput<stereo> (block, mod.at (i), l[i], stereo ? r[i] : 0.0f));
        }

        if (readTankAhead<stereo> (block, mod, n, run))
        {
            runTanks<1> ({ this }, { &run }, { input.diffused }, n);

            for (int i = 0; i < n; ++i)
                taps[(size_t) i] = tankTapsAt (run, i);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                taps[(size_t) i] = processTank<stereo> (block, mod.at (i), input.diffused[i]);
        }

        for (int i = 0; i < n; ++i)
            processOutput<stereo> (block, mod.at (i), input.at (i), taps[(size_t) i], l[i], stereo ? r[i] : unusedRight);
    }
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
    if (blockA.anyRamping || blockB.anyRamping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            a.processFrame<true> (blockA, aLeft[i], aRight[i]);
            b.processFrame<true> (blockB, bLeft[i], bRight[i]);
        }

        return;
    }

    // Settled: each stage over a run of samples, the tanks still a sample of each in turn.
    ModulationRun modA, modB;
    std::array<TankTaps, stageRun> tapsA, tapsB;
    TankRun runA, runB;
    InputRun inputA, inputB;
    OutputRun outputA, outputB;

    for (int start = 0; start < numSamples; start += stageRun)
    {
        const auto n = std::min (stageRun, numSamples - start);

        advanceModulations<2> ({ &a, &b }, { &blockA, &blockB }, n, { &modA, &modB });

        const auto inputAheadA = a.readInputAhead (blockA, modA, n, inputA);
        const auto inputAheadB = b.readInputAhead (blockB, modB, n, inputB);

        if (inputAheadA && inputAheadB)
        {
            runInputs<2> ({ &a, &b }, { &blockA, &blockB }, { &inputA, &inputB }, { aLeft + start, bLeft + start },
                          { aRight + start, bRight + start }, n);
        }
        else
        {
            for (auto [core, block, ahead, mod, input, l, r] :
                 { std::tuple (&a, &blockA, inputAheadA, &modA, &inputA, aLeft + start, aRight + start),
                   std::tuple (&b, &blockB, inputAheadB, &modB, &inputB, bLeft + start, bRight + start) })
            {
                if (ahead)
                    runInputs<1> ({ core }, { block }, { input }, { l }, { r }, n);
                else
                    for (int i = 0; i < n; ++i)
                        input->keep (i, core->processInput<true> (*block, mod->at (i), l[i], r[i]));
            }
        }

        const auto aheadA = a.readTankAhead<true> (blockA, modA, n, runA);
        const auto aheadB = b.readTankAhead<true> (blockB, modB, n, runB);

        if (aheadA && aheadB)
        {
            runTanks<2> ({ &a, &b }, { &runA, &runB }, { inputA.diffused, inputB.diffused }, n);
        }
        else
        {
            for (auto [core, block, ahead, mod, input, taps, run] : { std::tuple (&a, &blockA, aheadA, &modA, &inputA, &tapsA, &runA),
                                                                      std::tuple (&b, &blockB, aheadB, &modB, &inputB, &tapsB, &runB) })
            {
                if (ahead)
                    runTanks<1> ({ core }, { run }, { input->diffused }, n);
                else
                    for (int i = 0; i < n; ++i)
                        (*taps)[(size_t) i] = core->processTank<true> (*block, mod->at (i), input->diffused[i]);
            }
        }

        const auto outputAheadA = inputAheadA && aheadA && a.readOutputAhead (blockA, modA, n, outputA);
        const auto outputAheadB = inputAheadB && aheadB && b.readOutputAhead (blockB, modB, n, outputB);

        if (outputAheadA && outputAheadB)
            runOutputs<2> ({ &a, &b }, { &blockA, &blockB }, { &inputA, &inputB }, { &runA, &runB }, { &outputA, &outputB }, n);
        else if (outputAheadA)
            runOutputs<1> ({ &a }, { &blockA }, { &inputA }, { &runA }, { &outputA }, n);
        else if (outputAheadB)
            runOutputs<1> ({ &b }, { &blockB }, { &inputB }, { &runB }, { &outputB }, n);

        if (outputAheadA && outputAheadB)
        {
            finishStereoPair (a, blockA, outputA, aLeft + start, aRight + start, b, blockB, outputB, bLeft + start, bRight + start, n);
            continue;
        }

        for (auto [core, block, outputAhead, tankAhead, mod, input, taps, tank, output, l, r] :
             { std::tuple (&a, &blockA, outputAheadA, aheadA, &modA, &inputA, &tapsA, &runA, &outputA, aLeft + start, aRight + start),
               std::tuple (&b, &blockB, outputAheadB, aheadB, &modB, &inputB, &tapsB, &runB, &outputB, bLeft + start, bRight + start) })
        {
            if (outputAhead)
                for (int i = 0; i < n; ++i)
                    core->finishStereo (*block, output->left[i], output->right[i], l[i], r[i]);
            else
                for (int i = 0; i < n; ++i)
                    core->processOutput<true> (*block, mod->at (i), input->at (i),
                                               tankAhead ? tankTapsAt (*tank, i) : (*taps)[(size_t) i], l[i], r[i]);
        }
    }
}
