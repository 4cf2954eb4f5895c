// The loudest settings a player can dial in: the CRUNCH channel's output and the master output both
// at +30 dB. With the limiter on, the plucked phrase must come out as a limited signal, not as
// bursts of silence where the samples grew too large.

#include "PresetRender.h"
#include "TestPhrase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The default preset with some of its values replaced (real values, as the file stores them).
kestrum::sound::PresetSource defaultPresetWith (std::initializer_list<std::pair<const char*, float>> values)
{
    auto preset = kestrum::sound::embeddedFactoryPreset ("Default");
    if (! preset)
        return {};

    auto xml = juce::parseXML (preset->bytes.toString());
    if (xml == nullptr)
        return {};
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        for (const auto& [id, value] : values)
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", value);

    const auto text = xml->toString();
    return { "Default, changed", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
}

struct Sounding
{
    int first = -1, last = -1;
};

// From the first to the last sample of any channel above -60 dBFS.
Sounding soundingPart (const juce::AudioBuffer<float>& audio)
{
    Sounding s;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (std::abs (audio.getSample (c, i)) > 0.001f)
            {
                if (s.first < 0)
                    s.first = i;
                s.last = i;
            }
    return s;
}

int longestRunOfZeros (const juce::AudioBuffer<float>& audio, int channel, Sounding part)
{
    int longest = 0, run = 0;
    for (int i = part.first; i <= part.last; ++i)
    {
        run = audio.getSample (channel, i) == 0.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}
} // namespace

TEST (ExtremeGain, TheLimiterTurnsTheLoudestSettingsIntoALimitedSignal)
{
    const auto preset = defaultPresetWith ({ { "channelSwitch", 1.0f }, { "ampCh2Output", 30.0f },
                                             { "outputGain", 30.0f }, { "safeMode", 1.0f } });
    ASSERT_FALSE (preset.bytes.isEmpty());

    constexpr double rate = 48000.0;
    kestrum::sound::RenderSettings settings;
    settings.sampleRate = rate;
    const auto out = kestrum::sound::renderThroughPreset (preset, kestrum::sound::makePluckedPhrase (rate), settings);
    ASSERT_EQ (out.getNumChannels(), 2);

    const auto part = soundingPart (out);
    ASSERT_GE (part.first, 0);
    ASSERT_GT (part.last - part.first, (int) rate); // the phrase sounds for seconds

    // A signal crossing zero may land on it for a sample or two, never for a stretch.
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (longestRunOfZeros (out, c, part), 2) << "channel " << c;

    const auto ceiling = std::pow (10.0f, -0.0005f);
    EXPECT_NEAR (out.getMagnitude (0, out.getNumSamples()), ceiling, 1.0e-4f);
}
