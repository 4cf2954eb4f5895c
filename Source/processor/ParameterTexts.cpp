/*
 * Turns parameter values into display texts and reads typed texts back, so each printer has a
 * reader that accepts its output. Readers share parseParameterText, which strips one unit and
 * rejects anything that isn't a plain signed decimal. Several readers then clamp or rescale that
 * result into the parameter's own range. Printers go through fixedPoint or nearestEven and add the
 * unit with withUnit, while the chorus and decay pairs map between a knob position and a rate or
 * time on their own curves.
 */
#include "ParameterTexts.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace
{
juce::String withUnit (const juce::String& number, const char* unit)
{
    return number + " " + unit;
}

// Exponent of the reverb decay curve: log2 (ln 100 / ln 40), in single precision.
float decayCurveExponent()
{
    static const float k = std::log (std::log (40.0f) / std::log (100.0f)) / std::log (0.5f);
    return k;
}
} // namespace

float parseParameterText (const juce::String& text)
{
    auto t = text.trim();

    // The "sec" test comes before the single "s", so "2 sec" loses all three letters; only one
    // suffix is ever removed, so "5 dB%" keeps "dB" and is rejected below.
    if (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1).trim();
    else if (t.endsWithIgnoreCase ("db") || t.endsWithIgnoreCase ("ms"))
        t = t.dropLastCharacters (2).trim();
    else if (t.endsWithIgnoreCase ("sec"))
        t = t.dropLastCharacters (3).trim();
    else if (t.endsWithIgnoreCase ("s") || t.endsWithIgnoreCase ("x"))
        t = t.dropLastCharacters (1).trim();

    if (t.isEmpty())
        return 0.0f;

    bool sawDigit = false, sawPoint = false;
    int index = 0;

    // Accepts digits, one leading sign and one decimal point, so "1e3", "1,5" or "2.5.1" return 0
    // rather than a partial number.
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            sawDigit = true;
        else if ((c == '+' || c == '-') && index == 0)
            continue;
        else if (c == '.' && ! sawPoint)
            sawPoint = true;
        else
            return 0.0f;
    }

    // A lone sign or point such as "-" or "." has no digit and reads as 0.
    if (! sawDigit)
        return 0.0f;

    const auto value = t.getDoubleValue();
    return std::isfinite (value) ? (float) value : 0.0f;
}

juce::String formatFrequencyText (float value)
{
    if (value >= 1000.0f)
        return withUnit (kestrum::texts::fixedPoint (value / 1000.0f, 2), "kHz");

    // Below 1 kHz the cast drops the fraction, so 999.9 prints "999 Hz", while 1000 prints "1.00
    // kHz".
    return withUnit (juce::String ((long long) value), "Hz");
}

float parseFrequencyText (const juce::String& text)
{
    // Lower-cased first, so "6 kHz" and "6 KHZ" both give 6000; "khz" has to be tested before
    // "hz".
    const auto t = text.trim().toLowerCase();

    if (t.endsWith ("khz"))
        return parseParameterText (t.dropLastCharacters (3)) * 1000.0f;

    if (t.endsWith ("hz"))
        return parseParameterText (t.dropLastCharacters (2));

    return parseParameterText (t);
}

float chorusRateFromNormalised (float start, float end, float position)
{
    const auto c = juce::jlimit (0.0f, 1.0f, position);

    // Linear on each half, with the knee fixed at position 0.5 and 0.5 Hz; with start 0.1 and end
    // 5, position 0.25 gives 0.3 Hz and 0.75 gives 2.75 Hz. This needs start below 0.5 and end
    // above it.
    if (c <= 0.5f)
        return start + (0.5f - start) * 2.0f * c;

    return 0.5f + (end - 0.5f) * 2.0f * (c - 0.5f);
}

float chorusRateToNormalised (float start, float end, float rate)
{
    // Inverse of chorusRateFromNormalised, applied after clamping to start..end, so 2.75 Hz with
    // the same bounds maps back to 0.75.
    const auto d = juce::jlimit (start, end, rate);

    if (d <= 0.5f)
        return (d - start) * 0.5f / (0.5f - start);

    return 0.5f + (d - 0.5f) * 0.5f / (end - 0.5f);
}

// Start and end are ignored; the rate is rounded to the nearest 0.01 Hz, so 2.746 becomes 2.75.
float chorusRateSnap (float, float, float rate)
{
    return std::round (rate * 100.0f) * 0.01f;
}

namespace kestrum::texts
{
juce::String fixedPoint (float value, int decimals)
{
    std::ostringstream stream;
    // The classic locale keeps a point as the decimal mark whatever the user's locale, which
    // parseParameterText needs in order to read the text back.
    stream.imbue (std::locale::classic());
    stream.setf (std::ios::fixed, std::ios::floatfield);
    stream.precision (decimals);
    stream << (double) value;
    return juce::String (stream.str());
}

int nearestEven (float value)
{
    return (int) std::nearbyint (value);
}

juce::String knobPercentText (float value)
{
    // The 0..10 knob shows as 0..100 %; 7.35 gives 73.5, which nearestEven turns into 74.
    return withUnit (juce::String (nearestEven (juce::jlimit (0.0f, 10.0f, value) * 10.0f)), "%");
}

float readKnobPercent (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto n = parseParameterText (trimmed);

    // A "%" sign or a number above 10 is taken as a percentage, so "75 %" and "75" both give 7.5,
    // while "7.5" and "10" stay knob values.
    if (trimmed.containsChar ('%') || n > 10.0f)
        n *= 0.1f;

    return juce::jlimit (0.0f, 10.0f, n);
}

juce::String inputGainText (float value)
{
    // Values within 0.05 of zero print as 0.0, so a tiny negative gain does not show as "-0.0 dB".
    return withUnit (fixedPoint (std::abs (value) < 0.05f ? 0.0f : value, 1), "dB");
}

juce::String gainDbText (float value)
{
    return withUnit (fixedPoint (value, 1), "dB");
}

juce::String gateText (float value)
{
    // Anything at or above -0.05 dB shows OFF, and readGate turns OFF back into 0.
    if (value >= -0.05f)
        return "OFF";

    return withUnit (fixedPoint (value, 1), "dB");
}

float readGate (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("OFF"))
        return 0.0f;

    return parseParameterText (text);
}

juce::String millisecondsText (float value)
{
    return withUnit (juce::String (nearestEven (value)), "ms");
}

juce::String feedbackPercentText (float value)
{
    return withUnit (juce::String (nearestEven (value * 100.0f)), "%");
}

float readFeedbackPercent (const juce::String& text)
{
    // A typed "50 %" gives 0.5; "0" is raised to 0.01 and anything past 150 % is lowered to 1.5.
    return juce::jlimit (0.01f, 1.5f, parseParameterText (text) * 0.01f);
}

juce::String unitPercentText (float value)
{
    return withUnit (juce::String (nearestEven (value * 100.0f)), "%");
}

float readUnitPercent (const juce::String& text)
{
    return parseParameterText (text) * 0.01f;
}

juce::String wholePercentText (float value)
{
    return withUnit (juce::String (nearestEven (value)), "%");
}

juce::String decaySecondsText (float value)
{
    const auto c = juce::jlimit (0.0f, 1.0f, value);
    // Position c maps to 0.1 s times 100 to the power c^k; at c = 0.5, 0.5^k equals ln 40 / ln
    // 100, so the knob centre shows 4.00 s, while 0 and 1 give 0.1 s and 10 s.
    const auto seconds = 0.1f * std::pow (100.0f, std::pow (c, decayCurveExponent()));
    return withUnit (fixedPoint (seconds, 2), "s");
}

float readDecaySeconds (const juce::String& text)
{
    const auto s = juce::jlimit (0.1f, 10.0f, parseParameterText (text));
    // Undoes decaySecondsText: "4 s" gives ln 40 / ln 100, which raised to 1/k returns 0.5;
    // seconds outside 0.1..10 are clamped first.
    const auto position = std::pow (std::log (s / 0.1f) / std::log (100.0f), 1.0f / decayCurveExponent());
    return juce::jlimit (0.0f, 1.0f, position);
}

juce::String rateHzText (float value)
{
    return withUnit (fixedPoint (value, 2), "Hz");
}

juce::String switchWordText (const SwitchWords& words, bool value)
{
    return value ? words.whenOn : words.whenOff;
}

bool readSwitchDefault (const juce::String& text)
{
    const auto lower = text.toLowerCase();

    // Only whole lower-cased words match; other text such as "1" or "0" falls through to its
    // integer value, and text with no leading number reads as false.
    for (auto* on : { "on", "yes", "true" })
        if (lower == on)
            return true;

    for (auto* off : { "off", "no", "false" })
        if (lower == off)
            return false;

    return text.getIntValue() != 0;
}

bool readSwitchWord (const SwitchWords& words, const juce::String& text)
{
    const auto t = text.trim();

    // The switch's own two words are checked first, ignoring case; any other text goes to
    // readSwitchDefault.
    if (t.equalsIgnoreCase (words.whenOn))
        return true;

    if (t.equalsIgnoreCase (words.whenOff))
        return false;

    return readSwitchDefault (text);
}
} // namespace kestrum::texts
