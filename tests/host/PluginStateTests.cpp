#include "support/BinaryChunk.h"
#include "support/PluginUnderTest.h"

#include <gtest/gtest.h>

using kestrum::test::loadBuiltPlugin;

namespace
{
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}
} // namespace

TEST (PluginState, AHostSaveRestoresEveryParameterInAFreshInstance)
{
    auto a = loadBuiltPlugin (48000.0, 256);
    auto b = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    a->prepareToPlay (48000.0, 256);
    b->prepareToPlay (48000.0, 256);

    auto& params = a->getParameters();
    ASSERT_EQ (params.size(), b->getParameters().size());
    ASSERT_GE (params.size(), 102);

    juce::Random random (7);
    for (auto* p : params)
    {
        auto v = random.nextFloat();
        const auto steps = p->getNumSteps();
        if (p->isDiscrete() && steps > 1 && steps < 1000)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        p->setValueNotifyingHost (v);
    }
    runOneBlock (*a);

    // The first restore snaps every value to its parameter's step; from then on a save and a
    // restore keep the values exactly.
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    a->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*a);
    a->getStateInformation (state);

    b->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*b);

    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (b->getParameters()[i]->getValue(), params[i]->getValue(), 1.0e-6f) << params[i]->getName (64);

    a->releaseResources();
    b->releaseResources();
}

namespace
{
// JUCE's hosting keeps the component's chunk as base64 inside an envelope of its own; this puts
// raw chunk bytes into that envelope, so they reach the plug-in exactly as a host hands them over.
juce::MemoryBlock hostEnvelopeAround (const juce::MemoryBlock& componentChunk)
{
    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (componentChunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (envelope, block);
    return block;
}
} // namespace

// Chunks a broken project or an attacker could hand over: nesting hidden behind "</" in
// attribute values and comments once overflowed the parser's stack inside the host. The
// plug-in survives them, keeps its parameters and still saves a usable state.
TEST (PluginState, HostileChunksLeaveThePluginWorking)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioProcessorParameter* parameter = nullptr;
    for (auto* p : plugin->getParameters())
        if (parameter == nullptr && ! p->isDiscrete() && ! p->isBoolean() && std::abs (p->getDefaultValue() - 0.25f) > 0.01f)
            parameter = p;
    ASSERT_NE (parameter, nullptr);

    // The envelope does carry bytes into the plug-in: a bare document puts every parameter at
    // its default (and, being a state, stops the first tick from loading the default preset).
    parameter->setValueNotifyingHost (0.25f);
    runOneBlock (*plugin);
    auto envelope = hostEnvelopeAround (kestrum::test::binaryChunkOf ("<KestrumAmpParameters/>"));
    plugin->setStateInformation (envelope.getData(), (int) envelope.getSize());
    runOneBlock (*plugin);
    EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());

    parameter->setValueNotifyingHost (0.25f);
    runOneBlock (*plugin); // the change reaches the plug-in with the next block
    const auto before = parameter->getValue();

    for (const auto* level : { "<a b=\"</\">", "<a><!--</-->" })
    {
        const auto text = "<KestrumAmpParameters>" + juce::String::repeatedString (level, 100000)
                          + juce::String::repeatedString ("</a>", 100000) + "</KestrumAmpParameters>";
        envelope = hostEnvelopeAround (kestrum::test::binaryChunkOf (text));
        plugin->setStateInformation (envelope.getData(), (int) envelope.getSize());
        runOneBlock (*plugin);
        EXPECT_FLOAT_EQ (parameter->getValue(), before) << level;
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_GT (saved.getSize(), 1000u);
    plugin->releaseResources();
}
