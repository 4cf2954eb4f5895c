/*
 * Checks the presets embedded in the build. The list splits 35 files into two packs. Each file
 * parses as processor state, with every parameter known, unique and stored in the text the
 * processor itself writes. The default preset matches the layout defaults, and a few named presets
 * carry the settings their names promise. A first run into an empty home installs all of them with
 * a manifest. The fixture's processor supplies the parameter list used for lookups, and valuesOf
 * rereads one preset's XML by its source file name.
 */
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/ParameterDocuments.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace kestrum::presets;

namespace
{
// The embedded factory presets, read back as a processor reads them.
class FactoryPresetFiles : public ::testing::Test
{
protected:
    KestrumAmpAudioProcessor processor;
    kestrum::state::ParameterList parameters { processor };

    // Collects a preset's PARAM values by id from the embedded file with this source name. An
    // unknown name or unparsable XML gives an empty map, so later lookups with operator[] read 0.
    std::map<juce::String, float> valuesOf (const juce::String& sourceName)
    {
        std::map<juce::String, float> values;
        for (const auto& f : listEmbeddedFilesWithSuffix (".orv"))
        {
            if (f.sourceFileName != sourceName)
                continue;
            if (auto xml = juce::parseXML (juce::String::fromUTF8 (f.data, f.size)))
                for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
                    values[p->getStringAttribute ("id")] = (float) p->getDoubleAttribute ("value");
        }
        return values;
    }
};
} // namespace

TEST_F (FactoryPresetFiles, ThirtyFivePresetsInTheirPacks)
{
    const auto list = buildFactoryPresetList ("KestrumAmpParameters");
    ASSERT_EQ (list.size(), 35u);
    int factory = 0, author = 0;
    for (const auto& e : list)
        (e.pack == "Factory" ? factory : author) += (e.pack == "Factory" || e.pack == "Quen Vasker") ? 1 : 100;
    EXPECT_EQ (factory, 24);
    EXPECT_EQ (author, 11);
    EXPECT_EQ (list.front().name, "80s Banger.orv");
    // Index 23 is the last of the 24 Factory entries, so all Factory entries come before the Quen
    // Vasker ones.
    EXPECT_EQ (list[23].name, "Whole Lotta Beans.orv");
    EXPECT_EQ (list.back().name, "QV Solo 80s.orv");
}

TEST_F (FactoryPresetFiles, EveryPresetParsesWithAllParametersInRangeAndNoUserFiles)
{
    for (const auto& f : listEmbeddedFilesWithSuffix (".orv"))
    {
        SCOPED_TRACE (f.sourceFileName);
        juce::ValueTree tree;
        ASSERT_TRUE (processor.parsePresetData (f.data, f.size, tree));

        const auto xml = juce::parseXML (juce::String::fromUTF8 (f.data, f.size));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "KestrumAmpParameters");

        juce::StringArray seen;
        for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = p->getStringAttribute ("id");
            auto* parameter = parameters.find (id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_FALSE (seen.contains (id)) << id;
            seen.add (id);
            const auto text = p->getStringAttribute ("value");
            // Formatting the parsed number back must give the stored text exactly, so every file
            // holds each value in the form the processor writes.
            EXPECT_EQ (kestrum::state::formatParamValueText (*parameter, (float) text.getDoubleValue()), text) << id;
        }
        // Together with the lookup and duplicate checks, this means every file sets the same 102
        // distinct, known ids.
        EXPECT_EQ (seen.size(), 102);

        auto* ir = xml->getChildByName ("KestrumUserIRState");
        ASSERT_NE (ir, nullptr);
        EXPECT_EQ (ir->getStringAttribute ("cab1UseUser"), "0");
        EXPECT_EQ (ir->getStringAttribute ("cab2UseUser"), "0");
        // A shipped preset selects no user IR for either cab and embeds none.
        EXPECT_EQ (ir->getNumChildElements(), 0);
    }
}

TEST_F (FactoryPresetFiles, DefaultIsTheLayoutDefaultsInThePresetTextFormat)
{
    // Carriage returns are stripped because the embedded file uses newline endings only.
    const auto expected = processor.createPresetText (processor.apvts.copyState()).removeCharacters ("\r");
    for (const auto& f : listEmbeddedFilesWithSuffix (".orv"))
    {
        if (f.sourceFileName == "Default.orv")
        {
            EXPECT_EQ (juce::String::fromUTF8 (f.data, f.size), expected);
        }
    }
}

TEST_F (FactoryPresetFiles, PresetsSoundLikeTheirNames)
{
    // A missing file or id reads 0 through valuesOf, which fails the GE bounds and the equality
    // with 1.
    auto big = valuesOf ("Big Delay Boy.orv");
    EXPECT_EQ (big["delayRackOn"], 1.0f);
    EXPECT_GE (big["delayRackFeedback"], 0.7f);
    EXPECT_GE (big["delayRackMix"], 0.4f);
    EXPECT_GE (big["delayRackTime"], 600.0f);

    auto phone = valuesOf ("Through A Telephone.orv");
    EXPECT_EQ (phone["cabEqBypass"], 0.0f);
    EXPECT_GE (phone["cabEqHPF"], 300.0f);
    EXPECT_LE (phone["cabEqLPF"], 4000.0f);

    auto metal = valuesOf ("Tight Metal.orv");
    EXPECT_EQ (metal["channelSwitch"], 1.0f);
    EXPECT_EQ (metal["ampCh2Djent"], 1.0f);
    EXPECT_LT (metal["gateThreshold"], -0.05f);

    for (auto* name : { "Clean Thick Chorus.orv", "The Warmest Clean.orv", "If These Cleans Could Talk.orv",
                        "Fingerpicking.orv", "QV Cristaline Clean.orv" })
        EXPECT_EQ (valuesOf (name)["channelSwitch"], 0.0f) << name;

    for (auto* name : { "In Yo Face Solo.orv", "Who Said Rock Solo.orv", "QV Solo 1.orv", "QV Solo 2.orv", "QV Solo 80s.orv" })
        EXPECT_EQ (valuesOf (name)["delayRackOn"], 1.0f) << name;
}

TEST (FactoryPresetInstall, FirstRunOnAnEmptyProfileInstallsAllThirtyFive)
{
    // The presets root resolves inside the scoped temporary home, so the install starts from an
    // empty profile.
    kestrum::test::ScopedTempHome home;
    const auto root = getPresetsRootFolder();
    installShippedPresets (root, "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters"));

    EXPECT_EQ (childOf (root, "Factory").getNumberOfChildFiles (juce::File::findFiles), 24);
    EXPECT_EQ (childOf (root, "Quen Vasker").getNumberOfChildFiles (juce::File::findFiles), 11);
    juce::StringArray lines;
    // The manifest holds one pack-relative path per line in list order; empty lines are dropped
    // before counting.
    lines.addLines (childOf (root, shippedManifestFileName).loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 35);
    EXPECT_EQ (lines[0], "Factory/80s Banger.orv");
    EXPECT_EQ (lines[23], "Factory/Whole Lotta Beans.orv");
    EXPECT_EQ (lines[34], "Quen Vasker/QV Solo 80s.orv");
}
