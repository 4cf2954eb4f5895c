/*
 * Names MIDI notes and copies a tuner result into the reading shown on screen. Naming uses the
 * note clamped to 0..127, while the reading keeps the unclamped midiNote.
 */
#include "TunerReading.h"

namespace
{
int clampNote (int midiNote) noexcept
{
    return juce::jlimit (0, 127, midiNote);
}
} // namespace

juce::String tunerNoteLetter (int midiNote)
{
    static const char* const letters[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    return letters[clampNote (midiNote) % 12];
}

TunerReading makeTunerReadingFromResult (const TunerResult& result)
{
    TunerReading r;
    r.frequency = result.frequencyHz;
    r.cents = result.cents;
    const auto note = clampNote (result.midiNote);
    // The octave is note / 12 - 1, so 60 gives "C4" and 0 gives "C-1".
    r.noteName = tunerNoteLetter (note) + juce::String (note / 12 - 1);
    r.confidence = result.confidence;
    r.level = result.level;
    r.notePresent = result.notePresent;
    r.midiNote = result.midiNote;
    r.timestampSeconds = result.timestampSeconds;
    return r;
}
