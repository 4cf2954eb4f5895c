/*
 * Checks what a host first meets in the built plug-in: its description, one stereo bus each way,
 * no MIDI, zero latency, and finite output after processing a sine tone.
 */
#include "support/PluginUnderTest.h"

#include <gtest/gtest.h>

using kestrum::test::loadBuiltPlugin;

TEST (PluginSmoke, DescribesItselfAsAHostSeesIt)
{
    const auto desc = kestrum::test::describeBuiltPlugin();
    EXPECT_EQ (desc.name, "Kestrum");
    EXPECT_EQ (desc.manufacturerName, "Orvane");
    EXPECT_EQ (desc.version, KESTRUM_PROJECT_VERSION);
    EXPECT_EQ (desc.category, "Fx|Distortion");
    EXPECT_FALSE (desc.isInstrument);
}

TEST (PluginSmoke, HasOneStereoBusEachWayAndNoMidi)
{
    juce::String error;
    auto plugin = loadBuiltPlugin (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "Kestrum");
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST (PluginSmoke, ProcessesABlockOfAudio)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        const auto s = 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f);
        buffer.setSample (0, i, s);
        buffer.setSample (1, i, s);
    }
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
        plugin->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    // Release follows prepareToPlay, as a host pairs them.
    plugin->releaseResources();
}
