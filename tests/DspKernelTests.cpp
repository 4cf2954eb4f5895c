#include "dsp/ChannelSanitiser.h"
#include "dsp/common/Biquad.h"
#include "dsp/LfoSine.h"
#include "dsp/common/SampleRing.h"
#include "dsp/common/StateVariableTpt.h"
#include "processor/OutputStages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using kestrum::dsp::Biquad;
using kestrum::dsp::SampleRing;

std::vector<float> noiseWithSilence (int length, int seed)
{
    juce::Random rng (seed);
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = (i / 300) % 3 == 2 ? 0.0f : 2.0f * rng.nextFloat() - 1.0f;
    return v;
}

void design (std::vector<Biquad>& sections, double rate, float shift)
{
    for (size_t k = 0; k < sections.size(); ++k)
    {
        const float f = (60.0f + 700.0f * (float) k) * shift;
        switch (k % 4)
        {
            case 0: sections[k].setPeak (rate, f, 0.7f + 0.3f * (float) k, 2.0f); break;
            case 1: sections[k].setHighShelf (rate, f, 0.7f, 0.5f); break;
            case 2: sections[k].setHighPass (rate, f * 0.1f, 0.707f); break;
            default: sections[k].setLowPass (rate, juce::jmin (f * 4.0f, 20000.0f), 0.9f); break;
        }
    }
}

// Blocks of uneven lengths (shorter and longer than the cascade), with a redesign halfway: the
// cascade must match each section run over the block one after the other, to the bit.
template <size_t N>
void expectCascadeMatchesSectionsInTurn()
{
    SCOPED_TRACE (testing::Message() << N << " sections");
    std::vector<Biquad> cascade (N), serial (N);
    design (cascade, 48000.0, 1.0f);
    design (serial, 48000.0, 1.0f);

    std::array<Biquad*, N> pointers;
    for (size_t k = 0; k < N; ++k)
        pointers[k] = &cascade[k];

    const auto input = noiseWithSilence (4000, (int) N);
    std::vector<float> a (input), b (input);
    const int lengths[] = { 1, 3, 7, 4, 64, 128, 2, 200, 9, 511 };
    int offset = 0;
    for (int round = 0; offset < (int) input.size(); ++round)
    {
        const int n = juce::jmin (lengths[round % 10], (int) input.size() - offset);
        if (round == 12)
        {
            design (cascade, 48000.0, 1.3f);
            design (serial, 48000.0, 1.3f);
        }
        Biquad::processCascade<N> (pointers, a.data() + offset, n);
        for (auto& s : serial)
            s.process (b.data() + offset, n);
        offset += n;
    }

    ASSERT_EQ (0, std::memcmp (a.data(), b.data(), a.size() * sizeof (float)));
    // The state carried into the next block matches as well.
    std::vector<float> tailA (64, 0.0f), tailB (64, 0.0f);
    tailA[0] = tailB[0] = 1.0f;
    Biquad::processCascade<N> (pointers, tailA.data(), 64);
    for (auto& s : serial)
        s.process (tailB.data(), 64);
    EXPECT_EQ (0, std::memcmp (tailA.data(), tailB.data(), tailA.size() * sizeof (float)));
}

// Two cascades run as a pair, each with its own designs, input and history (the second starts
// from a state of its own and redesigns alone halfway), over blocks of one sample, odd and long
// ones, some run paired and some alone: each must match its sections run in turn, to the bit.
template <size_t N>
void expectPairMatchesEachCascadeInTurn()
{
    SCOPED_TRACE (testing::Message() << N << " sections, paired");
    struct Chain
    {
        std::vector<Biquad> cascade = std::vector<Biquad> (N), serial = std::vector<Biquad> (N);
        std::array<Biquad*, N> pointers {};
        std::vector<float> out, reference;

        Chain (float shift, int seed) : out (noiseWithSilence (3000, seed)), reference (out)
        {
            redesign (shift);
            for (size_t k = 0; k < N; ++k)
                pointers[k] = &cascade[k];
        }
        void redesign (float shift)
        {
            design (cascade, 48000.0, shift);
            design (serial, 48000.0, shift);
        }
        void runSerial (int offset, int n)
        {
            for (auto& s : serial)
                s.process (reference.data() + offset, n);
        }
    };
    Chain a (1.0f, 21), b (0.8f, 22);

    // A history for the second chain alone.
    auto history = noiseWithSilence (100, 23), same = history;
    Biquad::processCascade<N> (b.pointers, history.data(), 100);
    for (auto& s : b.serial)
        s.process (same.data(), 100);

    const int lengths[] = { 1, 3, 64, 7, 200, 2, 9, 511, 1, 65 };
    int offset = 0;
    for (int round = 0; offset < (int) a.out.size(); ++round)
    {
        const int n = juce::jmin (lengths[round % 10], (int) a.out.size() - offset);
        if (round == 9)
            b.redesign (1.2f);
        if (round % 4 == 3)
        {
            Biquad::processCascade<N> (a.pointers, a.out.data() + offset, n);
            Biquad::processCascade<N> (b.pointers, b.out.data() + offset, n);
        }
        else
            Biquad::processCascadePair<N> (a.pointers, a.out.data() + offset, b.pointers, b.out.data() + offset, n);
        a.runSerial (offset, n);
        b.runSerial (offset, n);
        offset += n;
    }

    EXPECT_EQ (0, std::memcmp (a.out.data(), a.reference.data(), a.out.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (b.out.data(), b.reference.data(), b.out.size() * sizeof (float)));
    EXPECT_NE (0, std::memcmp (a.out.data(), b.out.data(), a.out.size() * sizeof (float)));
}
} // namespace

TEST (BiquadCascade, MatchesTheSectionsRunInTurnBitForBit)
{
    expectCascadeMatchesSectionsInTurn<1>();
    expectCascadeMatchesSectionsInTurn<3>();
    expectCascadeMatchesSectionsInTurn<5>();
    expectCascadeMatchesSectionsInTurn<7>();
    expectCascadeMatchesSectionsInTurn<8>();
    expectCascadeMatchesSectionsInTurn<10>();
}

TEST (BiquadCascade, PairMatchesEachCascadeRunInTurnBitForBit)
{
    expectPairMatchesEachCascadeInTurn<1>();
    expectPairMatchesEachCascadeInTurn<2>();
    expectPairMatchesEachCascadeInTurn<3>();
    expectPairMatchesEachCascadeInTurn<7>();
    expectPairMatchesEachCascadeInTurn<8>();
    expectPairMatchesEachCascadeInTurn<10>();
}

// A flat peak band is left out of the cabinet equaliser's cascade while it rests. From a zero
// state it must pass every input bit for bit and stay left out; taking over the state of a boost,
// it must first let that state die away (no step), and only then be left out.
TEST (BiquadFlatSection, PassesInputUnchangedAndLetsAnOldStateDieAway)
{
    using Designs = Biquad::Designs;
    const auto input = noiseWithSilence (2000, 5);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float frequency : { 60.0f, 1000.0f, 8000.0f })
            for (const float q : { 0.6f, 0.707f, 1.25f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << frequency << " Hz, Q " << q);
                Biquad flat;
                flat.setFlat (Designs::makePeakFilter (rate, frequency, q, 1.0f));
                ASSERT_TRUE (flat.passesUnchanged());
                auto out = input;
                flat.process (out.data(), (int) out.size());
                ASSERT_EQ (0, std::memcmp (out.data(), input.data(), out.size() * sizeof (float)));
                ASSERT_TRUE (flat.passesUnchanged());

                // A 6 dB boost's state, then the flat design: the state is kept (the output does
                // not jump to the input), dies away through a pause, and once flushed the section
                // passes the input bit for bit.
                Biquad boost;
                boost.setPeak (rate, frequency, q, 2.0f);
                auto boosted = input;
                boost.process (boosted.data(), 1000);
                boost.setFlat (Designs::makePeakFilter (rate, frequency, q, 1.0f));
                EXPECT_FALSE (boost.passesUnchanged());
                int restedAt = -1;
                for (int round = 0; round < 40 && restedAt < 0; ++round)
                {
                    std::vector<float> pause (2000, 0.0f);
                    boost.process (pause.data(), (int) pause.size());
                    if (round == 0)
                        EXPECT_NE (0.0f, pause[0]);
                    if (boost.passesUnchanged())
                        restedAt = round;
                }
                ASSERT_GE (restedAt, 0);
                auto rested = input;
                boost.process (rested.data(), (int) rested.size());
                EXPECT_EQ (0, std::memcmp (rested.data(), input.data(), rested.size() * sizeof (float)));
            }
}

// The inline filter stands in for JUCE's state-variable filter in the rack delay (low-pass) and
// the reverb's wet band (high- and low-pass): at every rate and cutoff, through cutoff changes
// mid-run and loud, quiet and silent input, it must give the same samples to the bit.
TEST (StateVariableTpt, MatchesJucesFilterBitForBit)
{
    struct Case
    {
        double rate;
        std::vector<float> cutoffs;
    };
    const Case cases[] = { { 44100.0, { 7000.0f, 4000.0f, 7000.0f } },
                           { 48000.0, { 7000.0f, 4000.0f, 66.0f } },
                           { 96000.0, { 4000.0f, 7000.0f, 120.0f } },
                           { 8000.0, { 0.49f * 8000.0f, 4000.0f * 0.49f, 20.0f } } };
    const auto input = noiseWithSilence (4000, 11);

    for (const auto highPass : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.rate << (highPass ? " Hz, high-pass" : " Hz, low-pass"));
            juce::dsp::StateVariableTPTFilter<float> reference;
            reference.prepare ({ c.rate, 64, 1 });
            reference.setType (highPass ? juce::dsp::StateVariableTPTFilterType::highpass : juce::dsp::StateVariableTPTFilterType::lowpass);
            reference.setResonance (0.707f);
            kestrum::dsp::StateVariableTpt filter;

            for (size_t k = 0; k < c.cutoffs.size(); ++k)
            {
                reference.setCutoffFrequency (c.cutoffs[k]);
                filter.setCutoff (c.cutoffs[k], 0.707f, c.rate);

                for (size_t i = 0; i < input.size(); ++i)
                {
                    const auto x = (k % 2 == 0 ? 1.0f : 30.0f) * input[i];
                    ASSERT_EQ (reference.processSample (0, x), highPass ? filter.highPass (x) : filter.lowPass (x))
                        << "cutoff " << c.cutoffs[k] << ", sample " << i;
                }
            }
        }
    }
}

// The ring against a plain history: every delay, whole and fractional, across blocks that wrap.
TEST (SampleRing, DelayRunReadsTheDelayedSampleInterpolatedLinearly)
{
    const auto input = noiseWithSilence (3000, 7);
    for (const float delay : { 0.0f, 0.25f, 1.0f, 17.5f, 95.999f, 100.0f })
    {
        SCOPED_TRACE (delay);
        SampleRing ring;
        ring.allocate (102);

        std::vector<float> out (input);
        for (int offset = 0, n = 1; offset < (int) out.size(); offset += n, n = n * 3 % 257 + 1)
            ring.delayRun (out.data() + offset, juce::jmin (n, (int) out.size() - offset), delay);

        const float d = delay;
        const int whole = (int) std::floor (d);
        const float frac = d - (float) whole;
        const auto at = [&] (int i) { return i >= 0 ? input[(size_t) i] : 0.0f; };
        for (int i = 0; i < (int) input.size(); ++i)
        {
            const float v1 = at (i - whole), v2 = at (i - whole - 1);
            ASSERT_EQ (v1 + frac * (v2 - v1), out[(size_t) i]) << "sample " << i;
        }
    }
}

// A delay beyond the ring's range (or below zero) must still finish and read only inside the ring:
// the run is read back a chunk at a time, and an unclamped delay leaves no room for a chunk.
TEST (SampleRing, DelayRunBeyondItsRangeStaysInsideTheRing)
{
    const auto input = noiseWithSilence (600, 3);
    for (const float delay : { 100.5f, 101.0f, 150.0f, 1.0e6f, -3.0f })
    {
        SCOPED_TRACE (delay);
        SampleRing ring;
        ring.allocate (102);
        std::vector<float> out (input);
        for (int offset = 0; offset < (int) out.size(); offset += 64)
            ring.delayRun (out.data() + offset, juce::jmin (64, (int) out.size() - offset), delay);
        for (const auto v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// The sanitisers work four samples at a time with a scalar tail: every special value at every
// position of runs of several lengths must come out as the plain rule says, to the bit.
TEST (Sanitisers, EveryValueInEveryLaneFollowsTheRule)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 32.0f, -32.0f, 32.000004f,
                             4.0f, -4.0f, 4.5f, -31.0f, -0.0f, 1.0e-40f, 1.0e6f, 1.0000001e6f, 0.3f,
                             std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
    const auto bits = [] (float x)
    {
        std::uint32_t u;
        std::memcpy (&u, &x, sizeof u);
        return u;
    };

    // Once as is and once with denormals flushed, as the audio thread runs.
    for (const bool flushDenormals : { false, true })
    {
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals.emplace();

        for (const float special : specials)
            for (int n = 1; n <= 11; ++n)
                for (int at = 0; at < n; ++at)
                {
                    SCOPED_TRACE (testing::Message() << special << " at " << at << " of " << n);
                    std::vector<float> zeroed ((size_t) n, 0.5f), output ((size_t) n, -7.0f);
                    zeroed[(size_t) at] = output[(size_t) at] = special;

                    kestrum::amp::zeroNonFiniteOrBeyond (zeroed.data(), n, 1.0e6f);
                    float* channels[] = { output.data() };
                    sanitiseBuffer (juce::dsp::AudioBlock<float> (channels, 1, (size_t) n), 1, n);

                    for (int i = 0; i < n; ++i)
                    {
                        const float x = i == at ? special : 0.5f, y = i == at ? special : -7.0f;
                        const float kept = std::isfinite (x) && std::abs (x) <= 1.0e6f ? x : 0.0f;
                        const float clamped = std::isfinite (y) ? juce::jlimit (-4.0f, 4.0f, y) : 0.0f;
                        ASSERT_EQ (bits (kept), bits (zeroed[(size_t) i])) << i;
                        // Under flushing a denormal may leave as itself or as zero: a compiler may
                        // turn the clamp's selects into min/max instructions, which flush it.
                        const bool denormal = (bits (y) & 0x7f800000u) == 0 && (bits (y) & 0x007fffffu) != 0;
                        if (flushDenormals && denormal)
                        {
                            const auto out = bits (output[(size_t) i]);
                            ASSERT_TRUE (out == bits (y) || (out & 0x7fffffffu) == 0) << i;
                        }
                        else
                        {
                            ASSERT_EQ (bits (clamped), bits (output[(size_t) i])) << i;
                        }
                    }
                }
    }
}

// The peak meter reads four samples at a time with a scalar tail: whatever sits at any position of
// either channel, it must hold the largest magnitude, NaN passed over, as the plain loop does.
TEST (PeakMeter, HoldsTheLargestMagnitudeFromEveryLane)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf, -3.0f, 2.5f, -0.0f, 1.0e-40f };

    for (const float special : specials)
        for (int n = 1; n <= 11; ++n)
            for (int at = 0; at < 2 * n; ++at)
            {
                SCOPED_TRACE (testing::Message() << special << " at " << at << " of " << n);
                std::vector<float> left ((size_t) n), right ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    left[(size_t) i] = 0.01f * (float) (i + 1);
                    right[(size_t) i] = -0.02f * (float) (n - i);
                }
                (at < n ? left[(size_t) at] : right[(size_t) (at - n)]) = special;

                float expected = 0.0f;
                for (const auto* channel : { &left, &right })
                    for (const float x : *channel)
                        expected = std::max (expected, std::abs (x));

                float* channels[] = { left.data(), right.data() };
                std::atomic<float> held { 0.0f }, level { 0.0f };
                updatePeakMeter (held, level, juce::dsp::AudioBlock<float> (channels, 2, (size_t) n), 48000.0, n, 0.0f);
                ASSERT_EQ (expected, held.load());
            }
}

// The modulation sine against the library's, over the phases the oscillators use and far beyond,
// and the same bits four at a time as one at a time.
TEST (LfoSine, FollowsTheLibrarySineClosely)
{
    using kestrum::amp::Float4;
    float worst = 0.0f;
    for (const float span : { 7.0f, 100.0f, 4000.0f })
        for (int i = -20000; i <= 20000; i += 4)
        {
            float in[4], out[4];
            for (int k = 0; k < 4; ++k)
                in[k] = span * (float) (i + k) / 20000.0f;
            kestrum::dsp::lfoSine (Float4::load (in)).store (out);
            for (int k = 0; k < 4; ++k)
            {
                const float one = kestrum::dsp::lfoSine (in[k]);
                ASSERT_EQ (std::memcmp (&one, &out[k], sizeof one), 0) << in[k];
                worst = std::max (worst, std::abs (one - (float) std::sin ((double) in[k])));
            }
        }
    EXPECT_LT (worst, 4.0e-7f);
    for (const double x : { 0.0, 0.5, 1.5707963, 3.1415927, -2.0, 6.2831853, 12.0 })
        EXPECT_NEAR (kestrum::dsp::lfoSine ((float) x), std::sin ((float) x), 2.0e-7) << x;
    EXPECT_TRUE (std::isnan (kestrum::dsp::lfoSine (std::numeric_limits<float>::quiet_NaN())));
}
