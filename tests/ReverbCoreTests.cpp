#include "dsp/ReverbCore.h"
#include "dsp/ReverbDecayCurve.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// ---------------------------------------------------------------- decay curve

TEST (ReverbDecayCurve, SecondsFollowTheCurveThroughMinMidAndMax)
{
    struct Case { float amount, minS, midS, maxS, seconds; };
    const Case cases[] = {
        { 0.0f, 0.1f, 3.0f, 10.0f, 0.1f },     { 0.5f, 0.1f, 3.0f, 10.0f, 3.0f },
        { 1.0f, 0.1f, 3.0f, 10.0f, 10.0f },    { 0.25f, 0.1f, 3.0f, 10.0f, 1.23294f },
        { 0.5f, 0.1f, 4.0f, 10.0f, 4.0f },     { 0.75f, 0.1f, 4.0f, 10.0f, 6.66909f },
        { 0.0f, 0.005f, 4.0f, 10.0f, 0.025f }, // minimum held at 25 ms
        { 1.0f, 2.0f, 3.0f, 1.0f, 2.05f },     // max below min: the curve spans 50 ms
        { 0.3f, 2.0f, 3.0f, 1.0f, 2.03395f },  { 2.0f, 0.1f, 3.0f, 10.0f, 10.0f }, // amount clamped
        { 0.7f, 1000.0f, 1000.0f, 1000.0f, 1000.0f }, // too narrow a range: flat
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.amount << " " << c.minS << " " << c.midS << " " << c.maxS);
        EXPECT_NEAR (reverbDecaySeconds (c.amount, c.minS, c.midS, c.maxS), c.seconds, 1.0e-4f * std::max (1.0f, c.seconds));
    }
}

TEST (ReverbDecayCurve, NormalisedTimeInvertsTheCurveAndClampsOutsideIt)
{
    struct Case { float seconds, minS, midS, maxS, amount; };
    const Case cases[] = {
        { 3.0f, 0.1f, 3.0f, 10.0f, 0.5f }, { 0.1f, 0.1f, 3.0f, 10.0f, 0.0f }, { 10.0f, 0.1f, 3.0f, 10.0f, 1.0f },
        { 0.01f, 0.1f, 3.0f, 10.0f, 0.0f }, { 50.0f, 0.1f, 3.0f, 10.0f, 1.0f },
        { 1.2f, 1.2f, 4.6f, 6.0f, 0.0f },  { 6.0f, 1.2f, 4.6f, 6.0f, 1.0f }, { 4.6f, 1.2f, 4.6f, 6.0f, 0.5f },
        { 1200.0f, 1000.0f, 1000.0f, 1000.0f, 0.0f }, // flat range
    };

    for (const auto& c : cases)
        EXPECT_NEAR (decayTimeToNormalised (c.seconds, c.minS, c.midS, c.maxS), c.amount, 1.0e-5f) << c.seconds;

    // The tail core's decay amounts land exactly on their decay times.
    for (float w : { 0.0f, 0.2f, 0.5f, 0.8f, 1.0f })
    {
        const auto wanted = 1.2f + 4.8f * std::pow (w, 1.4f);
        const auto amount = decayTimeToNormalised (wanted, 1.2f, 4.6f, 6.0f);
        EXPECT_NEAR (reverbDecaySeconds (amount, 1.2f, 4.6f, 6.0f), wanted, 1.0e-3f) << w;
    }
}

TEST (ReverbDecayCurve, ShapeTable)
{
    struct Case { float amount, shape; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.210769f }, { 0.5f, 0.5f }, { 0.75f, 0.535846f }, { 1.0f, 1.0f },
                           { -1.0f, 0.0f }, { 3.0f, 1.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (decayShape (c.amount), c.shape, 1.0e-5f) << c.amount;

    auto previous = -1.0f;

    for (int i = 0; i <= 100; ++i)
    {
        const auto s = decayShape ((float) i / 100.0f);
        EXPECT_GE (s, previous);
        previous = s;
    }
}

TEST (ReverbDecayCurve, LoopGainsAreCappedByTheFeedbackRange)
{
    struct Case { const char* name; ReverbLoopGainInputs in; float high, low; };
    const auto make = [] (float seconds, float shape, float amount, float minFb, float maxFb, float damping = 0.3f)
    {
        ReverbLoopGainInputs in;
        in.decaySeconds = seconds;
        in.shape = shape;
        in.amount = amount;
        in.loopSeconds = 0.0614f;
        in.damping = damping;
        in.lowDecayRatio = 1.44f;
        in.minFeedback = minFb;
        in.maxFeedback = maxFb;
        return in;
    };

    const Case cases[] = {
        // 4 s asks for 0.908 / 0.926: both held by maxFeedback (high band 0.01 x damping lower).
        { "body 4 s", make (4.0f, 0.5f, 0.5f, 0.0f, 0.85f), 0.847f, 0.85f },
        { "short decay below the caps", make (0.5f, 0.210769f, 0.25f, 0.0f, 0.85f), 0.451243f, 0.502335f },
        { "maxFeedback above 0.968", make (60.0f, 1.0f, 1.0f, 0.0f, 0.99f), 0.965f, 0.971f },
        { "maxFeedback at 0.968", make (60.0f, 1.0f, 1.0f, 0.0f, 0.968f), 0.965f, 0.971f },
        { "minFeedback above maxFeedback", make (10.0f, 1.0f, 1.0f, 0.9f, 0.5f), 0.91f, 0.916f },
        { "minFeedback lifts a short decay", make (0.05f, 0.0f, 0.0f, 0.3f, 0.85f), 0.3f, 0.3f },
        { "low band may exceed by 0.006", make (60.0f, 1.0f, 1.0f, 0.0f, 0.85f, 0.0f), 0.85f, 0.856f },
    };

    for (const auto& c : cases)
    {
        const auto g = reverbLoopGains (c.in);
        EXPECT_NEAR (g.high, c.high, 1.0e-5f) << c.name;
        EXPECT_NEAR (g.low, c.low, 1.0e-5f) << c.name;
    }
}

// ---------------------------------------------------------------- core

namespace
{
constexpr double rate = 48000.0;

ReverbCore::Parameters wetOnly()
{
    ReverbCore::Parameters p;
    p.wetGain = 1.0f;
    p.dryGain = 0.0f;
    return p;
}

std::unique_ptr<ReverbCore> makeCore (const ReverbCore::Parameters& p = wetOnly())
{
    auto core = std::make_unique<ReverbCore>();
    core->setParameters (p);
    core->prepare (rate);
    return core;
}

double energy (const std::vector<float>& x, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return e;
}
} // namespace

// A cleared line is silent at once, without zeroing seconds of memory: whatever was written
// before the clear reads as 0 at every distance, by every kind of read, until overwritten.
TEST (ReverbLine, ClearSilencesEverySampleWrittenBefore)
{
    ReverbLine line;
    line.allocate (64);
    for (int i = 0; i < 100; ++i)
        line.write (1.0f + (float) i);

    line.clear();
    for (int d = 1; d <= 61; ++d)
    {
        ASSERT_EQ (line.readWhole (d), 0.0f) << d;
        ASSERT_EQ (line.read ((float) d), 0.0f) << d;
        ASSERT_EQ (line.read ((float) d + 0.5f), 0.0f) << d;
    }
    EXPECT_EQ (line.read (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    for (int i = 1; i <= 3; ++i)
        line.write (0.5f * (float) i);
    EXPECT_EQ (line.readWhole (1), 1.5f);
    EXPECT_EQ (line.readWhole (3), 0.5f);
    EXPECT_EQ (line.readWhole (4), 0.0f);
    EXPECT_FLOAT_EQ (line.read (3.5f), 0.25f); // halfway between the oldest new sample and silence
    EXPECT_FLOAT_EQ (line.read (1.5f), 1.25f);

    for (int i = 0; i < 64; ++i)
        line.write (2.0f);
    EXPECT_EQ (line.readWhole (61), 2.0f);
}

// Runs read ahead give the bits of reading sample by sample between the run's writes, wherever
// the run sits in the buffer (across its end too), with fixed and moving taps, run lengths that
// do and do not fill whole registers, on a line still filling after a clear and on a full one.
TEST (ReverbLine, RunsReadAheadMatchReadsBetweenWrites)
{
    constexpr int size = 48;
    const auto sample = [] (int i) { return 10.0f * std::sin (0.7f * (float) i); }; // beyond +-8 too

    for (const auto cleared : { false, true })
        for (int written = 0; written < 3 * size; ++written)
            for (const auto n : { 1, 3, 4, 7, 32 })
            {
                SCOPED_TRACE (testing::Message() << "cleared " << cleared << " written " << written << " run " << n);
                ReverbLine line;
                line.allocate (size);
                line.delay = 38.3f;

                if (cleared)
                {
                    for (int i = 0; i < 2 * size; ++i)
                        line.write (-7.0f);
                    line.clear();
                }

                // One sample at a time, or in runs of five, by turns.
                if (written % 2 == 0)
                    for (int i = 0; i < written; ++i)
                        line.write (sample (i));
                else
                    for (int i = 0; i < written; i += 5)
                    {
                        float run[5];
                        const auto count = std::min (5, written - i);
                        for (int k = 0; k < count; ++k)
                            run[k] = sample (i + k);
                        line.writeRun (run, count);
                    }

                // Each reference read after `before + j` of the run's writes, on a copy.
                const auto reference = [&] (int before, auto&& readAt)
                {
                    auto copy = line;
                    std::vector<float> out;
                    int writes = 0;
                    for (int j = 0; j < n; ++j)
                    {
                        for (; writes < before + j; ++writes)
                            copy.write (sample (written + writes));
                        out.push_back (readAt (copy, j));
                    }
                    return out;
                };

                float m[ReverbLine::maxRun], out[ReverbLine::maxRun];
                for (int j = 0; j < n; ++j)
                    m[j] = std::sin (0.9f * (float) (j + written));

                ASSERT_TRUE (line.readAheadModulated (m, 2.0f, n, out));
                const auto moving = reference (0, [&] (const ReverbLine& l, int j) { return l.read (l.modulatedTap (m[j], 2.0f)); });
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ (out[j], moving[(size_t) j]) << j;

                for (const auto before : { 0, 1 })
                    for (const auto delay : { 34.0f, 40.25f, 45.0f })
                    {
                        const auto tap = line.tapAt (delay);
                        ASSERT_TRUE (ReverbLine::readsAhead (tap, n, before));
                        line.readAhead (tap, n, before, out);
                        const auto fixed = reference (before, [&] (const ReverbLine& l, int) { return l.read (tap); });
                        for (int j = 0; j < n; ++j)
                            ASSERT_EQ (out[j], fixed[(size_t) j]) << delay << " " << before << " " << j;
                    }
            }
}

TEST (ReverbCore, SilenceStaysExactlySilent)
{
    auto core = makeCore();
    std::vector<float> l (4096, 0.0f), r (4096, 0.0f);

    for (int block = 0; block < 40; ++block)
    {
        core->processStereo (l.data(), r.data(), 4096);
        core->processMono (r.data(), 4096);

        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << "block " << block << " sample " << i;
    }
}

TEST (ReverbCore, ImpulseRingsBoundedAndDecays)
{
    auto core = makeCore();
    const auto n = (size_t) (rate * 2.0);
    std::vector<float> l (n, 0.0f), r (n, 0.0f);
    l[0] = r[0] = 1.0f;
    core->processStereo (l.data(), r.data(), (int) n);

    for (size_t i = 0; i < n; ++i)
    {
        ASSERT_LE (std::abs (l[i]), 1.0f);
        ASSERT_LE (std::abs (r[i]), 1.0f);
    }

    const auto seg = [&] (double from, double to)
    {
        double e = 0.0;
        for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
            e += (double) l[i] * l[i] + (double) r[i] * r[i];
        return e;
    };

    EXPECT_GT (seg (0.0, 0.2), 0.0);
    EXPECT_GT (seg (0.2, 0.6), seg (1.5, 1.9)); // rings, then falls
    EXPECT_GT (seg (1.5, 1.9), 0.0);

    // A stereo impulse gives a stereo tail, not a mono one.
    double diff = 0.0;
    for (size_t i = 0; i < n; ++i)
        diff += std::abs (l[i] - r[i]);
    EXPECT_GT (diff, 1.0);
}

TEST (ReverbCore, NonFiniteInputIsReplacedAndProcessingGoesOn)
{
    auto core = makeCore();
    std::vector<float> l (8192, 0.0f), r (8192, 0.0f), m (8192, 0.0f);
    l[0] = std::numeric_limits<float>::quiet_NaN();
    r[1] = std::numeric_limits<float>::infinity();
    l[2] = r[2] = 0.5f;
    m[5] = -std::numeric_limits<float>::infinity();
    m[6] = 0.5f;

    core->processStereo (l.data(), r.data(), (int) l.size());
    core->processMono (m.data(), (int) m.size());

    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]) && std::isfinite (m[i])) << i;

    EXPECT_GT (energy (l), 0.0);
    EXPECT_GT (energy (m), 0.0);
}

TEST (ReverbCore, DryAndWetGainsMixTheOutput)
{
    auto p = wetOnly();
    p.wetGain = 0.0f;
    p.dryGain = 1.0f;
    auto core = makeCore (p);
    std::vector<float> l (512), r (512);
    juce::Random rng (3);

    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = rng.nextFloat() - 0.5f;
        r[i] = rng.nextFloat() - 0.5f;
    }

    const auto inL = l, inR = r;
    core->processStereo (l.data(), r.data(), 512);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

TEST (ReverbCore, MonoContinuesTheStereoTail)
{
    auto core = makeCore();
    std::vector<float> l (24000, 0.0f), r (24000, 0.0f), m (24000, 0.0f);
    l[0] = r[0] = 1.0f;
    core->processStereo (l.data(), r.data(), (int) l.size());
    core->processMono (m.data(), (int) m.size());
    EXPECT_GT (energy (m), 1.0e-3);
}

TEST (ReverbCore, RecordsAreClampedWhereUsed)
{
    ReverbCore::Parameters p;
    p.crossMix1 = p.crossMix2 = 0.9f;
    p.decayAmount = 0.5f;
    p.minDecaySeconds = 0.1f;
    p.midDecaySeconds = 3.0f;
    p.maxDecaySeconds = 10.0f;
    ReverbCore core;
    core.setParameters (p);
    EXPECT_FLOAT_EQ (core.getCrossMix1(), 0.475f);
    EXPECT_FLOAT_EQ (core.getCrossMix2(), 0.475f);
    EXPECT_NEAR (core.getDecaySeconds(), 3.0f, 1.0e-4f);

    // Out-of-range values everywhere still process to finite, bounded output.
    ReverbCore::Parameters wild;
    auto* fields = reinterpret_cast<float*> (&wild);
    for (size_t i = 0; i < sizeof (wild) / sizeof (float); ++i)
        fields[i] = (i % 2 == 0) ? 1.0e9f : -1.0e9f;
    core.setParameters (wild);
    core.prepare (rate);
    std::vector<float> l (20000, 0.25f), r (20000, -0.25f);
    core.processStereo (l.data(), r.data(), (int) l.size());
    core.processMono (l.data(), (int) l.size());
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]) && std::abs (l[i]) <= 2.0f) << i;
}

TEST (ReverbCore, SpreadFactorsDependOnlyOnTheSeedIndex)
{
    ReverbCore::Parameters a, b;
    a.randomSeed = 0.37f;
    b.randomSeed = 0.37f + 0.0001f; // same index: round (1023 x seed) = 379
    ReverbCore core;
    core.setParameters (a);
    const auto count = core.getSpreadFactorRecomputations();
    std::array<float, 13> before {};
    for (int k = 0; k < 13; ++k)
        before[(size_t) k] = core.getSpreadFactor (k);

    core.setParameters (b);
    EXPECT_EQ (core.getSeedIndex(), 379);
    EXPECT_EQ (core.getSpreadFactorRecomputations(), count);

    b.randomSeed = 0.79f;
    core.setParameters (b);
    EXPECT_EQ (core.getSpreadFactorRecomputations(), count + 1);

    // Factors stay inside their spread amounts.
    for (int k = 0; k < 13; ++k)
    {
        EXPECT_GE (before[(size_t) k], 0.91f);
        EXPECT_LE (before[(size_t) k], 1.09f);
    }
}

TEST (ReverbCore, RateChangeGlidesTheTapsToTheNewLengths)
{
    ReverbCore core;
    core.prepare (44100.0);
    const auto recirc44 = core.getTapLength (0);
    EXPECT_NEAR (recirc44, 57.0f * 44.1f, 0.01f);

    core.prepare (96000.0);
    EXPECT_NEAR (core.getTapLength (0), recirc44, 0.01f);        // starts where it was
    EXPECT_NEAR (core.getTapLengthTarget (0), 57.0f * 96.0f, 0.01f); // and glides to the new rate
    std::vector<float> l (1920, 0.0f), r (1920, 0.0f);
    core.processStereo (l.data(), r.data(), 1920);                // 20 ms
    EXPECT_NEAR (core.getTapLength (0), 57.0f * 96.0f, 0.01f);
}

TEST (ReverbCore, ProcessingAndUpdatesAllocateNothing)
{
    auto core = makeCore();
    std::vector<float> l (512, 0.1f), r (512, -0.1f);
    auto p = wetOnly();

    kestrum::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        p.decayAmount = 0.05f * (float) i;
        p.randomSeed = 0.05f * (float) i;
        core->setParameters (p);
        core->processStereo (l.data(), r.data(), 512);
        core->processMono (l.data(), 512);
    }
    core->reset();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}

TEST (ReverbCore, ConstructionAllocatesNoLines)
{
    kestrum::test::ScopedAllocationCounter counter;
    ReverbCore core;
    EXPECT_FALSE (core.isPrepared());
    EXPECT_EQ (counter.allocations(), 0u);

    float x[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    core.processMono (x, 4); // unprepared: untouched
    EXPECT_EQ (x[3], 4.0f);
}

// A settled core works through its block in runs, reading each line ahead of the run where the
// line's delay allows and sample by sample where it does not; a core whose settings glide goes
// sample by sample. How a block is cut up must never show in the output: runs cut short by block
// sizes that do not divide by four, a pair of cores processed together (one of them gliding while
// the other rests, or with different settings) and a mono core all give the same bits.
TEST (ReverbCore, BlockSizeAndPairingLeaveTheOutputBitForBit)
{
    auto modulated = wetOnly();
    modulated.dryGain = 0.3f;
    modulated.modDepth = 1.0f;
    modulated.predelayMs = 0.0f;

    auto longTail = wetOnly();
    longTail.decayAmount = 1.0f;
    longTail.randomSeed = 0.3f;

    // Settings that move mid-stream glide over 20 ms and then rest again.
    auto moved = modulated;
    moved.decayAmount = 0.3f;
    moved.modRate = 0.9f;
    moved.stereoWidth = 1.2f;
    moved.predelayMs = 12.0f;

    const struct
    {
        const char* name;
        ReverbCore::Parameters params, later, partner;
    } cases[] = { { "default", wetOnly(), wetOnly(), wetOnly() },
                  { "modulated, dry share", modulated, modulated, longTail },
                  { "long tail", longTail, longTail, modulated },
                  { "gliding to new settings and back", modulated, moved, longTail },
                  { "predelay on, then off", moved, modulated, modulated } };

#if KESTRUM_SANITIZE
    constexpr int length = 6000;
    const int changes[] = { 2560 };
#else
    constexpr int length = 30000;
    const int changes[] = { 7680, 20480 }; // on a block boundary at every block size below
#endif

    // A noise burst, then silence for the tail.
    std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
    juce::Random rng (7);
    for (int i = 0; i < length / 4; ++i)
    {
        inL[(size_t) i] = rng.nextFloat() - 0.5f;
        inR[(size_t) i] = rng.nextFloat() - 0.5f;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> refL, refR, refMono;

        for (const auto block : { 512, 32, 8, 5 })
        {
            SCOPED_TRACE (block);
            auto one = makeCore (c.params), pairA = makeCore (c.params), pairB = makeCore (c.partner), mono = makeCore (c.params);
            auto partner = makeCore (c.partner);
            auto l = inL, r = inR, al = inL, ar = inR, bl = inR, br = inL, m = inL, pl = inR, pr = inL;
            auto changed = 0;

            for (int start = 0; start < length; start += block)
            {
                // The first core's settings move at each change, the partner's never do.
                for (const auto at : changes)
                {
                    if (start != at)
                        continue;

                    const auto& now = ++changed % 2 == 1 ? c.later : c.params;
                    for (auto* core : { one.get(), pairA.get(), mono.get() })
                        core->setParameters (now);
                }

                const auto n = std::min (block, length - start);
                one->processStereo (l.data() + start, r.data() + start, n);
                ReverbCore::processStereoPair (*pairA, al.data() + start, ar.data() + start, *pairB, bl.data() + start, br.data() + start, n);
                mono->processMono (m.data() + start, n);
                partner->processStereo (pl.data() + start, pr.data() + start, n);
            }

            if (refL.empty())
            {
                refL = l;
                refR = r;
                refMono = m;
                EXPECT_GT (energy (l, (size_t) length / 2), 1.0e-4);
                EXPECT_GT (energy (m, (size_t) length / 2), 1.0e-4);
            }

            EXPECT_EQ (l, refL);
            EXPECT_EQ (r, refR);
            EXPECT_EQ (al, refL);
            EXPECT_EQ (ar, refR);
            EXPECT_EQ (m, refMono);

            // The pair's second core hears the channels swapped: checked against a core of its own.
            EXPECT_EQ (bl, pl);
            EXPECT_EQ (br, pr);
        }
    }
}

// A delay within a sample or two of the run's length is where reading ahead stops being valid:
// one line at a time is swept across it, and runs of 32 must match runs of 4, which read ahead
// at every one of these delays.
TEST (ReverbCore, DelaysNearTheRunLengthGiveTheSameBitsInAnyRun)
{
    const struct
    {
        const char* name;
        float ReverbCore::Parameters::*field;
    } lines[] = { { "diffuser", &ReverbCore::Parameters::diffuser2Ms },     { "early tap", &ReverbCore::Parameters::earlyTap1Ms },
                  { "cross tap", &ReverbCore::Parameters::crossTap1Ms },    { "tank allpass", &ReverbCore::Parameters::tankAllpass2Ms },
                  { "side allpass", &ReverbCore::Parameters::sideAllpass2Ms } };

    constexpr int length = 3000;
    std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
    juce::Random rng (11);
    for (int i = 0; i < length; ++i)
    {
        inL[(size_t) i] = rng.nextFloat() - 0.5f;
        inR[(size_t) i] = rng.nextFloat() - 0.5f;
    }

    for (const auto& line : lines)
    {
        SCOPED_TRACE (line.name);

        // 31.3 ... 35.5 samples at 48 kHz; the early and cross taps also carry a spread of up to 9 %.
        for (float samples = 31.3f; samples < 35.6f; samples += 0.6f)
        {
            SCOPED_TRACE (samples);
            auto p = wetOnly();
            p.predelayMs = 0.0f;
            p.*line.field = samples * 1000.0f / (float) rate;
            std::vector<float> out[2][2];

            for (const auto block : { 32, 4 })
            {
                auto core = makeCore (p);
                auto l = inL, r = inR;
                for (int start = 0; start < length; start += block)
                    core->processStereo (l.data() + start, r.data() + start, std::min (block, length - start));
                out[block == 4][0] = l;
                out[block == 4][1] = r;
            }

            EXPECT_EQ (out[0][0], out[1][0]);
            EXPECT_EQ (out[0][1], out[1][1]);
        }
    }
}
