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
