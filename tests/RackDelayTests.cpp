/*
 * Tests the rack delay through a rig that keeps a parameter snapshot, a remembered tempo and the
 * switch values last pushed, hands them to the unit and runs stereo buffers block by block. Lags
 * are measured from impulses: a small primer pulse opens the echo fade-in, then the peak after a
 * later unit impulse gives the echo's position, offset by the echo low-pass's two-sample peak. The
 * tests cover free and synced times with clamping and tempo fallback, line length, equal-power mix
 * and level, switch-on and switch-off ramps, runaway feedback, non-finite input and
 * allocation-free processing.
 */
#include "RackTestHelpers.h"
#include "dsp/RackDelay.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace kestrum::test::rack;

namespace
{
struct DelayRig : UnitRig<RackDelay>
{
    RackDelay& delay = unit;
    // Passed by reference and rewritten by the unit: a valid tempo replaces it, tempo 0 or NaN
    // uses it instead, and an invalid memory falls back to 120, as the TimeTargetClamps cases
    // show.
    double tempoMemory = 120.0;
    RackDelay::PreviousValues previous;

    // Full mix with no feedback, no modulation and mono mode leaves exactly one clean echo per
    // impulse.
    DelayRig()
    {
        snap.delayRackOn = true;
        snap.delayRackMix = 1.0f;
        snap.delayRackFeedback = 0.0f;
        snap.delayRackModDepth = 0.0f;
        snap.delayRackStereoMode = false;
    }

    void pushParameters() override
    {
        delay.setParameters (snap, rate, tempoMemory, previous);
        // Captured after the push, so the next push compares the snapshot with what the unit last
        // received.
        previous = { snap.delayRackOn, snap.delayRackModMode, snap.delayRackStereoMode, snap.delayRackSync, snap.delayRackDivision };
    }

    void processBlock (juce::dsp::AudioBlock<float> b) override
    {
        // Rate, modulation mode and stereo mode come straight from the snapshot on every block,
        // not only at update.
        if (delay.isActive())
            delay.process (b, rate, snap.delayRackModMode, snap.delayRackStereoMode);
    }
};

// The echo low-pass's impulse response peaks two samples after its input.
constexpr double echoFilterPeak = 2.0;

// Lag, in samples, of the echo of an impulse once the unit has settled.
double measureLag (DelayRig& rig, double expectedMs)
{
    const auto lag = samples (expectedMs / 1000.0);
    const auto primer = samples (0.1);
    // The impulse comes a full lag plus 0.1 s after the primer, so the primer's echo has passed
    // before the impulse's echo is searched for.
    const auto impulse = primer + lag + samples (0.1);
    Stereo s (impulse + lag + samples (0.1));
    s.left[(size_t) primer] = s.right[(size_t) primer] = 0.5f; // opens the echo fade-in
    s.left[(size_t) impulse] = s.right[(size_t) impulse] = 1.0f;
    rig.update();
    rig.run (s);
    // The search starts one sample after the impulse so the dry impulse itself can never be taken
    // for the echo.
    return argMaxAbs (s.left, impulse + 1, s.size()) - impulse;
}
} // namespace

TEST (RackDelay, EchoLagFollowsFreeAndSyncedTime)
{
    struct Case { const char* name; bool sync; float timeMs; int division; float tempo; double expectedMs; };
    // Synced times are 60000 / tempo ms scaled by the division: 1/2T at 100 bpm is 600 × 2 × 2/3 =
    // 800 ms and 1/8D at 90 bpm is 666.7 × 0.5 × 1.5 = 500 ms; results outside 20 to 2000 ms
    // clamp, and tempo 0 falls back to 120 bpm.
    const Case cases[] = {
        { "free 250 ms", false, 250.0f, 5, 120.0f, 250.0 },
        { "free 333 ms", false, 333.0f, 5, 120.0f, 333.0 },
        { "free below range", false, 1.0f, 5, 120.0f, 20.0 },
        { "free above range", false, 5000.0f, 5, 120.0f, 2000.0 },
        { "1/4 at 120 bpm", true, 250.0f, 5, 120.0f, 500.0 },
        { "1/1 at 60 bpm, clamped", true, 250.0f, 0, 60.0f, 2000.0 },
        { "1/32 at 300 bpm", true, 250.0f, 13, 300.0f, 25.0 },
        { "1/2T at 100 bpm", true, 250.0f, 3, 100.0f, 799.9998 },
        { "1/8D at 90 bpm", true, 250.0f, 7, 90.0f, 500.0 },
        { "1/16T at 140 bpm", true, 250.0f, 12, 140.0f, 71.42871 },
        { "sync without tempo uses 120", true, 250.0f, 8, 0.0f, 250.0 },
    };

    for (const auto& c : cases)
    {
        DelayRig rig;
        rig.snap.delayRackSync = c.sync;
        rig.snap.delayRackTime = c.timeMs;
        rig.snap.delayRackDivision = c.division;
        rig.snap.tempoBpm = c.tempo;
        // At 48 kHz a 250 ms case expects its peak at 12000 + 2 = 12002 samples, within one
        // sample.
        EXPECT_NEAR (measureLag (rig, c.expectedMs), c.expectedMs * rate / 1000.0 + echoFilterPeak, 1.0) << c.name;
    }
}

TEST (RackDelay, DivisionChangeCrossfadesToTheNewLag)
{
    DelayRig rig;
    rig.snap.delayRackSync = true;
    rig.snap.delayRackDivision = 5; // 1/4 at 120: 500 ms
    rig.snap.tempoBpm = 120.0f;
    Stereo warmUp = noise (samples (0.6), 0.3f, 7);
    rig.update();
    // 0.6 s at the 500 ms lag fills the lines, so the following lag measurement starts from a
    // running unit rather than a fresh one.
    rig.run (warmUp);

    rig.snap.delayRackDivision = 8; // 1/8: 250 ms
    EXPECT_NEAR (measureLag (rig, 250.0), 250.0 * rate / 1000.0 + echoFilterPeak, 1.0);
}

TEST (RackDelay, TimeTargetClampsAndRemembersTheTempo)
{
    struct Case { const char* name; bool sync; float timeMs; int division; float tempo; double memoryBefore; float expectedMs; double memoryAfter; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Division indices outside 0 to 13 clamp to the table ends: -4 gives 1/1 at 120 bpm (2000 ms)
    // and 40 gives 1/32 (62.5 ms); tempo 0 with a memory of 90 gives 1/4 as 60000 / 90 = 666.7 ms.
    const Case cases[] = {
        { "free time as set", false, 640.0f, 5, 120.0f, 120.0, 640.0f, 120.0 },
        { "free time low clamp", false, 3.0f, 5, 120.0f, 120.0, 20.0f, 120.0 },
        { "free time high clamp", false, 9000.0f, 5, 120.0f, 120.0, 2000.0f, 120.0 },
        { "valid tempo is remembered", true, 0.0f, 5, 150.0f, 120.0, 400.0f, 150.0 },
        { "tempo 0 uses the memory", true, 0.0f, 5, 0.0f, 90.0, 666.6667f, 90.0 },
        { "NaN tempo uses the memory", true, 0.0f, 5, nan, 75.0, 800.0f, 75.0 },
        { "no valid memory falls back to 120", true, 0.0f, 5, nan, 0.0, 500.0f, 120.0 },
        { "division below the table", true, 0.0f, -4, 120.0f, 120.0, 2000.0f, 120.0 },
        { "division above the table", true, 0.0f, 40, 120.0f, 120.0, 62.5f, 120.0 },
        { "1/4D at 120", true, 0.0f, 4, 120.0f, 120.0, 750.0f, 120.0 },
    };

    for (const auto& c : cases)
    {
        DelayRig rig;
        rig.tempoMemory = c.memoryBefore;
        rig.snap.delayRackSync = c.sync;
        rig.snap.delayRackTime = c.timeMs;
        rig.snap.delayRackDivision = c.division;
        rig.snap.tempoBpm = c.tempo;
        rig.update();
        EXPECT_NEAR (rig.delay.getTargetTimeMs(), c.expectedMs, 0.01f) << c.name;
        EXPECT_DOUBLE_EQ (rig.tempoMemory, c.memoryAfter) << c.name;
    }
}

TEST (RackDelay, LinesReachTheLongestDelays)
{
    // 5.5 s of delay plus the two samples a third-order read needs beyond it.
    DelayRig rig;
    // 48000 × 5.5 = 264000, plus 2 gives 264002 samples.
    EXPECT_EQ (rig.delay.getLineSize(), (int) (rate * 5.5) + 2);
}

TEST (RackDelay, MixIsEqualPowerAndLevelScalesTheWholeOutput)
{
    // Reference echo height at full mix and unity level.
    const auto measure = [] (float mix, float levelDb, float& dryOut, float& echoPeak)
    {
        DelayRig rig;
        rig.snap.delayRackMix = mix;
        rig.snap.delayRackLevel = levelDb;
        rig.snap.delayRackTime = 250.0f;
        const auto lag = samples (0.25);
        Stereo s (samples (0.8));
        // The primer at 0.05 s opens the fade-in; the dry value is read at the impulse and the
        // echo peak is searched within ±20 samples of 0.65 s.
        const auto primer = samples (0.05);
        const auto impulse = samples (0.4);
        s.left[(size_t) primer] = s.right[(size_t) primer] = 0.25f;
        s.left[(size_t) impulse] = s.right[(size_t) impulse] = 1.0f;
        rig.update();
        rig.run (s);
        dryOut = s.left[(size_t) impulse];
        echoPeak = s.left[(size_t) argMaxAbs (s.left, impulse + lag - 20, impulse + lag + 20)];
    };

    float dryRef = 0.0f, echoRef = 0.0f;
    measure (1.0f, 0.0f, dryRef, echoRef);
    // A reference echo above 0.2 keeps the scaled comparisons below meaningful against their
    // tolerances.
    ASSERT_GT (echoRef, 0.2f);

    struct Case { float mix, levelDb; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 0.0f }, { 0.5f, 0.0f }, { 0.75f, -6.0f }, { 0.5f, 12.0f }, { 1.0f, -12.0f } };

    for (const auto& c : cases)
    {
        float dry = 0.0f, echo = 0.0f;
        measure (c.mix, c.levelDb, dry, echo);
        // Equal power: mix 0.5 at 0 dB gives 0.7071 for both dry and echo; mix 0.75 at -6 dB gives
        // a dry of cos 67.5° × 0.501 ≈ 0.192.
        const auto angle = c.mix * juce::MathConstants<float>::halfPi;
        const auto gain = std::pow (10.0f, c.levelDb / 20.0f);
        EXPECT_NEAR (dry, std::cos (angle) * gain, 1.0e-4f) << c.mix << " " << c.levelDb;
        EXPECT_NEAR (echo, std::sin (angle) * gain * echoRef, 1.0e-3f) << c.mix << " " << c.levelDb;
    }
}

TEST (RackDelay, SwitchOnStaysDryWhileTheLinesFillThenFadesTheEchoIn)
{
    DelayRig rig;
    rig.snap.delayRackMix = 0.5f;
    auto s = noise (samples (0.1), 0.5f, 3);
    const auto input = s;
    rig.update();
    rig.run (s);

    // 20 ms is 960 samples that must pass bit for bit while the lines fill.
    const auto startup = samples (0.02);
    for (int i = 0; i < startup; ++i)
        ASSERT_TRUE (s.left[(size_t) i] == input.left[(size_t) i] && s.right[(size_t) i] == input.right[(size_t) i]) << i;

    auto differs = false;
    for (int i = startup; i < s.size(); ++i)
        differs = differs || s.left[(size_t) i] != input.left[(size_t) i];
    EXPECT_TRUE (differs);

    // The first echo of an impulse fed at switch-on comes after the delay time, faded in from 0.
    DelayRig impulseRig;
    Stereo x (samples (0.4));
    x.left[0] = x.right[0] = 1.0f;
    impulseRig.update();
    impulseRig.run (x);
    EXPECT_EQ (x.left[0], 1.0f);
    EXPECT_LT (maxAbs (x, 1, samples (0.24)), 1.0e-6);
    // The echo of an impulse fed at sample 0 stays below 0.01 because the fade-in starts at 0 when
    // the impulse enters the line.
    EXPECT_LT (maxAbs (x, samples (0.24), x.size()), 0.01);
}

TEST (RackDelay, FeedbackOverUnityWithFullScaleNoiseStaysBounded)
{
    for (float mix : { 1.0f, 0.5f })
    {
        DelayRig rig;
        // Feedback 1.5 with full-scale noise, modulation and stereo mode on at a 120 ms loop: the
        // loop gain exceeds one.
        rig.snap.delayRackFeedback = 1.5f;
        rig.snap.delayRackMix = mix;
        rig.snap.delayRackModDepth = 1.0f;
        rig.snap.delayRackStereoMode = true;
        rig.snap.delayRackTime = 120.0f;
        auto s = noise (samples (6.0), 1.0f, 11);
        // The noise stops for the last second: the loop must go on circulating without growing.
        for (int i = samples (5.0); i < s.size(); ++i)
            s.left[(size_t) i] = s.right[(size_t) i] = 0.0f;

        rig.update();
        rig.run (s);
        ASSERT_TRUE (allFinite (s));
        // At full mix only the wet path sounds, bounded by 1; at mix 0.5 the bound is sin 45° +
        // cos 45° ≈ 1.414, a full-scale dry plus a full-scale wet share.
        const auto bound = mix >= 1.0f ? 1.0001 : (double) (std::sin (mix * juce::MathConstants<float>::halfPi) + std::cos (mix * juce::MathConstants<float>::halfPi));
        EXPECT_LE (maxAbs (s), bound) << mix;
        // Half a second into the silence the loop must still ring above 0.05 RMS.
        EXPECT_GT (rms (s.left, samples (5.5), s.size()), 0.05) << mix; // still ringing
    }
}

TEST (RackDelay, LevelFadesWithTheUnitSoSwitchingDoesNotClick)
{
    DelayRig rig;
    rig.snap.delayRackMix = 0.0f; // only the level acts on the signal
    // 12 dB is a gain of about 3.98, the only effect on the signal at mix 0.
    rig.snap.delayRackLevel = 12.0f;
    rig.snap.delayRackOn = false;
    auto s = sine (samples (0.9), 0.25f, 100.0);
    const auto input = s;
    const auto onAt = 20 * blockSize, offAt = 90 * blockSize; // on block boundaries

    rig.update();
    rig.run (s, [&] (int start)
             {
                 if (start == onAt || start == offAt)
                 {
                     rig.snap.delayRackOn = start == onAt;
                     rig.update();
                 }
             });

    // ramps instead of a 12 dB step (the sine's own slope is below 0.014 per sample at this level)
    double largestStep = 0.0;
    for (int i = 1; i < s.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (s.left[(size_t) i] - s.left[(size_t) i - 1]));
    // A sudden 12 dB jump on a 0.25 sine could step by up to about 0.75; the level ramp keeps
    // every step below 0.02.
    EXPECT_LT (largestStep, 0.02);

    // unchanged while running: the full level
    const auto gain = std::pow (10.0f, 12.0f / 20.0f);
    // From 0.1 s after switch-on, once the ramp has finished, the output is exactly the input
    // times the full level.
    for (int i = onAt + samples (0.1); i < offAt; ++i)
        ASSERT_NEAR (s.left[(size_t) i], input.left[(size_t) i] * gain, 1.0e-5f) << i;

    // switched off and skipped: untouched
    EXPECT_FALSE (rig.delay.isActive());
    for (int i = offAt + samples (0.1); i < s.size(); ++i)
        ASSERT_EQ (s.left[(size_t) i], input.left[(size_t) i]) << i;
}

TEST (RackDelay, NonFiniteInputNeverEntersTheLines)
{
    DelayRig rig;
    rig.snap.delayRackFeedback = 0.8f;
    auto s = noise (samples (1.0), 0.5f, 5);
    // 64 samples from 0.1 s on the left channel alternate NaN and infinity.
    for (int i = samples (0.1); i < samples (0.1) + 64; ++i)
        s.left[(size_t) i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    rig.update();
    rig.run (s);
    // The bad samples themselves pass through dry; everything the lines produce stays finite.
    for (int i = samples (0.2); i < s.size(); ++i)
        ASSERT_TRUE (std::isfinite (s.left[(size_t) i]) && std::isfinite (s.right[(size_t) i])) << i;
    // Feedback 0.8 keeps echoes going after 0.5 s, so the lines still carry signal and are not
    // just cleared.
    EXPECT_GT (rms (s.left, samples (0.5), s.size()), 0.05);
}

TEST (RackDelay, AudioThreadWorkAllocatesNothing)
{
    DelayRig rig;
    rig.snap.delayRackStereoMode = true;
    rig.snap.delayRackModDepth = 0.7f;
    rig.snap.delayRackFeedback = 0.9f;
    auto s = noise (samples (2.0), 0.5f, 9);
    int block = 0;

    kestrum::test::ScopedAllocationCounter counter;
    rig.update();
    rig.run (s, [&] (int)
             {
                 ++block;
                 // Sync flips every 40 blocks, the division steps by 3 through 0 to 13 every 25,
                 // modulation mode flips every 33, the unit toggles every 90 and the time sweeps
                 // 100 to 590 ms; the counter covers update, processing and reset.
                 if (block % 40 == 0) rig.snap.delayRackSync = ! rig.snap.delayRackSync;
                 if (block % 25 == 0) rig.snap.delayRackDivision = (rig.snap.delayRackDivision + 3) % 14;
                 if (block % 33 == 0) rig.snap.delayRackModMode = ! rig.snap.delayRackModMode;
                 if (block % 90 == 0) rig.snap.delayRackOn = ! rig.snap.delayRackOn;
                 rig.snap.delayRackTime = 100.0f + (float) (block % 50) * 10.0f;
                 rig.update();
             });
    rig.delay.reset();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}
