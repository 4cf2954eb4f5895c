#pragma once

#include "TunerResult.h"

#include <juce_core/juce_core.h>

// One reading as the tuner overlay shows it: the analysis result plus the note's name.
struct TunerReading
{
    float frequency = 0.0f;
    float cents = 0.0f;
    juce::String noteName;
    float confidence = 0.0f;
    float level = 0.0f;
    bool notePresent = false;
    int midiNote = 0;
    double timestampSeconds = 0.0;
};

// Letter of a MIDI note ("C", "Db" ... "B"), the note clamped to 0..127 first.
juce::String tunerNoteLetter (int midiNote);

// The result as a reading; the name is letter and octave of the clamped note ("A4" for 69).
TunerReading makeTunerReadingFromResult (const TunerResult& result);
