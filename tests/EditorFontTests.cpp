/*
 * Tests the embedded-font helpers and the global look-and-feel that maps fonts onto them. The
 * makers are checked for a font bound to the embedded face at the asked height, and
 * `makeFontOrDefault` for falling back to the default sans-serif when it gets no typeface.
 * `OrvGlobalLNF` is checked for choosing the Medium, Light or Bold face from a font's name and
 * style, and for fixed fonts on buttons and menus. `ScopedGlobalLook` is checked for making that
 * look the default while an instance lives and restoring the previous one afterwards. The
 * rendering checks compare pixel snapshots of labels.
 */
#include "kit/EmbeddedFonts.h"
#include "kit/OrvGlobalLNF.h"
#include "kit/ScopedGlobalLook.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using Orvane::presets::OrvGlobalLNF;

TEST (EmbeddedFonts, MakersBindTheEmbeddedFacesAtTheAskedHeight)
{
    // Each case pairs a font from a maker with the height, family, style and bold flag it must
    // report.
    struct Case { juce::Font font; float height; const char* family; const char* style; bool bold; };
    const Case cases[] = {
        { makeMontserratMediumFont (18.0f), 18.0f, "Montserrat", "Medium", false },
        { makeMontserratLightFont (21.0f), 21.0f, "Montserrat", "Light", false },
        { makeMontserratBoldFont (16.0f), 16.0f, "Montserrat", "Bold", true },
        { makeJostFont (18.0f), 18.0f, "Jost", "Black", false },
        { makeJostFont (0.0f), 0.1f, "Jost", "Black", false },  // JUCE's lower height limit
    };

    for (const auto& c : cases)
    {
        // The trace names the family and style, so a failure shows which case broke.
        SCOPED_TRACE (c.family + juce::String (" ") + c.style);
        EXPECT_EQ (c.font.getTypefaceName(), c.family);
        EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }

    // The getters hand out one typeface for the life of the process.
    EXPECT_EQ (getJostTypeface().get(), getJostTypeface().get());
    // A maker-built font carries the very typeface the getter returns, whatever its height, so the
    // pointers compare equal.
    EXPECT_EQ (makeMontserratMediumFont (10.0f).getTypefacePtr().get(), getMontserratMediumTypeface().get());
}

TEST (EmbeddedFonts, WithoutATypefaceTheMakersFallBackToTheDefaultSansSerif)
{
    // With a null typeface the fallback still keeps the asked style flag and height, as the bold
    // and height checks show.
    const auto plain = makeFontOrDefault (nullptr, 16.0f, juce::Font::plain);
    const auto bold = makeFontOrDefault (nullptr, 16.0f, juce::Font::bold);
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (plain.isBold());
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 16.0f);
}

TEST (OrvGlobalLNF, MapsFontsOntoTheEmbeddedFaces)
{
    OrvGlobalLNF look;
    const auto medium = getMontserratMediumTypeface().get();
    const auto light = getMontserratLightTypeface().get();
    const auto bold = getMontserratBoldTypeface().get();

    // Cases compare typeface pointers with the shared embedded instances. A bold style selects
    // Bold even over a Light name. Otherwise a name containing "Light" with exactly that case
    // selects Light, so "montserrat light" falls to Medium, and every other font selects Medium.
    struct Case { juce::Font font; juce::Typeface* expected; const char* what; };
    const Case cases[] = {
        { juce::Font (14.0f), medium, "default sans-serif" },
        { juce::Font ("Montserrat Medium", 14.0f, juce::Font::plain), medium, "named Medium" },
        { juce::Font ("Montserrat Light", 14.0f, juce::Font::plain), light, "named Light" },
        { juce::Font ("Anything Light", 14.0f, juce::Font::plain), light, "any Light name" },
        { juce::Font ("montserrat light", 14.0f, juce::Font::plain), medium, "lower-case light" },
        { juce::Font ("Montserrat Light", 14.0f, juce::Font::bold), bold, "bold beats Light" },
        { juce::Font (14.0f, juce::Font::bold), bold, "bold default" },
        { makeJostFont (18.0f), getJostTypeface().get(), "built from Jost" },
        { makeMontserratLightFont (18.0f), light, "built from Light" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (look.getTypefaceForFont (c.font).get(), c.expected) << c.what;
}

TEST (OrvGlobalLNF, WithoutEmbeddedFacesBehavesAsTheFrameworkLook)
{
    // An empty Typefaces set leaves nothing embedded, so each font must resolve to the same face
    // name as a plain LookAndFeel_V4 gives.
    OrvGlobalLNF bare { OrvGlobalLNF::Typefaces {} };
    juce::LookAndFeel_V4 framework;

    for (const auto& font : { juce::Font (14.0f), juce::Font ("Montserrat Light", 14.0f, juce::Font::plain),
                              juce::Font (14.0f, juce::Font::bold) })
    {
        const auto ours = bare.getTypefaceForFont (font);
        // ASSERT ends the test on a null result before it is dereferenced on the next line.
        ASSERT_NE (ours, nullptr);
        EXPECT_EQ (ours->getName(), framework.getTypefaceForFont (font)->getName());
    }
}

TEST (OrvGlobalLNF, FixedFontsForMenusButtonsAndLabels)
{
    OrvGlobalLNF look;
    juce::TextButton button ("x");
    juce::Label label;
    label.setFont (juce::Font ("Some Face", 13.0f, juce::Font::italic));

    // Heights 10 and 40 both give a 15 px Medium font, so the height argument does not change the
    // button font.
    for (int height : { 10, 40 })
    {
        const auto f = look.getTextButtonFont (button, height);
        EXPECT_EQ (f.getTypefaceStyle(), "Medium");
        EXPECT_FLOAT_EQ (f.getHeight(), 15.0f);
    }

    EXPECT_EQ (look.getPopupMenuFont().getTypefaceStyle(), "Light");
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 21.0f);
    // The label's own italic font comes back unchanged.
    EXPECT_EQ (look.getLabelFont (label), label.getFont());
}

namespace
{
// Draws white text in a 260 by 40 label and snapshots it, so two fonts can be compared pixel by
// pixel.
juce::Image renderText (const juce::Font& font, const juce::String& text)
{
    juce::Label label ({}, text);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setBounds (0, 0, 260, 40);
    return kestrum::test::snapshot (label);
}
} // namespace

// JUCE keeps laid-out text by font name, text and area, whatever typeface drew it, so each text
// below is drawn under one default look only.
TEST (ScopedGlobalLook, EveryTextWithoutATypefaceRendersInTheEmbeddedFonts)
{
    const auto medium = getMontserratMediumTypeface().get();
    // These preconditions show that system text draws, differs from Montserrat Medium by over 100
    // pixels, and is not already the Medium face. Without them the zero-difference checks inside
    // the scope could pass trivially.
    const auto systemText = renderText (juce::Font (24.0f), "Gain 0.5 dB, Wyvern");
    ASSERT_GT (kestrum::test::countOpaquePixels (systemText), 100);
    ASSERT_GT (kestrum::test::countDifferentPixels (systemText, renderText (makeMontserratMediumFont (24.0f), "Gain 0.5 dB, Wyvern")), 100);
    ASSERT_NE (juce::Font (24.0f).getTypefacePtr().get(), medium);

    {
        // While this instance lives, fonts built without a typeface resolve through the embedded
        // look.
        ScopedGlobalLook look;
        EXPECT_TRUE (ScopedGlobalLook::isActive());
        // Each string here differs from the ones drawn before the scope, so cached layouts from
        // the system face cannot be reused.
        EXPECT_EQ (kestrum::test::countDifferentPixels (renderText (juce::Font (24.0f), "Input 1.5 dB, Wyvern"),
                                                        renderText (makeMontserratMediumFont (24.0f), "Input 1.5 dB, Wyvern")), 0);
        EXPECT_EQ (kestrum::test::countDifferentPixels (renderText (juce::Font (24.0f, juce::Font::bold), "OUTPUT, Wyvern"),
                                                        renderText (makeMontserratBoldFont (24.0f), "OUTPUT, Wyvern")), 0);
        EXPECT_EQ (kestrum::test::countDifferentPixels (renderText (juce::Font ("Any Light", 20.0f, juce::Font::plain), "Gate -60 dB"),
                                                        renderText (makeMontserratLightFont (20.0f), "Gate -60 dB")), 0);

        // A second editor shares the look; the first one closing leaves it in place.
        {
            // This inner instance is destroyed at once, yet the look stays active while the outer
            // one lives.
            ScopedGlobalLook second;
        }
        EXPECT_TRUE (ScopedGlobalLook::isActive());
        EXPECT_EQ (juce::Font (13.0f).getTypefacePtr().get(), medium);
        EXPECT_NE (dynamic_cast<OrvGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    }

    // The previous default look is back, and with it the system's faces.
    EXPECT_FALSE (ScopedGlobalLook::isActive());
    // Once the outer instance is gone, the default look is no longer an OrvGlobalLNF.
    EXPECT_EQ (dynamic_cast<OrvGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_NE (juce::Font (24.0f).getTypefacePtr().get(), medium);
    EXPECT_NE (juce::Font (13.0f).getTypefacePtr().get(), medium);
}
