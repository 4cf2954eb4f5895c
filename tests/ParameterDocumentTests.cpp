/*
 * Tests the helpers that turn parameter values into text, tidy parameter state trees and document
 * text, reset entries, read decimal text and parse XML within limits, including an XML payload
 * inside a binary wrapper. The fixture builds a small processor and a ParameterList over it, so
 * each test sees only that small layout's parameters. Its helpers parse XML into a ValueTree, list
 * a tree's children by id and read an entry's value. The tree tests feed documents with
 * duplicates, bad numbers, unknown ids and stray children, then check the entries that come out
 * and their order.
 */
#include "processor/ParameterDocuments.h"
#include "common/DecimalText.h"
#include "common/SafeXmlParsing.h"
#include "support/SmallLayoutProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrum::state;

namespace
{
class ParameterDocuments : public ::testing::Test
{
protected:
    kestrum::test::SmallLayoutProcessor processor;
    // Members are built in declaration order, so the processor exists before the list is made from
    // it.
    ParameterList parameters { processor };

    // Dereferences what find returns, so the tests pass only ids the small layout has.
    juce::RangedAudioParameter& param (const char* id) { return *parameters.find (id); }

    // Text that does not parse gives an invalid tree instead of a null dereference.
    static juce::ValueTree treeFrom (const char* xml)
    {
        auto e = juce::parseXML (xml);
        return e != nullptr ? juce::ValueTree::fromXml (*e) : juce::ValueTree();
    }

    // Children without an id show as their type in angle brackets, e.g. "<note>", so the order of
    // id-less children can be compared too.
    static juce::StringArray ids (const juce::ValueTree& t)
    {
        juce::StringArray out;
        for (auto c : t)
            out.add (c.hasProperty ("id") ? c["id"].toString() : "<" + c.getType().toString() + ">");
        return out;
    }

    // Reads the value property of the first child whose id matches.
    static juce::var valueOf (const juce::ValueTree& t, const char* id)
    {
        return t.getChildWithProperty ("id", id)["value"];
    }
};
} // namespace

TEST_F (ParameterDocuments, FormatsValueTextsAfterTheRangeStep)
{
    struct Case { const char* id; float value; const char* text; };
    // The expected texts show each parameter's own precision: inputGain -12.345 keeps two decimals
    // ("-12.35"), ampCh1Bass 3.14159 keeps four ("3.1416"). Values outside the range are clamped,
    // e.g. inputGain 100 gives "30", and NaN gives "0".
    const Case cases[] = {
        { "inputGain", 0.5f, "0.5" },     { "inputGain", -0.001f, "0" },    { "inputGain", 100.0f, "30" },
        { "inputGain", -12.345f, "-12.35" }, { "eq1k", 5.0f, "5" },        { "eq1k", -0.04f, "0" },
        { "delayRackTime", 250.0f, "250" }, { "delayRackTime", 1999.6f, "2000" }, { "cabEqLPF", 20000.0f, "20000" },
        { "cab1Delay", 0.0125f, "0.013" }, { "ampCh1Bass", 3.14159f, "3.1416" }, { "ampCh1Bass", 10.0f, "10" },
        { "cab1Index", 7.4f, "7" },       { "ampCh1HPF", 1.0f, "1" },        { "delayRackDivision", 5.0f, "5" },
        { "inputGain", std::numeric_limits<float>::quiet_NaN(), "0" },
    };
    for (const auto& c : cases)
    {
        const auto text = formatParamValueText (param (c.id), c.value);
        EXPECT_EQ (text, c.text) << c.id << " " << c.value;
        // Rounding may never leave a sign on zero: inputGain -0.001 must print "0", not "-0", and
        // no text ends in a bare point.
        EXPECT_FALSE (text.isEmpty() || text == "-0" || text.endsWithChar ('.'));
    }
}

TEST_F (ParameterDocuments, SanitiserRepairsDropsAndCompletesEntries)
{
    // Mixes a repeated id, unreadable, empty, non-finite and overflowing values, a missing value,
    // ids outside the layout, a child without an id and a nested user IR element.
    auto tree = treeFrom (R"(<KestrumAmpParameters tunerFastModeSession="1" uiLastTab="2" presetSchemaVersion="2">
        <PARAM id="inputGain" value="3"/>
        <note text="kept"/>
        <PARAM id="inputGain" value="45"/>
        <PARAM id="eq1k" value="abc"/>
        <PARAM id="delayRackTime" value="abc"/>
        <PARAM id="eq2k" value=""/>
        <PARAM id="eq4k" value="nan"/>
        <PARAM id="eq8k" value="-inf"/>
        <PARAM id="eq60"/>
        <PARAM id="advancedPanelVisible" value="1"/>
        <PARAM id="noSuchParameter" value="1"/>
        <PARAM id="cabEqLPF" value=" 1234.56 "/>
        <PARAM id="eq125" value="1e11111111111"/>
        <other><KestrumUserIRState/></other>
        <KestrumPresetDocument/>
      </KestrumAmpParameters>)");

    // Sanitises the tree in place.
    sanitiseParamElements (parameters, tree);

    // Session-only attributes go; the schema version stays.
    EXPECT_FALSE (tree.hasProperty ("tunerFastModeSession"));
    EXPECT_FALSE (tree.hasProperty ("uiLastTab"));
    EXPECT_TRUE (tree.hasProperty ("presetSchemaVersion"));

    // One entry per parameter in natural order, then the children without an id in their order.
    EXPECT_EQ (ids (tree), juce::StringArray ({ "ampCh1Bass", "ampCh1HPF", "cab1Delay", "cab1Index", "cabEqLPF",
                                                "delayRackDivision", "delayRackTime", "eq1k", "eq2k", "eq4k", "eq8k",
                                                "eq60", "eq125", "eq250", "eq500", "inputGain", "<note>", "<other>" }));
    // The user IR element nested inside "other" is removed and "other" is left empty.
    EXPECT_EQ (tree.getChildWithName ("other").getNumChildren(), 0);

    // inputGain appears twice; the later 45 wins and is clamped to the range end, 30.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "inputGain"), 30.0);     // the later entry, snapped
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq1k"), 0.0);           // not a number: 0
    // "abc" reads as 0, which lies below the range start of 20 and so becomes 20.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "delayRackTime"), 20.0); // 0 snapped into range
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq2k"), 0.0);           // empty: default
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq4k"), 0.0);           // non-finite: default
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq8k"), 0.0);
    // Surrounding spaces are ignored; 1234.56 is stored as 1235.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "cabEqLPF"), 1235.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "eq125"), 0.0);          // infinite: default
    // These three ids are absent from the document, so they are added with their defaults.
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "delayRackDivision"), 5.0); // added with its default
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "ampCh1HPF"), 1.0);
    EXPECT_DOUBLE_EQ ((double) valueOf (tree, "cab1Index"), 1.0);
}

// The framework counts an exponent's digits in an int: a value with a long exponent overflowed it.
TEST (DecimalText, ReadsAsTheFrameworkDoesAndLongExponentsGiveInfinityOrZero)
{
    // Each exponent's digits are counted as a whole: leading zeros in "2.5E0000000000003" leave 3
    // and give 2500, and an exponent too large for any double gives infinity, or zero when
    // negative.
    const auto inf = std::numeric_limits<double>::infinity();
    const struct { const char* text; double value; } cases[] = {
        { "1.5", 1.5 }, { " -42 ", -42.0 }, { "2.5e3", 2500.0 }, { "2.5E0000000000003", 2500.0 }, { "1e308", 1e308 },
        { "abc", 0.0 }, { "1e11111111111", inf }, { "-1e+99999999999999", -inf }, { "1e-11111111111", 0.0 },
        { "7e11111111111e5", inf },
        // Only the number at the front is read; what follows it, exponents included, is not.
        { "1.5x1e11111", 1.5 }, { "2e3e11111", 2000.0 }, { "1e+e11111", 1.0 }, { "-.e11111", 0.0 }, { "\t+.5e-00011111", 0.0 },
        { "-1e011111", -inf }, { "1e1111", inf }, { "3e-1111", 0.0 },
    };
    // Exact equality is wanted here, infinities included.
    for (const auto& c : cases)
        EXPECT_EQ (readDecimalText (c.text), c.value) << c.text;
}

// A value made of exponents, at a quarter of what the test reads and at twice the largest text a
// state can hold: each long exponent was once replaced in place, moving all the text behind it,
// which at these sizes took far longer than the test may run.
TEST (DecimalText, ARunOfExponentsIsReadInOnePass)
{
    for (const int megabytes : { 2, 8 })
    {
        // Each copy is 7 characters, so the run is about the given size in megabytes. Joined
        // copies read as "1e111111e11111…", so the front number is 1 with exponent 111111, which
        // gives infinity.
        const auto run = juce::String::repeatedString ("1e11111", megabytes * 1024 * 1024 / 7);
        EXPECT_EQ (readDecimalText (run), std::numeric_limits<double>::infinity()) << megabytes;
        // With every 1 turned into 0 the front number is 0e000000, which reads as zero.
        EXPECT_EQ (readDecimalText (run.replaceCharacter ('1', '0')), 0.0) << megabytes;
    }
}

TEST_F (ParameterDocuments, TreeNormaliserKeepsTheLastUserIRElementAfterTheEntries)
{
    auto two = treeFrom (R"(<KestrumAmpParameters>
        <KestrumUserIRState cab1UseUser="1" cab1UserIndex="1"/>
        <PARAM id="eq1k" value="2"/>
        <KestrumUserIRState cab2UseUser="1" cab2UserIndex="2"/>
      </KestrumAmpParameters>)");
    // The entries are completed to one per parameter, and only the last user IR element is kept,
    // placed after them.
    normaliseParameterTree (parameters, two);
    ASSERT_EQ (two.getNumChildren(), (int) parameters.inOrder().size() + 1);
    auto last = two.getChild (two.getNumChildren() - 1);
    EXPECT_TRUE (last.hasType ("KestrumUserIRState"));
    EXPECT_EQ (last["cab2UserIndex"].toString(), "2");
    EXPECT_FALSE (last.hasProperty ("cab1UseUser"));

    // A document with no user IR element gets one with the default fields shown below.
    auto none = treeFrom ("<KestrumAmpParameters/>");
    normaliseParameterTree (parameters, none);
    auto added = none.getChild (none.getNumChildren() - 1);
    ASSERT_TRUE (added.hasType ("KestrumUserIRState"));
    auto xml = added.createXml();
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<KestrumUserIRState schemaVersion="1" cab1UseUser="0" cab2UseUser="0" cab1UserIndex="0" cab2UserIndex="0" cab1UserPath="" cab2UserPath=""/>)");

    // An invalid tree stays invalid and gets no children.
    juce::ValueTree invalid;
    normaliseParameterTree (parameters, invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST_F (ParameterDocuments, StateTextNormaliserGivesOneTextForEquivalentDocuments)
{
    // Differs from b only in whitespace, session attributes, a child inside PARAM, the preset
    // document element and an earlier user IR element; all of these are dropped.
    const auto a = normaliseStateDocumentText (R"(  <KestrumAmpParameters uiLastTab="3" tunerFastModeSession="0" x="1">
          <KestrumUserIRState cab1UseUser="1"/>
          <PARAM id="eq1k" value="2.0"><cleanSnapshot>old</cleanSnapshot></PARAM>
          <KestrumPresetDocument currentPresetPath="User/x"/>
          <KestrumUserIRState cab1UseUser="0"/>
        </KestrumAmpParameters>  )", parameterStateType);
    const auto b = normaliseStateDocumentText (R"(<KestrumAmpParameters x="1"><PARAM id="eq1k" value="2.0"/>
        <KestrumUserIRState cab1UseUser="0"/></KestrumAmpParameters>)", parameterStateType);

    EXPECT_EQ (a, b);
    // The output carries an XML declaration and CRLF line breaks.
    EXPECT_TRUE (a.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?>)"));
    EXPECT_TRUE (a.contains ("\r\n"));
    EXPECT_FALSE (a.contains ("cleanSnapshot"));
    EXPECT_FALSE (a.contains ("uiLastTab"));
    EXPECT_EQ (a.indexOf ("KestrumUserIRState"), a.lastIndexOf ("KestrumUserIRState"));

    // The root type must match exactly: a lowercase root, blank text or text that is not a
    // document each give an empty string.
    EXPECT_EQ (normaliseStateDocumentText ("<kestrumampparameters/>", parameterStateType), "");
    EXPECT_EQ (normaliseStateDocumentText ("   ", parameterStateType), "");
    EXPECT_EQ (normaliseStateDocumentText ("not a document", parameterStateType), "");
}

TEST_F (ParameterDocuments, ResetWritesTheRangeStartAsARealValue)
{
    // cab1Index appears twice, to show that a reset changes only the first match.
    auto tree = treeFrom (R"(<r><PARAM id="cab1Index" value="9"/><PARAM id="cab1Index" value="8"/>
                              <PARAM id="delayRackTime" value="900"/></r>)");
    resetParamValueInTree (parameters, tree, "cab1Index");
    resetParamValueInTree (parameters, tree, "delayRackTime");
    // An unknown id leaves the tree as it was.
    resetParamValueInTree (parameters, tree, "noSuchParameter");
    EXPECT_DOUBLE_EQ ((double) tree.getChild (0)["value"], 1.0);
    EXPECT_EQ (tree.getChild (1)["value"].toString(), "8");
    EXPECT_DOUBLE_EQ ((double) tree.getChild (2)["value"], 20.0);

    // Applied to the parameter state, the index lands on the first cabinet.
    auto state = processor.apvts.copyState();
    // Stores the raw value 9 in the live state before the reset.
    state.getChildWithProperty ("id", "cab1Index").setProperty ("value", 9, nullptr);
    resetParamValueInTree (parameters, state, "cab1Index");
    processor.apvts.replaceState (state);
    // After replaceState the reset entry gives the range start, 1.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("cab1Index")->load(), 1.0f);
}

TEST (SafeXmlParsing, RefusesWhatWouldExhaustTheParser)
{
    // 100000 unclosed opening tags are refused.
    EXPECT_EQ (parseXmlSafely (juce::String::repeatedString ("<a>", 100000)), nullptr);

    // Nesting of exactly maxXmlNestingDepth is still accepted.
    const auto ok = juce::String::repeatedString ("<a>", maxXmlNestingDepth) + juce::String::repeatedString ("</a>", maxXmlNestingDepth);
    EXPECT_NE (parseXmlSafely (ok), nullptr);

    // A self-referencing entity declaration is refused.
    EXPECT_EQ (parseXmlSafely (R"(<!DOCTYPE r [<!ENTITY a "&a;&a;">]><r>&a;</r>)"), nullptr);

    // The framework's parser never returns from a processing instruction followed by text, and
    // reads past the end of a truncated multi-byte sequence.
    EXPECT_EQ (parseXmlSafely ("<?xml version=\"1.0\"?><r><?pi x?>text</r>"), nullptr);
    EXPECT_NE (parseXmlSafely ("<?xml version=\"1.0\"?>\n<r>text</r>"), nullptr);
    // 0xC0 is a UTF-8 lead byte with no continuation byte; the length 5 leaves out the terminating
    // zero.
    const char truncated[] = { '<', 'r', '>', 'a', '\xc0', 0 };
    EXPECT_EQ (parseXmlSafely (juce::String::fromUTF8 (truncated, 5)), nullptr);
    // Escaped markup inside an attribute or text is plain text, not a declaration or a tag.
    EXPECT_NE (parseXmlSafely ("<r t=\"&lt;!DOCTYPE\">&lt;a&gt;</r>"), nullptr);
    // An attribute made of entities: the framework's parser copies the value at each of them.
    const auto entities = parseXmlSafely ("<r t=\"" + juce::String::repeatedString ("&lt;", 20000) + "\"/>");
    ASSERT_NE (entities, nullptr);
    EXPECT_EQ (entities->getStringAttribute ("t"), juce::String::repeatedString ("<", 20000));
    EXPECT_NE (parseXmlSafely ("<r>" + juce::String::repeatedString ("&lt;", 200000) + "</r>"), nullptr); // text grows linearly
}

// Markup that hides a close from a careless count: each level nets zero depth unless the
// attribute value, comment or CDATA section is read as the parser reads it.
TEST (SafeXmlParsing, NestingHiddenBehindQuotesCommentsAndCDataIsCounted)
{
    // Each level opens an "a" element whose apparent close sits inside a quoted value, a comment
    // or a CDATA section.
    for (const auto* level : { "<a b=\"</\">", "<a b='</x>'>", "<a><!--</-->", "<a><![CDATA[</]]>", "<a b=\"&amp;</\">" })
    {
        SCOPED_TRACE (level);
        const auto deep = "<r>" + juce::String::repeatedString (level, 100000);
        EXPECT_EQ (parseXmlSafely (deep), nullptr);

        // One level closed properly still parses, so the deep case fails on its depth alone.
        const auto shallow = juce::String (level) + "</a>";
        EXPECT_NE (parseXmlSafely (shallow), nullptr);
    }
}

// Where the framework's parser is lenient its reading can differ from any scan (an entity
// without ";" steps over the closing quote, a bare "<" starts a sibling), so such documents
// are refused; what our own writer produces passes.
TEST (SafeXmlParsing, RefusesWhatTheParserWouldReadItsOwnWay)
{
    // Covers broken character references, unquoted values, markup in odd places, unterminated
    // input and duplicate attributes, including a3 repeated after many others.
    for (const auto* text : { "<r a=\"&#x\"><b/></r>", "<r a=\"&foo\"></r>", "<r a=\"&#9999999999999;\"/>", "<r a=b><c/></r>",
                              "<r \"x\"/>", "<r <!-- c --> a=\"1\"/>", "< r/>", "<r>&#0;</r>", "<r>&#xd800;</r>",
                              "<r><!DOCTYPE x></r>", "<r>text", "<r a=\"1\"", "<r></ r>", "<r><? x ?></r>", "<r a=\"1\" a=\"1\"/>",
                              "<r a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" a3=\"\"/>" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (parseXmlSafely (text), nullptr);
    }

    juce::XmlElement written ("KestrumAmpParameters");
    // Quotes, markup characters, line breaks and a non-ASCII letter must survive the writer and
    // the parser.
    written.setAttribute ("a", "<\"'&>\r\n\t \xc3\xa9");
    written.createNewChildElement ("PARAM")->setAttribute ("id", "x");
    // Text that looks like the closing root tag is escaped by the writer, so the round trip still
    // matches.
    written.addTextElement ("</KestrumAmpParameters> &lt; \x01");
    const auto text = written.toString();
    const auto parsed = parseXmlSafely (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&written, false));
    // A comment before the declaration, several entity forms, CDATA, an empty comment and text
    // after the root are all accepted.
    EXPECT_NE (parseXmlSafely ("<!-- c --><?xml version=\"1.0\"?>\n<r>&#xe9;&#233;&LT;<![CDATA[<x>]]><!---->'\"</r>trailing <"), nullptr);
}

// Far beyond any real document in size or count: refused before the parser builds it.
TEST (SafeXmlParsing, RefusesDocumentsNoRealStateComesNear)
{
    // The item limit lies between these two child counts: maxXmlItems children are refused, one
    // fewer are accepted.
    EXPECT_EQ (parseXmlSafely ("<r>" + juce::String::repeatedString ("<a/>", maxXmlItems) + "</r>"), nullptr);
    EXPECT_NE (parseXmlSafely ("<r>" + juce::String::repeatedString ("<a/>", maxXmlItems - 1) + "</r>"), nullptr);
    // An attribute value of maxXmlTextBytes is refused.
    EXPECT_EQ (parseXmlSafely ("<r a=\"" + juce::String::repeatedString ("x", maxXmlTextBytes) + "\"/>"), nullptr);
}

TEST (SafeXmlParsing, BinaryWrapperRules)
{
    // Builds the wrapper: a 4-byte magic, a little-endian 4-byte length, the UTF-8 text and a zero
    // byte.
    const auto wrap = [] (const juce::String& text, juce::uint32 length, const char* magic = "VC2!")
    {
        juce::MemoryBlock m;
        m.append (magic, 4);
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        m.append (&le, 4);
        m.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        m.append ("", 1);
        return m;
    };

    const juce::String doc ("<r a=\"1\"/>");
    const auto good = wrap (doc, (juce::uint32) doc.getNumBytesAsUTF8());
    EXPECT_EQ (unwrapBinaryXmlText (good.getData(), (int) good.getSize()), doc);
    // Eight bytes hold only the header, so nothing is returned; null data gives nothing either.
    EXPECT_FALSE (unwrapBinaryXmlText (good.getData(), 8).has_value());
    EXPECT_FALSE (unwrapBinaryXmlText (nullptr, 20).has_value());

    // A zero length, a length with its top bit set or a wrong magic are each refused.
    const auto zero = wrap (doc, 0);
    EXPECT_FALSE (unwrapBinaryXmlText (zero.getData(), (int) zero.getSize()).has_value());
    const auto huge = wrap (doc, 0x80000000u);
    EXPECT_FALSE (unwrapBinaryXmlText (huge.getData(), (int) huge.getSize()).has_value());
    const auto magic = wrap (doc, 10, "VC1!");
    EXPECT_FALSE (unwrapBinaryXmlText (magic.getData(), (int) magic.getSize()).has_value());

    // A length beyond the data takes what is there.
    const auto longer = wrap (doc, 5000);
    // The stated length of 5000 exceeds the data; the text present is parsed anyway.
    EXPECT_NE (parseBinaryOrTextXml (longer.getData(), (int) longer.getSize(), false), nullptr);
    // Text is accepted only where plain text may stand in for the wrapper.
    EXPECT_EQ (parseBinaryOrTextXml (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8(), false), nullptr);
    // The last argument decides whether unwrapped text is accepted.
    EXPECT_NE (parseBinaryOrTextXml (doc.toRawUTF8(), (int) doc.getNumBytesAsUTF8(), true), nullptr);
}
