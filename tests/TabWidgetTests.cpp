/*
 * Checks by rendering that TabView and TabButton paint what their state calls for, and that
 * TabButton routes mouse presses to the right callbacks. Each paint test sizes a component,
 * renders it with snapshot and samples single pixels, using near with a tolerance wherever
 * blending or scaling can shift values. TabButton's hover highlight is driven by writing a mix
 * straight into the shared hover-fade registry entry, and TearDown clears that registry so one
 * test's entries never reach the next.
 */
#include "kit/TabButton.h"
#include "kit/TabView.h"
#include "kit/UiAnimations.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using kestrum::test::near;
using kestrum::test::snapshot;

namespace
{
// Encodes an image as PNG bytes so TabView can be built from the same kind of byte data it
// decodes.
juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Two by two: red, green / blue, white.
juce::Image quadrants()
{
    // A different colour in each corner lets a stretched render be checked by sampling near each
    // corner of the view.
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    image.setPixelAt (0, 0, juce::Colours::red);
    image.setPixelAt (1, 0, juce::Colours::lime);
    image.setPixelAt (0, 1, juce::Colours::blue);
    image.setPixelAt (1, 1, juce::Colours::white);
    return image;
}

juce::Image filled (juce::Colour colour)
{
    // Eight by eight pixels of one colour, used as a tab icon so the icon's colour shows at the
    // tab's centre.
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (TabView, WithoutAPicturePaintsSolidBlack)
{
    const char data[] = { 1, 2, 3 };
    // Covers both ways of giving no picture: a null pointer with a nonzero size, and a real buffer
    // with zero size. Each must fall back to black, which is checked at opposite corners.
    for (auto [bytes, size] : { std::pair<const void*, size_t> { nullptr, 10 }, { data, 0 } })
    {
        TabView view (bytes, size);
        view.setBounds (0, 0, 30, 20);
        const auto image = snapshot (view);
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (29, 19), juce::Colours::black);
    }
}

TEST (TabView, StretchesItsPictureAndSharesTheDecodedImage)
{
    const auto png = pngOf (quadrants());
    TabView view (png.getData(), png.getSize());
    // The 2 by 2 source is drawn at 80 by 40, so each source pixel covers a 40 by 20 region. The
    // points (5,5), (75,5), (5,35) and (75,35) sit well inside the red, lime, blue and white
    // quarters, and a tolerance of 40 absorbs the filtering.
    view.setBounds (0, 0, 80, 40);  // not the picture's proportions
    const auto image = snapshot (view);

    EXPECT_TRUE (near (image.getPixelAt (5, 5), juce::Colours::red, 40));
    EXPECT_TRUE (near (image.getPixelAt (75, 5), juce::Colours::lime, 40));
    EXPECT_TRUE (near (image.getPixelAt (5, 35), juce::Colours::blue, 40));
    EXPECT_TRUE (near (image.getPixelAt (75, 35), juce::Colours::white, 40));

    TabView sibling (png.getData(), png.getSize());
    // Comparing pixel-data pointers rather than colours shows that a second view built from the
    // same bytes holds the very same decoded image.
    EXPECT_EQ (sibling.getBackgroundImage().getPixelData(), view.getBackgroundImage().getPixelData());
}

namespace
{
class TabButtonTest : public ::testing::Test
{
protected:
    // The registry is shared state, so the entries created by this fixture's button are removed
    // after each test.
    void TearDown() override { hoverFadeRegistry().clear(); }

    static void setMix (juce::Component& c, float mix)
    {
        // An ASSERT inside a helper aborts only the helper, not the test. The button's registry
        // entry must already exist before its mix can be set.
        ASSERT_NE (findHoverEntry (&c), nullptr);
        findHoverEntry (&c)->mix = mix;
    }

    TabButton tab { "amps" };
};
} // namespace

TEST_F (TabButtonTest, IconFollowsTheBypassAndTheHighlightLiesOverIt)
{
    tab.setBounds (0, 0, 40, 20);
    // With no images and zero hover, every pixel stays transparent.
    EXPECT_EQ (kestrum::test::countOpaquePixels (snapshot (tab)), 0) << "no images, no hover";

    setMix (tab, 1.0f);
    const auto highlight = juce::Colours::white.withAlpha (0.15f);
    auto image = snapshot (tab);
    // Mix 1 paints the full highlight, white at alpha 0.15 over a transparent background, sampled
    // at the centre (20,10).
    EXPECT_TRUE (near (image.getPixelAt (20, 10), highlight, 1));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";

    // As the checks below show, the first image is drawn when the tab is bypassed and the second
    // when it is not.
    tab.setImages (filled (juce::Colours::darkgrey), filled (juce::Colours::orange));
    image = snapshot (tab);
    // The highlight is composited over the icon, so the expected centre colour is orange with 15
    // percent white laid over it.
    EXPECT_TRUE (near (image.getPixelAt (20, 10), juce::Colours::orange.overlaidWith (highlight), 2));

    tab.setBypassed (true);
    image = snapshot (tab);
    EXPECT_TRUE (near (image.getPixelAt (20, 10), juce::Colours::darkgrey.overlaidWith (highlight), 2));

    setMix (tab, 0.0f);
    // At mix 0 the highlight vanishes and the bypassed icon shows unchanged.
    EXPECT_TRUE (near (snapshot (tab).getPixelAt (20, 10), juce::Colours::darkgrey, 2));

    // Disabled: no highlight whatever the registry's mix says.
    setMix (tab, 1.0f);
    // Disabling the tab suppresses the highlight even though the registry entry still holds mix 1.
    tab.setEnabled (false);
    EXPECT_TRUE (near (snapshot (tab).getPixelAt (20, 10), juce::Colours::darkgrey, 2));
}

TEST_F (TabButtonTest, ClicksReachTheirCallbacks)
{
    int clicks = 0, popups = 0, doubles = 0;
    tab.onClick = [&] { ++clicks; };
    tab.onDoubleClick = [&] { ++doubles; };

    // Builds a single-click, not-dragged event with the given modifier flags, then sends mouseDown
    // followed by mouseUp. The event is returned so the double-click check can reuse it.
    auto press = [&] (int mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (mods),
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tab, &tab, now, {}, now, 1, false);
        tab.mouseDown (e);
        tab.mouseUp (e);
        return e;
    };

    struct Case { int mods; bool popupSet; int clicks, popups; const char* what; };
    // A right press, or ctrl with a left press, goes to the popup callback when one is set. With
    // no popup callback, a right press falls back to an ordinary click.
    const Case cases[] = {
        { juce::ModifierKeys::leftButtonModifier, true, 1, 0, "left" },
        { juce::ModifierKeys::rightButtonModifier, true, 0, 1, "right" },
        { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, true, 0, 1, "ctrl" },
        { juce::ModifierKeys::rightButtonModifier, false, 1, 0, "right without popup" },
    };
    for (const auto& c : cases)
    {
        clicks = popups = 0;
        // The callback is reassigned for each case. Assigning nullptr leaves the popup callback
        // empty for the fallback case.
        tab.onPopupClick = c.popupSet ? std::function<void()> ([&] { ++popups; }) : nullptr;
        press (c.mods);
        EXPECT_EQ (clicks, c.clicks) << c.what;
        EXPECT_EQ (popups, c.popups) << c.what;
    }

    // A double-click: each press is a click, then the double-click callback.
    clicks = 0;
    const auto e = press (juce::ModifierKeys::leftButtonModifier);
    press (juce::ModifierKeys::leftButtonModifier);
    // mouseDoubleClick is called after two full presses, so clicks counts both presses and the
    // double-click callback fires once.
    tab.mouseDoubleClick (e);
    EXPECT_EQ (clicks, 2);
    EXPECT_EQ (doubles, 1);
}
