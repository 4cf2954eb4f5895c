// Rules every shipped cabinet response and factory preset keeps, measured with the render tool's
// measures: a later change to the engine, a response or a preset that breaks one fails here.

#include "PresetRender.h"
#include "SoundMeasures.h"
#include "dsp/FactoryIRCatalogue.h"
#include "presets/FactoryPresetInstaller.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace kestrum::sound;

namespace
{
struct ShippedResponse
{
    juce::String name;
    ImpulseResponseFigures figures;
};

// Decodes every factory cabinet response from its embedded WAV bytes and measures it, once per
// run: the function-local static lambda runs on the first call, and later tests reuse its list. A
// response that does not decode records a failure and is left out of the list, so the count check
// in the first test fails too.
const std::vector<ShippedResponse>& shippedResponses()
{
    static const auto all = []
    {
        std::vector<ShippedResponse> list;
        juce::WavAudioFormat wav;
        for (const auto& ir : getFactoryIRList())
        {
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (new juce::MemoryInputStream (ir.data, (size_t) ir.size, false), true));
            if (reader == nullptr)
            {
                ADD_FAILURE() << ir.name << " does not decode";
                continue;
            }
            juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
            // Only the file's first channel is read, into the one-channel buffer.
            reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
            list.push_back ({ ir.name, measureImpulseResponse (samples.getReadPointer (0), samples.getNumSamples(), reader->sampleRate) });
        }
        return list;
    }();
    return all;
}

// A factory preset with its parameter values read out by id, so rules can pick presets without
// rendering them.
struct ShippedPreset
{
    PresetSource source;
    juce::NamedValueSet values;
    double value (const char* id) const { return (double) values[id]; }
};

// Lists every embedded .orv file once, as the responses are; dropping the last four characters
// turns "Tight Metal.orv" into the name "Tight Metal".
const std::vector<ShippedPreset>& shippedPresets()
{
    static const auto all = []
    {
        std::vector<ShippedPreset> list;
        for (const auto& f : kestrum::presets::listEmbeddedFilesWithSuffix (".orv"))
        {
            PresetSource source { f.sourceFileName.dropLastCharacters (4), juce::MemoryBlock (f.data, (size_t) f.size) };
            auto values = presetValues (source);
            list.push_back ({ std::move (source), std::move (values) });
        }
        return list;
    }();
    return all;
}

// Loads the committed test phrase once. A missing file or a rate other than 48 kHz fails an
// expectation; an unreadable file yields an empty buffer, which the loudness test then rejects.
const juce::AudioBuffer<float>& testPhrase()
{
    static const auto phrase = []
    {
        double rate = 0.0;
        auto read = readWav (juce::File (KESTRUM_PHRASE_FILE), rate);
        EXPECT_TRUE (read.has_value() && rate == 48000.0) << "the committed test phrase is missing or not at 48 kHz";
        return read ? *read : juce::AudioBuffer<float>();
    }();
    return phrase;
}

// Goes by the name alone, case aside: "The Warmest Clean" counts, while a clean-sounding preset
// without the word does not.
bool namedClean (const ShippedPreset& p) { return p.source.name.containsIgnoreCase ("clean"); }

// More than a clean amp: the crunch channel, or a drive or compressor pedal in front of the amp.
bool hasGain (const ShippedPreset& p)
{
    // Any of these switch values above 0.5 counts as on.
    return p.value ("channelSwitch") > 0.5 || p.value ("vantoriPedalOn") > 0.5 || p.value ("tarkoPedalOn") > 0.5
        || p.value ("pronkPedalOn") > 0.5;
}
} // namespace

TEST (ShippedSoundRules, CabinetResponsesSoundLikeMikedSpeakers)
{
    struct Rule
    {
        const char* rule;
        std::function<bool (const ImpulseResponseFigures&)> holds;
    };
    // Each rule pairs the text shown on failure with its check; every response must pass all
    // three, and a failure prints all three figures.
    const Rule rules[] {
        { "cone break-up: at least 6 dB of fine structure peak to peak, 1.5 to 6 kHz", [] (auto& f) { return f.rippleDb >= 6.0; } },
        { "the cone's fall: smoothed 8 kHz level 15 to 40 dB under the 200 Hz to 2 kHz mean",
          [] (auto& f) { return f.level8kDb <= -15.0 && f.level8kDb >= -40.0; } },
        { "the speaker's low end: smoothed -3 dB point between 50 and 150 Hz",
          [] (auto& f) { return f.lowCornerHz >= 50.0 && f.lowCornerHz <= 150.0; } },
    };

    ASSERT_EQ (shippedResponses().size(), 26u);
    for (const auto& ir : shippedResponses())
        for (const auto& r : rules)
            EXPECT_TRUE (r.holds (ir.figures)) << ir.name << ": " << r.rule << " (8 kHz " << ir.figures.level8kDb
                                               << " dB, ripple " << ir.figures.rippleDb << " dB, low -3 dB "
                                               << ir.figures.lowCornerHz << " Hz)";
}

TEST (ShippedSoundRules, EveryCabinetIsHeardInSomeFactoryPreset)
{
    // Collects the 1-based cabinet indices that some preset lets through to the output.
    std::set<int> heard;
    for (const auto& p : shippedPresets())
    {
        if (p.value ("cabBypass") > 0.5)
            continue;
        // A blend of 0.95 or more leaves cabinet 1 out, and 0.05 or less leaves cabinet 2 out; a
        // blend of 0.5 with both cabinets on counts both.
        const double blend = p.value ("cabBlend");
        if (p.value ("cab1On") > 0.5 && blend < 0.95)
            heard.insert ((int) p.value ("cab1Index"));
        if (p.value ("cab2On") > 0.5 && blend > 0.05)
            heard.insert ((int) p.value ("cab2Index"));
    }
    const auto& catalogue = getFactoryIRList();
    // Catalogue entry i is cabinet index i + 1, so entry 0 needs a preset that uses index 1.
    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_TRUE (heard.count ((int) i + 1) == 1) << catalogue[i].name << " is in no factory preset";
}

TEST (ShippedSoundRules, FactoryPresetsSitWithinThreeLoudnessUnitsAndNeverClip)
{
    ASSERT_EQ (shippedPresets().size(), 35u);
    ASSERT_GT (testPhrase().getNumSamples(), 0);

    // Starts beyond any real loudness, so the first preset sets both extremes.
    double quietest = 1.0e9, loudest = -1.0e9;
    juce::String quietestName, loudestName;
    for (const auto& p : shippedPresets())
    {
        // Renders the phrase with the default measure settings.
        const auto f = measurePhrase (p.source, testPhrase(), {});
        EXPECT_LE (f.peakDbfs, 0.0) << p.source.name << " clips the test phrase";
        if (f.loudnessLufs < quietest)
            std::tie (quietest, quietestName) = std::tie (f.loudnessLufs, p.source.name);
        if (f.loudnessLufs > loudest)
            std::tie (loudest, loudestName) = std::tie (f.loudnessLufs, p.source.name);
    }
    // Only the spread is limited: presets at -18 and -16 LUFS pass with 2 LU between them,
    // wherever they sit.
    EXPECT_LE (loudest - quietest, 3.0) << loudestName << " at " << loudest << " LUFS, " << quietestName << " at " << quietest << " LUFS";
}

// A rule for some of the presets: which ones, what is measured, and the limit.
struct PresetRule
{
    // Failure text, which also names the unit of the measure.
    const char* rule;
    std::function<bool (const ShippedPreset&)> appliesTo;
    std::function<double (const PresetSource&)> measure;
    double atMost;
};

TEST (ShippedSoundRules, CleanPresetsStayCleanAndDrivenPresetsStayQuietBetweenNotes)
{
    const PresetMeasureSettings settings; // -20 dBFS at 196 Hz; -82 dBFS noise floor
    const PresetRule rules[] {
        { "a preset named clean: THD of a -20 dBFS 196 Hz note, in %", namedClean,
          [&] (const PresetSource& s) { return measureHarmonicDistortion (s, settings); }, 3.0 },
        { "a preset with gain: output for a -82 dBFS input noise floor, in dBFS", hasGain,
          [&] (const PresetSource& s) { return measureNoiseOut (s, settings); }, -60.0 },
    };

    for (const auto& r : rules)
    {
        // Counts the presets a rule reached, so a rule that matches no preset fails instead of
        // passing with nothing checked.
        int applied = 0;
        for (const auto& p : shippedPresets())
        {
            if (! r.appliesTo (p))
                continue;
            ++applied;
            const auto measured = r.measure (p.source);
            EXPECT_LE (measured, r.atMost) << p.source.name << ": " << r.rule;
        }
        EXPECT_GT (applied, 0) << "no preset to check for: " << r.rule;
    }
}
