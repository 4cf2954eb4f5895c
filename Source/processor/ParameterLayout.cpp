/*
 * Builds the processor's parameter layout as nine groups, each filled in a fixed order through
 * small factories. A float takes a range, a default and an optional pair of functions that turn
 * values into text and text back into values. A switch takes two words, shown for false and true.
 * Choice and integer parameters are made directly with the framework's types. The number of
 * built-in cabinets only sets the range and default of the two cabinet selectors.
 */
#include "ParameterLayout.h"

#include "ParameterTexts.h"

namespace
{
using juce::AudioParameterBool;
using juce::AudioParameterBoolAttributes;
using juce::AudioParameterChoice;
using juce::AudioParameterFloat;
using juce::AudioParameterFloatAttributes;
using juce::AudioParameterInt;
using juce::AudioParameterIntAttributes;
using juce::NormalisableRange;
using juce::ParameterID;
using juce::String;
using kestrum::texts::SwitchWords;

using Printer = std::function<String (float, int)>;
using Reader = std::function<float (const String&)>;

// A float parameter's two text functions. Either may be empty, and makeFloat then leaves that
// direction to the framework's default.
struct FloatText
{
    Printer print;
    Reader read;
};

// Wraps plain one-argument functions: the printer ignores the framework's maximum-length argument,
// and each function is copied into its lambda.
template <typename Print, typename Read>
FloatText text (Print print, Read read)
{
    return { [print] (float v, int) { return print (v); }, [read] (const String& t) { return read (t); } };
}

// Both functions are empty, so the parameter shows and reads its value with the framework's
// default text.
FloatText noText() { return {}; }

// Skew that puts `centre` at mid travel, in single precision.
float skewForCentre (float start, float end, float centre)
{
    // For 20 to 2000 with centre 500: (500 − 20) / (2000 − 20) ≈ 0.242, and log 0.5 / log 0.242 ≈
    // 0.489. The framework raises a position to the power 1/skew, so 0.5 maps to 0.242 of the
    // span, which is 500. centre has to lie strictly between start and end for the logarithms to
    // be finite and non-zero.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

// A skew of 1 is linear, and an interval of 0 leaves the range continuous.
NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
{
    return NormalisableRange<float> (start, end, interval, skew);
}

std::unique_ptr<AudioParameterFloat> makeFloat (const char* id, const char* name, NormalisableRange<float> r, float def,
                                                const FloatText& t, bool automatable = true, int version = 0)
{
    // Parameters are automatable by default; the three advanced filter frequencies pass false.
    auto attributes = AudioParameterFloatAttributes().withAutomatable (automatable);

    if (t.print != nullptr)
        attributes = attributes.withStringFromValueFunction (t.print);
    if (t.read != nullptr)
        attributes = attributes.withValueFromStringFunction (t.read);

    // The version goes into the parameter id. Among the floats, only the gate passes a non-zero
    // one.
    return std::make_unique<AudioParameterFloat> (ParameterID { id, version }, name, std::move (r), def, attributes);
}

std::unique_ptr<AudioParameterBool> makeBool (const char* id, const char* name, bool def)
{
    return std::make_unique<AudioParameterBool> (ParameterID { id, 0 }, name, def, AudioParameterBoolAttributes());
}

// The two words are copied into both lambdas, so the parameter holds its own texts.
std::unique_ptr<AudioParameterBool> makeWordSwitch (const char* id, const char* name, bool def, SwitchWords words)
{
    auto attributes = AudioParameterBoolAttributes()
                          .withStringFromValueFunction ([words] (bool v, int) { return kestrum::texts::switchWordText (words, v); })
                          .withValueFromStringFunction ([words] (const String& t) { return kestrum::texts::readSwitchWord (words, t); });
    return std::make_unique<AudioParameterBool> (ParameterID { id, 0 }, name, def, attributes);
}

// Each of these lambdas builds a fresh text pair on every call, so each parameter holds its own
// std::function copies.
const auto knobText = [] { return text (kestrum::texts::knobPercentText, kestrum::texts::readKnobPercent); };
const auto gainDb = [] { return text (kestrum::texts::gainDbText, parseParameterText); };
const auto milliseconds = [] { return text (kestrum::texts::millisecondsText, parseParameterText); };
const auto unitPercent = [] { return text (kestrum::texts::unitPercentText, kestrum::texts::readUnitPercent); };
const auto frequency = [] { return text (formatFrequencyText, parseFrequencyText); };

// group is a unique_ptr to a group, hence the arrow. Ownership of the parameter passes into the
// group.
template <typename Group, typename Param>
void add (Group& group, std::unique_ptr<Param> parameter)
{
    group->addChild (std::move (parameter));
}

// "/" is the subgroup separator passed to the framework's group.
auto makeGroup (const char* id, const char* name)
{
    return std::make_unique<juce::AudioProcessorParameterGroup> (id, name, "/");
}
} // namespace

// Amp knobs run from 0 to 10 with interval 0, so they move continuously; formatParamValueText then
// writes up to four decimals for them.
std::unique_ptr<juce::AudioParameterFloat> makeAmpKnobParameter (const String& id, const String& name, float defaultValue)
{
    return makeFloat (id.toRawUTF8(), name.toRawUTF8(), range (0.0f, 10.0f, 0.0f), defaultValue, knobText());
}

// The same travel as an amp knob but in steps of 0.01, so written values keep at most two
// decimals.
std::unique_ptr<juce::AudioParameterFloat> makeKnobParameter (const String& id, const String& name, float defaultValue)
{
    return makeFloat (id.toRawUTF8(), name.toRawUTF8(), range (0.0f, 10.0f, 0.01f), defaultValue, knobText());
}

// ±30 dB in 0.1 dB steps, default 0; used by both channels' outputs.
std::unique_ptr<juce::AudioParameterFloat> makeAmpOutputParameter (const String& id, const String& name)
{
    return makeFloat (id.toRawUTF8(), name.toRawUTF8(), range (-30.0f, 30.0f, 0.1f), 0.0f, gainDb());
}

// ±12 dB in 0.1 dB steps, default 0; used by the eight equaliser bands.
std::unique_ptr<juce::AudioParameterFloat> makeEqBandParameter (const String& id, const String& name)
{
    return makeFloat (id.toRawUTF8(), name.toRawUTF8(), range (-12.0f, 12.0f, 0.1f), 0.0f, gainDb());
}

juce::AudioProcessorValueTreeState::ParameterLayout createKestrumParameterLayout (int numBuiltInCabinets)
{
    namespace tx = kestrum::texts;
    // At least one cabinet is assumed, so a count of 0 or less still gives a valid selector.
    const int n = std::max (1, numBuiltInCabinets);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    {
        // Each block builds one group, fills it in order and moves it into the layout, after which
        // g is empty.
        auto g = makeGroup ("general", "General");
        // Among the gains, only the input has 0.01 dB steps and its own text function.
        add (g, makeFloat ("inputGain", "Input", range (-30.0f, 30.0f, 0.01f), 0.0f, text (tx::inputGainText, parseParameterText)));
        add (g, makeFloat ("outputGain", "Output", range (-30.0f, 30.0f, 0.1f), 0.0f, gainDb()));
        // The range runs from -100 to 0, and the default 0 sits at its top end.
        add (g, makeFloat ("gateThreshold", "Gate", range (-100.0f, 0.0f, 0.1f), 0.0f, text (tx::gateText, tx::readGate), true, 1));
        // Four bypass switches, all off by default.
        add (g, makeBool ("tabBypassPedals", "Pedals Bypass", false));
        add (g, makeBool ("tabBypassAmp", "Amps Bypass", false));
        add (g, makeBool ("tabBypassCab", "Cabs Bypass", false));
        add (g, makeBool ("tabBypassSfx", "Racks Bypass", false));
        layout.add (std::move (g));
    }

    {
        // Shared by both channels' power-amp switches; false shows the first word.
        const SwitchWords powerAmp { "EL84", "6973" };
        auto g = makeGroup ("amps", "Amps");
        // false selects the first channel, shown as "CLEAN".
        add (g, makeWordSwitch ("channelSwitch", "Amp Selected", false, { "CLEAN", "CRUNCH" }));
        add (g, makeAmpKnobParameter ("ampCh1Vol1", "CLEAN Vol1", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Vol2", "CLEAN Vol2", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Bass", "CLEAN Bass", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Mid", "CLEAN Mid", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Treble", "CLEAN Treble", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Master", "CLEAN Master", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Presence", "CLEAN Presence", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh1Depth", "CLEAN Depth", 5.0f));
        add (g, makeAmpOutputParameter ("ampCh1Output", "CLEAN Output"));
        add (g, makeBool ("ampCh1Bright", "CLEAN Bright", false));
        // The high-pass switch is on by default for each channel; the other switches are off.
        add (g, makeBool ("ampCh1HPF", "CLEAN HPF", true));
        add (g, makeBool ("ampCh1SagOn", "CLEAN SAG", false));
        add (g, makeBool ("ampCh1Djent", "CLEAN Tight", false));
        // The second channel follows the first's layout, with two gain stages in place of two
        // volumes.
        add (g, makeAmpKnobParameter ("ampCh2Gain", "CRUNCH Gain 1", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Bloom", "CRUNCH Gain 2", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Bass", "CRUNCH Bass", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Mid", "CRUNCH Mid", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Treble", "CRUNCH Treble", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Master", "CRUNCH Master", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Presence", "CRUNCH Presence", 5.0f));
        add (g, makeAmpKnobParameter ("ampCh2Depth", "CRUNCH Depth", 5.0f));
        add (g, makeAmpOutputParameter ("ampCh2Output", "CRUNCH Output"));
        add (g, makeBool ("ampCh2Bright", "CRUNCH Bright", false));
        add (g, makeBool ("ampCh2HPF", "CRUNCH HPF", true));
        add (g, makeBool ("ampCh2SagOn", "CRUNCH SAG", false));
        add (g, makeBool ("ampCh2Djent", "CRUNCH Tight", false));
        add (g, makeWordSwitch ("ampCh1PowerAmp6L6", "CLEAN Power Amp", false, powerAmp));
        add (g, makeWordSwitch ("ampCh2PowerAmp6L6", "CRUNCH Power Amp", false, powerAmp));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("delay", "Delay");
        add (g, makeBool ("delayRackSync", "TRELL Delay Sync", false));
        // Skewed so that mid travel sits at 500 ms; the default is 250 ms.
        add (g, makeFloat ("delayRackTime", "TRELL Delay Time", range (20.0f, 2000.0f, 1.0f, skewForCentre (20.0f, 2000.0f, 500.0f)), 250.0f, milliseconds()));
        // Feedback may exceed 1, up to 1.5, in steps of 0.001, so written values keep up to three
        // decimals.
        add (g, makeFloat ("delayRackFeedback", "TRELL Delay Feedback", range (0.01f, 1.5f, 0.001f), 0.5f,
                           text (tx::feedbackPercentText, tx::readFeedbackPercent)));
        add (g, makeWordSwitch ("delayRackModMode", "TRELL Delay Modulation Type", false, { "Chorus", "Vibrato" }));
        add (g, makeFloat ("delayRackModDepth", "TRELL Delay Modulation Depth", range (0.0f, 1.0f, 0.01f), 0.5f, unitPercent()));
        // The default true shows "Stereo".
        add (g, makeWordSwitch ("delayRackStereoMode", "TRELL Delay Mono or Stereo", true, { "Mono", "Stereo" }));
        add (g, makeFloat ("delayRackMix", "TRELL Delay Mix", range (0.0f, 1.0f, 0.01f), 0.25f, unitPercent()));
        add (g, makeFloat ("delayRackLevel", "TRELL Delay Level", range (-12.0f, 12.0f, 0.1f), 0.0f, gainDb()));
        add (g, makeBool ("delayRackOn", "TRELL Delay Power", false));
        // The default index 5 is "1/4" in the list.
        add (g, std::make_unique<AudioParameterChoice> (ParameterID { "delayRackDivision", 0 }, "TRELL Delay Division",
                                                        juce::StringArray { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T",
                                                                            "1/8D", "1/8", "1/8T", "1/16D", "1/16", "1/16T", "1/32" },
                                                        5));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("reverb", "Reverb");
        // Whole milliseconds from 0 to 200, default 22.
        add (g, makeFloat ("reverbRackPredelay", "KORR Reverb Predelay", range (0.0f, 200.0f, 1.0f), 22.0f, milliseconds()));
        add (g, makeFloat ("reverbRackDecay", "KORR Reverb Decay", range (0.0f, 1.0f, 0.01f), 0.5f,
                           text (tx::decaySecondsText, tx::readDecaySeconds)));
        add (g, makeFloat ("reverbRackTail", "KORR Reverb Tail", range (0.0f, 1.0f, 0.01f), 0.0f, unitPercent()));
        // Both filters span 20 Hz to 20 kHz in 1 Hz steps; the high-pass puts 500 Hz at mid travel
        // and the low-pass puts 3000 Hz there.
        add (g, makeFloat ("reverbRackHpf", "KORR Reverb HPF", range (20.0f, 20000.0f, 1.0f, skewForCentre (20.0f, 20000.0f, 500.0f)), 50.0f, frequency()));
        add (g, makeFloat ("reverbRackLpf", "KORR Reverb LPF", range (20.0f, 20000.0f, 1.0f, skewForCentre (20.0f, 20000.0f, 3000.0f)), 6000.0f, frequency()));
        add (g, makeFloat ("reverbRackMix", "KORR Reverb Mix", range (0.0f, 1.0f, 0.01f), 0.25f, unitPercent()));
        add (g, makeBool ("reverbRackOn", "KORR Reverb Power", false));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("chorus", "Chorus");
        // The rate travels over two linear segments; its texts carry "Hz", which the reader accepts.
        add (g, makeFloat ("chorusRackRate", "VESK Chorus Rate", NormalisableRange<float> (0.1f, 5.0f, chorusRateFromNormalised, chorusRateToNormalised, chorusRateSnap),
                           0.15f, text (tx::rateHzText, parseFrequencyText)));
        add (g, makeFloat ("chorusRackDepth", "VESK Chorus Depth", range (0.0f, 1.0f, 0.01f), 0.25f, unitPercent()));
        add (g, makeFloat ("chorusRackMix", "VESK Chorus Mix", range (0.0f, 1.0f, 0.01f), 0.5f, unitPercent()));
        // The default true shows "Post".
        add (g, makeWordSwitch ("chorusRackPrePost", "VESK Chorus Pre or Post", true, { "Pre", "Post" }));
        add (g, makeBool ("chorusRackOn", "VESK Chorus Power", false));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("pedals", "Pedals");
        // Pedal knobs run from 0 to 10 in 0.01 steps, each defaulting to 5.
        add (g, makeKnobParameter ("pronkPedalSensitivity", "PRONKO Squash", 5.0f));
        add (g, makeFloat ("pronkPedalSnap", "PRONKO Snap", range (0.0f, 100.0f, 0.1f), 50.0f, text (tx::wholePercentText, parseParameterText)));
        // Pedal levels have no text functions, so they use the framework's default text.
        add (g, makeFloat ("pronkPedalOutput", "PRONKO Level", range (-16.0f, 16.0f, 0.1f), 0.0f, noText()));
        add (g, makeBool ("pronkPedalOn", "PRONKO Power", false));
        add (g, makeKnobParameter ("vantoriPedalDrive", "VANTORI Drive", 5.0f));
        add (g, makeKnobParameter ("vantoriPedalTone", "VANTORI Tone", 5.0f));
        add (g, makeKnobParameter ("vantoriPedalBite", "VANTORI Bite", 5.0f));
        add (g, makeFloat ("vantoriPedalLevel", "VANTORI Level", range (-12.0f, 12.0f, 0.1f), 0.0f, noText()));
        add (g, makeBool ("vantoriPedalOn", "VANTORI Power", false));
        add (g, makeKnobParameter ("tarkoPedalDrive", "Tarko Drive", 5.0f));
        add (g, makeFloat ("tarkoPedalLevel", "TARKO Level", range (-12.0f, 12.0f, 0.1f), 0.0f, noText()));
        // false shows "UREI".
        add (g, makeWordSwitch ("tarkoPedalType", "TARKO Mode", false, { "UREI", "ORV" }));
        add (g, makeBool ("tarkoPedalOn", "TARKO Power", false));
        layout.add (std::move (g));
    }

    {
        // Phase words shared by both cabinets' switches; false shows "Normal".
        const SwitchWords phase { "Normal", "Flip" };
        // An integer parameter needs two values at least (a 1 … 1 range has no normalised
        // position); with a single cabinet the slots clamp a selection of 2 back to 1.
        const int last = std::max (2, n);
        auto g = makeGroup ("cabs", "Cabs");
        // Cabinet selectors are integers from 1 to last and are not automatable. Cab 2 defaults to
        // min(7, n): with 3 cabinets it is 3, with 10 it is 7, and with 1 it is 1 inside a 1 to 2
        // range.
        add (g, std::make_unique<AudioParameterInt> (ParameterID { "cab1Index", 0 }, "Cab 1", 1, last, 1,
                                                     AudioParameterIntAttributes().withAutomatable (false)));
        add (g, std::make_unique<AudioParameterInt> (ParameterID { "cab2Index", 0 }, "Cab 2", 1, last, std::min (7, n),
                                                     AudioParameterIntAttributes().withAutomatable (false)));
        add (g, makeBool ("cab1On", "Cab 1 Power", true));
        add (g, makeWordSwitch ("cab1PhaseFlip", "Cab 1 Phase", false, phase));
        // Cabinet level runs from -60 to +10 in 0.1 steps and delay from 0 to 2 in 0.001 steps;
        // both default to 0.
        add (g, makeFloat ("cab1Vol", "Cab 1 Level", range (-60.0f, 10.0f, 0.1f), 0.0f, noText()));
        add (g, makeFloat ("cab1Delay", "Cab 1 Delay", range (0.0f, 2.0f, 0.001f), 0.0f, noText()));
        add (g, makeBool ("cab2On", "Cab 2 Power", true));
        add (g, makeWordSwitch ("cab2PhaseFlip", "Cab 2 Phase", false, phase));
        add (g, makeFloat ("cab2Vol", "Cab 2 Level", range (-60.0f, 10.0f, 0.1f), 0.0f, noText()));
        add (g, makeFloat ("cab2Delay", "Cab 2 Delay", range (0.0f, 2.0f, 0.001f), 0.0f, noText()));
        // Blend and room level both default to 0.
        add (g, makeFloat ("cabBlend", "Cab XY Blender", range (0.0f, 1.0f, 0.01f), 0.0f, noText()));
        add (g, makeFloat ("shortRoomMix", "Room Level", range (0.0f, 1.0f, 0.01f), 0.0f, noText()));
        add (g, makeBool ("cabBypass", "Bypass Cabs", false));
        layout.add (std::move (g));
    }

    {
        // The equaliser's frequency texts carry "Hz" / "kHz"; they read back through the frequency reader.
        auto g = makeGroup ("eq", "EQ");
        add (g, makeBool ("unmudOn", "UNMUD Power", false));
        add (g, makeFloat ("unmudThresh", "UNMUD Threshold", range (-24.0f, 0.0f, 0.1f), -6.0f, gainDb()));
        // A skew of 0.3 gives the low end of each filter range more travel: the high-pass runs
        // from 20 to 400 Hz with default 80, the low-pass from 1000 to 20000 Hz with default 9000.
        add (g, makeFloat ("cabEqHPF", "EQ HPF", range (20.0f, 400.0f, 1.0f, 0.3f), 80.0f, frequency()));
        add (g, makeFloat ("cabEqLPF", "EQ LPF", range (1000.0f, 20000.0f, 1.0f, 0.3f), 9000.0f, frequency()));
        add (g, makeEqBandParameter ("eq60", "EQ 60 Hz"));
        add (g, makeEqBandParameter ("eq125", "EQ 125 Hz"));
        add (g, makeEqBandParameter ("eq250", "EQ 250 Hz"));
        add (g, makeEqBandParameter ("eq500", "EQ 500 Hz"));
        add (g, makeEqBandParameter ("eq1k", "EQ 1 kHz"));
        add (g, makeEqBandParameter ("eq2k", "EQ 2 kHz"));
        add (g, makeEqBandParameter ("eq4k", "EQ 4 kHz"));
        add (g, makeEqBandParameter ("eq8k", "EQ 8 kHz"));
        // Stores the bypass: true means the equaliser is out and shows "Off".
        add (g, makeWordSwitch ("cabEqBypass", "EQ Power", true, { "On", "Off" }));
        layout.add (std::move (g));
    }

    {
        auto g = makeGroup ("advanced", "Advanced");
        // The limiter switch is off by default.
        add (g, makeBool ("safeMode", "Limiter", false));
        // These three frequencies are not automatable and use the framework's default text.
        add (g, makeFloat ("hpfInputNew", "Input Hi-pass", range (10.0f, 1000.0f, 1.0f), 140.0f, noText(), false));
        add (g, makeFloat ("preampLowPassFreq", "Preamp Low-pass", range (1000.0f, 20000.0f, 1.0f), 5500.0f, noText(), false));
        add (g, makeFloat ("preampHighPassFreq", "Preamp Hi-pass", range (10.0f, 1000.0f, 1.0f), 130.0f, noText(), false));
        // The default index 0 is "MO".
        add (g, std::make_unique<AudioParameterChoice> (ParameterID { "monoStereoMode", 0 }, "MO / ST", juce::StringArray { "MO", "ST" }, 0));
        layout.add (std::move (g));
    }

    return layout;
}
