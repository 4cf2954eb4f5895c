#pragma once

#include <juce_core/juce_core.h>

// Printers and readers of the parameters' value texts. All are stateless and may run on any thread.

// The shared strict number reader: removes at most one unit suffix and returns 0 for anything it
// cannot read.
float parseParameterText (const juce::String& text);

// "50 Hz" below 1 kHz (integer part), "6.00 kHz" from 1 kHz on.
juce::String formatFrequencyText (float value);
float parseFrequencyText (const juce::String& text);

// The two-segment travel of the chorus rate: 0.1..0.5 Hz over the first half, 0.5..5 Hz over the
// second, snapped to 0.01 Hz.
float chorusRateFromNormalised (float start, float end, float position);
float chorusRateToNormalised (float start, float end, float rate);
float chorusRateSnap (float start, float end, float rate);

namespace kestrum::texts
{
juce::String knobPercentText (float value);
float readKnobPercent (const juce::String& text);

juce::String inputGainText (float value);
juce::String gainDbText (float value);

juce::String gateText (float value);
float readGate (const juce::String& text);

juce::String millisecondsText (float value);

juce::String feedbackPercentText (float value);
float readFeedbackPercent (const juce::String& text);

juce::String unitPercentText (float value);
float readUnitPercent (const juce::String& text);

juce::String wholePercentText (float value);

// The reverb decay knob shows seconds on a curve from 0.1 s to 10 s.
juce::String decaySecondsText (float value);
float readDecaySeconds (const juce::String& text);

juce::String rateHzText (float value);

// A switch shown with two fixed words; the reader accepts those words (any case) and otherwise
// falls back to JUCE's own switch reader.
struct SwitchWords
{
    const char* whenOff;
    const char* whenOn;
};
juce::String switchWordText (const SwitchWords& words, bool value);
bool readSwitchWord (const SwitchWords& words, const juce::String& text);
bool readSwitchDefault (const juce::String& text);

// Fixed-point printing with exactly `decimals` digits; a negative value that rounds to zero keeps
// its minus sign.
juce::String fixedPoint (float value, int decimals);
// Round half to even, computed in single precision.
int nearestEven (float value);
} // namespace kestrum::texts
