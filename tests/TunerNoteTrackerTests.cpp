/*
 * Exercises the note tracker, which turns each frame's pitch, confidence and level into a steady
 * note and cents value. The Tracker wrapper prepares it for 384-sample hops and feeds frames with
 * a fixed mode and reference pitch. pitchOf builds equal-tempered input frequencies. The tests
 * cover acquisition time, the confidence and level gates, hysteresis and confirmed switches
 * between neighbouring notes, drift switches on held bends, holding and then losing the note after
 * misses, silence, and damping and step limits on cents. Times become frame counts by dividing by
 * the hop: 0.04 s at 48 kHz is 1920 / 384 = 5 frames.
 */
#include "tuner/TunerNoteTracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
float pitchOf (int note, float cents, float referenceHz = 440.0f)
{
    // Equal temperament around note 69 at the reference: pitchOf (70, 0) = 440 × 2^(1/12) ≈ 466.16
    // Hz, and pitchOf (69, 50) ≈ 452.89 Hz lies halfway in cents.
    return referenceHz * std::pow (2.0f, ((float) (note - 69) + cents / 100.0f) / 12.0f);
}

// Drives the tracker frame by frame with 384-sample hops.
struct Tracker
{
    explicit Tracker (bool fastMode, double rate = 48000.0) : fast (fastMode), sampleRate (rate)
    {
        tracker.prepare (rate, 384);
    }

    TunerResult frame (float f, float confidence = 0.95f, float level = 0.5f)
    {
        return tracker.processFrame (f, confidence, level, fast, referenceHz);
    }

    // A miss carries no frequency and zero confidence, while level stays at the 0.5 default.
    TunerResult miss() { return frame (0.0f, 0.0f); }

    // Frames until the first one that shows a note, or -1.
    int framesUntilPresent (float f, int limit = 100, float confidence = 0.95f)
    {
        for (int i = 1; i <= limit; ++i)
            if (frame (f, confidence).notePresent)
                return i;
        return -1;
    }

    // Locks onto a note and lets every cooldown run out.
    void lockOn (int note)
    {
        // 40 frames are 0.32 s at 48 kHz, longer than the 26-frame drift block, the longest delay
        // checked here.
        for (int i = 0; i < 40; ++i)
            frame (pitchOf (note, 0.0f, referenceHz));
        ASSERT_EQ (tracker.getLockedNote(), note);
    }

    // Rounds up to whole frames. The epsilon keeps an exact multiple such as 0.2 s (9600 / 384 =
    // 25) from rounding up to 26 through floating-point error; 0.207 s gives 25.875, rounded up to
    // 26.
    int framesFor (double seconds) const { return (int) std::ceil (seconds * sampleRate / 384.0 - 1.0e-9); }

    TunerNoteTracker tracker;
    bool fast;
    double sampleRate;
    float referenceHz = 440.0f;
};
} // namespace

TEST (TunerNoteTracker, AcquiresAfterTheModesAcquisitionTime)
{
    struct Case { double rate; bool fast; float f; int frames; };
    // Each expected count is the acquisition time in samples over the 384 hop, rounded up: 1574 /
    // 384 ≈ 4.1 gives 5, 1446 / 384 ≈ 3.77 gives 4, 6048 / 384 = 15.75 gives 16, 5557 / 384 ≈ 14.5
    // gives 15.
    const Case cases[] = {
        { 48000.0, true, 110.0f, 5 },   // 0.04 s = 1920 samples
        { 48000.0, true, 200.0f, 5 },   // 0.0328 s = 1574 samples
        { 44100.0, true, 110.0f, 5 },   // 1764 samples
        { 44100.0, true, 200.0f, 4 },   // 1446 samples
        { 48000.0, false, 110.0f, 16 }, // 0.126 s = 6048 samples
        { 44100.0, false, 200.0f, 15 }, // 5557 samples
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, fast " << c.fast << ", " << c.f << " Hz");
        Tracker t (c.fast, c.rate);

        // All frames before the expected one must report no note; the next frame must lock.
        for (int i = 1; i < c.frames; ++i)
        {
            const auto r = t.frame (c.f, 0.95f, 0.4f);
            ASSERT_FALSE (r.notePresent) << "frame " << i;
            EXPECT_EQ (r.confidence, 0.95f); // live confidence and level while acquiring
            EXPECT_EQ (r.level, 0.4f);
            EXPECT_EQ (r.midiNote, 0);
        }

        const auto locked = t.frame (c.f, 0.95f, 0.4f);
        EXPECT_TRUE (locked.notePresent);
        // The first locked frame reports the input frequency exactly.
        EXPECT_EQ (locked.frequencyHz, c.f);
    }
}

TEST (TunerNoteTracker, NeedsConfidenceAndLevelToAcquire)
{
    // Fast mode: presence 0.58; a frame counts towards the lock only above 0.63.
    Tracker weak (true);
    // 0.61 lies between the presence and counting thresholds, so 60 frames never lock.
    EXPECT_EQ (weak.framesUntilPresent (110.0f, 60, 0.61f), -1);

    Tracker quiet (true);
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE (quiet.frame (110.0f, 0.95f, 0.08f).notePresent); // below the 0.09 level

    // One doubtful frame among four does not stop the lock.
    Tracker mixed (true);
    // Four frames above 0.63 and one at 0.60 still lock by the fifth frame, the same count as a
    // clean 110 Hz run.
    const float confidences[] = { 0.95f, 0.95f, 0.60f, 0.95f, 0.95f };
    TunerResult r;
    for (auto c : confidences)
        r = mixed.frame (110.0f, c);
    EXPECT_TRUE (r.notePresent);
}

TEST (TunerNoteTracker, NeighbourHysteresisAndConfirmedSwitches)
{
    struct Case { bool fast; float cents; int expectedNote; int switchFrame; };
    // Expected switch frames are the confirmation times over the hop, rounded up: 0.085 × 48000 /
    // 384 ≈ 10.6 gives 11, and 0.184 × 48000 / 384 = 23.
    const Case cases[] = {
        { true, 52.0f, 69, -1 },   // within 50 + 6 and below the drift threshold of 54
        { true, -52.0f, 69, -1 },
        { true, 57.0f, 70, 11 },   // beyond the hysteresis: switches after 0.085 s
        { true, -57.0f, 68, 11 },
        { false, 51.0f, 69, -1 },  // within 50 + 8.6 and below the drift threshold of 51.5
        { false, -51.0f, 69, -1 },
        { false, 60.0f, 70, 23 },  // switches after 0.184 s
        { false, -60.0f, 68, 23 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fast " << c.fast << ", " << c.cents << " cents");
        Tracker t (c.fast);
        t.lockOn (69);

        int switchFrame = -1;
        for (int i = 1; i <= 60; ++i)
        {
            const auto r = t.frame (pitchOf (69, c.cents));
            ASSERT_TRUE (r.notePresent);
            if (switchFrame < 0 && r.midiNote != 69)
                switchFrame = i;
        }

        EXPECT_EQ (t.tracker.getLockedNote(), c.expectedNote);
        EXPECT_EQ (switchFrame, c.switchFrame);
    }
}

TEST (TunerNoteTracker, LoneStrayFrameKeepsTheNote)
{
    for (const bool fast : { true, false })
    {
        Tracker t (fast);
        t.lockOn (69);
        // One frame exactly on the neighbour, then 30 on the locked note: the reported note never
        // changes.
        EXPECT_EQ (t.frame (pitchOf (70, 0.0f)).midiNote, 69);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ (t.frame (pitchOf (69, 0.0f)).midiNote, 69);
    }
}

TEST (TunerNoteTracker, DriftSwitchFollowsAHeldBend)
{
    struct Case { bool fast; float cents; double edgeTime; };
    // 55 and 53 cents lie inside each mode's hysteresis (56 and 58.6) but above its drift
    // threshold (54 and 51.5), so only the drift path can move the note.
    for (const auto c : { Case { true, 55.0f, 0.16 }, Case { false, 53.0f, 0.125 } })
    {
        SCOPED_TRACE (testing::Message() << "fast " << c.fast);
        Tracker t (c.fast);
        t.lockOn (69);

        int switchFrame = -1;
        TunerResult r;
        for (int i = 1; i <= 400 && switchFrame < 0; ++i)
        {
            r = t.frame (pitchOf (69, c.cents));
            if (r.midiNote == 70)
                switchFrame = i;
        }

        ASSERT_GT (switchFrame, 0);
        // The switch cannot come before the edge time: 0.16 s is 20 frames, and 0.125 s is 15.625
        // frames, rounded up to 16.
        EXPECT_GE (switchFrame, t.framesFor (c.edgeTime));
        // After the switch the same pitch is read against note 70, so 55 cents above 69 becomes
        // −45.
        EXPECT_NEAR (r.cents, c.cents - 100.0f, 0.01f);
    }
}

TEST (TunerNoteTracker, DriftBlockDelaysASecondDriftSwitch)
{
    // Normal mode: right after a move up, the pitch sits 58 cents below the new note, still
    // inside its hysteresis. The move back waits for the 0.207 s block, although edge and
    // stable times (0.125 s and 0.095 s) are over sooner.
    Tracker t (false);
    t.lockOn (69);

    int first = -1, second = -1;
    for (int i = 1; i <= 400 && second < 0; ++i)
    {
        const auto r = t.frame (first < 0 ? pitchOf (69, 53.0f) : pitchOf (70, -58.0f));
        if (first < 0 && r.midiNote == 70)
            first = i;
        else if (first > 0 && r.midiNote == 69)
            second = i;
    }

    ASSERT_GT (first, 0);
    ASSERT_GT (second, 0);
    // 0.207 × 48000 / 384 = 25.875, so exactly 26 frames separate the two switches.
    EXPECT_EQ (second - first, t.framesFor (0.207));
}

TEST (TunerNoteTracker, HoldsTheNoteBrieflyThenLosesTheLock)
{
    struct Case { bool fast; int heldFrames; };
    // 0.03 s is 1440 / 384 = 3.75, rounded up to 4 frames; 0.055 s is 2640 / 384 ≈ 6.9, rounded up
    // to 7.
    for (const auto c : { Case { true, 4 }, Case { false, 7 } }) // 0.03 s and 0.055 s of hold
    {
        SCOPED_TRACE (testing::Message() << "fast " << c.fast);
        Tracker t (c.fast);
        t.lockOn (69);

        float previousConfidence = 1.0f;
        for (int i = 1; i <= c.heldFrames; ++i)
        {
            const auto r = t.frame (0.0f, 0.0f, 0.3f);
            ASSERT_TRUE (r.notePresent) << i;
            EXPECT_EQ (r.midiNote, 69);
            EXPECT_EQ (r.level, 0.3f);
            // During the hold the note stays, level passes through unchanged, and confidence falls
            // each frame until it reaches 0 on the last held frame.
            EXPECT_LT (r.confidence, previousConfidence);
            previousConfidence = r.confidence;
        }
        EXPECT_EQ (previousConfidence, 0.0f);
        EXPECT_FALSE (t.miss().notePresent);

        // 24 misses (0.192 s) keep the lock: the note is back at once.
        for (int i = c.heldFrames + 2; i <= 24; ++i)
            t.miss();
        EXPECT_TRUE (t.frame (440.0f).notePresent);

        // 25 misses (0.2 s) lose it: a fresh acquisition is needed.
        for (int i = 1; i <= 25; ++i)
            t.miss();
        EXPECT_EQ (t.tracker.getLockedNote(), -1);
        EXPECT_FALSE (t.frame (440.0f).notePresent);
    }
}

TEST (TunerNoteTracker, MissesCountOnlySinceTheLastDetection)
{
    Tracker t (true);
    t.lockOn (69);

    for (int i = 0; i < 24; ++i)
        t.miss();
    // These detections reset the miss count, so the two misses after them count as 2, not 26.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (t.frame (440.0f).notePresent);
    t.miss();
    t.miss();

    EXPECT_EQ (t.tracker.getLockedNote(), 69);
    EXPECT_TRUE (t.frame (440.0f).notePresent);
}

TEST (TunerNoteTracker, SilenceClearsTheLockAfterFourTenths)
{
    Tracker shortSilence (true);
    shortSilence.lockOn (69);
    // 0.3 s of silence keeps the lock, while 0.4 s clears it and forces a new acquisition.
    shortSilence.tracker.applySilence (0.3);
    EXPECT_TRUE (shortSilence.frame (440.0f).notePresent);

    Tracker longSilence (true);
    longSilence.lockOn (69);
    longSilence.tracker.applySilence (0.4);
    EXPECT_EQ (longSilence.tracker.getLockedNote(), -1);
    EXPECT_FALSE (longSilence.frame (440.0f).notePresent);
}

TEST (TunerNoteTracker, NormalModeDampsAfterADifferingNote)
{
    struct Case { bool fast; bool damped; };
    for (const auto c : { Case { false, true }, Case { true, false } })
    {
        SCOPED_TRACE (testing::Message() << "fast " << c.fast);
        Tracker t (c.fast);
        const auto f = pitchOf (69, 45.0f);
        ASSERT_GT (t.framesUntilPresent (f), 0);
        EXPECT_NEAR (t.frame (f).cents, 45.0f, 0.01f);

        // In normal mode the loop covers the 14 frames after the differing one (framesFor gives 15
        // and the loop stops before it); the reading must stay at or below 35 cents there, and
        // fast mode must keep it above 40.
        t.frame (pitchOf (70, 0.0f)); // a differing note opens the 0.115 s damping window

        for (int i = 1; i < t.framesFor (0.115); ++i)
        {
            const auto cents = t.frame (f).cents;
            if (c.damped)
                EXPECT_LE (cents, 35.0f) << i;
            else
                EXPECT_GT (cents, 40.0f) << i;
        }

        // 200 more frames must bring the reading back to within 1 cent of 45.
        for (int i = 0; i < 200; ++i)
            t.frame (f);
        EXPECT_NEAR (t.frame (f).cents, 45.0f, 1.0f);
    }
}

TEST (TunerNoteTracker, FastModeLimitsCentsStepsOnNotes59To64)
{
    struct Case { int note; bool limited; };
    for (const auto c : { Case { 59, true }, Case { 64, true }, Case { 58, false }, Case { 69, false } })
    {
        SCOPED_TRACE (c.note);
        Tracker t (true);
        t.lockOn (c.note);

        // The pitch moves from the note's centre to 40 cents sharp. On 59 and 64 no frame may step
        // more than 3.5 cents and the total must stay under 10 after 30 frames; 58 and 69 must
        // move more than 20.
        const auto start = t.frame (pitchOf (c.note, 0.0f)).cents;
        auto previous = start;
        float largestStep = 0.0f;
        for (int i = 0; i < 30; ++i)
        {
            const auto cents = t.frame (pitchOf (c.note, 40.0f)).cents;
            largestStep = std::max (largestStep, std::abs (cents - previous));
            previous = cents;
        }

        if (c.limited)
        {
            EXPECT_LE (largestStep, 3.5f);
            EXPECT_LT (previous - start, 10.0f);
        }
        else
        {
            EXPECT_GT (previous - start, 20.0f);
        }
    }
}

TEST (TunerNoteTracker, ReferencePitchMovesEveryNote)
{
    struct Case { float referenceHz, f; int note; float cents; };
    // Cents are 1200 × log2 (f / note frequency) at the reference. 440 against 432 is ≈ 31.77. 453
    // is ≈ 82.17 cents above A at 432, nearer note 70, so it reads 82.17 − 100 = −17.83. 440
    // against 390 is ≈ 208.83, which is note 71 plus 8.83.
    const Case cases[] = {
        { 432.0f, 432.0f, 69, 0.0f },
        { 432.0f, 440.0f, 69, 31.77f },
        { 432.0f, 453.0f, 70, -17.83f },
        { 432.0f, 216.0f, 57, 0.0f },
        { 470.0f, 470.0f, 69, 0.0f },
        { 390.0f, 440.0f, 71, 8.83f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.referenceHz << " / " << c.f);
        Tracker t (true);
        t.referenceHz = c.referenceHz;
        ASSERT_GT (t.framesUntilPresent (c.f), 0);
        const auto r = t.frame (c.f);
        EXPECT_EQ (r.midiNote, c.note);
        EXPECT_NEAR (r.cents, c.cents, 0.05f);
    }
}
