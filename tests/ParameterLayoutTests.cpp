/*
 * Checks the parameter layout the processor builds against the shared parameterTable. For each row
 * it checks the parameter's host position, ID, name, class, range, default, texts, flags and
 * group. It then checks the nine top-level groups and where skewed ranges put their values. Last,
 * it checks how the cabinet selectors follow the catalogue size passed to
 * createKestrumParameterLayout. Table rows drive the first test, so any layout change must be
 * mirrored in the table. The last test builds a state on a BareProcessor instead of the full
 * processor, so the catalogue size can be chosen.
 */
#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/ParameterLayout.h"
#include "support/BareProcessor.h"
#include "support/ParameterTable.h"

#include <gtest/gtest.h>

using kestrum::test::parameterTable;

namespace
{
// Returns the first entry of the groups JUCE lists as containing p, or null when p sits in no
// group; the first test compares that group's name with the row's group.
const juce::AudioProcessorParameterGroup* groupOf (const juce::AudioProcessor& processor, juce::AudioProcessorParameter* p)
{
    const auto groups = processor.getParameterTree().getGroupsForParameter (p);
    return groups.isEmpty() ? nullptr : groups.getFirst();
}
} // namespace

TEST (ParameterLayout, HoldsTheTableInHostOrderWithRangesDefaultsAndFlags)
{
    KestrumAmpAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The counts must match before indexing, because params[i] is checked against table row i, so
    // the table order is the host order.
    ASSERT_EQ (params.size(), (int) parameterTable.size());

    int automatable = 0;
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // Only gateThreshold carries version hint 1; every other parameter must report 0.
        EXPECT_EQ (p->getVersionHint(), juce::String (row.id) == "gateThreshold" ? 1 : 0);
        automatable += p->isAutomatable() ? 1 : 0;

        auto* group = groupOf (processor, p);
        ASSERT_NE (group, nullptr);
        EXPECT_EQ (group->getName(), row.group);

        switch (row.kind)
        {
            case 'f': EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case 'b': EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
            case 'c': EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case 'i': EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
            // An unknown kind letter in the table fails the test instead of being passed over.
            default: FAIL();
        }

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        // A row whose end is below its start leaves the range end unchecked.
        if (row.end >= row.start)
        {
            EXPECT_FLOAT_EQ (range.end, row.end);
        }
        // The step is compared only for float parameters.
        if (row.kind == 'f')
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
        }
        // The default is compared in real units, after mapping the normalised default back through
        // the range, within 1e-4.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-4f);

        EXPECT_EQ (p->getText (p->getDefaultValue(), 1024), row.defaultText);
        // Texts at normalised 0 and 1 are the two ends of travel; a null endText skips the top
        // one.
        EXPECT_EQ (p->getText (0.0f, 1024), row.startText);
        if (row.endText != nullptr)
        {
            EXPECT_EQ (p->getText (1.0f, 1024), row.endText);
        }
    }

    // 97 of the table's parameters must be automatable, so changing a row's flag changes this
    // count.
    EXPECT_EQ (automatable, 97);
}

TEST (ParameterLayout, NineTopLevelGroupsInOrder)
{
    KestrumAmpAudioProcessor processor;
    // getSubgroups (false) returns only the direct children of the tree root, in the order the
    // layout added them.
    const auto groups = processor.getParameterTree().getSubgroups (false);
    const std::vector<std::pair<const char*, const char*>> expected {
        { "general", "General" }, { "amps", "Amps" }, { "delay", "Delay" }, { "reverb", "Reverb" }, { "chorus", "Chorus" },
        { "pedals", "Pedals" }, { "cabs", "Cabs" }, { "eq", "EQ" }, { "advanced", "Advanced" }
    };
    // Sizes count only parameters held directly in each group, because getParameters (false) does
    // not descend; together they come to 102.
    const std::vector<int> sizes { 7, 29, 10, 7, 5, 13, 13, 13, 5 };

    ASSERT_EQ (groups.size(), (int) expected.size());
    for (int i = 0; i < groups.size(); ++i)
    {
        EXPECT_EQ (groups[i]->getID(), expected[(size_t) i].first);
        EXPECT_EQ (groups[i]->getName(), expected[(size_t) i].second);
        EXPECT_EQ (groups[i]->getSeparator(), "/");
        EXPECT_EQ (groups[i]->getParameters (false).size(), sizes[(size_t) i]);
    }
}

TEST (ParameterLayout, SkewsPutTheirCentresAtMidTravel)
{
    KestrumAmpAudioProcessor processor;
    struct Case { const char* id; float value; float position; };
    // Each case gives a value in real units and the normalised position it must map to, within
    // 2e-6. The centre values, such as 500 ms for delayRackTime or 5 for ampCh1Bass, sit at 0.5.
    // The other rows pin the curve on either side of that centre.
    const Case cases[] {
        { "delayRackTime", 250.0f, 0.3488851f }, { "delayRackTime", 500.0f, 0.5f },
        { "reverbRackHpf", 50.0f, 0.2986277f },  { "reverbRackHpf", 500.0f, 0.5f },
        { "reverbRackLpf", 6000.0f, 0.6444036f }, { "reverbRackLpf", 3000.0f, 0.5f },
        { "cabEqHPF", 80.0f, 0.5747914f },       { "cabEqLPF", 9000.0f, 0.7714378f },
        { "ampCh1Bass", 5.0f, 0.5f },            { "vantoriPedalDrive", 5.0f, 0.5f },
        { "chorusRackRate", 0.15f, 0.0625f },    { "chorusRackRate", 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* p = processor.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (p->convertTo0to1 (c.value), c.position, 2.0e-6f);
    }

    // The chorus rate snaps to 0.01 Hz over its two segments.
    auto* rate = processor.apvts.getParameter ("chorusRackRate");
    // The chorus rate is linear on each half: 0.1 to 0.5 Hz below mid travel and 0.5 to 5 Hz above
    // it. So 0.25 gives 0.1 + 0.5 × 0.4 = 0.3, and 0.75 gives 0.5 + 0.5 × 4.5 = 2.75.
    EXPECT_NEAR (rate->convertFrom0to1 (0.25f), 0.3f, 1.0e-6f);
    EXPECT_NEAR (rate->convertFrom0to1 (0.75f), 2.75f, 1.0e-6f);
    EXPECT_NEAR (rate->getNormalisableRange().snapToLegalValue (0.123f), 0.12f, 1.0e-6f);
}

TEST (ParameterLayout, CabinetSelectionsFollowTheCatalogueSize)
{
    struct Case { int catalogue; int end; int cab2Default; };
    // Each case gives a catalogue size, the range end expected for both selectors, and cab2's
    // default. As the cases show, the end never falls below 2. Cab2's default is the catalogue
    // size capped at 7, and 1 when the catalogue has fewer than two entries.
    for (const auto& c : { Case { 0, 2, 1 }, Case { 1, 2, 1 }, Case { 4, 4, 4 }, Case { 7, 7, 7 }, Case { 26, 26, 7 } })
    {
        SCOPED_TRACE (c.catalogue);
        auto layout = createKestrumParameterLayout (c.catalogue);

        // A value tree state needs a processor to attach to; the bare one keeps the full
        // processor's own layout out of this test.
        kestrum::test::BareProcessor holder;

        juce::AudioProcessorValueTreeState state (holder, nullptr, "T", std::move (layout));
        for (auto* id : { "cab1Index", "cab2Index" })
        {
            auto* p = state.getParameter (id);
            ASSERT_NE (p, nullptr);
            EXPECT_FLOAT_EQ (p->getNormalisableRange().start, 1.0f);
            EXPECT_FLOAT_EQ (p->getNormalisableRange().end, (float) c.end);
        }
        // cab1 starts on entry 1 for every catalogue size.
        EXPECT_FLOAT_EQ (state.getParameter ("cab1Index")->convertFrom0to1 (state.getParameter ("cab1Index")->getDefaultValue()), 1.0f);
        EXPECT_FLOAT_EQ (state.getParameter ("cab2Index")->convertFrom0to1 (state.getParameter ("cab2Index")->getDefaultValue()),
                         (float) c.cab2Default);
    }
}
