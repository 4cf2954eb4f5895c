/*
 * Checks how the processor saves its state into a chunk and restores it from one: the chunk's
 * bytes and layout, a full round trip, chunks that must change nothing, pruning of unknown
 * elements and attributes, the bound on preset ids, repeated impulse responses, missing elements
 * or files, and the preset document's rules. The helpers wrap the framework's conversion between
 * an XML tree and its binary chunk, so most tests save from one processor, edit the tree, and
 * restore it into another. Each fixture test gets a fresh temporary folder holding two WAV files,
 * which is deleted afterwards.
 */
#include "common/XmlWrittenSize.h"
#include "dsp/UserIRRestoreLoader.h"
#include "presets/SavedDocumentBounds.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/BinaryChunk.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The chunk exactly as a host would receive it from getStateInformation.
juce::MemoryBlock chunkOf (KestrumAmpAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The framework's reader of its binary XML form; it yields null for a chunk that is not in that
// form, which the tests check before using the tree.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// Wraps an edited tree in the framework's binary form, the same layout that the byte checks in the
// first test expect.
juce::MemoryBlock chunkFrom (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (KestrumAmpAudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

// Takes a value in the parameter's own units, maps it through the parameter's range to 0..1, and
// notifies the host, so the tests exercise the path a host automation change takes.
void setReal (KestrumAmpAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Reads the raw value in the parameter's own units, not the normalised 0..1 one.
float real (KestrumAmpAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

class SavedState : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name; SetUp turns that name into a directory.
    juce::File folder = juce::File::createTempFile ("kestrum-state");
    juce::String irA, irB;

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        // The ampersand and the two-byte é make the saved path need escaping and UTF-8 in the
        // written text.
        irA = kestrum::test::writeDecayWav (folder.getChildFile ("A & \xc3\xa9.wav"), 128);
        irB = kestrum::test::writeDecayWav (folder.getChildFile ("B.wav"), 256);
    }
    void TearDown() override { folder.deleteRecursively(); }

    static void installBank (KestrumAmpAudioProcessor& p, const juce::StringArray& paths)
    {
        // Loads the files and hands their responses to the processor as its bank.
        p.installUserIRBank (std::move (AmpCore::loadUserIRFiles (paths).irs));
    }
};
} // namespace

TEST_F (SavedState, ChunkBytesAndDocumentLayout)
{
    KestrumAmpAudioProcessor p;
    p.apvts.state.setProperty ("presetSchemaVersion", 2, nullptr);
    p.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    p.apvts.state.setProperty ("uiShortcutsEnabled", true, nullptr);

    const auto chunk = chunkOf (p);
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    ASSERT_GT (chunk.getSize(), 9u);
    // Layout: four magic bytes, a little-endian size, the UTF-8 text, then a terminating zero. The
    // size counts only the text, so it is the chunk size minus 9; a 100-byte text gives a 109-byte
    // chunk whose size field reads 100.
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (chunk.getSize() - 9));
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) chunk.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The outer document is written on a single line; only the clean snapshot's embedded text may
    // carry line breaks.
    EXPECT_FALSE (text.upToFirstOccurrenceOf ("<cleanSnapshot>", false, false).containsAnyOf ("\r\n"));

    const auto xml = documentOf (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KestrumAmpParameters");
    // Of the three properties set above only presetSchemaVersion is written; uiLastTab and
    // uiShortcutsEnabled are not, and the tuner's session flag is added with its default "1".
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "presetSchemaVersion");
    EXPECT_EQ (xml->getAttributeName (1), "tunerFastModeSession");
    EXPECT_EQ (xml->getAttributeValue (1), "1");

    const int n = xml->getNumChildElements();
    // The order is fixed: 102 parameter entries, then the bank, then the preset document last.
    ASSERT_EQ (n, 104);
    for (int i = 0; i < 102; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
    EXPECT_EQ (xml->getChildElement (102)->getTagName(), "KestrumUserIRState");
    auto* doc = xml->getChildElement (103);
    EXPECT_EQ (doc->getTagName(), "KestrumPresetDocument");
    EXPECT_EQ (doc->getAttributeName (0), "currentPresetPath");
    EXPECT_EQ (doc->getAttributeValue (0), "Factory/Default");
    EXPECT_EQ (doc->getAttributeName (1), "cleanSnapshotValid");
    EXPECT_EQ (doc->getAttributeValue (1), "1");
    // The clean snapshot is a whole state document held as text; it leaves out its own preset
    // document, so snapshots never nest inside one another.
    const auto clean = doc->getChildByName ("cleanSnapshot")->getAllSubText();
    EXPECT_TRUE (clean.startsWith ("<?xml"));
    EXPECT_NE (juce::parseXMLIfTagMatches (clean, "KestrumAmpParameters"), nullptr);
    EXPECT_FALSE (clean.contains ("KestrumPresetDocument"));
}

TEST_F (SavedState, RoundTripIntoAFreshProcessor)
{
    KestrumAmpAudioProcessor a;
    juce::Random random (42);
    for (auto* parameter : a.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    installBank (a, juce::StringArray { irA, irB });
    // The bank indices start at 1, with 0 meaning the built-in cabinet, so cabinet 2 picks irB and
    // cabinet 1 keeps 0.
    a.selectUserIR (2, 2);
    a.setPresetBaseline ("User/Song");
    // Read after the baseline is set, so writing this value back later restores the baseline
    // exactly and must clear the modified marker.
    const auto cleanGain = real (a, "inputGain");
    setReal (a, "inputGain", 7.5f);
    // The session flag is saved as "1" by default, so turning it off shows that the restore reads
    // it instead of falling back to the default.
    a.setTunerFastMode (false);
    ASSERT_TRUE (a.presetModified.load());

    KestrumAmpAudioProcessor b;
    restore (b, chunkOf (a));

    EXPECT_TRUE (b.stateWasSet.load());
    for (int i = 0; i < a.getParameters().size(); ++i)
    {
        auto* pa = dynamic_cast<juce::RangedAudioParameter*> (a.getParameters()[i]);
        auto* pb = dynamic_cast<juce::RangedAudioParameter*> (b.getParameters()[i]);
        // Compared in real units, where a small normalised difference is easier to read.
        EXPECT_FLOAT_EQ (pb->convertFrom0to1 (pb->getValue()), pa->convertFrom0to1 (pa->getValue())) << pa->getParameterID();
    }
    EXPECT_EQ (b.getUserIRPaths(), (juce::StringArray { irA, irB }));
    EXPECT_EQ (b.getUserIRIndex (1), 0);
    EXPECT_EQ (b.getUserIRIndex (2), 2);
    EXPECT_EQ (b.getCurrentPresetPath(), "User/Song");
    EXPECT_TRUE (b.presetModified.load());
    EXPECT_FALSE (b.tunerFastModeSession.load());

    // The restored baseline is the one that was saved: undoing the change clears the marker.
    setReal (b, "inputGain", cleanGain);
    EXPECT_FALSE (b.presetModified.load());
    setReal (b, "inputGain", 7.5f);
    EXPECT_TRUE (b.presetModified.load());
}

TEST_F (SavedState, UnusableChunksChangeNothing)
{
    juce::XmlElement other ("Other");
    juce::XmlElement lower ("kestrumampparameters");
    // In order: an empty chunk, the magic with a zero size and no text, another magic around valid
    // text, the wrong root tag, the right tag in lower case (the match is case-sensitive), and
    // bare text without the binary header.
    const juce::MemoryBlock chunks[] = {
        {}, juce::MemoryBlock ("VC2!\0\0\0\0", 8), juce::MemoryBlock ("VC3!\x05\0\0\0<a/>\0", 13),
        chunkFrom (other), chunkFrom (lower), juce::MemoryBlock ("<KestrumAmpParameters/>", 23),
        // Nesting that a careless depth count misses overflows the parser's stack; nesting far
        // beyond any real state took seconds and hundreds of megabytes.
        kestrum::test::binaryChunkOf ("<KestrumAmpParameters>" + juce::String::repeatedString ("<a b=\"</\">", 100000)
                      + juce::String::repeatedString ("</a>", 100000) + "</KestrumAmpParameters>"),
        kestrum::test::binaryChunkOf ("<KestrumAmpParameters>" + juce::String::repeatedString ("<a>", 10000)
                      + juce::String::repeatedString ("</a>", 10000) + "</KestrumAmpParameters>"),
    };

    for (const auto& chunk : chunks)
    {
        // A fresh processor per chunk, with a change made after the baseline, so a restore that
        // touched anything would show in the parameters, the path or the marker.
        KestrumAmpAudioProcessor p;
        setReal (p, "eq1k", 4.0f);
        p.setPresetBaseline ("User/Keep");
        setReal (p, "eq2k", -3.0f);

        restore (p, chunk);
        EXPECT_FLOAT_EQ (real (p, "eq1k"), 4.0f);
        EXPECT_FLOAT_EQ (real (p, "eq2k"), -3.0f);
        EXPECT_EQ (p.getCurrentPresetPath(), "User/Keep");
        EXPECT_TRUE (p.presetModified.load());
        EXPECT_FALSE (p.stateWasSet.load()); // the first tick still loads the default preset
    }
}

// Whatever a chunk carries besides parameter entries is not kept, so it cannot slow down or
// bloat every later save.
TEST_F (SavedState, ElementsTheStateDoesNotKnowAreDropped)
{
    KestrumAmpAudioProcessor source;
    setReal (source, "eq1k", 5.0f);
    auto xml = documentOf (chunkOf (source));
    ASSERT_NE (xml, nullptr);
    auto* junk = xml->createNewChildElement ("Junk");
    for (int i = 0; i < 50; ++i)
        junk = junk->createNewChildElement ("Deeper");
    // Unknown content in three places: a deep chain at the root, a child inside a parameter entry,
    // and loose text at the root.
    xml->getChildByAttribute ("id", "eq1k")->createNewChildElement ("Inside")->setAttribute ("x", 1);
    xml->addTextElement ("loose text");

    KestrumAmpAudioProcessor p;
    restore (p, chunkFrom (*xml));
    EXPECT_FLOAT_EQ (real (p, "eq1k"), 5.0f);

    const auto saved = documentOf (chunkOf (p));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("Junk"), nullptr);
    EXPECT_EQ (saved->getChildByAttribute ("id", "eq1k")->getNumChildElements(), 0);
    EXPECT_FALSE (saved->getAllSubText().contains ("loose"));
    // The bank element is still written although the restored chunk carried no files in it.
    EXPECT_NE (saved->getChildByName ("KestrumUserIRState"), nullptr);
}

// Attributes the program does not read are not kept from a state, its clean snapshot or a preset:
// the framework adds each one to a saved document with a search, so thousands of them made every
// later save take seconds. Those it reads stay.
TEST_F (SavedState, OnlyTheAttributesTheProgramReadsAreKept)
{
    KestrumAmpAudioProcessor source;
    installBank (source, juce::StringArray { irA });
    source.selectUserIR (1, 1);
    setReal (source, "eq1k", 4.0f);
    source.setPresetBaseline ("User/x");
    auto xml = documentOf (chunkOf (source));
    ASSERT_NE (xml, nullptr);

    // Puts the unknown attribute on the root, on a parameter entry, on the bank and on its first
    // entry; the two version attributes are set as well because they are ones the program reads
    // and must survive.
    const auto addUnknown = [] (juce::XmlElement& document)
    {
        document.setAttribute ("presetSchemaVersion", 2);
        document.setAttribute ("productVersion", "1.3.23");
        for (auto* element : { &document, document.getChildByAttribute ("id", "eq1k"), document.getChildByName ("KestrumUserIRState"),
                               document.getChildByName ("KestrumUserIRState")->getChildByName ("ir") })
            element->setAttribute ("unknownName", "1");
    };
    const auto expectOnlyKnown = [this] (const juce::XmlElement& document, const juce::String& text)
    {
        EXPECT_FALSE (text.contains ("unknownName"));
        EXPECT_TRUE (document.hasAttribute ("presetSchemaVersion"));
        EXPECT_TRUE (document.hasAttribute ("productVersion"));
        EXPECT_EQ (document.getChildByAttribute ("id", "eq1k")->getDoubleAttribute ("value"), 4.0);
        const auto* bank = document.getChildByName ("KestrumUserIRState");
        ASSERT_NE (bank, nullptr);
        EXPECT_EQ (bank->getStringAttribute ("cab1UseUser"), "1");
        EXPECT_EQ (bank->getStringAttribute ("cab1UserPath"), irA);
        EXPECT_EQ (bank->getChildByName ("ir")->getStringAttribute ("path"), irA);
    };

    auto* bookkeeping = xml->getChildByName ("KestrumPresetDocument");
    // The clean snapshot is parsed out of its text, given the same unknown attributes, and written
    // back, so pruning is tested inside the snapshot as well as in the outer document.
    auto clean = juce::parseXML (bookkeeping->getChildByName ("cleanSnapshot")->getAllSubText());
    ASSERT_NE (clean, nullptr);
    addUnknown (*clean);
    bookkeeping->deleteAllChildElements();
    bookkeeping->createNewChildElement ("cleanSnapshot")->addTextElement (clean->toString());
    addUnknown (*xml);

    KestrumAmpAudioProcessor p;
    restore (p, chunkFrom (*xml));
    const auto saved = documentOf (chunkOf (p));
    ASSERT_NE (saved, nullptr);
    expectOnlyKnown (*saved, saved->toString()); // the clean snapshot's text included
    // After pruning, the state and its snapshot still agree, so the restore sees nothing modified.
    EXPECT_FALSE (p.presetModified.load());

    // A preset file: the tree the preset store applies holds them no more, nor the attributes of
    // an element the program does not read (the element stays).
    clean->createNewChildElement ("note")->setAttribute ("unknownName", "1");
    const auto presetText = clean->toString();
    juce::ValueTree parsed;
    ASSERT_TRUE (p.parsePresetData (presetText.toRawUTF8(), (int) presetText.getNumBytesAsUTF8(), parsed));
    const auto parsedXml = parsed.createXml();
    expectOnlyKnown (*parsedXml, parsedXml->toString());
    EXPECT_NE (parsedXml->getChildByName ("note"), nullptr);
}

// No preset file has an id longer than "<pack folder>/<file name>" with 255 bytes each: a longer
// one is damage, dropped by the restore as if absent, so the preset bar never measures it.
TEST_F (SavedState, APresetIdNoPresetFileCanHaveIsDroppedAsIfAbsent)
{
    KestrumAmpAudioProcessor source;
    setReal (source, "eq1k", 4.0f);
    source.setPresetBaseline ("User/x");
    auto xml = documentOf (chunkOf (source));
    ASSERT_NE (xml, nullptr);

    // 255 + 1 + 255 = 511 bytes, the longest id allowed.
    const auto longest = juce::String::repeatedString ("p", 255) + "/" + juce::String::repeatedString ("n", 255);
    const auto e = juce::String::fromUTF8 ("\xc3\xa9");
    const struct { juce::String id; bool kept; } cases[] = {
        { longest, true }, { longest + "n", false },
        { "User/" + juce::String::repeatedString (e, 253), true },  // 511 bytes
        { "User/" + juce::String::repeatedString (e, 254), false }, // 513 bytes in 259 letters
        { "User/" + juce::String::repeatedString ("W", 64000), false },
    };
    // One processor serves every case, so each restore must replace the path left by the case
    // before it.
    KestrumAmpAudioProcessor p;
    for (const auto& c : cases)
    {
        xml->getChildByName ("KestrumPresetDocument")->setAttribute ("currentPresetPath", c.id);
        restore (p, chunkFrom (*xml));
        // A dropped id falls back to the default preset's path, while the parameters are still
        // restored and nothing is marked modified.
        EXPECT_EQ (p.getCurrentPresetPath(), c.kept ? c.id : "Factory/Default") << c.id.length();
        EXPECT_FLOAT_EQ (real (p, "eq1k"), 4.0f);
        EXPECT_FALSE (p.presetModified.load());
    }
}

// One file listed a thousand times held the host's thread for seconds: it is read once, and
// the cabinets keep their selections by path.
TEST_F (SavedState, ARepeatedImpulseResponseIsReadOnce)
{
    KestrumAmpAudioProcessor source;
    installBank (source, juce::StringArray { irA, irB });
    source.selectUserIR (1, 2);
    auto xml = documentOf (chunkOf (source));
    auto* bank = xml->getChildByName ("KestrumUserIRState");
    ASSERT_NE (bank, nullptr);
    bank->deleteAllChildElements();
    // A thousand copies of one path, with the second file after them.
    for (int i = 0; i < 1000; ++i)
        bank->createNewChildElement ("ir")->setAttribute ("path", irA);
    bank->createNewChildElement ("ir")->setAttribute ("path", irB);

    KestrumAmpAudioProcessor p;
    restore (p, chunkFrom (*xml));
    // The copies collapse into a single entry, so the bank holds irA alone.
    EXPECT_EQ (p.getUserIRPaths(), (juce::StringArray { irA }));
    EXPECT_EQ (p.getUserIRIndex (1), 0); // irB lies beyond the entry cap: built-in cabinet

    bank->deleteAllChildElements();
    for (auto* path : { &irA, &irA, &irB, &irA })
        bank->createNewChildElement ("ir")->setAttribute ("path", *path);
    // With the entries irA, irA, irB, irA, the duplicates leave irA and irB in first-seen order;
    // cabinet 1 saved irB and still finds it by path, now at index 2.
    restore (p, chunkFrom (*xml));
    EXPECT_EQ (p.getUserIRPaths(), (juce::StringArray { irA, irB }));
    EXPECT_EQ (p.getUserIRIndex (1), 2);
}

TEST_F (SavedState, MissingElementsAndVanishedFiles)
{
    KestrumAmpAudioProcessor a;
    installBank (a, juce::StringArray { irA, irB });
    a.selectUserIR (1, 1);
    a.selectUserIR (2, 2);
    setReal (a, "cab2Index", 5.0f);
    a.setPresetBaseline ("User/Two");
    const auto saved = documentOf (chunkOf (a));

    {
        // Without the element the bank empties and both cabinets play built-in responses.
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        xml->deleteAllChildElementsWithTagName ("KestrumUserIRState");
        KestrumAmpAudioProcessor b;
        // The bank and the selection made before the restore must not survive a state that lacks
        // the bank element.
        installBank (b, juce::StringArray { irB });
        b.selectUserIR (1, 1);
        restore (b, chunkFrom (*xml));
        EXPECT_TRUE (b.getUserIRPaths().isEmpty());
        EXPECT_EQ (b.getUserIRIndex (1), 0);
        EXPECT_EQ (b.getUserIRIndex (2), 0);
        // The test expects the generation at 2 after the install above and the restore that
        // empties the bank.
        EXPECT_EQ (b.userIRBank.getGeneration(), 2u);
    }
    {
        // Cabinet 2's file is gone: it falls back to the first built-in cabinet.
        ASSERT_TRUE (juce::File (irB).deleteFile());
        KestrumAmpAudioProcessor b;
        restore (b, chunkFrom (*saved));
        EXPECT_EQ (b.getUserIRPaths(), juce::StringArray (irA));
        // Cabinet 1 keeps irA, which still exists, at index 1.
        EXPECT_EQ (b.getUserIRIndex (1), 1);
        EXPECT_EQ (b.getUserIRIndex (2), 0);
        EXPECT_FLOAT_EQ (real (b, "cab2Index"), 1.0f);
    }
    {
        // Without a preset document: the default path, not modified.
        auto xml = std::make_unique<juce::XmlElement> (*saved);
        xml->deleteAllChildElementsWithTagName ("KestrumPresetDocument");
        KestrumAmpAudioProcessor b;
        restore (b, chunkFrom (*xml));
        EXPECT_EQ (b.getCurrentPresetPath(), "Factory/Default");
        EXPECT_FALSE (b.presetModified.load());
        // cab2Index reads 1 here too, because irB was deleted in the block above.
        EXPECT_FLOAT_EQ (real (b, "cab2Index"), 1.0f);
    }
}

TEST_F (SavedState, PresetDocumentRulesAndSessionProperties)
{
    KestrumAmpAudioProcessor a;
    auto xml = documentOf (chunkOf (a));
    auto* first = xml->getChildByName ("KestrumPresetDocument");
    first->setAttribute ("currentPresetPath", "User/First");
    // addChildElement takes ownership of this copy, so there is no delete.
    auto* last = new juce::XmlElement (*first);
    // A second preset document after the first: the test expects the last one to be used, with the
    // spaces around its path trimmed.
    last->setAttribute ("currentPresetPath", "  User/Last  ");
    last->setAttribute ("cleanSnapshotValid", " yes");
    xml->addChildElement (last);
    xml->setAttribute ("uiLastTab", 2);
    xml->setAttribute ("presetSchemaVersion", 2);

    KestrumAmpAudioProcessor b;
    restore (b, chunkFrom (*xml));
    EXPECT_EQ (b.getCurrentPresetPath(), "User/Last");
    // uiLastTab is not restored into the state, while presetSchemaVersion is restored and written
    // again on the next save.
    EXPECT_FALSE (b.apvts.state.hasProperty ("uiLastTab"));
    EXPECT_TRUE (b.apvts.state.hasProperty ("presetSchemaVersion"));
    EXPECT_TRUE (documentOf (chunkOf (b))->hasAttribute ("presetSchemaVersion"));

    // "2" counts as on and "true" as off, matching a read of the text as an integer where nonzero
    // means on.
    const std::pair<const char*, bool> fastModes[] = { { "1", true }, { "2", true }, { "0", false }, { "true", false } };
    for (const auto& [text, expected] : fastModes)
    {
        xml->setAttribute ("tunerFastModeSession", text);
        KestrumAmpAudioProcessor c;
        // Each processor starts from the opposite of the expected value, so a restore that ignored
        // the attribute would fail the check.
        c.setTunerFastMode (! expected);
        restore (c, chunkFrom (*xml));
        EXPECT_EQ (c.tunerFastModeSession.load(), expected) << text;
    }
    // Without the attribute the flag set beforehand must read false after the restore.
    xml->removeAttribute ("tunerFastModeSession");
    KestrumAmpAudioProcessor d;
    d.setTunerFastMode (false);
    restore (d, chunkFrom (*xml));
    EXPECT_FALSE (d.tunerFastModeSession.load());
}

// The bounds of saved documents count every byte but the bank's paths as markup: the real markup
// of a state and of a preset stays well inside that allowance, and the size of a text once
// written is the framework writer's own.
TEST (SavedDocumentBounds, HoldTheRealMarkupAndTheWritersEscapes)
{
    KestrumAmpAudioProcessor p;
    // The two version properties, the preset id and the path are pushed to the largest values the
    // bounds speak of, so the sizes measured below are the worst real markup.
    p.apvts.state.setProperty ("presetSchemaVersion", juce::String::repeatedString ("9", 64), nullptr);
    p.apvts.state.setProperty ("productVersion", juce::String::repeatedString ("9", 64), nullptr);
    p.setPresetBaseline (juce::String::repeatedString ("n", kestrum::presets::maxPresetIdBytes));
    juce::MemoryBlock state;
    p.getStateInformation (state);
    // The whole state must stay under a quarter of the grown markup allowance, which leaves room
    // for other growth.
    EXPECT_LT ((std::int64_t) state.getSize(), kestrum::presets::markupGrowth * kestrum::presets::maxMarkupBytes / 4);
    EXPECT_LT ((std::int64_t) p.createPresetText (p.apvts.copyState()).getNumBytesAsUTF8(), kestrum::presets::maxMarkupBytes / 4);

    // The text mixes every character the writer escapes with two- and four-byte UTF-8, so the
    // count has to match both the escapes and the byte widths.
    const auto text = juce::String::fromUTF8 ("plain \" & < > ' \n\r\t \xe9\x9f\xb3 \xf0\x9f\x8e\xb8 end");
    juce::XmlElement holder ("x");
    holder.addTextElement (text);
    const auto written = holder.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The 7 bytes taken off are the "<x>" and "</x>" tags around the text, so what is compared is
    // the escaped text alone.
    EXPECT_EQ (kestrum::state::writtenXmlTextBytes (text), (juce::int64) written.getNumBytesAsUTF8() - 7);
}
