/*
 * Tests the text functions in kestrum::texts, the free frequency and number parsers, and the
 * chorus-rate mappings. Printers turn values into exact display strings, readers turn typed text
 * back into values, and the chorus rate maps between travel position and hertz over two linear
 * segments. Two tests then go through the processor's own parameters. One checks that every shown
 * text reads back to the same text, the other that unit texts and switch words set the expected
 * values. The kind label on each table case serves only to name the case in failure traces.
 */
#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/ParameterTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace tx = kestrum::texts;

namespace
{
// One printer case: the function, the value given to it, and the exact text it must return.
struct PrintCase
{
    const char* kind;
    std::function<juce::String (float)> print;
    float value;
    const char* text;
};

// One reader case: the function, the typed text, and the value it must return, compared within
// 1e-5.
struct ReadCase
{
    const char* kind;
    std::function<float (const juce::String&)> read;
    const char* text;
    float value;
};
} // namespace

TEST (ParameterTexts, PrintersGiveTheExactTexts)
{
    // Knob values show as ten times their value in percent and are held to 0..100 %: 5 shows 50 %,
    // 12 shows 100 % and -1 shows 0 %. The gate shows OFF at 0 and also at -0.04. Decay positions
    // 0, 0.5 and 1 show 0.10 s, 4.00 s and 10.00 s.
    const std::vector<PrintCase> cases {
        { "knob", tx::knobPercentText, 5.0f, "50 %" },
        { "knob", tx::knobPercentText, 0.25f, "2 %" },
        { "knob", tx::knobPercentText, 0.35f, "4 %" },
        { "knob", tx::knobPercentText, 12.0f, "100 %" },
        { "knob", tx::knobPercentText, -1.0f, "0 %" },
        { "input", tx::inputGainText, -0.03f, "0.0 dB" },
        { "input", tx::inputGainText, -0.1f, "-0.1 dB" },
        { "input", tx::inputGainText, 12.34f, "12.3 dB" },
        { "gain", tx::gainDbText, -6.0f, "-6.0 dB" },
        { "gain", tx::gainDbText, -0.04f, "-0.0 dB" },
        { "gain", tx::gainDbText, 30.0f, "30.0 dB" },
        { "gate", tx::gateText, 0.0f, "OFF" },
        { "gate", tx::gateText, -0.04f, "OFF" },
        { "gate", tx::gateText, -40.0f, "-40.0 dB" },
        { "ms", tx::millisecondsText, 250.0f, "250 ms" },
        { "ms", tx::millisecondsText, 20.5f, "20 ms" },
        { "ms", tx::millisecondsText, 21.5f, "22 ms" },
        { "feedback", tx::feedbackPercentText, 0.5f, "50 %" },
        { "feedback", tx::feedbackPercentText, 1.5f, "150 %" },
        { "unit", tx::unitPercentText, 0.25f, "25 %" },
        { "whole", tx::wholePercentText, 50.0f, "50 %" },
        { "decay", tx::decaySecondsText, 0.0f, "0.10 s" },
        { "decay", tx::decaySecondsText, 0.25f, "1.92 s" },
        { "decay", tx::decaySecondsText, 0.5f, "4.00 s" },
        { "decay", tx::decaySecondsText, 0.75f, "6.67 s" },
        { "decay", tx::decaySecondsText, 1.0f, "10.00 s" },
        { "frequency", formatFrequencyText, 50.0f, "50 Hz" },
        { "frequency", formatFrequencyText, 999.0f, "999 Hz" },
        { "frequency", formatFrequencyText, 999.9f, "999 Hz" },
        { "frequency", formatFrequencyText, 1000.0f, "1.00 kHz" },
        { "frequency", formatFrequencyText, 6000.0f, "6.00 kHz" },
        { "rate", tx::rateHzText, 0.15f, "0.15 Hz" },
        { "rate", tx::rateHzText, 5.0f, "5.00 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + juce::String (c.value));
        // As the cases show, halves do not all round one way: 0.25 on the knob shows 2 % but 0.35
        // shows 4 %, and 20.5 ms shows 20 while 21.5 shows 22. The input text shows -0.03 as 0.0
        // dB, while the plain gain text keeps -0.0 dB for -0.04. Frequencies below 1000 drop their
        // fraction, so 999.9 gives 999 Hz. From 1000 up they show kHz with two decimals.
        EXPECT_EQ (c.print (c.value), c.text);
    }
}

TEST (ParameterTexts, ReadersGiveTheValuesBeforeClamping)
{
    // parseParameterText is wrapped in a lambda so that it fits the reader type of ReadCase.
    const auto number = [] (const juce::String& t) { return parseParameterText (t); };
    // A bare knob number up to 10 is taken as the knob value, and a larger one as a percent, so 75
    // gives 7.5. A value of 10.5 gives 1.05. Results are held to 0..10, so 120 % gives 10.
    // Feedback is held to 0.01..1.5, and the unit reader always divides by 100, so 0.5 gives
    // 0.005. The decay reader inverts the printer and is held to 0..1.
    const std::vector<ReadCase> cases {
        { "knob", tx::readKnobPercent, "50 %", 5.0f },
        { "knob", tx::readKnobPercent, "7", 7.0f },
        { "knob", tx::readKnobPercent, "75", 7.5f },
        { "knob", tx::readKnobPercent, "10", 10.0f },
        { "knob", tx::readKnobPercent, "10.5", 1.05f },
        { "knob", tx::readKnobPercent, "120 %", 10.0f },
        { "knob", tx::readKnobPercent, "-3", 0.0f },
        { "gain", number, "-6db", -6.0f },
        { "gain", number, "-6 DB", -6.0f },
        { "gain", number, "-6.0 dB", -6.0f },
        { "gate", tx::readGate, "off", 0.0f },
        { "gate", tx::readGate, "Off", 0.0f },
        { "gate", tx::readGate, "  OFF ", 0.0f },
        { "gate", tx::readGate, "-40 dB", -40.0f },
        { "ms", number, "250ms", 250.0f },
        { "ms", number, "250 ms", 250.0f },
        { "ms", number, "0.3 s", 0.3f },
        { "feedback", tx::readFeedbackPercent, "0", 0.01f },
        { "feedback", tx::readFeedbackPercent, "200 %", 1.5f },
        { "unit", tx::readUnitPercent, "25 %", 0.25f },
        { "unit", tx::readUnitPercent, "25", 0.25f },
        { "unit", tx::readUnitPercent, "0.5", 0.005f },
        { "decay", tx::readDecaySeconds, "4 s", 0.5f },
        { "decay", tx::readDecaySeconds, "0.05 s", 0.0f },
        { "decay", tx::readDecaySeconds, "20 sec", 1.0f },
        { "frequency", parseFrequencyText, "6.00 kHz", 6000.0f },
        { "frequency", parseFrequencyText, "6 KHZ", 6000.0f },
        { "frequency", parseFrequencyText, "500 Hz", 500.0f },
        { "frequency", parseFrequencyText, "500", 500.0f },
        { "frequency", parseFrequencyText, "1.5k", 0.0f },
        { "number", number, "+5", 5.0f },
        { "number", number, "5.", 5.0f },
        { "number", number, ".5", 0.5f },
        { "number", number, "", 0.0f },
        { "number", number, "-", 0.0f },
        { "number", number, ".", 0.0f },
        { "number", number, "1e3", 0.0f },
        { "number", number, "1,5", 0.0f },
        { "number", number, "5 5", 0.0f },
        { "number", number, "1.2.3", 0.0f },
        { "number", number, "5-", 0.0f },
        { "number", number, "12 %", 12.0f },
        { "number", number, "3x", 3.0f },
        { "number", number, "4 sec", 4.0f },
        { "number", number, "2 ms", 2.0f },
        { "number", number, "2 s", 2.0f },
    };

    // The plain number parser takes an optional sign and digits with at most one point, and
    // ignores words after the number. It gives 0 for exponents, commas, a second number, a second
    // point or a trailing sign. It does not convert units, so 0.3 s reads as 0.3.
    // parseFrequencyText needs kHz for thousands: 1.5k reads as 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " '" + c.text + "'");
        EXPECT_NEAR (c.read (c.text), c.value, 1.0e-5f);
    }
}

TEST (ParameterTexts, ChorusRateTravelsOverTwoSegments)
{
    const std::pair<float, float> positions[] { { 0.0f, 0.1f }, { 0.25f, 0.3f }, { 0.5f, 0.5f }, { 0.75f, 2.75f }, { 1.0f, 5.0f } };
    for (const auto& [position, rate] : positions)
    {
        // Each pair must map both ways. 0.15 Hz is (0.15 - 0.1) / 0.4 = 0.125 of the lower half,
        // which is 0.0625 of the full travel.
        EXPECT_NEAR (chorusRateFromNormalised (0.1f, 5.0f, position), rate, 1.0e-6f);
        EXPECT_NEAR (chorusRateToNormalised (0.1f, 5.0f, rate), position, 1.0e-6f);
    }
    EXPECT_NEAR (chorusRateToNormalised (0.1f, 5.0f, 0.15f), 0.0625f, 1.0e-6f);
    // Snapping rounds to 0.01 Hz, and 0.125 goes up to 0.13.
    EXPECT_NEAR (chorusRateSnap (0.1f, 5.0f, 0.123f), 0.12f, 1.0e-6f);
    EXPECT_NEAR (chorusRateSnap (0.1f, 5.0f, 0.125f), 0.13f, 1.0e-6f);
}

// Typing a displayed text back into a parameter must leave it showing the same text.
TEST (ParameterTexts, EveryParameterReadsBackWhatItShows)
{
    KestrumAmpAudioProcessor processor;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);

        for (const auto position : { 0.0f, 0.13f, 0.37f, 0.5f, 0.81f, 1.0f })
        {
            // Only the text must survive the round trip, not the value, since the display rounds.
            // A reader whose value shows a different text fails here.
            const auto shown = ranged->getText (position, 1024);
            const auto readBack = ranged->getValueForText (shown);
            EXPECT_EQ (ranged->getText (readBack, 1024), shown) << ranged->paramID << " at " << position;
        }
    }
}

TEST (ParameterTexts, UnitTextsAndSwitchWordsReadBackThroughTheParameters)
{
    KestrumAmpAudioProcessor processor;
    struct Case { const char* id; const char* text; float value; };
    // Switch words are read without regard to case, and a digit reads as a choice index, so "1"
    // gives 1 on channelSwitch. cabEqBypass reads "Off" as 1 and "on" as 0, so its words run
    // opposite to its stored value.
    const Case cases[] {
        { "cabEqHPF", "80 Hz", 80.0f },         { "cabEqLPF", "9.00 kHz", 9000.0f },    { "cabEqHPF", "120", 120.0f },
        { "chorusRackRate", "0.15 Hz", 0.15f }, { "chorusRackRate", "2 Hz", 2.0f },      { "chorusRackRate", "0.15", 0.15f },
        { "cabEqBypass", "Off", 1.0f },          { "cabEqBypass", "on", 0.0f },           { "channelSwitch", "CRUNCH", 1.0f },
        { "channelSwitch", "clean", 0.0f },      { "ampCh1PowerAmp6L6", "6973", 1.0f },   { "ampCh2PowerAmp6L6", "EL84", 0.0f },
        { "delayRackModMode", "Vibrato", 1.0f }, { "delayRackStereoMode", "Mono", 0.0f }, { "chorusRackPrePost", "Pre", 0.0f },
        { "tarkoPedalType", "ORV", 1.0f },       { "cab1PhaseFlip", "Flip", 1.0f },       { "cab2PhaseFlip", "Normal", 0.0f },
        { "channelSwitch", "1", 1.0f },          { "safeMode", "On", 1.0f },              { "safeMode", "off", 0.0f },
        // Unreadable text reads as 0, which the range then clamps.
        { "inputGain", "abc", 0.0f },            { "delayRackTime", "abc", 20.0f },       { "cabEqHPF", "abc", 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        auto* p = processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // The normalised result is converted back to real units before comparing.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1.0e-4f);
    }
}
