#include "support/PluginUnderTest.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

using namespace Steinberg;

namespace
{
juce::String toJuceString (const Vst::String128 name)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
}
} // namespace

// A host reads the programs through the component's unit interface, the way a validator does; a
// program listed without a name is a conformance failure, and hosts show it as a blank entry.
TEST (PluginPrograms, EveryPublishedProgramHasAName)
{
    juce::String error;
    auto plugin = kestrum::test::loadBuiltPlugin (48000.0, 512, &error);
    ASSERT_NE (plugin, nullptr) << error;

    struct ComponentFinder : juce::ExtensionsVisitor
    {
        Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } finder;

    plugin->getExtensions (finder);
    auto* component = finder.component;
    ASSERT_NE (component, nullptr);

    Vst::IUnitInfo* unitInfo = nullptr;
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)), kResultOk);
    ASSERT_NE (unitInfo, nullptr);

    juce::StringArray names;

    for (int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo info {};
        ASSERT_EQ (unitInfo->getProgramListInfo (list, info), kResultOk);

        for (int32 program = 0; program < info.programCount; ++program)
        {
            Vst::String128 name {};
            ASSERT_EQ (unitInfo->getProgramName (info.id, program, name), kResultOk);
            names.add (toJuceString (name));
        }
    }

    unitInfo->release();

    // The processor has one program, and the wrapper publishes it.
    ASSERT_FALSE (names.isEmpty());
    EXPECT_EQ (names[0], "Default");

    for (const auto& name : names)
        EXPECT_FALSE (name.trim().isEmpty()) << names.joinIntoString (" | ");
}
