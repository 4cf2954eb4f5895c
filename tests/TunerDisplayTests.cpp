/*
 * Checks the tuner's note-name helpers and TunerDisplayModel, which turns a stream of readings
 * into note, frequency and cents texts, a needle position, alpha, presence, live mix and text
 * colour. The Clocked helper calls advance once per simulated 16 ms tick with the current time and
 * mode. It passes either fresh readings or one fixed reading, so fade, grace and flash durations
 * can be counted in ticks. Each display test builds its own Clocked and runs enough ticks for
 * smoothing to settle before reading the getters.
 */
#include "tuner/TunerDisplayModel.h"

#include <gtest/gtest.h>

namespace
{
constexpr double tickSeconds = 0.016;

// Builds a present reading. The display judges its freshness by comparing timestampSeconds with
// the time passed to advance.
TunerReading note (int midi, float cents, float hz, double stamp)
{
    TunerReading r;
    r.notePresent = true;
    r.midiNote = midi;
    r.cents = cents;
    r.frequency = hz;
    r.timestampSeconds = stamp;
    return r;
}

// Drives the display with fresh readings of one note, as the engine publishes them.
struct Clocked
{
    TunerDisplayModel display;
    double now = 100.0;
    bool fast = true;

    void live (int ticks, int midi, float cents, float hz = 440.0f)
    {
        for (int i = 0; i < ticks; ++i)
        {
            now += tickSeconds;
            // Each reading is stamped 10 ms before the tick time, so every live reading is fresh.
            display.advance (note (midi, cents, hz, now - 0.01), now, fast);
        }
    }

    void silent (int ticks, TunerReading last = {})
    {
        for (int i = 0; i < ticks; ++i)
        {
            now += tickSeconds;
            // Passes the same reading on every tick: a default reading for silence, or a present
            // but old one for the staleness test.
            display.advance (last, now, fast);
        }
    }
};
} // namespace

TEST (TunerReadingText, NamesTheClampedNoteWithItsOctave)
{
    struct Case
    {
        int midi;
        const char* name;
        const char* letter;
    };
    // Out-of-range notes are clamped for naming only, so -5 is named like 0 (C-1) and 400 like 127
    // (G9). Octaves are numbered with 60 at C4, and black keys are spelt as flats.
    const Case cases[] = { { 69, "A4", "A" }, { 60, "C4", "C" }, { 61, "Db4", "Db" }, { 0, "C-1", "C" },
                           { 127, "G9", "G" }, { -5, "C-1", "C" }, { 400, "G9", "G" }, { 70, "Bb4", "Bb" } };
    for (const auto& c : cases)
    {
        TunerResult result;
        result.midiNote = c.midi;
        result.frequencyHz = 441.5f;
        result.notePresent = true;
        result.timestampSeconds = 12.5;
        // Only the note name is derived. Note number, frequency, presence and timestamp pass
        // through unchanged, as the checks below show.
        const auto reading = makeTunerReadingFromResult (result);
        EXPECT_EQ (reading.noteName, c.name) << c.midi;
        EXPECT_EQ (tunerNoteLetter (c.midi), c.letter) << c.midi;
        EXPECT_EQ (reading.midiNote, c.midi);
        EXPECT_EQ (reading.frequency, 441.5f);
        EXPECT_TRUE (reading.notePresent);
        EXPECT_EQ (reading.timestampSeconds, 12.5);
    }
}

TEST (TunerDisplay, OpensIdleWithADimDashAndNoTexts)
{
    Clocked c;
    c.silent (1);
    EXPECT_TRUE (c.display.isNoNoteShown());
    EXPECT_EQ (c.display.getShownNoteText(), "-");
    EXPECT_EQ (c.display.getFrequencyText(), "");
    EXPECT_EQ (c.display.getCentsText(), "");
    EXPECT_EQ (c.display.getLiveMix(), 0.0f);
    EXPECT_LT (c.display.getNoteAlpha(), 0.5f);
}

TEST (TunerDisplay, ALiveNoteShowsItsLetterFrequencyAndSignedCents)
{
    struct Case
    {
        float cents;
        const char* text;
    };
    // Cents text is rounded and carries a sign even at zero, so 0.2 gives +0. Readings beyond the
    // scale show as +49 or -50 in these cases.
    const Case cases[] = { { 3.0f, "+3 Cents" }, { -12.0f, "-12 Cents" }, { 0.2f, "+0 Cents" }, { 60.0f, "+49 Cents" },
                           { -300.0f, "-50 Cents" } };
    for (const auto& k : cases)
    {
        Clocked c;
        // 400 ticks, about 6.4 s, lets the display settle fully. A frequency of 440.4 Hz is shown
        // rounded as 440 Hz.
        c.live (400, 69, k.cents, 440.4f);
        EXPECT_FALSE (c.display.isNoNoteShown());
        EXPECT_EQ (c.display.getShownNoteText(), "A");
        EXPECT_FLOAT_EQ (c.display.getNoteAlpha(), 1.0f);
        EXPECT_EQ (c.display.getFrequencyText(), "440 Hz");
        EXPECT_EQ (c.display.getCentsText(), k.text) << k.cents;
        EXPECT_LE (std::abs (c.display.getNeedleCents()), 50.0f);
        EXPECT_EQ (c.display.getLiveMix(), 1.0f);
    }
}

TEST (TunerDisplay, NeedleIsCompressedPastFortyFiveCents)
{
    // Values up to 45 pass through unchanged. 60 cents, which is 15 past 45, lands at 48.75, and
    // even huge inputs stay below 50; negative values mirror this.
    EXPECT_EQ (TunerDisplayModel::compressCents (30.0f), 30.0f);
    EXPECT_FLOAT_EQ (TunerDisplayModel::compressCents (60.0f), 48.75f);
    EXPECT_FLOAT_EQ (TunerDisplayModel::compressCents (-60.0f), -48.75f);
    EXPECT_LT (TunerDisplayModel::compressCents (1.0e6f), 50.0f);

    Clocked c;
    c.live (400, 69, 60.0f);
    // The needle settles on the compressed value, not on 60.
    EXPECT_NEAR (c.display.getNeedleCents(), 48.75f, 0.01f);
}

TEST (TunerDisplay, AStaleReadingHoldsThroughTheGraceThenFadesToNoNote)
{
    for (auto fast : { true, false })
    {
        Clocked c;
        c.fast = fast;
        c.live (100, 64, 5.0f, 330.0f);
        const auto needle = c.display.getNeedleCents();

        // The engine keeps publishing an old record: present, but stamped 0.4 s ago.
        const auto old = note (64, 5.0f, 330.0f, c.now - 0.4);
        c.silent (1, old);
        EXPECT_TRUE (c.display.isStale());
        EXPECT_FALSE (c.display.isNoNoteShown());
        // During the grace period the last note and cents texts stay on screen.
        EXPECT_EQ (c.display.getCentsText(), "+5 Cents");
        EXPECT_EQ (c.display.getShownNoteText(), "E");

        const auto graceTicks = fast ? 20 : 16; // 0.32 s and 0.25 s of 16 ms ticks
        // Three ticks before the grace ends the note is still shown; the three ticks after that
        // cross the limit.
        c.silent (graceTicks - 3, old);
        EXPECT_FALSE (c.display.isNoNoteShown()) << fast;
        c.silent (3, old);
        EXPECT_TRUE (c.display.isNoNoteShown()) << fast;
        // Once the grace has passed, the needle has moved back toward zero and the frequency text
        // is cleared.
        EXPECT_LT (std::abs (c.display.getNeedleCents()), std::abs (needle));
        EXPECT_EQ (c.display.getFrequencyText(), "");

        // 60 further ticks (0.96 s) fade presence and live mix to zero and bring back the dash.
        c.silent (60, old);
        EXPECT_EQ (c.display.getPresence(), 0.0f);
        EXPECT_EQ (c.display.getLiveMix(), 0.0f);
        EXPECT_EQ (c.display.getShownNoteText(), "-");
    }
}

TEST (TunerDisplay, InTuneFlashLastsAFewTicksAfterTheNeedleEntersOneCent)
{
    Clocked c;
    c.live (200, 69, 20.0f);
    // At +20 cents the text uses colourInfo, not the in-tune colour.
    EXPECT_EQ (c.display.getTextColour(), TunerDisplayModel::colourInfo);

    int greenTicks = 0;
    for (int i = 0; i < 400; ++i)
    {
        // Each tick feeds 0 cents. The needle glides in, and the in-tune colour shows only for a
        // short flash after the needle enters one cent.
        c.live (1, 69, 0.0f);
        greenTicks += c.display.getTextColour() == TunerDisplayModel::colourInTune ? 1 : 0;
    }
    // isInTune stays true after the flash ends; only the text colour changes back.
    EXPECT_TRUE (c.display.isInTune());
    EXPECT_EQ (greenTicks, 10); // 0.15 s of 16 ms ticks, counted from entry
}
