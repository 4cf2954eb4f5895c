/*
 * Checks how the audio processor writes and reads preset documents: createPresetText turns a state
 * tree into the file's text, and parsePresetData turns text or the framework's binary XML back
 * into a tree. The fixture owns one processor; parse feeds a string's UTF-8 bytes to
 * parsePresetData and returns the tree, which is invalid when reading fails, and valueOf reads a
 * PARAM child's value by its id. The tests pin the written layout, the repairs made while reading,
 * and that filtering during the read gives the same tree as normaliseParameterTree.
 */
#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/ParameterDocuments.h"

#include <gtest/gtest.h>

namespace
{
class PresetDocuments : public ::testing::Test
{
protected:
    KestrumAmpAudioProcessor processor;

    juce::ValueTree parse (const juce::String& text)
    {
        juce::ValueTree tree;
        // The length is in bytes, not characters, since the texts hold multi-byte characters.
        processor.parsePresetData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), tree);
        return tree;
    }

    // Gives a void var when no child has that id.
    static juce::var valueOf (const juce::ValueTree& t, const char* id) { return t.getChildWithProperty ("id", id)["value"]; }
};
} // namespace

TEST_F (PresetDocuments, PresetTextHasTheFileLayout)
{
    auto state = processor.apvts.copyState();
    // A UI-only property, added to show the writer leaves it out.
    state.setProperty ("uiLastTab", 2, nullptr);
    // Written with two decimals: 0.33333 becomes "0.33".
    state.getChildWithProperty ("id", "delayRackMix").setProperty ("value", 0.33333f, nullptr);
    // User IR state, with a path holding an ampersand and a multi-byte character, to check
    // escaping in the written text and the read-back.
    auto* ir = new juce::XmlElement ("KestrumUserIRState");
    ir->setAttribute ("schemaVersion", 1);
    ir->setAttribute ("cab1UseUser", "1");
    ir->setAttribute ("cab2UseUser", "0");
    ir->setAttribute ("cab1UserIndex", 1);
    ir->setAttribute ("cab2UserIndex", 0);
    ir->setAttribute ("cab1UserPath", juce::String::fromUTF8 ("/irs/R&D \xc3\xa9.wav"));
    ir->setAttribute ("cab2UserPath", "");
    ir->createNewChildElement ("ir")->setAttribute ("path", juce::String::fromUTF8 ("/irs/R&D \xc3\xa9.wav"));
    state.appendChild (juce::ValueTree::fromXml (*ir), nullptr);
    delete ir;
    // Kept to show createPresetText leaves its argument unchanged.
    const auto before = state.toXmlString();

    const auto text = processor.createPresetText (state);
    EXPECT_EQ (state.toXmlString(), before); // the caller's tree is not touched

    // Split on LF only, so each line keeps its CR: the text is written with CRLF line ends.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_GE (lines.size(), 108);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r");
    EXPECT_EQ (lines[1], "\r");
    // The root carries the preset schema version and the product version.
    EXPECT_EQ (lines[2], "<KestrumAmpParameters presetSchemaVersion=\"2\" productVersion=\"1.3.23\">\r");
    EXPECT_EQ (lines[3], "  <PARAM id=\"ampCh1Bass\" value=\"5\"/>\r");
    EXPECT_TRUE (text.contains ("<PARAM id=\"delayRackMix\" value=\"0.33\"/>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"eq8k\" value=\"0\"/>\r\n  <PARAM id=\"eq60\""));
    // A long attribute list wraps onto a continuation line indented under the first attribute; the
    // ampersand and the multi-byte character are escaped.
    EXPECT_TRUE (text.contains ("<KestrumUserIRState schemaVersion=\"1\" cab1UseUser=\"1\" cab2UseUser=\"0\" cab1UserIndex=\"1\"\r\n"
                                "                      cab2UserIndex=\"0\" cab1UserPath=\"/irs/R&amp;D &#233;.wav\""));
    EXPECT_TRUE (text.endsWith ("</KestrumAmpParameters>\r\n"));
    EXPECT_FALSE (text.contains ("uiLastTab"));

    // It reads back to the same values and path.
    const auto back = parse (text);
    ASSERT_TRUE (back.isValid());
    EXPECT_NEAR ((double) valueOf (back, "delayRackMix"), 0.33, 1.0e-6);
    EXPECT_EQ (back.getChildWithName ("KestrumUserIRState").getChild (0)["path"].toString(),
               juce::String::fromUTF8 ("/irs/R&D \xc3\xa9.wav"));

    // An invalid tree gives empty text.
    EXPECT_EQ (processor.createPresetText ({}), "");
}

TEST_F (PresetDocuments, ParserToleratesOtherWritersAndRepairsEntries)
{
    // A lower-case root name, a session attribute, a duplicate id, an unknown id, a PARAM without
    // a value, a UI-only parameter and a document element, all to be repaired or dropped.
    const auto tree = parse (R"(<?xml version="1.0"?><kestrumampparameters tunerFastModeSession="1">
        <PARAM id="eq1k" value="2" />
        <PARAM id="eq1k" value="5" />
        <PARAM id="noSuchThing" value="1" />
        <PARAM id="eq2k" />
        <PARAM id="pedalsPanelVisible" value="1" />
        <KestrumPresetDocument currentPresetPath="x"/>
      </kestrumampparameters>)");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "KestrumAmpParameters"); // stored under the state's own type
    EXPECT_FALSE (tree.hasProperty ("tunerFastModeSession"));
    // Of duplicates the later value wins (5); a PARAM without a value reads as 0.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq1k"), 5.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq2k"), 0.0);
    // Unknown and UI-only entries are gone, yet an IR state child is added at the end even though
    // the input had none.
    EXPECT_EQ (tree.getNumChildren(), 103);
    EXPECT_TRUE (tree.getChild (102).hasType ("KestrumUserIRState"));

    // Another root type and empty text are both refused.
    EXPECT_FALSE (parse ("<Other/>").isValid());
    EXPECT_FALSE (parse ("").isValid());
    juce::ValueTree untouched ("Keep");
    // On null data the target is reset to an invalid tree and false is returned.
    EXPECT_FALSE (processor.parsePresetData (nullptr, 10, untouched));
    EXPECT_FALSE (untouched.isValid());
}

TEST_F (PresetDocuments, BinaryFormReadsLikeText)
{
    const auto text = processor.createPresetText (processor.apvts.copyState());
    auto xml = juce::parseXML (text);
    juce::MemoryBlock binary;
    // The binary form is made from the very text the writer produced, so both reads start from the
    // same document.
    juce::AudioProcessor::copyXmlToBinary (*xml, binary);

    juce::ValueTree fromBinary, fromText;
    ASSERT_TRUE (processor.parsePresetData (binary.getData(), (int) binary.getSize(), fromBinary));
    ASSERT_TRUE (processor.parsePresetData (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), fromText));
    EXPECT_TRUE (fromBinary.isEquivalentTo (fromText));
}

// What the sanitiser would drop is dropped before the tree is built, so a preset of thousands of
// such elements is read in one pass: the tree is the one the sanitiser makes of the whole document.
TEST_F (PresetDocuments, ElementsDroppedBeforeTheTreeIsBuiltLeaveTheTreeTheSanitiserMakes)
{
    const juce::String text = R"(<KestrumAmpParameters presetSchemaVersion="2">
        <PARAM id="inputGain" value="2"/>
        <PARAM id="eq1k" value="1"/>
        <PARAM id="inputGain" value="3"/>
        <PARAM id="eq1k"/>
        <PARAM id="noSuchParameter" value="1"/>
        <PARAM id="advancedPanelVisible" value="1"/>
        <ENTRY id="outputGain" value="-4"/>
        <KestrumUserIRState schemaVersion="1" cab1UseUser="1" cab1UserIndex="1"><ir path="/a.wav"/></KestrumUserIRState>
        <note><KestrumPresetDocument currentPresetPath="x"/><kept/><KestrumUserIRState/></note>
        <KestrumPresetDocument currentPresetPath="User/x"><cleanSnapshot>t</cleanSnapshot></KestrumPresetDocument>
        <KestrumUserIRState schemaVersion="1" cab2UseUser="1" cab2UserIndex="1"><ir path="/b.wav"/></KestrumUserIRState>
        <other/>
      </KestrumAmpParameters>)";

    // The whole document made a tree as the framework reads it, then normalised.
    auto expected = juce::ValueTree::fromXml (*juce::parseXML (text));
    // The expected tree is the framework's read of the whole document, normalised against the
    // processor's parameter list.
    kestrum::state::normaliseParameterTree (kestrum::state::ParameterList (processor), expected);

    const auto parsed = parse (text);
    ASSERT_TRUE (parsed.isValid());
    EXPECT_TRUE (parsed.isEquivalentTo (expected)) << parsed.toXmlString() << "\n" << expected.toXmlString();
    // The later of the two inputGain entries survives.
    EXPECT_EQ ((float) valueOf (parsed, "inputGain"), 3.0f);
    // The IR state found first carries cab2UseUser from the later top-level block, so the first
    // block does not survive unchanged.
    EXPECT_EQ (parsed.getChildWithName ("KestrumUserIRState")["cab2UseUser"].toString(), "1");
}
