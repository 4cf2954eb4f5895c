#include "kit/EmbeddedFonts.h"
#include "kit/WrappedMessageText.h"

#include <gtest/gtest.h>

namespace
{
juce::String withoutSpaces (const juce::String& text) { return text.removeCharacters (" \t\r\n"); }
} // namespace

// Every line fits the width, nothing is lost or reordered, and where a line breaks follows the
// text: at spaces, after a path's separators, and at line breaks, blank lines kept.
TEST (WrappedMessageText, BreaksAtSpacesThenFolderSeparatorsAndKeepsEveryCharacter)
{
    const auto font = makeMontserratMediumFont (15.0f);
    struct Case { juce::String text; float width; juce::StringArray expected; };
    const Case cases[] = {
        { "Short message.", 416.0f, { "Short message." } },
        { "First line.\n\nThird line.", 416.0f, { "First line.", "", "Third line." } },
        { "Kept in /home/someone/.config/Kestrum/a-longer-folder-name/and/more", 200.0f, {} },
        { "Nobreakinghereatallnotevenasinglespaceorseparatorinthiswholeword", 120.0f, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto lines = wrapMessageLines (c.text, font, c.width);
        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (lines, c.expected);
        }
        EXPECT_GT (lines.size(), 0);
        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), c.width) << line;
        EXPECT_EQ (withoutSpaces (lines.joinIntoString ("")), withoutSpaces (c.text));
    }

    const auto path = wrapMessageLines ("/home/someone/.config/Kestrum/a-longer-folder-name/and/more", font, 200.0f);
    ASSERT_GT (path.size(), 1);
    for (int i = 0; i + 1 < path.size(); ++i)
        EXPECT_TRUE (path[i].endsWithChar ('/')) << path[i];
}

// A message taller than the room is set smaller, down to the smallest size and no further.
TEST (WrappedMessageText, FitsTheRoomBySettingTheMessageSmaller)
{
    const auto font = makeMontserratMediumFont (16.0f);
    const juce::String text ("One two three four five six seven eight nine ten eleven twelve.");
    EXPECT_FLOAT_EQ (fitMessage (text, font, 1000.0f, 100.0f, 11.0f).font.getHeight(), 16.0f);

    const auto squeezed = fitMessage (text, font, 200.0f, 50.0f, 11.0f);
    EXPECT_LT (squeezed.font.getHeight(), 16.0f);
    EXPECT_LE (squeezed.height(), 50.0f);

    const auto floor = fitMessage (text, font, 60.0f, 10.0f, 11.0f);
    EXPECT_FLOAT_EQ (floor.font.getHeight(), 11.0f);
}
