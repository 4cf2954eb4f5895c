/*
 * Pixel tests for the cabinet page controls: each paints a selector, button or slider look into an
 * image, then checks colours at chosen points or counts whitish and reddish pixels in regions. The
 * selector tests use a processor with a one-entry user bank, so the field shows a fixed caption.
 * Flash timing is checked through flashLevel at given times and through the uiclock manual clock,
 * which changes what a later snapshot shows.
 */
#include "kit/UiClock.h"
#include "kit/UiColours.h"
#include "pages/CabButtons.h"
#include "pages/CabSelector.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/Pixels.h"
#include "support/UserIRBanks.h"

#include <gtest/gtest.h>

#include <functional>

using kestrum::test::near;
using kestrum::test::paintToImage;

namespace
{
// Every channel above 200 counts as whitish; strong red with low green and blue counts as reddish.
// Both need near-opaque pixels, so faint antialiased edges count as neither.
bool isWhitish (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
bool isReddish (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 100; }

// Counts the pixels in area that pass test.
int countIn (const juce::Image& image, juce::Rectangle<int> area, bool (*test) (juce::Colour))
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// A selector laid out alone, showing the one user impulse response "A".
struct SelectorOnBankA
{
    SelectorOnBankA()
    {
        kestrum::test::installNamedBank (processor, { "A" });
        // 384 × 40 is the size the look tests' coordinates assume.
        selector.setBounds (0, 0, 384, 40);
        selector.selectUserCab (1);
    }
    // Declared before selector, so the processor exists when the selector that refers to it is
    // built.
    KestrumAmpAudioProcessor processor;
    CabSelector selector { processor, "cab1Index", "CAB 1" };
};

void setPlain (KestrumAmpAudioProcessor& processor, const juce::String& id, float value)
{
    // setValueNotifyingHost takes a normalised value, so the plain value is converted first; id
    // must name an existing parameter.
    auto* p = processor.apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

// "<", field and ">" form one 384 px bar with rounded outer ends only, in the off colour at rest,
// with white captions.
TEST (CabSelectorLook, OneBarWithRoundedEndsAndWhiteText)
{
    SelectorOnBankA rig;
    const auto image = kestrum::test::snapshot (rig.selector);

    // Transparent outer corners and opaque columns either side of x = 32 and x = 352 show "<"
    // spanning x 0 to 31, the field 32 to 351 and ">" 352 to 383, joined square.
    const struct { int x, y; bool body; } points[] = {
        { 0, 0, false }, { 383, 0, false }, { 0, 39, false }, { 383, 39, false }, // rounded outer corners
        { 31, 0, true }, { 32, 0, true }, { 351, 39, true }, { 352, 0, true },     // square inner joins
        { 16, 3, true }, { 200, 3, true }, { 368, 36, true },
    };
    for (const auto& p : points)
    {
        const auto c = image.getPixelAt (p.x, p.y);
        if (p.body)
            EXPECT_TRUE (near (c, UiColours::controlOff)) << p.x << "," << p.y << " " << c.toString();
        else
            EXPECT_LT (c.getAlpha(), 40) << p.x << "," << p.y;
    }
    EXPECT_GT (countIn (image, { 6, 8, 20, 24 }, isWhitish), 4) << "\"<\"";
    EXPECT_GT (countIn (image, { 358, 8, 20, 24 }, isWhitish), 4) << "\">\"";
    // "User: A" starts 10 px into the field, vertically centred.
    EXPECT_EQ (countIn (image, { 32, 0, 10, 40 }, isWhitish), 0);
    EXPECT_GT (countIn (image, { 42, 10, 60, 20 }, isWhitish), 20);
    // No white in the field's top 8 rows, so the caption sits below the top edge.
    EXPECT_EQ (countIn (image, { 32, 0, 320, 8 }, isWhitish), 0);
}

// While a load runs the field shows "file / total" at its right and a white bar along its bottom
// that fills with the files read; both go when the load ends.
TEST (CabSelectorLook, LoadProgressCounterAndBar)
{
    SelectorOnBankA rig;
    auto& selector = rig.selector;
    const juce::Rectangle<int> counterArea { 290, 10, 52, 20 };
    EXPECT_EQ (countIn (kestrum::test::snapshot (selector), counterArea, isWhitish), 0);

    selector.setLoadProgress (3, 4);
    EXPECT_TRUE (selector.isLoading());
    auto image = kestrum::test::snapshot (selector);
    // The field spans 320 px from x = 32, so 3 of 4 files fill to 32 + 240 = 272.
    const auto fillEnd = 32 + 320 * 3 / 4;
    EXPECT_TRUE (near (image.getPixelAt (40, 38), juce::Colours::white));
    EXPECT_TRUE (near (image.getPixelAt (fillEnd - 3, 38), juce::Colours::white));
    // Past the fill, the bar track shows the edge colour.
    EXPECT_TRUE (near (image.getPixelAt (fillEnd + 3, 38), UiColours::controlEdge));
    EXPECT_TRUE (near (image.getPixelAt (200, 34), UiColours::controlOff)) << "the bar is 3 px high";
    // More than 10 bright red-heavy pixels must appear where the counter is drawn.
    EXPECT_GT (countIn (image, { 290, 10, 52, 20 }, [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 120; }), 10);

    selector.setLoadProgress (0, 4);
    image = kestrum::test::snapshot (selector);
    EXPECT_TRUE (near (image.getPixelAt (40, 38), UiColours::controlEdge)) << "nothing read yet";

    selector.cancelPendingLoad();
    EXPECT_FALSE (selector.isLoading());
    image = kestrum::test::snapshot (selector);
    EXPECT_TRUE (near (image.getPixelAt (40, 38), UiColours::controlOff));
    EXPECT_EQ (countIn (image, counterArea, isWhitish), 0);
}

TEST (CabSelectorLook, ClickFlashRisesIn50MsAndFadesOver300)
{
    KestrumAmpAudioProcessor processor;
    CabSelector selector (processor, "cab1Index", "CAB 1");
    EXPECT_FALSE (selector.isFlashing (uiclock::now()));
    const auto start = uiclock::now();
    selector.startClickFlash();
    // Rises linearly to 0.4 at 50 ms, then falls linearly over 300 ms: 0.2 at 200 ms, 0.4 / 300 ≈
    // 0.0013 at 349 ms and 0 at 350 ms.
    const struct { uiclock::Millis t; float level; } timeline[] = { { 0, 0.0f }, { 25, 0.2f }, { 50, 0.4f }, { 200, 0.2f }, { 349, 0.0013f }, { 350, 0.0f }, { 1000, 0.0f } };
    for (const auto& p : timeline)
        EXPECT_NEAR (selector.flashLevel (start + p.t), p.level, 0.01f) << p.t;
    EXPECT_TRUE (selector.isFlashing (start + 349));
    EXPECT_FALSE (selector.isFlashing (start + 351));
}

// The flash runs on the editor's animation clock, so a test (and the editor's tick) steps it.
TEST (CabSelectorLook, ClickFlashRunsOnTheAnimationClock)
{
    // For the scope's lifetime uiclock::now reads a manual clock starting at 5000 ms, so only
    // advance moves the flash.
    uiclock::ScopedManualClock clock (5000);
    SelectorOnBankA fixture;
    auto& selector = fixture.selector;
    const auto unlit = kestrum::test::snapshot (selector);

    selector.startClickFlash();
    clock.advance (50);
    EXPECT_TRUE (selector.isFlashing (uiclock::now()));
    // At the peak, more than half of the 15360 pixels differ from the unlit image.
    EXPECT_GT (kestrum::test::countDifferentPixels (unlit, kestrum::test::snapshot (selector), 40), 384 * 40 / 2) << "at its peak";

    // 50 + 300 = 350 ms after the start, the end of the fade.
    clock.advance (300);
    EXPECT_FALSE (selector.isFlashing (uiclock::now()));
    EXPECT_EQ (kestrum::test::countDifferentPixels (unlit, kestrum::test::snapshot (selector)), 0) << "over";
}

// The power button reads "ON" in white or "OFF" in red; the phase button "PH", red while the
// phase is inverted. Body: the off colour, rounded by 12, the pressed colour while held down.
TEST (CabButtonLook, CaptionColoursFollowTheParameter)
{
    KestrumAmpAudioProcessor processor;
    setPlain (processor, "cab1On", 1.0f);
    setPlain (processor, "cab2On", 0.0f);
    setPlain (processor, "cab1PhaseFlip", 1.0f);
    setPlain (processor, "cab2PhaseFlip", 0.0f);

    OnOffButton on1 (processor.apvts, "cab1On"), on2 (processor.apvts, "cab2On"), missing (processor.apvts, "noSuchParameter");
    PhaseFlipButton phase1 (processor.apvts, "cab1PhaseFlip"), phase2 (processor.apvts, "cab2PhaseFlip");
    using Painter = std::function<void (juce::Graphics&, bool down)>;
    // Sizes each button to 40 × 40 and returns a painter that captures it by reference, so the
    // buttons must outlive cases, which they do in this scope.
    const auto painter = [] (auto& b) -> Painter
    {
        b.setSize (40, 40);
        return [&b] (juce::Graphics& g, bool down) { b.paintButton (g, false, down); };
    };
    const struct { Painter paint; bool red; const char* what; } cases[] = {
        { painter (on1), false, "ON" }, { painter (on2), true, "OFF" }, { painter (missing), true, "missing parameter" },
        { painter (phase1), true, "inverted" }, { painter (phase2), false, "normal" },
    };
    for (const auto& c : cases)
    {
        const auto image = paintToImage (40, 40, [&] (juce::Graphics& g) { c.paint (g, false); });
        // The transparent corner shows the rounding; the top-edge centre must be the body colour.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 40) << c.what;
        EXPECT_TRUE (near (image.getPixelAt (20, 2), UiColours::controlOff)) << c.what;
        const juce::Rectangle<int> text { 4, 10, 32, 20 };
        EXPECT_GT (countIn (image, text, c.red ? isReddish : isWhitish), 8) << c.what;
        // A red caption may contain no white pixels, and a white caption no red ones.
        EXPECT_EQ (countIn (image, text, c.red ? isWhitish : isReddish), 0) << c.what;

        const auto down = paintToImage (40, 40, [&] (juce::Graphics& g) { c.paint (g, true); });
        // Held down, every button shows the brightened on colour whatever its parameter says.
        EXPECT_TRUE (near (down.getPixelAt (20, 2), UiColours::brighterForPress (UiColours::controlOn))) << c.what;
    }
}

// The blend and room sliders: a 4 px dark track centred on the height, a white fill up to the
// thumb only where allowed, a white 16 px thumb, darker shadow on its left than on its right.
TEST (XYSliderLook, TrackFillThumbAndShadows)
{
    XYSliderLookAndFeel look;
    // The fill shows only when the property does not hide it and the slider is enabled.
    const struct { bool hideFill, enabled, fill; } cases[] = { { false, true, true }, { true, true, false }, { false, false, false } };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.getProperties().set ("orvHideProgressFill", c.hideFill);
        slider.setEnabled (c.enabled);
        const auto image = paintToImage (192, 22, [&] (juce::Graphics& g)
        {
            // The thumb sits at 96 on a 0 to 192 range, the middle of the 192 px width.
            look.drawLinearSlider (g, 0, 0, 192, 22, 96.0f, 0.0f, 192.0f, juce::Slider::LinearHorizontal, slider);
        });
        const auto fillColour = c.fill ? juce::Colours::white : juce::Colour (0xff2d2d2d);
        EXPECT_TRUE (near (image.getPixelAt (20, 11), fillColour)) << c.hideFill << c.enabled;
        // Rows 9 to 12 hold the 4 px track centred in the 22 px height; rows 8 and 13 stay
        // transparent.
        EXPECT_TRUE (near (image.getPixelAt (170, 9), juce::Colour (0xff2d2d2d)));
        EXPECT_TRUE (near (image.getPixelAt (170, 12), juce::Colour (0xff2d2d2d)));
        EXPECT_EQ (image.getPixelAt (170, 8).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (170, 13).getAlpha(), 0);

        EXPECT_TRUE (near (image.getPixelAt (96, 11), juce::Colours::white));
        // The thumb is white at row 4 but not at row 1, matching 16 px centred on the track.
        EXPECT_TRUE (near (image.getPixelAt (96, 4), juce::Colours::white));
        EXPECT_EQ (image.getPixelAt (96, 1).getAlpha(), 0);

        // Shadow sampled 11 px either side of the thumb centre.
        const auto left = image.getPixelAt (85, 6), right = image.getPixelAt (107, 6);
        EXPECT_EQ (left.getRed() + left.getGreen() + left.getBlue(), 0) << "black shadow";
        EXPECT_GT (right.getAlpha(), 0);
        EXPECT_GT (left.getAlpha(), right.getAlpha() + 10);
    }

    // A 3 px slider gets a 3 px track.
    juce::Slider thin;
    const auto image = paintToImage (192, 3, [&] (juce::Graphics& g)
    {
        look.drawLinearSlider (g, 0, 0, 192, 3, 20.0f, 0.0f, 192.0f, juce::Slider::LinearHorizontal, thin);
    });
    // Every row of the 3 px height must be track colour.
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE (near (image.getPixelAt (170, y), juce::Colour (0xff2d2d2d))) << y;
}
