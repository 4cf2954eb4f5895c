// Guards the sound against accidental change: the opening of the deterministic plucked test phrase
// plays through a handful of factory presets on the real processor, and the level per band, the
// side (stereo) level, the decaying tail and the peak must match the stored reference closely.
//
// A deliberate change of the sound (a reworked stage, re-voiced presets) refreshes the reference
// with one command, and the new file is committed with the change that explains it:
//
//   KESTRUM_REFRESH_SOUND_REFERENCE=1 build/tests/sound/KestrumSoundRules --gtest_filter='SoundGuard.*'
//
// The reference lives in tests/reference/sound_guard.tsv (preset, measure, value in dB).

#include "PresetRender.h"
#include "TestPhrase.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double phraseSeconds = 4.0;
constexpr double tailSeconds = 0.75;
constexpr int fftOrder = 19;
constexpr float toleranceDb = 0.2f;

// A high-gain, a clean, a filtered, and the rack presets: each reaches stages the others do not.
const char* const guardedPresets[] = { "Default.orv",         "Tight Metal.orv",        "The Warmest Clean.orv",
                                       "Through A Telephone.orv", "Big Delay Boy.orv", "Clean Thick Chorus.orv",
                                       "Expensive Ambiance.orv" };

struct Band
{
    const char* name;
    double low, high;
};

const Band bands[] = { { "band 60-250 Hz", 60.0, 250.0 },     { "band 250-1000 Hz", 250.0, 1000.0 },
                       { "band 1-3 kHz", 1000.0, 3000.0 },    { "band 3-8 kHz", 3000.0, 8000.0 },
                       { "band 8-16 kHz", 8000.0, 16000.0 } };

juce::File referenceFile()
{
    return juce::File (KESTRUM_SOURCE_DIR).getChildFile ("tests/reference/sound_guard.tsv");
}

float decibels (double power) { return (float) (10.0 * std::log10 (std::max (power, 1.0e-15))); }

// Plays the phrase, then silence for the tail, through the preset as a host would.
std::map<juce::String, float> measurePreset (const juce::String& presetFileName)
{
    const auto preset = kestrum::sound::embeddedFactoryPreset (presetFileName);

    if (! preset)
    {
        ADD_FAILURE() << "no factory preset " << presetFileName;
        return {};
    }

    const auto fullPhrase = kestrum::sound::makePluckedPhrase (rate);
    juce::AudioBuffer<float> phrase (1, std::min (fullPhrase.getNumSamples(), (int) (phraseSeconds * rate)));
    phrase.copyFrom (0, 0, fullPhrase, 0, 0, phrase.getNumSamples());

    kestrum::sound::RenderSettings settings;
    settings.sampleRate = rate;
    settings.tailSeconds = tailSeconds;
    const auto out = kestrum::sound::renderThroughPreset (*preset, phrase, settings);

    if (out.getNumChannels() < 2)
    {
        ADD_FAILURE() << presetFileName << " did not render";
        return {};
    }

    const auto* left = out.getReadPointer (0);
    const auto* right = out.getReadPointer (1);
    const auto total = out.getNumSamples();

    std::map<juce::String, float> measures;
    const auto fftSize = (size_t) 1 << fftOrder;
    std::vector<float> spectrum (2 * fftSize, 0.0f);
    double peak = 0.0, side = 0.0, tail = 0.0;
    const auto tailStart = phrase.getNumSamples();

    for (int i = 0; i < total; ++i)
    {
        const auto l = (double) left[i], r = (double) right[i];
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
        side += 0.25 * (l - r) * (l - r);
        if (i >= tailStart)
            tail += 0.5 * (l * l + r * r);
        if (i < (int) fftSize)
            spectrum[(size_t) i] = (float) (0.5 * (l + r));
    }

    juce::dsp::FFT fft (fftOrder);
    fft.performFrequencyOnlyForwardTransform (spectrum.data(), true);
    const auto binHz = rate / (double) fftSize;

    for (const auto& band : bands)
    {
        double power = 0.0;
        for (auto bin = (size_t) std::ceil (band.low / binHz); bin < (size_t) std::ceil (band.high / binHz); ++bin)
            power += (double) spectrum[bin] * spectrum[bin];
        // Parseval: the band's share of the mean square over the phrase and its tail.
        measures[band.name] = decibels (2.0 * power / ((double) fftSize * (double) total));
    }

    measures["side"] = decibels (side / total);
    measures["tail"] = decibels (tail / (total - tailStart));
    measures["peak"] = decibels (peak * peak);
    return measures;
}

std::map<juce::String, std::map<juce::String, float>> readReference()
{
    std::map<juce::String, std::map<juce::String, float>> reference;
    juce::StringArray lines;
    lines.addLines (referenceFile().loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() == 3 && ! line.startsWith ("#"))
            reference[fields[0]][fields[1]] = fields[2].getFloatValue();
    }

    return reference;
}

void writeReference (const std::map<juce::String, std::map<juce::String, float>>& measured)
{
    juce::String text ("# preset\tmeasure\tdB; written by the SoundGuard test, see tests/SoundGuardTests.cpp\n");

    for (const auto& [preset, measures] : measured)
        for (const auto& [name, value] : measures)
            text << preset << "\t" << name << "\t" << juce::String (value, 3) << "\n";

    referenceFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (referenceFile().replaceWithText (text));
}
} // namespace

TEST (SoundGuard, FactoryPresetsSoundAsRecorded)
{
    std::map<juce::String, std::map<juce::String, float>> measured;

    for (const auto* preset : guardedPresets)
        measured[preset] = measurePreset (preset);

    if (std::getenv ("KESTRUM_REFRESH_SOUND_REFERENCE") != nullptr)
    {
        // Merge, so a run with fewer presets keeps the others' entries.
        auto merged = readReference();
        for (const auto& [preset, measures] : measured)
            merged[preset] = measures;
        writeReference (merged);
        GTEST_SKIP() << "reference rewritten: " << referenceFile().getFullPathName();
    }

    const auto reference = readReference();

    for (const auto& [preset, measures] : measured)
    {
        const auto stored = reference.find (preset);
        ASSERT_NE (stored, reference.end()) << preset << " has no reference; refresh it as the comment at the top says";

        for (const auto& [name, value] : measures)
        {
            const auto expected = stored->second.find (name);
            ASSERT_NE (expected, stored->second.end()) << preset << ": " << name << " has no reference";
            EXPECT_NEAR (value, expected->second, toleranceDb) << preset << ": " << name;
        }
    }
}
