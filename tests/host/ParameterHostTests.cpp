/*
 * Compares every parameter a host sees in the built plug-in with the shared parameter table: its
 * id, name, group, automation flag, unit label and value texts. It then checks value texts at a
 * list of positions. Both tests assume table row i is parameter index i.
 */
#include "support/ParameterTable.h"
#include "support/PluginUnderTest.h"

#include <gtest/gtest.h>

using kestrum::test::loadBuiltPlugin;
using kestrum::test::parameterTable;

namespace
{
// The id a VST3 host sees: JUCE's hash of the string id.
juce::String vst3IdOf (const char* id)
{
    // For example, a hash with its top bit set loses that bit, so the id is always a non-negative
    // decimal string.
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

juce::String groupNameOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* p)
{
    const auto groups = plugin.getParameterTree().getGroupsForParameter (p);
    // Only the first group counts, and a parameter outside any group reports an empty name.
    return groups.isEmpty() ? juce::String() : groups.getFirst()->getName();
}
} // namespace

TEST (ParameterHost, SeesEveryParameterWithItsNameGroupFlagsAndTexts)
{
    juce::String error;
    auto plugin = loadBuiltPlugin (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;

    // JUCE's VST3 wrapper adds its own bypass parameter after ours.
    const auto& params = plugin->getParameters();
    // The extra entry is the wrapper's bypass, which must be the last one.
    ASSERT_EQ (params.size(), (int) parameterTable.size() + 1);
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), params.getLast());

    int automatable = 0;
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), vst3IdOf (row.id));
        EXPECT_EQ (p->getName (128), row.name);
        EXPECT_EQ (groupNameOf (*plugin, p), row.group);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_TRUE (p->getLabel().isEmpty());
        automatable += p->isAutomatable() ? 1 : 0;

        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), row.defaultText);
        EXPECT_EQ (p->getText (0.0f, 128), row.startText);
        // A row without an end text skips the check at position 1.
        if (row.endText != nullptr)
        {
            EXPECT_EQ (p->getText (1.0f, 128), row.endText);
        }
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f);
    }

    // The count covers only the table's parameters, not the wrapper's bypass.
    EXPECT_EQ (automatable, 97);
}

TEST (ParameterHost, ValueTextsAtATableOfPositions)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (size_t i = 0; i < parameterTable.size(); ++i)
        byId[parameterTable[i].id] = plugin->getParameters()[(int) i];

    struct Case { const char* id; float position; const char* text; };
    const Case cases[] {
        { "inputGain", 0.5f, "0.0 dB" },           { "inputGain", 0.25f, "-15.0 dB" },
        { "gateThreshold", 0.6f, "-40.0 dB" },      { "ampCh1Bass", 0.025f, "2 %" },
        { "ampCh1Bass", 0.035f, "4 %" },            { "delayRackTime", 0.5f, "500 ms" },
        { "reverbRackDecay", 0.25f, "1.92 s" },     { "reverbRackDecay", 0.75f, "6.67 s" },
        { "reverbRackHpf", 0.5f, "500 Hz" },        { "reverbRackLpf", 0.5f, "3.00 kHz" },
        { "chorusRackRate", 0.25f, "0.30 Hz" },     { "chorusRackRate", 0.75f, "2.75 Hz" },
        { "cabEqBypass", 1.0f, "Off" },             { "delayRackDivision", 0.0f, "1/1" },
        { "monoStereoMode", 1.0f, "ST" },           { "unmudThresh", 0.5f, "-12.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.position));
        EXPECT_EQ (byId.at (c.id)->getText (c.position, 128), c.text);
    }
}
