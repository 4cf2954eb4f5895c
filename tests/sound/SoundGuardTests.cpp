// Guards the sound against accidental change: a fixed phrase of plucked notes, generated here,
// plays through a handful of factory presets on the real processor, and the level per band, the
// side (stereo) level, the decaying tail and the peak must match the stored reference closely.
//
// A deliberate change of the sound (a reworked stage, re-voiced presets) refreshes the reference
// with one command, and the new file is committed with the change that explains it:
//
//   KESTRUM_REFRESH_SOUND_REFERENCE=1 build/tests/KestrumTests --gtest_filter='SoundGuard.*'
//
// The reference lives in tests/reference/sound_guard.tsv (preset, measure, value in dB).

#include "presets/FactoryPresetInstaller.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int fftOrder = 18;
constexpr double phraseSeconds = 3.0;
constexpr double tailSeconds = 0.75;
constexpr float toleranceDb = 0.2f;

// A high-gain, a clean, a filtered, and the rack presets: each reaches stages the others do not.
#if KESTRUM_SANITIZE
const char* const guardedPresets[] = { "Default.orv", "Tight Metal.orv" };
#else
const char* const guardedPresets[] = { "Default.orv",         "Tight Metal.orv",        "The Warmest Clean.orv",
                                       "Through A Telephone.orv", "Big Delay Boy.orv", "Clean Thick Chorus.orv",
                                       "Expensive Ambiance.orv" };
#endif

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

// Karplus-Strong plucks from a fixed-seed noise burst: E2, A2, D3, G3, then a B3 and E4 pair, at a
// direct-input level.
std::vector<float> pluckedPhrase()
{
    std::vector<float> phrase ((size_t) (phraseSeconds * rate), 0.0f);
    std::uint32_t seed = 12345u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
    };

    const std::pair<double, double> notes[] = { { 0.0, 82.41 }, { 0.45, 110.0 }, { 0.9, 146.83 },
                                                { 1.35, 196.0 }, { 1.8, 246.94 }, { 1.8, 329.63 } };

    for (const auto& [start, hz] : notes)
    {
        const auto period = (int) std::lround (rate / hz);
        std::vector<float> string ((size_t) period);
        for (auto& s : string)
            s = 0.3f * noise();

        const auto first = (size_t) (start * rate);
        const auto length = (size_t) (1.1 * rate);

        for (size_t i = 0; i < length && first + i < phrase.size(); ++i)
        {
            auto& here = string[i % (size_t) period];
            const auto next = string[(i + 1) % (size_t) period];
            phrase[first + i] += here;
            here = 0.996f * 0.5f * (here + next);
        }
    }

    return phrase;
}

float decibels (double power) { return (float) (10.0 * std::log10 (std::max (power, 1.0e-15))); }

// Plays the phrase (then silence for the tail) through the processor with the preset's parameters
// applied as a host would set them.
std::map<juce::String, float> measurePreset (const juce::String& presetFileName)
{
    const kestrum::presets::EmbeddedResourceTable files = kestrum::presets::listEmbeddedFilesWithSuffix (".orv");
    std::unique_ptr<juce::XmlElement> preset;

    for (const auto& f : files)
        if (f.sourceFileName == presetFileName)
            preset = juce::parseXML (juce::String::fromUTF8 (f.data, f.size));

    if (preset == nullptr)
    {
        ADD_FAILURE() << "no factory preset " << presetFileName;
        return {};
    }

    KestrumAmpAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);

    for (auto* element : preset->getChildWithTagNameIterator ("PARAM"))
        if (auto* parameter = processor.apvts.getParameter (element->getStringAttribute ("id")))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) element->getDoubleAttribute ("value")));

    processor.prepareToPlay (rate, blockSize);

    const auto phrase = pluckedPhrase();
    const auto total = (int) phrase.size() + (int) (tailSeconds * rate);
    const auto warmUp = (int) (0.2 * rate);
    std::vector<float> left ((size_t) total), right ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // A short silent run lets the cabinets load and every ramp settle before the phrase.
    for (int done = -warmUp; done < total; done += blockSize)
    {
        if (done <= 0)
            processor.serviceFromEditorTimer();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = done + i;
            const auto x = at >= 0 && at < (int) phrase.size() ? phrase[(size_t) at] : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        processor.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto at = done + i;
            if (at >= 0 && at < total)
            {
                left[(size_t) at] = buffer.getSample (0, i);
                right[(size_t) at] = buffer.getSample (1, i);
            }
        }
    }

    processor.releaseResources();

    std::map<juce::String, float> measures;
    const auto fftSize = (size_t) 1 << fftOrder;
    std::vector<float> spectrum (2 * fftSize, 0.0f);
    double peak = 0.0, side = 0.0, tail = 0.0;
    const auto tailStart = (int) phrase.size();

    for (int i = 0; i < total; ++i)
    {
        const auto l = (double) left[(size_t) i], r = (double) right[(size_t) i];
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
