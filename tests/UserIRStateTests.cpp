/*
 * Tests how user impulse-response choices are stored in an XML state element and read back. The
 * checks cover writing the element under a root, where it replaces any earlier one, and parsing
 * only the last accepted child. They also cover the lenient bool and int attribute readers and how
 * a restored path or number picks one of the loaded files. Numbers are 1-based into the path list,
 * with 0 meaning no user file, and a nonblank path decides over the number.
 */
#include "dsp/UserIRState.h"
#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

using namespace AmpCore;

TEST (UserIRStateElement, WritesAttributesInOrderAndReplacesEarlierElements)
{
    // The second path holds an ampersand and a multibyte UTF-8 character, so reading it back
    // unchanged shows attribute text survives escaping.
    const auto odd = juce::String::fromUTF8 ("/b & \xc3\xbc.wav");
    const juce::StringArray paths { "/a.wav", odd, "/c.wav" };
    juce::XmlElement root ("KestrumAmpParameters");
    root.createNewChildElement ("PARAM")->setAttribute ("id", "inputGain");
    // Both writes go to the same root: the PARAM child stays and only the second state element
    // remains, so the root ends with two children.
    writeUserIRStateElement (root, userIRStateTag, paths, true, 0, true, 5);
    writeUserIRStateElement (root, userIRStateTag, paths, true, 2, false, 3);

    ASSERT_EQ (root.getNumChildElements(), 2);
    auto* e = root.getChildElement (1);
    ASSERT_EQ (e->getTagName(), userIRStateTag);
    const char* names[] = { "schemaVersion", "cab1UseUser", "cab2UseUser", "cab1UserIndex",
                            "cab2UserIndex", "cab1UserPath", "cab2UserPath" };
    // Cabinet 1's number 2 names paths[1], showing the numbers are 1-based; cabinet 2 is off, so
    // its number is written as 0 and its path left empty even though 3 was passed.
    const juce::String values[] = { "1", "1", "0", "2", "0", odd, "" };
    ASSERT_EQ (e->getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (e->getAttributeName (i), names[i]);
        EXPECT_EQ (e->getAttributeValue (i), values[i]) << names[i];
    }
    // One child per path, in list order, each carrying the path in its path attribute.
    ASSERT_EQ (e->getNumChildElements(), 3);
    EXPECT_EQ (e->getChildElement (2)->getStringAttribute ("path"), "/c.wav");
}

TEST (UserIRStateElement, RaisesAUserNumberButLooksThePathUpUnraised)
{
    juce::XmlElement root ("r");
    // Number 0 for cabinet 1 is written raised to 1, but the path is looked up with 0, which names
    // no file, so it stays empty; 5 is past the three paths, so it is kept with no path.
    writeUserIRStateElement (root, "S", { "/a", "/b", "/c" }, true, 0, true, 5);
    auto* e = root.getChildByName ("S");
    EXPECT_EQ (e->getStringAttribute ("cab1UserIndex"), "1");
    EXPECT_EQ (e->getStringAttribute ("cab1UserPath"), "");
    EXPECT_EQ (e->getStringAttribute ("cab2UserIndex"), "5");
    EXPECT_EQ (e->getStringAttribute ("cab2UserPath"), "");
}

TEST (UserIRStateElement, ParsesTheLastAcceptedChildOnly)
{
    // The first state child and the one nested under other are both passed over: only the last
    // direct child with an accepted tag is read.
    const auto xml = juce::parseXML (R"(<r>
        <KestrumUserIRState cab1UseUser="1" cab1UserIndex="9"/>
        <other><KestrumUserIRState cab1UseUser="1"/></other>
        <KestrumUserIRState cab1UseUser=" yes" cab2UseUser="True" cab1UserIndex=" +3x" cab2UserIndex="-2"
                            cab1UserPath="/p/a.wav">
          <ir path=" /p/a.wav "/><ir/><ir path="  "/><ir path="/p/b.wav"/><x path="/p/c.wav"/>
        </KestrumUserIRState>
      </r>)");
    ASSERT_NE (xml, nullptr);
    const auto s = parseUserIRState (*xml, { userIRStateTag });
    EXPECT_TRUE (s.found);
    EXPECT_TRUE (s.cab1UseUser);
    EXPECT_TRUE (s.cab2UseUser);
    // " +3x" reads as 3 because leading space and a sign are allowed and trailing text is ignored.
    EXPECT_EQ (s.cab1UserIndex, 3);
    EXPECT_EQ (s.cab2UserIndex, -2);
    EXPECT_EQ (s.cab1UserPath, "/p/a.wav");
    EXPECT_EQ (s.cab2UserPath, "");
    // Paths come only from ir children and are trimmed; an ir with no path or a blank one is
    // skipped, and the x child is ignored.
    EXPECT_EQ (s.paths, juce::StringArray ({ "/p/a.wav", "/p/b.wav" }));

    // A tag list that lacks the element's tag finds nothing.
    EXPECT_FALSE (parseUserIRState (*xml, { "kestrumuseririrstate" }).found);
    EXPECT_TRUE (parseUserIRState (juce::XmlElement ("r"), { userIRStateTag }).paths.isEmpty());
}

TEST (UserIRStateElement, AttributeReaders)
{
    const std::pair<const char*, bool> bools[] = { { "1", true }, { " yes", true }, { "True", true }, { "Y", true },
                                                   { "0", false }, { "no", false }, { "", false }, { "false", false } };
    for (const auto& [text, expected] : bools)
        EXPECT_EQ (readUserIRBool (text), expected) << text;

    const std::pair<const char*, int> ints[] = { { "7", 7 }, { "  -3", -3 }, { "+12abc", 12 }, { "abc", 0 }, { "", 0 },
                                                 { "- 4", 0 }, { "99999999999999999999", 2147483647 },
                                                 { "-99999999999999999999", -2147483647 - 1 } };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ (readUserIRInt (text), expected) << text;
}

TEST (UserIRStateElement, PathIndexAndSelectionAfterRestore)
{
    const juce::StringArray loaded { "/irs/A.wav", "/irs/b.wav" };
    EXPECT_EQ (userIRPathIndex (loaded, "/irs/b.wav"), 2);
    EXPECT_EQ (userIRPathIndex (loaded, "/irs/a.wav"), 0); // letter case counts
    EXPECT_EQ (userIRPathIndex (loaded, "   "), 0);
    EXPECT_EQ (userIRPathIndex (loaded, "irs/b.wav"), 0);
    // A path is looked up as the framework reads it, up to the longest the system opens.
    EXPECT_EQ (userIRPathIndex (loaded, "/irs/./b.wav"), 2);
    // Builds a path exactly that many bytes long: bytes minus 9 slashes, then the 9-byte
    // "irs/b.wav".
    const auto padded = [] (int bytes) { return juce::String::repeatedString ("/", bytes - 9) + "irs/b.wav"; };
    EXPECT_EQ (userIRPathIndex (loaded, padded (kestrum::platform::maxPathBytes)), 2);
    EXPECT_EQ (userIRPathIndex (loaded, padded (kestrum::platform::maxPathBytes + 1)), 0);

    UserIRState s;
    s.found = true;
    s.cab1UseUser = true;
    s.cab1UserIndex = 1;
    s.cab1UserPath = "/irs/b.wav";
    EXPECT_EQ (userIRNumberAfterRestore (s, 1, loaded), 2); // the path wins over the number

    s.cab1UserPath = "/irs/gone.wav";
    EXPECT_EQ (userIRNumberAfterRestore (s, 1, loaded), 0); // a vanished file falls back

    s.cab1UserPath = "";
    EXPECT_EQ (userIRNumberAfterRestore (s, 1, loaded), 1);
    s.cab1UserIndex = 3;
    // Number 3 is past the two loaded files, so with no path to go by it falls back to 0.
    EXPECT_EQ (userIRNumberAfterRestore (s, 1, loaded), 0);

    EXPECT_EQ (userIRNumberAfterRestore (s, 2, loaded), 0); // cabinet 2 is not on a user file
    // With no element found nothing is restored, whatever the number.
    s.found = false;
    s.cab1UserIndex = 1;
    EXPECT_EQ (userIRNumberAfterRestore (s, 1, loaded), 0);
}
