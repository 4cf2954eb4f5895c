/*
 * Pixel tests for the kit's look-and-feel classes: the master rotary knob, the preset selector,
 * advanced toggle and rando buttons, and the no-draw look. The fixture drives hover fades and
 * colour fades with a manual clock. After each test it clears the global hover and cross-fade
 * registries, so no state carries over. The Knob and Button helpers attach a look, size the
 * component and render it. They render either by snapshot or by calling the look's draw methods
 * straight into an image, and they detach the look in their destructors. Checks sample pixels at
 * polar positions, or compare whole images against reference drawings.
 */
#include "kit/AdvancedAmpToggleButtonLookAndFeel.h"
#include "kit/EmbeddedFonts.h"
#include "kit/MasterKnobLookAndFeel.h"
#include "kit/NoDrawLookAndFeel.h"
#include "kit/PresetSelectorButtonLookAndFeel.h"
#include "kit/RandoButtonLookAndFeel.h"
#include "kit/UiAnimations.h"
#include "kit/UiColours.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using kestrum::test::near;
using kestrum::test::paintToImage;

namespace
{
// The knob and the tests take their angles from the look itself, so the sampled positions follow
// any change to its sweep.
constexpr float startAngle = MasterKnobLookAndFeel::startAngle;
constexpr float endAngle = MasterKnobLookAndFeel::endAngle;

class LookAndFeelTest : public ::testing::Test
{
protected:
    // The registries are global and hold component pointers. Clearing them stops entries for
    // components destroyed in one test from reaching the next.
    void TearDown() override
    {
        hoverFadeRegistry().clear();
        crossFadeRegistry().clear();
    }

    // Raises a registered component's hover mix to 1.
    void hoverFully (juce::Component& c)
    {
        setHoverForced (c, true);
        // Twelve steps of 16 clock units each advance the manual clock and the fade tick together,
        // about 0.19 s in total, which these tests take as enough to reach a full mix.
        for (int i = 0; i < 12; ++i)
        {
            clock.advance (16);
            tickHoverFades (0.016f);
        }
    }

    // A manual clock, so fades move only when a test advances it; it starts at 10000.
    uiclock::ScopedManualClock clock { 10000 };
};

struct Knob
{
    // The slider gets a range of 0 to 1, no text box and the look's own rotary angles with
    // stop-at-end, so the value maps straight onto the sweep.
    explicit Knob (int size, double value)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRotaryParameters (startAngle, endAngle, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, size, size);
    }

    // Detaches the look so the slider keeps no pointer to it while the members are torn down.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image render() { return kestrum::test::snapshot (slider); }

    // A point at `radius` from the centre in the direction of `angle` (0 at twelve o'clock).
    juce::Point<int> at (float radius, float angle) const
    {
        // Worked example for size 124: c is 62, and at (56.4, 0) gives (62, round (62 - 56.4)) =
        // (62, 6), the top of the arc.
        const float c = (float) slider.getWidth() / 2.0f;
        return { juce::roundToInt (c + radius * std::sin (angle)), juce::roundToInt (c - radius * std::cos (angle)) };
    }

    MasterKnobLookAndFeel look;
    juce::Slider slider;
};

juce::Colour pixel (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
} // namespace

// A 124 px knob: arc radius 56.4 (3 px thick), knob radius 45, a 6.5 px pointer dot 37.1 px from
// the centre.
constexpr float arcRadius = 56.4f, dotReach = 37.1f;

// The colour at p is `expected` in its colour channels and nearly opaque.
static bool opaqueNear (const juce::Image& image, juce::Point<int> p, juce::Colour expected, int tolerance = 16)
{
    const auto c = image.getPixelAt (p.x, p.y);
    // Alpha must be at least 240, and the colour channels must lie within the tolerance once alpha
    // is forced to 255.
    return c.getAlpha() >= 240 && near (c.withAlpha ((juce::uint8) 255), expected, tolerance);
}

TEST_F (LookAndFeelTest, MasterKnobArcsDotAndBody)
{
    const auto grey = juce::Colour (0xFF5A5A5Au);
    {
        Knob knob (124, 0.0);
        const auto image = knob.render();
        // At the minimum, twelve o'clock on the arc radius shows only the grey track.
        EXPECT_TRUE (opaqueNear (image, knob.at (arcRadius, 0.0f), grey)) << "track, no value arc at the minimum";
        EXPECT_TRUE (opaqueNear (image, knob.at (arcRadius, startAngle + 0.2f), grey));
        EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, startAngle), juce::Colours::white)) << "dot at the start";
        EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, 0.0f), UiColours::controlOff, 1));
        EXPECT_TRUE (opaqueNear (image, { 62, 62 }, UiColours::controlOff, 1)) << "body at rest";
    }
    {
        Knob knob (124, 0.5);
        const auto image = knob.render();
        // At 0.5 the value reaches twelve o'clock, so 0.5 rad before it lies on the white value
        // arc and 0.5 rad after it on the grey track.
        EXPECT_TRUE (opaqueNear (image, knob.at (arcRadius, -0.5f), juce::Colours::white));
        EXPECT_TRUE (opaqueNear (image, knob.at (arcRadius, 0.5f), grey));
        EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, 0.0f), juce::Colours::white)) << "dot at twelve";
        EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, startAngle), UiColours::controlOff, 1));

        // A full hover mix changes the body from the off colour to the on colour.
        hoverFully (knob.slider);
        EXPECT_TRUE (opaqueNear (knob.render(), { 62, 62 }, UiColours::controlOn, 1)) << "hovered body";
    }
}

TEST_F (LookAndFeelTest, MasterKnobDrawsTheSliderValueNotThePositionArgument)
{
    Knob knob (124, 1.0);
    // The position argument is 0 while the slider's value is 1. The arc and dot are found at the
    // end angle, which shows the look reads the slider.
    const auto image = paintToImage (124, 124, [&] (juce::Graphics& g)
    {
        knob.look.drawRotarySlider (g, 0, 0, 124, 124, 0.0f, startAngle, endAngle, knob.slider);
    });
    EXPECT_TRUE (opaqueNear (image, knob.at (arcRadius, endAngle - 0.2f), juce::Colours::white));
    EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, endAngle), juce::Colours::white));
}

TEST_F (LookAndFeelTest, MasterKnobSweepIsNonNegativeAndDrawsAsPlusMinus135Degrees)
{
    // The stored angles lie in [0, 4π) with the end after the start, and they must draw as -0.75π
    // to 0.75π, so they differ from ±135° only by whole turns.
    EXPECT_GE (startAngle, 0.0f);
    EXPECT_GT (endAngle, startAngle);
    EXPECT_LT (endAngle, 4.0f * juce::MathConstants<float>::pi);
    for (const auto value : { 0.0, 0.3, 1.0 })
    {
        Knob knob (124, value);
        const auto draw = [&] (float a0, float a1)
        {
            return paintToImage (124, 124, [&] (juce::Graphics& g) { knob.look.drawRotarySlider (g, 0, 0, 124, 124, 0.0f, a0, a1, knob.slider); });
        };
        const auto pi = juce::MathConstants<float>::pi;
        // The same picture: only a few anti-aliased edge pixels may round otherwise (a sweep off
        // by a turn or a mirrored arc differs in hundreds).
        EXPECT_LE (kestrum::test::countDifferentPixels (draw (startAngle, endAngle), draw (-0.75f * pi, 0.75f * pi), 2), 8) << value;
    }
}

TEST_F (LookAndFeelTest, DisabledMasterKnobIsDimmedAndIgnoresTheMouse)
{
    Knob knob (124, 0.5);
    knob.slider.setEnabled (false);
    // The hover mix is forced to 1 and a tick is run, yet the disabled knob still draws its body
    // in the rest colour below.
    registerHoverFade (&knob.slider, false);
    findHoverEntry (&knob.slider)->mix = 1.0f;  // a stale mix: the fade down has not run yet
    tickHoverFades (0.2f);

    const auto image = knob.render();
    // The disabled track has alpha 89, about 0.35 of 255.
    EXPECT_NEAR (pixel (image, knob.at (arcRadius, 0.5f)).getAlpha(), 89, 3) << "track";
    // The value arc at alpha 128 over the track: 128 + 89 * (1 - 128 / 255) = 172.
    EXPECT_NEAR (pixel (image, knob.at (arcRadius, -0.5f)).getAlpha(), 172, 14) << "value arc";
    EXPECT_TRUE (opaqueNear (image, { 62, 62 }, UiColours::controlOff, 1)) << "body";
    // The disabled dot is white at alpha 128 laid over the off-coloured body.
    EXPECT_TRUE (opaqueNear (image, knob.at (dotReach, 0.0f),
                             UiColours::controlOff.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 128)), 3)) << "dot";
}

TEST_F (LookAndFeelTest, MasterKnobDotStaysBetweenTwoAndAHalfAndSixAndAHalfPixels)
{
    // At the minimum no value arc is drawn, so the bright pixels inside the body are the dot.
    auto dotArea = [] (int size)
    {
        Knob knob (size, 0.0);
        const auto image = knob.render();
        int n = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float half = (float) size / 2.0f;
                if (std::hypot ((float) x - half, (float) y - half) < (float) size * 0.38f
                    && image.getPixelAt (x, y).getBrightness() > 0.6f)
                    ++n;
            }
        return n;
    };

    // A 6.5 px disc covers π × 3.25² ≈ 33 pixels. At 24 px the 2.5 px disc covers about π × 1.25²
    // ≈ 5, hence the bounds of 1 to 8.
    EXPECT_NEAR (dotArea (300), 33, 10);  // 6.5 px across
    EXPECT_GE (dotArea (24), 1);
    EXPECT_LE (dotArea (24), 8);          // 2.5 px across
}

namespace
{
struct Button
{
    // An 80 by 40 text button with the given look attached; the destructor detaches it again.
    explicit Button (juce::LookAndFeel& look, const juce::String& text = {})
    {
        button.setButtonText (text);
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 80, 40);
    }
    ~Button() { button.setLookAndFeel (nullptr); }

    // Calls the look's drawButtonBackground directly with a red base colour, so only the look
    // decides what appears.
    juce::Image background (bool highlighted, bool down)
    {
        return paintToImage (80, 40, [&] (juce::Graphics& g)
        {
            button.getLookAndFeel().drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        });
    }

    juce::Image text (bool highlighted, bool down)
    {
        return paintToImage (80, 40, [&] (juce::Graphics& g)
        {
            button.getLookAndFeel().drawButtonText (g, button, highlighted, down);
        });
    }

    juce::TextButton button;
};

// Reference text drawn straight with Graphics, centred in the same 80 by 40 area, for exact
// comparison with the look's drawButtonText.
juce::Image textReference (const juce::Font& font, const juce::String& text, juce::Colour colour, bool ellipsis)
{
    return paintToImage (80, 40, [&] (juce::Graphics& g)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<int> (0, 0, 80, 40), juce::Justification::centred, ellipsis);
    });
}
} // namespace

TEST_F (LookAndFeelTest, PresetSelectorButtonCorners)
{
    auto& look = PresetSelectorButtonLookAndFeel::instance();
    Button all (look);
    auto image = all.background (false, false);
    // With all corners rounded, the pixels at (1, 1) and (78, 38) are outside the shape and
    // transparent.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (78, 38).getAlpha(), 0);
    EXPECT_TRUE (near (image.getPixelAt (40, 20), UiColours::controlOff, 0));

    Button left (look);
    // Clearing roundTR and roundBR squares the right-hand corners, so (79, 0) and (79, 39) become
    // opaque while the left corners stay round.
    left.button.getProperties().set ("roundTR", false);
    left.button.getProperties().set ("roundBR", false);
    image = left.background (false, false);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 38).getAlpha(), 0);
    EXPECT_GE (image.getPixelAt (79, 0).getAlpha(), 250);
    EXPECT_GE (image.getPixelAt (79, 39).getAlpha(), 250);
}

TEST_F (LookAndFeelTest, PresetSelectorButtonOverlays)
{
    auto& look = PresetSelectorButtonLookAndFeel::instance();
    const auto toggledOverlay = juce::Colours::white.withAlpha ((juce::uint8) 20);
    const auto pressedOverlay = juce::Colours::white.withAlpha ((juce::uint8) 15);
    auto centre = [] (const juce::Image& image) { return image.getPixelAt (40, 20); };

    Button b (look);
    // A button missing from the hover registry is drawn in the full hover colour.
    EXPECT_TRUE (near (centre (b.background (true, false)), UiColours::controlOn, 0)) << "hovered, never registered";
    EXPECT_TRUE (near (centre (b.background (false, true)), UiColours::controlOn.overlaidWith (pressedOverlay), 1));

    b.button.setToggleState (true, juce::dontSendNotification);
    // Toggled on adds white at alpha 20 over the off body; pressing adds white at alpha 15 over
    // the hovered body.
    EXPECT_TRUE (near (centre (b.background (false, false)), UiColours::controlOff.overlaidWith (toggledOverlay), 1));

    // The MO button: toggled on looks as off.
    b.button.getProperties().set ("suppressToggleOverlay", true);
    EXPECT_TRUE (near (centre (b.background (false, false)), UiColours::controlOff, 0));

    // Disabled: body at alpha 178, no toggle or press overlay.
    b.button.getProperties().remove ("suppressToggleOverlay");
    b.button.setEnabled (false);
    const auto disabled = centre (b.background (true, true));
    // A disabled body has alpha 178, about 0.7 of 255, and shows no toggle or press overlay even
    // when hovered and down.
    EXPECT_EQ (disabled.getAlpha(), 178);
    EXPECT_TRUE (near (disabled.withAlpha ((juce::uint8) 255), UiColours::controlOff, 1));
}

TEST_F (LookAndFeelTest, ButtonTextIsDrawnInTheEmbeddedFonts)
{
    struct Case { juce::LookAndFeel* look; juce::Font font; juce::Colour colour; bool ellipsis; const char* what; };
    const Case cases[] = {
        { &PresetSelectorButtonLookAndFeel::instance(), makeMontserratMediumFont (21.0f), juce::Colours::white, true, "selector" },
        { &AdvancedAmpToggleButtonLookAndFeel::instance(), makeMontserratMediumFont (18.0f), juce::Colours::white, false, "advanced toggle" },
        { &RandoButtonLookAndFeel::instance(), makeMontserratMediumFont (18.0f), juce::Colours::white, true, "rando" },
    };

    for (const auto& c : cases)
    {
        Button b (*c.look, "MONO");
        // Toggle state on and white off-text are set, so each look's text colour is white in both
        // states.
        b.button.setToggleState (true, juce::dontSendNotification);
        b.button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        const auto drawn = b.text (false, false);
        // The text must match the embedded-font reference exactly. It must also differ from the
        // default font at the same height by over 20 pixels, so the match is not one that any font
        // would give.
        EXPECT_EQ (kestrum::test::countDifferentPixels (drawn, textReference (c.font, "MONO", c.colour, c.ellipsis)), 0) << c.what;
        EXPECT_GT (kestrum::test::countDifferentPixels (drawn, textReference (juce::Font (c.font.getHeight()), "MONO", c.colour, c.ellipsis)), 20) << c.what;
    }

    // Disabled selector text is white at alpha 89; an empty text draws nothing.
    Button b (PresetSelectorButtonLookAndFeel::instance(), "MONO");
    b.button.setEnabled (false);
    // Disabled selector text matches white at alpha 89 drawn in Medium 21 with an ellipsis.
    EXPECT_EQ (kestrum::test::countDifferentPixels (b.text (false, false),
                                                    textReference (makeMontserratMediumFont (21.0f), "MONO", juce::Colours::white.withAlpha ((juce::uint8) 89), true)), 0);
    b.button.setButtonText ({});
    EXPECT_EQ (kestrum::test::countOpaquePixels (b.text (false, false)), 0);
}

TEST_F (LookAndFeelTest, RandoButtonAtRestHoveredAndPressed)
{
    Button b (RandoButtonLookAndFeel::instance(), "RANDO");
    // The rando background is empty at rest and the pressed fill is the on colour brightened by
    // 0.05. Unregistered hover gives the full on colour, inside rounded corners.
    EXPECT_EQ (kestrum::test::countOpaquePixels (b.background (false, false)), 0) << "nothing at rest";
    EXPECT_TRUE (near (b.background (false, true).getPixelAt (40, 20), UiColours::controlOn.brighter (0.05f), 0)) << "pressed";
    EXPECT_TRUE (near (b.background (true, false).getPixelAt (40, 20), UiColours::controlOn, 0)) << "hovered, never registered";
    EXPECT_EQ (b.background (false, true).getPixelAt (1, 1).getAlpha(), 0) << "rounded corner";

    registerHoverFade (&b.button, false);
    // Once registered, the hover fill follows the fade mix: 0 draws nothing, and 0.5 gives alpha
    // 128 (0.5 × 255 = 127.5, rounded up).
    EXPECT_EQ (kestrum::test::countOpaquePixels (b.background (true, false)), 0) << "registered, mix still 0";
    findHoverEntry (&b.button)->mix = 0.5f;
    EXPECT_EQ (b.background (true, false).getPixelAt (40, 20).getAlpha(), 128);

    b.button.setEnabled (false);
    // A disabled rando button draws no background even when hovered and pressed.
    EXPECT_EQ (kestrum::test::countOpaquePixels (b.background (true, true)), 0);

    // Its text takes the button's on colour while pressed, its off colour otherwise.
    b.button.setEnabled (true);
    b.button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
    b.button.setColour (juce::TextButton::textColourOffId, juce::Colours::lime);
    // Counts pixels exactly equal to a colour, ignoring anti-aliased edges.
    auto count = [] (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT (count (b.text (false, true), juce::Colours::red), 10);
    EXPECT_EQ (count (b.text (false, true), juce::Colours::lime), 0);
    EXPECT_GT (count (b.text (true, false), juce::Colours::lime), 10);
}

TEST_F (LookAndFeelTest, AdvancedToggleTextColours)
{
    juce::TextButton button ("+");
    const auto grey = juce::Colour (0xFF6C6E6Fu), light = juce::Colour (0xFFB6B7B7u);

    // Off and not hovered gives grey, or white with forceWhiteOffText; a full hover gives light
    // grey, and toggled on gives white.
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), grey);
    button.getProperties().set ("forceWhiteOffText", true);
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), juce::Colours::white);
    button.getProperties().remove ("forceWhiteOffText");

    hoverFully (button);
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), light);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), juce::Colours::white);

    // A running colour fade wins over the toggle state, until it ends.
    startColourFade (&button, juce::Colours::red, juce::Colours::blue, 150);
    // 75 of the 150 units is halfway, so the colour is the 0.5 mix of red and blue. At 150 the
    // fade has ended and the toggle's white returns.
    clock.advance (75);
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), juce::Colours::red.interpolatedWith (juce::Colours::blue, 0.5f));
    clock.advance (75);
    EXPECT_EQ (AdvancedAmpToggleButtonLookAndFeel::textColourFor (button), juce::Colours::white);

    // No background at all.
    Button b (AdvancedAmpToggleButtonLookAndFeel::instance(), "+");
    // The advanced toggle draws no background even when hovered and pressed.
    EXPECT_EQ (kestrum::test::countOpaquePixels (b.background (true, true)), 0);
}

TEST_F (LookAndFeelTest, NoDrawControlsPaintNothing)
{
    auto& look = NoDrawLookAndFeel::instance();
    juce::TextButton button ("hidden");
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // Both are cast to Component* so the initializer list has one element type.
    for (juce::Component* c : { (juce::Component*) &button, (juce::Component*) &slider })
    {
        c->setLookAndFeel (&look);
        c->setBounds (0, 0, 80, 30);
        EXPECT_EQ (kestrum::test::countOpaquePixels (kestrum::test::snapshot (*c)), 0);
        // Detaches the shared look before the control is destroyed.
        c->setLookAndFeel (nullptr);
    }
}
