/*
 * Tests TunerEngine's pitch results, frame timing, level scale, silence gate, recovery from bad
 * samples and worker thread. Most tests use EngineRig, which owns a TunerSampleFifo, a
 * TunerResultSlot and an engine wired to both. It drives analysis on the test thread by pushing
 * blocks and calling analyseQueuedSamples after each one. Tones come from the test signal helpers,
 * and results are judged by expectSettled over the final frames. The accuracy suite runs at four
 * sample rates, each in fast and normal mode, and the last test runs the real thread and polls the
 * slot.
 */
#include "TunerSignals.h"
#include "tuner/TunerEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace kestrum;

namespace
{
// An engine with its queue and result slot, driven synchronously: samples go into the queue in
// host-sized blocks and each block is analysed at once, so no result depends on thread timing.
struct EngineRig
{
    // The queue holds 0.45 s of samples at the given rate, for example 21600 at 48 kHz. fastMode
    // is set after prepare, and the analysis state is reset last.
    EngineRig (double rate, bool fast)
        : fifo ((int) std::lround (0.45 * rate)), engine (&fifo, &slot)
    {
        engine.prepare (rate);
        engine.fastMode = fast;
        engine.resetAnalysisState();
    }

    // Samples go in blocks of 512 by default, with a shorter final block. Every result reported
    // through the callback is collected in order, one per analysed frame.
    std::vector<TunerResult> feed (const std::vector<float>& samples, int blockSize = 512)
    {
        std::vector<TunerResult> results;
        for (size_t pos = 0; pos < samples.size(); pos += (size_t) blockSize)
        {
            const auto n = std::min ((size_t) blockSize, samples.size() - pos);
            fifo.push (samples.data() + pos, (int) n);
            // This callback form collects each frame's result. The form without arguments, used
            // further down, returns how many frames were analysed.
            engine.analyseQueuedSamples ([&results] (const TunerResult& r) { results.push_back (r); });
        }
        return results;
    }

    TunerSampleFifo fifo;
    TunerResultSlot slot;
    TunerEngine engine;
};

int noteOf (double f, double referenceHz = 440.0)
{
    // Returns the nearest equal-tempered note. For example, 82.41 Hz gives 69 + 12 × log2(0.1873)
    // = 69 - 29.0, which is note 40.
    return (int) std::lround (69.0 + 12.0 * std::log2 (f / referenceHz));
}

std::vector<float> silence (double rate, double seconds)
{
    // All-zero samples lasting the given number of seconds, rounded to whole samples.
    return std::vector<float> ((size_t) std::lround (rate * seconds), 0.0f);
}

// Checks the settled reading: the last ten frames.
void expectSettled (const std::vector<TunerResult>& results, double f, int note, double cents,
                    double centsTolerance, double frequencyTolerance)
{
    // Fewer than ten results fails the check outright. Each of the last ten must be present, on
    // the expected note and within both tolerances.
    ASSERT_GE (results.size(), 10u);
    for (auto r = results.end() - 10; r != results.end(); ++r)
    {
        ASSERT_TRUE (r->notePresent);
        EXPECT_EQ (r->midiNote, note);
        EXPECT_NEAR (r->cents, cents, centsTolerance);
        // Frequency is judged as a ratio, and a tolerance of 0.001 is about 1.7 cents.
        EXPECT_NEAR (r->frequencyHz / f, 1.0, frequencyTolerance);
    }
}

struct RateAndMode
{
    double rate;
    bool fast;
};

std::string describe (const testing::TestParamInfo<RateAndMode>& info)
{
    // Names each instance from its rate and mode, for example 44100Fast or 192000Normal.
    return std::to_string ((int) info.param.rate) + (info.param.fast ? "Fast" : "Normal");
}
} // namespace

class TunerAccuracy : public testing::TestWithParam<RateAndMode> {};

TEST_P (TunerAccuracy, OpenStringsAndA4)
{
    const auto [rate, fast] = GetParam();

    // The guitar open strings from E2 to E4 plus A4, each played as a harmonic tone and as a
    // plucked tone lasting 0.28 s.
    for (const auto f : { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0 })
        for (const auto kind : { test::ToneKind::harmonic, test::ToneKind::plucked })
        {
            SCOPED_TRACE (testing::Message() << f << " Hz, plucked " << (kind == test::ToneKind::plucked));
            EngineRig rig (rate, fast);
            expectSettled (rig.feed (test::makeTone (f, rate, 0.28, kind)), f, noteOf (f), 0.0, 1.0, 0.001);
        }
}

TEST_P (TunerAccuracy, DetunedTonesAndOtherReferences)
{
    const auto [rate, fast] = GetParam();
    // The frequency ratio for +23 cents, 2^(23/1200).
    const auto detune = std::pow (2.0, 23.0 / 1200.0);

    for (const auto nominal : { 82.41, 196.0, 440.0 })
    {
        SCOPED_TRACE (testing::Message() << nominal << " Hz + 23 cents");
        EngineRig rig (rate, fast);
        const auto f = nominal * detune;
        expectSettled (rig.feed (test::makeTone (f, rate, 0.28, test::ToneKind::plucked)), f, noteOf (nominal),
                       test::centsBetween (nominal, 440.0 * std::pow (2.0, (noteOf (nominal) - 69) / 12.0)) + 23.0, 1.5, 0.001);
    }

    struct Case { double f; int note; double cents; };
    // With A4 at 432 Hz, 432 Hz reads as note 69 in tune, and 440 Hz reads as note 69 at 1200 ×
    // log2(440/432) = 31.77 cents. 432 × 2^(-29/12) is 29 semitones lower, note 40.
    for (const auto c : { Case { 432.0, 69, 0.0 }, Case { 440.0, 69, 31.77 }, Case { 432.0 * std::pow (2.0, -29.0 / 12.0), 40, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.f << " Hz against A4 = 432 Hz");
        EngineRig rig (rate, fast);
        // The reference is set before any frame is analysed.
        rig.engine.referenceHz = 432.0f;
        expectSettled (rig.feed (test::makeTone (c.f, rate, 0.28, test::ToneKind::harmonic)), c.f, c.note, c.cents, 1.0, 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, TunerAccuracy,
                          testing::Values (RateAndMode { 44100.0, true }, RateAndMode { 44100.0, false },
                                           RateAndMode { 48000.0, true }, RateAndMode { 48000.0, false },
                                           RateAndMode { 96000.0, true }, RateAndMode { 96000.0, false },
                                           RateAndMode { 192000.0, true }, RateAndMode { 192000.0, false }),
                          describe);

TEST (TunerEngine, ReadsTheLowestBassString)
{
    for (const auto rate : { 44100.0, 192000.0 })
    {
        EngineRig rig (rate, false);
        // 41.2 Hz measured against E1 at 41.2034 Hz is about -0.14 cents. This tone lasts 0.35 s,
        // longer than the guitar tones.
        expectSettled (rig.feed (test::makeTone (41.2, rate, 0.35, test::ToneKind::harmonic)), 41.2, 28, -0.14, 1.0, 0.001);
    }
}

TEST (TunerEngine, FramesFollowWindowAndHopAtEveryRate)
{
    // Input samples before the first frame and between frames. Rates above 48 kHz are analysed
    // at half or a quarter of the rate, so the analysis covers the same time everywhere.
    struct Case { double rate; int window, hop; };
    // At 64 kHz the window is 2560 × 64000/48000 = 3413.3, rounded to 3413, and the hop is 384 ×
    // 4/3 = 512.
    const Case cases[] = {
        { 44100.0, 2560, 384 },
        { 48000.0, 2560, 384 },
        { 88200.0, 5120, 768 },
        { 96000.0, 5120, 768 },
        { 192000.0, 10240, 1536 },
        { 64000.0, 3413, 512 }, // analysed as it is, with a window of the same length in time
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EngineRig rig (c.rate, true);
        const auto tone = test::makeTone (110.0, c.rate, 0.5, test::ToneKind::harmonic);
        auto* next = tone.data();
        // Pushes the next n tone samples and returns the number of frames analysed by that call.
        const auto push = [&] (int n) { rig.fifo.push (next, n); next += n; return rig.engine.analyseQueuedSamples(); };

        // One sample short of a window gives no frame, and the final sample completes it. After
        // that, each hop adds one frame, three hops at once give three frames, and half a hop
        // gives none.
        EXPECT_EQ (push (c.window - 1), 0);
        EXPECT_EQ (push (1), 1);
        EXPECT_EQ (push (c.hop - 1), 0);
        EXPECT_EQ (push (1), 1);
        EXPECT_EQ (push (3 * c.hop), 3);
        EXPECT_EQ (push (c.hop / 2), 0);
    }
}

TEST (TunerEngine, AcquisitionTimeInFrames)
{
    struct Case { double rate; bool fast; int frames; };
    const Case cases[] = {
        { 48000.0, true, 5 }, { 48000.0, false, 16 },
        { 44100.0, true, 5 }, { 44100.0, false, 15 },
        { 192000.0, true, 5 }, { 192000.0, false, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, fast " << c.fast);
        EngineRig rig (c.rate, c.fast);
        const auto results = rig.feed (test::makeTone (110.0, c.rate, 0.3, test::ToneKind::plucked));

        const auto firstPresent = std::find_if (results.begin(), results.end(), [] (auto& r) { return r.notePresent; });
        ASSERT_NE (firstPresent, results.end());
        // Counts results up to and including the first present one. Fast mode reports the note on
        // frame 5, while normal mode needs 15 or 16 frames depending on the rate.
        EXPECT_EQ (firstPresent - results.begin() + 1, c.frames);
        // Even the first frame, which has no note yet, already carries confidence and level.
        EXPECT_GT (results.front().confidence, 0.9f); // acquiring frames carry the live confidence
        EXPECT_GT (results.front().level, 0.5f);
    }
}

TEST (TunerEngine, LevelMapsMinus69To0DbfsOntoZeroToOne)
{
    constexpr double rate = 48000.0;
    for (const auto rmsDb : { -3.0, -20.0, -40.0, -60.0, -68.0, -75.0 })
    {
        SCOPED_TRACE (rmsDb);
        EngineRig rig (rate, true);
        // A peak amplitude of √2 × 10^(dB/20) gives a sine whose RMS equals that level.
        const auto amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0));
        const auto results = rig.feed (test::makeSine (220.0, rate, 0.2, amplitude));
        ASSERT_FALSE (results.empty());
        // The expected level is (dB + 69)/69, floored at 0. For example, -20 dB gives 0.710 and
        // -75 dB gives 0.
        EXPECT_NEAR (results.back().level, std::max (0.0, (rmsDb + 69.0) / 69.0), 0.002);
    }
}

TEST (TunerEngine, SilenceGatePublishesEmptyReadings)
{
    constexpr double rate = 48000.0;
    const auto tone = test::makeTone (110.0, rate, 0.3, test::ToneKind::harmonic);

    EngineRig rig (rate, true);
    ASSERT_TRUE (rig.feed (tone).back().notePresent);

    // Half a second of zeros after the tone. The first frames still report the note before the
    // gate closes.
    const auto quiet = rig.feed (silence (rate, 0.5));
    EXPECT_TRUE (quiet.front().notePresent); // held briefly

    // From 0.25 s of input below -69 dBFS on, every frame is an empty record.
    const auto windowSeconds = rig.engine.getWindowSize() / rate;
    // The frame index from which every frame must be empty is one window plus 0.25 s, counted in
    // hops and rounded up. At 48 kHz that is (2560 + 12000)/384 = 37.9, so from frame 38 on.
    const auto gated = (size_t) std::ceil ((windowSeconds + 0.25) * rate / rig.engine.getHopSize());
    ASSERT_LT (gated, quiet.size());
    for (auto r = quiet.begin() + (long) gated; r != quiet.end(); ++r)
    {
        EXPECT_FALSE (r->notePresent);
        EXPECT_EQ (r->frequencyHz, 0.0f);
        EXPECT_EQ (r->midiNote, 0);
        EXPECT_EQ (r->cents, 0.0f);
        EXPECT_EQ (r->confidence, 0.0f);
        EXPECT_EQ (r->level, 0.0f);
    }

    // The lock is gone: the tone has to be acquired afresh.
    const auto again = rig.feed (tone);
    // A frame that hears the tone clearly but still reports no note shows that acquisition starts
    // over rather than resuming the old lock.
    const auto detected = std::find_if (again.begin(), again.end(), [] (auto& r) { return r.confidence > 0.9f && r.level > 0.1f; });
    ASSERT_NE (detected, again.end());
    EXPECT_FALSE (detected->notePresent);
    EXPECT_TRUE (again.back().notePresent);
}

TEST (TunerEngine, ModeAndReferenceChangesApplyFromTheNextFrame)
{
    constexpr double rate = 48000.0;
    EngineRig rig (rate, true);

    const auto before = rig.feed (test::makeTone (440.0, rate, 0.3, test::ToneKind::harmonic));
    EXPECT_NEAR (before.back().cents, 0.0f, 1.0f);

    // Both changes are made between feeds, so the frames of the next feed use the 432 Hz reference
    // and normal mode.
    rig.engine.referenceHz = 432.0f;
    rig.engine.fastMode = false;
    const auto after = rig.feed (test::makeTone (440.0, rate, 1.5, test::ToneKind::harmonic));

    ASSERT_GT (after.size(), 10u);
    // By frame 5 the deviation already exceeds 3 cents, but it moves gradually toward 31.77, which
    // the last frame reaches within 1 cent.
    EXPECT_GT (after[5].cents, 3.0f); // the display glides towards the new deviation
    EXPECT_EQ (after.back().midiNote, 69);
    EXPECT_NEAR (after.back().cents, 31.77f, 1.0f);
}

TEST (TunerEngine, RecoversFromNonFiniteAndHugeInput)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EngineRig rig (rate, true);
        auto bad = test::makeTone (110.0, rate, 0.1, test::ToneKind::harmonic);
        // Every seventh sample is replaced, cycling through NaN, infinity and 3e38 according to
        // its index modulo 3.
        for (size_t i = 0; i < bad.size(); i += 7)
            bad[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                   : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 3.0e38f);

        rig.feed (bad);
        // A full second of clean tone follows. Every field must stay finite, and the reading must
        // settle on 110 Hz, note 45.
        const auto results = rig.feed (test::makeTone (110.0, rate, 1.0, test::ToneKind::harmonic));
        for (const auto& r : results)
            ASSERT_TRUE (std::isfinite (r.level) && std::isfinite (r.cents) && std::isfinite (r.confidence));
        expectSettled (results, 110.0, 45, 0.0, 1.0, 0.001);
    }
}

TEST (TunerEngine, PrepareZeroesTheQueueCounters)
{
    TunerSampleFifo fifo (100);
    TunerResultSlot slot;
    std::vector<float> block (300, 0.1f);
    fifo.push (block.data(), 300);
    // Pushing 300 samples into a queue of 100 forces drops, so the counters are nonzero before
    // prepare runs.
    ASSERT_GT (fifo.getDroppedSamples(), 0);

    TunerEngine engine (&fifo, &slot);
    engine.prepare (48000.0);
    EXPECT_EQ (fifo.getDroppedSamples(), 0);
    EXPECT_EQ (fifo.getOverflowEvents(), 0);
}

TEST (TunerEngine, ThreadPublishesAndStopsPromptlyTwice)
{
    constexpr double rate = 48000.0;
    TunerSampleFifo fifo ((int) std::lround (0.45 * rate));
    TunerResultSlot slot;
    TunerEngine engine (&fifo, &slot);
    engine.prepare (rate);

    // Calling stop on an engine that was never started returns true.
    EXPECT_TRUE (engine.stop()); // never started: nothing to do

    const auto tone = test::makeTone (110.0, rate, 0.4, test::ToneKind::harmonic);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        engine.resetAnalysisState();
        // Clears the slot so that a present reading left from the previous round cannot end the
        // wait early.
        slot.publish ({});
        ASSERT_TRUE (engine.startThread());
        EXPECT_EQ (engine.getThreadName(), "TunerEngine");

        fifo.push (tone.data(), (int) tone.size());

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        TunerResult r;
        // Polls every 2 ms, for up to 10 s, until the thread publishes a present reading.
        while (std::chrono::steady_clock::now() < deadline)
        {
            r = slot.read();
            if (r.notePresent)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        EXPECT_TRUE (r.notePresent);
        EXPECT_EQ (r.midiNote, 45);
        // The published result carries a positive timestamp.
        EXPECT_GT (r.timestampSeconds, 0.0);

        // The thread waits for input when the queue runs dry; stopping wakes it, so it never has
        // to be killed.
        EXPECT_TRUE (engine.stop());
        EXPECT_FALSE (engine.isThreadRunning());
    }
}
