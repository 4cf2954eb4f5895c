#include "editor/EmbeddedFonts.h"

#include <gtest/gtest.h>

TEST (EmbeddedFonts, MakersBindTheEmbeddedFaces)
{
    struct Case { juce::Font font; const char* family; const char* style; bool bold; };
    const Case cases[] = {
        { makeMontserratMediumFont (18.0f), "Montserrat", "Medium", false },
        { makeMontserratLightFont (21.0f), "Montserrat", "Light", false },
        { makeMontserratBoldFont (16.0f), "Montserrat", "Bold", true },
        { makeJostFont (18.0f), "Jost", "Black", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family + juce::String (" ") + c.style);
        EXPECT_EQ (c.font.getTypefaceName(), c.family);
        EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
        EXPECT_EQ (c.font.isBold(), c.bold);
    }
}
