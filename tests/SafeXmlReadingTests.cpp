#include "common/SafeXmlParsing.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/UserIRBanks.h"

#include <gtest/gtest.h>
#include <string>

using kestrum::state::parseXmlSafely;

namespace
{
// Every attribute in order and every text element, so two trees that print alike still differ
// where a reader would see a difference.
juce::String layoutOf (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return "[" + element.getText() + "]";
    juce::String out ("<" + element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
        out << " " << element.getAttributeName (i) << "=[" << element.getAttributeValue (i) << "]";
    out << ">";
    for (auto* child : element.getChildIterator())
        out << layoutOf (*child);
    return out + "</>";
}

void expectReadAsTheFrameworkReadsIt (const juce::String& text)
{
    const auto ours = parseXmlSafely (text);
    const auto framework = juce::XmlDocument::parse (text);
    ASSERT_NE (framework, nullptr);
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (layoutOf (*ours), layoutOf (*framework));
}

// A folder name of Cyrillic letters, as a user's impulse-response bank may lie in.
juce::String cyrillicName (int letters, int variant)
{
    juce::String name;
    for (int i = 0; i < letters; ++i)
        name << juce::String::charToString ((juce::juce_wchar) (0x0430 + (i + variant) % 32));
    return name;
}

juce::StringArray cyrillicBankNames (int count, int letters)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (cyrillicName (letters, i) + juce::String (i));
    return names;
}
} // namespace

TEST (SafeXmlReading, BuildsTheTreeTheFrameworkBuilds)
{
    juce::String manyAttributes ("<r><e");
    for (int i = 0; i < 40; ++i)
        manyAttributes << " a" << i << "=\"" << (i % 3 == 0 ? "&amp;x&quot;'" : i % 3 == 1 ? "&#1076;&quot;" : "'<>") << "\"";
    manyAttributes << "/><f heavy=\"" << juce::String::repeatedString ("&amp;", 3000) << "\"";
    for (int i = 0; i < 20; ++i)
        manyAttributes << " b" << i << "='&quot;&apos;&amp;'";
    manyAttributes << "/></r>";

    for (const auto& text : {
             juce::String ("<r/>"),
             juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!-- c --><?pi x?>\n<r a=\"1\" b='2'/>trailing <"),
             juce::String ("<r>\n  <a/>\n  text &amp; more\r\n <!-- c --> tail<![CDATA[ x\r\n ]]><![CDATA[]]>  </r>"),
             juce::String ("<r>  <!-- only -->  <a/>&#32;&#10;<b/> &#x41;<c/>\r\r\n\r</r>"),
             juce::String ("<r a=\"&AMP;&Lt;&gT;&QUOT;&apos;\" b='\"x\"' c=\"<>\r\n\t\" d=\"&#x1F600;&#128512;&#13;&#10;\" e=\"\"></r>"),
             juce::String ("<r><a  x = \"1\"  y='2'  /><b\tz=\"3\"\n></b ></r>"),
             juce::String::fromUTF8 ("<r y=\"\xd0\x94\" x=\"\xd0\x94\"><n.x:y-z_1>\xe3\x80\x80\xe6\x97\xa5 \xd0\x94</n.x:y-z_1></r>"),
             juce::String ("<r>a<b/>b<![CDATA[c]]>d<!--e-->f&lt;g&gt;</r>"),
             manyAttributes })
    {
        SCOPED_TRACE (text.substring (0, 120));
        expectReadAsTheFrameworkReadsIt (text);
    }
}

// The framework writes every non-ASCII character as a character reference: a bank in a Cyrillic
// folder fills the state and the preset text with them, twice over in the state's clean snapshot.
TEST (SafeXmlReading, StateAndPresetOfABankInACyrillicFolderReadWhole)
{
    KestrumAmpAudioProcessor processor;
    kestrum::test::installNamedBank (processor, cyrillicBankNames (512, 200));
    processor.setPresetBaseline ("User/" + cyrillicName (20, 0));

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto stateText = kestrum::state::unwrapBinaryXmlText (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (stateText.has_value());
    EXPECT_GT (stateText->getNumBytesAsUTF8(), (size_t) 1500000);
    expectReadAsTheFrameworkReadsIt (*stateText);

    auto presetState = processor.apvts.copyState();
    presetState.appendChild (juce::ValueTree::fromXml (*juce::parseXML (*stateText)->getChildByName ("KestrumUserIRState")), nullptr);
    const auto presetText = processor.createPresetText (presetState);
    ASSERT_TRUE (presetText.contains ("&#1072;"));
    expectReadAsTheFrameworkReadsIt (presetText);

    juce::ValueTree parsed;
    ASSERT_TRUE (processor.parsePresetData (presetText.toRawUTF8(), (int) presetText.getNumBytesAsUTF8(), parsed));
    const auto irState = parsed.getChildWithName ("KestrumUserIRState");
    ASSERT_EQ (irState.getNumChildren(), 512);
    EXPECT_EQ (irState.getChild (511)["path"].toString(), "/irs/" + cyrillicName (200, 511) + "511.wav");
}

// Hostile documents are read in one pass: values made of references, a tag with as many attribute
// names as the framework is handed, with and without entities in them, one more name refused, and
// a tag with as many attributes as the item bound allows read by a reader that names the few it
// takes.
TEST (SafeXmlReading, HostileDocumentsWithinTheBoundsAreRead)
{
    for (const auto* reference : { "&lt;", "&amp;", "&#1076;" })
    {
        SCOPED_TRACE (reference);
        const auto count = 3500000 / (int) std::strlen (reference);
        const auto parsed = parseXmlSafely ("<r t=\"" + juce::String::repeatedString (reference, count) + "\"/>");
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("t").length(), count);
    }

    // Grown with amortised copies: a String appended to 32,767 times copies itself each time.
    const auto tagWith = [] (int count, const char* value)
    {
        std::string text ("<r");
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"" + value + "\"";
        return juce::String::fromUTF8 ((text + "/>").c_str());
    };
    for (const auto* value : { "", "&amp;'&quot;" })
    {
        SCOPED_TRACE (value);
        // The tag's own name is one of them.
        const auto parsed = parseXmlSafely (tagWith (kestrum::state::maxXmlNames - 1, value));
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getNumAttributes(), kestrum::state::maxXmlNames - 1);
        EXPECT_EQ (parsed->getAttributeValue (parsed->getNumAttributes() - 1), juce::String (value[0] == 0 ? "" : "&'\""));
        EXPECT_EQ (parseXmlSafely (tagWith (kestrum::state::maxXmlNames, value)), nullptr);

        const kestrum::state::XmlAttributeNames taken { "a7", "a32766" };
        const auto filtered = parseXmlSafely (tagWith (kestrum::state::maxXmlItems - 1, value), &taken);
        ASSERT_NE (filtered, nullptr);
        EXPECT_EQ (filtered->getNumAttributes(), 2);
        EXPECT_EQ (filtered->getAttributeName (1), "a32766");
    }
    // As many element names, the last one too many.
    const auto elements = [] (int count)
    {
        std::string text ("<r>");
        for (int i = 0; i < count; ++i)
            text += "<e" + std::to_string (i) + "/>";
        return juce::String::fromUTF8 ((text + "</r>").c_str());
    };
    EXPECT_NE (parseXmlSafely (elements (kestrum::state::maxXmlNames - 1)), nullptr);
    EXPECT_EQ (parseXmlSafely (elements (kestrum::state::maxXmlNames)), nullptr);

    // A name written twice is refused, whether or not the reader takes it.
    const kestrum::state::XmlAttributeNames taken { "b" };
    EXPECT_EQ (parseXmlSafely ("<r a=\"1\" a=\"2\"/>", &taken), nullptr);
}

// Only well-formed UTF-8 is read, by every reader: the framework keeps an overlong form as its raw
// bytes, and a later copy sized by the shorter re-encoded length writes past its buffer.
TEST (SafeXmlReading, RefusesMalformedUTF8OverlongFormsIncluded)
{
    struct Case
    {
        const char* what;
        const char* bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "two bytes", "\xc2\xa9 \xdf\xbf", true },
        { "three bytes", "\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xef\xbf\xbf", true },
        { "four bytes", "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true },
        { "overlong '2' in two bytes", "1.\xc0\xb2\xc0\xb2", false },
        { "overlong in two bytes, C1", "\xc1\xbf", false },
        { "overlong in three bytes", "\xe0\x80\xaf", false },
        { "overlong in four bytes", "\xf0\x80\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "a lone continuation byte", "a\x80", false },
        { "a cut sequence", "\xe2\x82", false },
    };

    KestrumAmpAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string text = std::string ("<r v=\"") + c.bytes + "\">" + c.bytes + "</r>";
        const auto string = juce::String::fromUTF8 (text.data(), (int) text.size());
        EXPECT_EQ (parseXmlSafely (string) != nullptr, c.wellFormed);
        EXPECT_EQ (kestrum::state::parseBinaryOrTextXml (text.data(), (int) text.size(), true) != nullptr, c.wellFormed);

        const auto preset = processor.createPresetText (processor.apvts.copyState()).toStdString();
        const auto withBytes = preset.substr (0, preset.rfind ("</")) + "<!-- " + c.bytes + " -->" + preset.substr (preset.rfind ("</"));
        juce::ValueTree parsed;
        EXPECT_EQ (processor.parsePresetData (withBytes.data(), (int) withBytes.size(), parsed), c.wellFormed);
    }
}
