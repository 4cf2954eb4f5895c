/*
 * Exercises the standalone window's parts with GoogleTest against JUCE components. It covers the
 * banner's buttons, fades and record blink, which are driven by two shared Values, and the button
 * looks and their hover animators. It also covers the branded OK dialog's layout, wrapping and
 * keys, window placement across screens, the recordings-folder rules and the settings file that
 * several copies share. The animation tests install a ScopedManualClock, move it themselves and
 * call the tick or timer callback by hand, so each fade value is checked at a known time. The
 * settings-card, chooser-start and shared-file tests run inside a temporary home folder.
 */
#include "Standalone/BrandedOkDialog.h"
#include "Standalone/OfferedFolder.h"
#include "Standalone/RecordingsFolder.h"
#include "Standalone/StandaloneBanner.h"
#include "Standalone/StandaloneLook.h"
#include "Standalone/StandaloneSettingsComponent.h"
#include "Standalone/StandaloneSettingsFile.h"
#include "Standalone/WindowPlacement.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "kit/EmbeddedFonts.h"
#include "kit/UiClock.h"
#include "support/MouseEvents.h"
#include "support/Pixels.h"
#include "support/StandaloneHolderRig.h"
#include "support/ScopedTempHome.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace juce;
using namespace juce::kestrum_standalone;
using orvStandaloneStartup::BrandedOkDialog;

// ---------------------------------------------------------------- banner

namespace
{
// Members are built in declaration order: window-manager check, clock, the two Values (both
// false), then the banner that is given them. So the display and clock exist before the banner
// reads anything.
struct BannerRig
{
    BannerRig() { banner.setSize (992, 49); }

    // JUCE reads the window manager's atoms once, when it first talks to the display.


    // Value listeners hear of a change through the message loop.
    void set (Value& value, bool state)
    {
        value = state;
        // The assertions that follow a set() depend on this loop having delivered the change to
        // the banner's listener.
        MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // Ticks as the 16 ms timer would, until the clock has moved by ms.
    void advance (int ms)
    {
        // Steps are 16 ms with a shorter last step, so advance (75) ticks at 16, 32, 48, 64 and 75
        // ms and the clock ends exactly 75 ms later.
        for (int left = ms; left > 0; left -= 16)
        {
            clock.advance (jmin (16, left));
            banner.tick();
        }
    }

    // JUCE reads the window manager's atoms once, when it first talks to the display.
    bool windowManager = (kestrum::test::ensureWindowManager(), true);
    // advance() moves this clock. Starting at 5000 ms rather than 0 keeps any earlier timestamp
    // well in the past.
    uiclock::ScopedManualClock clock { 5000 };
    Value muted { var (false) }, recording { var (false) };
    // The banner reads the Values' starting state when it is built, as the muted-start test relies
    // on.
    StandaloneBanner banner { muted, recording };
};
} // namespace

TEST (StandaloneBanner, LaysOutItsButtonsAndLine)
{
    BannerRig rig;
    auto& b = rig.banner;
    // With the rig's width of 992: settings sits at 992 − 16 − 112 = 864 and REC 8 pixels to its
    // left at 744. The warning label fills 16 + 112 + 8 = 136 up to 744 − 8, a width of 600.
    EXPECT_EQ (b.getMuteButton().getBounds(), Rectangle<int> (16, 8, 112, 32));
    EXPECT_EQ (b.getRecordButton().getBounds(), Rectangle<int> (744, 8, 112, 32));
    EXPECT_EQ (b.getSettingsButton().getBounds(), Rectangle<int> (864, 8, 112, 32));
    EXPECT_EQ (b.getWarningLabel().getBounds(), Rectangle<int> (136, 8, 600, 32));
    // The file button exists but is neither shown nor added as a child in this banner.
    EXPECT_FALSE (b.getFileButton().isVisible());
    EXPECT_EQ (b.getFileButton().getParentComponent(), nullptr);
}

TEST (StandaloneBanner, MuteAndRecordingValuesDriveTheButtons)
{
    BannerRig rig;
    auto& b = rig.banner;
    EXPECT_EQ (b.getMuteButton().getButtonText(), "LIVE");
    EXPECT_FALSE (b.getWarningLabel().isVisible());

    // Muting disables REC and shows the warning in the label's place.
    rig.set (rig.muted, true);
    EXPECT_EQ (b.getMuteButton().getButtonText(), "MUTED");
    EXPECT_FALSE (b.getRecordButton().isEnabled());
    EXPECT_TRUE (b.getWarningLabel().isVisible());
    EXPECT_EQ (b.getWarningLabel().getText(), "Check your audio settings before unmuting.");

    // The danger strength of REC fades linearly to 0 over 150 ms, and back when live again.
    rig.advance (75);
    // Half of the 150 ms fade gives 1 − 75/150 = 0.5. The tolerance covers tick granularity.
    EXPECT_NEAR (b.getDangerAlpha(), 0.5f, 0.06f);
    // 155 ms in total is past the fade's end, so the value is clamped at exactly 0.
    rig.advance (80);
    EXPECT_FLOAT_EQ (b.getDangerAlpha(), 0.0f);
    rig.set (rig.muted, false);
    rig.advance (160);
    EXPECT_FLOAT_EQ (b.getDangerAlpha(), 1.0f);
    // Once the danger value has settled, the banner stops its ticking.
    EXPECT_FALSE (b.isTicking());

    // A click on MUTE only asks; the owner decides.
    bool asked = false;
    b.onMuteChanged = [&] (bool m) { asked = m; };
    b.getMuteButton().triggerClick();
    // The click's notification is delivered through the message loop, so it must run before the
    // callback is checked.
    MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (asked);
    // The callback got the requested state, true, but the Value is untouched because only the
    // owner writes it.
    EXPECT_FALSE ((bool) rig.muted.getValue());

    rig.set (rig.recording, true);
    EXPECT_EQ (b.getRecordButton().getButtonText(), "STOP");
    // While recording, REC reads STOP and settings cannot be opened.
    EXPECT_FALSE (b.getSettingsButton().isEnabled());
    // Recording sets the dot at once; the first tick turns it off (the last toggle lies far back;
    // the real timer may already have ticked while the change was delivered).
    rig.advance (16);
    EXPECT_FALSE (b.isBlinkOn());
    // 516 ms after the change, the dot has toggled back on.
    rig.advance (500);
    EXPECT_TRUE (b.isBlinkOn());
    rig.set (rig.recording, false);
    // Stopping turns the dot off at once, with no tick needed, and ends the ticking.
    EXPECT_FALSE (b.isBlinkOn());
    EXPECT_FALSE (b.isTicking());
}

TEST (StandaloneBanner, SavedTakeMessageFadesInHoldsAndFadesOut)
{
    BannerRig rig;
    auto& b = rig.banner;
    // Muting first and letting the 150 ms danger fade finish leaves only the status animation
    // moving.
    rig.set (rig.muted, true);
    rig.advance (160);

    // The take number goes into the text, and the message starts in phase 1, fading in.
    b.showRecordingSaved (3);
    EXPECT_EQ (b.getWarningLabel().getText(), "Rec 3 DI + Amp saved successfully.");
    EXPECT_EQ (b.getStatusPhase(), 1);

    struct Step { int advanceMs, phase; float alpha; };
    // Cumulative times are 80, 160, 1560, 1672, 1752 and 1832 ms. 0.53 matches 80/150 and 0.47
    // matches 1 − 80/150, so both fades last about 150 ms with the hold between them.
    const Step timeline[] = {
        { 80, 1, 0.53f },   // fading in
        { 80, 2, 1.0f },    // holding
        { 1400, 2, 1.0f },
        { 112, 3, 1.0f },   // fade-out just started
        { 80, 3, 0.47f },
        { 80, 0, 0.0f },    // idle: the muted warning is back
    };
    for (const auto& step : timeline)
    {
        rig.advance (step.advanceMs);
        EXPECT_EQ (b.getStatusPhase(), step.phase) << "after " << step.advanceMs;
        EXPECT_NEAR (b.getStatusAlpha(), step.alpha, 0.08f) << "after " << step.advanceMs;
    }
    // Back in phase 0, the muted warning text returns at full alpha.
    EXPECT_EQ (b.getWarningLabel().getText(), "Check your audio settings before unmuting.");
    EXPECT_FLOAT_EQ (b.getWarningLabel().getAlpha(), 1.0f);

    // A second take during the hold starts over from nothing with its own number.
    b.showRecordingSaved (4);
    rig.advance (200);
    b.showRecordingSaved (5);
    // The third call restarts phase 1 from alpha 0 even though the previous message was 200 ms in,
    // and the label takes the newest number.
    EXPECT_EQ (b.getStatusPhase(), 1);
    EXPECT_FLOAT_EQ (b.getStatusAlpha(), 0.0f);
    EXPECT_EQ (b.getWarningLabel().getText(), "Rec 5 DI + Amp saved successfully.");
}

TEST (StandaloneBanner, MutedStartKeepsFullDangerUntilTheFirstChange)
{
    kestrum::test::ensureWindowManager();
    uiclock::ScopedManualClock clock;
    Value muted { var (true) }, recording { var (false) };
    StandaloneBanner banner { muted, recording };
    EXPECT_FALSE (banner.getRecordButton().isEnabled());
    // A banner built muted shows REC at full danger and has nothing to fade until a Value changes.
    EXPECT_FLOAT_EQ (banner.getDangerAlpha(), 1.0f);
    EXPECT_FALSE (banner.isTicking());
}

// ---------------------------------------------------------------- looks

TEST (StandaloneLook, DangerColoursFollowTheButtonProperties)
{
    kestrum::test::ensureWindowManager();
    TextButton plain, mute, rec;
    // Only buttons flagged dangerWhenOn turn red when toggled on, and REC is also flagged to be
    // red when off.
    mute.getProperties().set ("dangerWhenOn", true);
    rec.getProperties().set ("dangerWhenOn", true);
    rec.getProperties().set ("dangerWhenOff", true);

    const auto grey = StandaloneColours::buttonFill;
    const auto red = StandaloneColours::danger;
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (plain, false, false), grey);
    plain.setToggleState (true, dontSendNotification);
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (plain, false, false), grey);
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (mute, false, false), grey);
    mute.setToggleState (true, dontSendNotification);
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (mute, false, false), red);
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (rec, false, false), red);
    // A danger alpha of 0 in this property brings the red fill back to the plain grey.
    rec.getProperties().set ("orv_danger_alpha", 0.0);
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (rec, false, false), grey);

    // Without an animator, highlight counts fully; a disabled red button keeps its hue, faded.
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (plain, true, false), StandaloneColours::buttonHover);
    mute.setEnabled (false);
    // The disabled mute button keeps the danger red at a fixed alpha of 0x73 rather than turning
    // grey.
    EXPECT_EQ (ButtonLookAndFeel::backgroundFor (mute, true, false), red.withAlpha ((uint8) 0x73));
}

TEST (StandaloneLook, HoverFadesLinearlyOverAHundredAndFiftyMilliseconds)
{
    kestrum::test::ensureWindowManager();
    uiclock::ScopedManualClock clock;
    TextButton button;
    attachHoverAnimator (button);
    // The animator holder lives in the button's properties as a DynamicObject under this key.
    auto* holder = dynamic_cast<HoverAnimatorHolder*> (button.getProperties()["orv_hover_animator"].getDynamicObject());
    ASSERT_NE (holder, nullptr);
    // A second attach finds the existing holder and leaves it in place.
    attachHoverAnimator (button);  // at most one per component
    EXPECT_EQ (holder, button.getProperties()["orv_hover_animator"].getDynamicObject());
    // Once attached, the highlight flag is ignored and the animator's value is used, which is 0
    // before the mouse enters.
    EXPECT_FLOAT_EQ (getHoverAlpha (button, true), 0.0f);  // attached: the fallback no longer applies

    auto& animator = holder->getAnimator();
    const auto event = kestrum::test::mouseEventAt (button, {});
    animator.mouseEnter (event);
    // Cumulative 30, 75, 150 and 200 ms give 30/150 = 0.2, 75/150 = 0.5, then 1.0 clamped. The
    // timer stops once it reaches 1.
    const std::pair<int, float> rise[] = { { 30, 0.2f }, { 45, 0.5f }, { 75, 1.0f }, { 50, 1.0f } };
    for (auto [ms, alpha] : rise)
    {
        clock.advance (ms);
        animator.timerCallback();
        EXPECT_NEAR (getHoverAlpha (button, false), alpha, 1.0e-4f);
    }
    EXPECT_FALSE (animator.isTimerRunning());

    animator.mouseExit (event);
    clock.advance (75);
    animator.timerCallback();
    // Leaving falls at the same rate: 75 ms from 1.0 gives 0.5.
    EXPECT_NEAR (getHoverAlpha (button, false), 0.5f, 1.0e-4f);
    button.setEnabled (false);
    // A disabled button reports no hover, whatever the flag says.
    EXPECT_FLOAT_EQ (getHoverAlpha (button, true), 0.0f);

    TextButton bare;
    // A button with no animator falls back to the highlight flag: 1 when highlighted, 0 when not.
    EXPECT_FLOAT_EQ (getHoverAlpha (bare, true), 1.0f);
    EXPECT_FLOAT_EQ (getHoverAlpha (bare, false), 0.0f);
}

TEST (StandaloneLook, LevelMeterLightsRoundedSegments)
{
    // The values fit rounding level × 7 and clamping to 0 to 7: 0.5 gives 3.5, so 4, 0.2 gives
    // 1.4, so 1, while 2.0 and −1.0 clamp to 7 and 0.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 1.0f, 7 }, { 0.5f, 4 }, { -1.0f, 0 }, { 2.0f, 7 }, { 0.2f, 1 } };
    for (auto [level, lit] : cases)
        EXPECT_EQ (SettingsLookAndFeel::litSegments (level), lit) << level;
}

// ---------------------------------------------------------------- message dialog

// ---------------------------------------------------------------- settings card

// The card's look draws the device panel's labels in one font; the header keeps its own.
TEST (SettingsCard, HeaderLabelsKeepTheirOwnFonts)
{
    // The holder and card read their settings under a temporary home folder.
    kestrum::test::ScopedTempHome home;
    kestrum::test::StandaloneHolderRig rig;
    auto& holder = rig.create();
    StandaloneSettingsComponent card (holder, holder.deviceManager, 1, 2);

    // Draws the label's own text, bounds and justification in a chosen font, for comparison with
    // the real snapshot.
    auto drawnIn = [] (Label& label, const Font& font)
    {
        return kestrum::test::paintToImage (label.getWidth(), label.getHeight(), [&] (Graphics& g)
        {
            g.setFont (font);
            g.setColour (Colour (0xfff2f0e9));
            g.drawText (label.getText(), label.getLocalBounds(), Justification::centredLeft, false);
        });
    };

    struct Case { Label& label; Font font; Font cardFont; };
    const Case cases[] = {
        { card.getMakerLabel(), makeMontserratBoldFont (16.0f), makeMontserratMediumFont (15.0f) },
        { card.getTitleLabel(), makeMontserratMediumFont (16.0f), makeMontserratMediumFont (15.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label.getText());
        const auto drawn = kestrum::test::snapshot (c.label);
        // Same-font drawing must match within the helper's tolerance of 8, and the card font must
        // differ in over 40 pixels, so the check can tell the two fonts apart.
        EXPECT_LE (kestrum::test::countDifferentPixels (drawn, drawnIn (c.label, c.font), 8), 0);
        EXPECT_GT (kestrum::test::countDifferentPixels (drawn, drawnIn (c.label, c.cardFont), 8), 40);
    }
}

TEST (BrandedOkDialog, CardLayoutFollowsTheContentSize)
{
    struct Case { int w, h; Rectangle<int> card, title, message, ok; };
    // At 992 by 769 the 480 by 190 card is centred: (992 − 480) / 2 = 256 and (769 − 190) / 2 =
    // 289. The message fills from the title's bottom, 347, to 34 pixels above OK: 431 − 34 − 347 =
    // 50. Smaller sizes keep a 260 by 156 card, so at 200 by 100 it hangs 30 and 28 pixels past
    // the edges.
    const Case cases[] = {
        { 992, 769, { 256, 289, 480, 190 }, { 288, 313, 416, 34 }, { 288, 347, 416, 50 }, { 432, 431, 128, 32 } },
        { 300, 200, { 20, 22, 260, 156 }, { 52, 46, 196, 34 }, { 52, 80, 196, 16 }, { 86, 130, 128, 32 } },
        { 200, 100, { -30, -28, 260, 156 }, { 2, -4, 196, 34 }, { 2, 30, 196, 16 }, { 36, 80, 128, 32 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = BrandedOkDialog::layoutFor (c.w, c.h);
        EXPECT_EQ (layout.card, c.card) << c.w << "x" << c.h;
        EXPECT_EQ (layout.title, c.title) << c.w << "x" << c.h;
        EXPECT_EQ (layout.message, c.message) << c.w << "x" << c.h;
        EXPECT_EQ (layout.okButton, c.ok) << c.w << "x" << c.h;
    }
}

namespace
{
// The rows of bright (text) pixels, as bands of touching rows, and how far left and right any of
// them reaches. The OK button's caption is left out.
struct InkBands
{
    Array<Range<int>> rows;
    Range<int> columns;
};

// Treats a pixel as ink when its brightness is over 0.5 and it lies outside the OK button. Runs of
// rows that hold ink become one band each.
InkBands findInk (const Image& image, Rectangle<int> okButton)
{
    InkBands ink;
    bool inBand = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool any = false;
        for (int x = 0; x < image.getWidth(); ++x)
            if (! okButton.contains (x, y) && image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                any = true;
                // The first hit sets the range directly, because joining with an empty Range would
                // pull the start back to 0.
                ink.columns = ink.columns.isEmpty() ? Range<int> (x, x + 1) : ink.columns.getUnionWith (Range<int> (x, x + 1));
            }
        // A row with ink either opens a new band after a gap or extends the last band by one row.
        if (any && ! inBand)
            ink.rows.add ({ y, y + 1 });
        else if (any)
            ink.rows.getReference (ink.rows.size() - 1).setEnd (y + 1);
        inBand = any;
    }
    return ink;
}
} // namespace

// A message is wrapped at its font's size between the title and the OK button: not drawn over
// the title, not squeezed sideways onto one line, and a long path is broken at its folders.
TEST (BrandedOkDialog, MessagesWrapBetweenTitleAndButtonAtFullSize)
{
    kestrum::test::ensureWindowManager();
    struct Case { const char* message; int lines; };
    const Case cases[] = {
        { "The recordings folder cannot be written. Choose another folder and try again.", 2 },
        { "Kestrum could not read its settings file and started with default settings.\n\n"
          "The old file was kept as Kestrum.settings.damaged in "
          "/home/someone-with-a-long-name/.config/a/rather/deep/folder/of/settings/for/Kestrum/that/goes/on.", 5 },
    };
    // The expected text columns come from the layout at the same 992 by 769 size used for the
    // dialog.
    const auto usual = BrandedOkDialog::layoutFor (992, 769);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        BrandedOkDialog dialog ("Settings reset", c.message, {});
        dialog.setSize (992, 769);
        const auto ok = dialog.getOkButton().getBounds();
        const auto ink = findInk (kestrum::test::snapshot (dialog), ok);

        // At least two bands are needed: the title and one line of message.
        ASSERT_GE (ink.rows.size(), 2);
        const auto title = ink.rows.getFirst();
        // A title band taller than 20 rows means message ink touches it and the two merged.
        EXPECT_LE (title.getLength(), 20) << "the message runs into the title";
        // Every band after the title is one drawn line. The blank line between the second
        // message's paragraphs keeps them apart, giving 5 in all.
        EXPECT_EQ (ink.rows.size() - 1, c.lines);
        EXPECT_LE (ink.rows.getLast().getEnd(), ok.getY()) << "the message runs into the OK button";
        // Ink kept inside the message rectangle's columns shows the text wrapped rather than being
        // squeezed or overrunning.
        EXPECT_GE (ink.columns.getStart(), usual.message.getX());
        EXPECT_LE (ink.columns.getEnd(), usual.message.getRight());
    }
}

TEST (BrandedOkDialog, PlainReturnAndEscapeCloseOthersPassThrough)
{
    kestrum::test::ensureWindowManager();
    int closes = 0;
    BrandedOkDialog dialog ("Recording error", "Disk full", [&] { ++closes; });
    dialog.setSize (992, 769);
    EXPECT_EQ (dialog.getOkButton().getBounds(), Rectangle<int> (432, 431, 128, 32));

    // Plain Return and Escape are consumed and each calls the close callback once. Modified keys
    // and other keys return false without calling it, so closes is 2.
    EXPECT_TRUE (dialog.keyPressed (KeyPress (KeyPress::returnKey)));
    EXPECT_TRUE (dialog.keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_FALSE (dialog.keyPressed (KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (dialog.keyPressed (KeyPress (KeyPress::returnKey, ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (dialog.keyPressed (KeyPress ('a')));
    EXPECT_EQ (closes, 2);
    dialog.getOkButton().triggerClick();
    // The click's notification is delivered through the message loop, which raises closes to 3.
    MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (closes, 3);
}

TEST (BrandedOkDialog, OkButtonBrightensAlongAnSCurve)
{
    kestrum::test::ensureWindowManager();
    uiclock::ScopedManualClock clock;
    BrandedOkDialog dialog ("Title", "Message", {});
    auto& ok = dialog.getOkButton();
    // The dialog's button uses its own property key and does not write the banner buttons' hover
    // alpha.
    auto* holder = dynamic_cast<HoverAnimatorHolder*> (ok.getProperties()["orv_startup_hover_animator"].getDynamicObject());
    ASSERT_NE (holder, nullptr);
    EXPECT_FALSE (ok.getProperties().contains ("orv_hover_alpha"));  // its own family, not the banner's

    auto& animator = holder->getAnimator();
    animator.mouseEnter (kestrum::test::mouseEventAt (ok, {}));
    // Cumulative 30, 75, 120 and 150 ms fit t²(3 − 2t) with t = elapsed / 150: t = 0.2 gives 0.12
    // − 0.016 = 0.104, and t = 0.8 gives 0.896.
    const std::pair<int, float> curve[] = { { 30, 0.104f }, { 45, 0.5f }, { 45, 0.896f }, { 30, 1.0f } };
    for (auto [ms, alpha] : curve)
    {
        clock.advance (ms);
        animator.timerCallback();
        EXPECT_NEAR (orvStandaloneStartup::getStartupHoverAlpha (ok), alpha, 1.0e-3f);
    }
    ok.setEnabled (false);
    EXPECT_FLOAT_EQ (orvStandaloneStartup::getStartupHoverAlpha (ok), 0.0f);
}

// ---------------------------------------------------------------- window position

TEST (WindowPlacement, CentresOrPullsTheStoredPositionOnScreen)
{
    Array<ScreenArea> screens;
    // The main screen's user area is 40 pixels shorter than the screen, and placement works within
    // that area.
    screens.add ({ { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, true });
    screens.add ({ { 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 1024 }, false });
    struct Case { std::optional<Point<int>> stored; int w, h; Rectangle<int> expected; };
    // Worked: centring gives (1920 − 1000) / 2 = 460 and (1040 − 800) / 2 = 120. Pulling back in
    // gives 1920 − 1000 = 920 and 1040 − 800 = 240. On the second screen 3200 − 1000 = 2200, and
    // 1024 − 800 = 224.
    const Case cases[] = {
        { std::nullopt, 1000, 800, { 460, 120, 1000, 800 } },            // centred on the main user area
        { Point<int> { 100, 50 }, 1000, 800, { 100, 50, 1000, 800 } },   // fits: kept
        { Point<int> { 1500, 900 }, 1000, 800, { 920, 240, 1000, 800 } },  // pulled into the main screen
        { Point<int> { 2900, -50 }, 1000, 800, { 2200, 0, 1000, 800 } },   // mostly on the second screen
        { Point<int> { 300, 10 }, 2000, 800, { 0, 10, 2000, 800 } },       // wider than the area: left edge
        // Far off every screen, where the window's edges would overflow: the later screen, as JUCE chooses.
        { Point<int> { 2147483000, 2147483000 }, 1000, 800, { 2200, 224, 1000, 800 } },
        { Point<int> { -2147483000, -2147483000 }, 1000, 800, { 1920, 0, 1000, 800 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (placeWindow (c.w, c.h, c.stored, screens), c.expected);

    // With no screens at all, the window goes to the origin.
    EXPECT_EQ (placeWindow (992, 800, Point<int> { 5, 5 }, {}), Rectangle<int> (0, 0, 992, 800));

    PropertySet settings;
    // A null or empty settings set yields no position. So does a pair with windowX at −100, while
    // 12, 40 is returned.
    EXPECT_FALSE (storedWindowPosition (nullptr).has_value());
    EXPECT_FALSE (storedWindowPosition (&settings).has_value());
    settings.setValue ("windowX", -100);
    settings.setValue ("windowY", 40);
    EXPECT_FALSE (storedWindowPosition (&settings).has_value());
    settings.setValue ("windowX", 12);
    EXPECT_EQ (storedWindowPosition (&settings), std::optional<Point<int>> (Point<int> { 12, 40 }));

    // Read as the framework reads an integer, but held far from where it overflows.
    struct Stored { const char* x; const char* y; Point<int> expected; };
    // Leading spaces and trailing text are skipped and fractions truncated, so −7.5 gives −7.
    // Out-of-range values clamp to ±maxWindowCoordinate, including −2147483648.
    const Stored stored[] = {
        { " 12px", "-7.5", { 12, -7 } },
        { "2147483000", "-2147483648", { maxWindowCoordinate, -maxWindowCoordinate } },
        { "99999999999999999999", "-99999999999999999999", { maxWindowCoordinate, -maxWindowCoordinate } },
    };
    for (const auto& c : stored)
    {
        settings.setValue ("windowX", c.x);
        settings.setValue ("windowY", c.y);
        EXPECT_EQ (storedWindowPosition (&settings), std::optional<Point<int>> (c.expected)) << c.x << " " << c.y;
    }
}

// ---------------------------------------------------------------- recordings folder

TEST (RecordingsFolder, FirstRunPromptRules)
{
    const auto existing = File::createTempFile ("rec-folder");
    ASSERT_TRUE (existing.createDirectory());
    // A sibling name that is never created stands for a folder that has been deleted.
    const auto missing = existing.getSiblingFile ("kestrum-deleted-recordings-folder");

    struct Case { const char* what; String path; bool prompted; bool expectPrompt; };
    // A prompt is due unless an existing absolute folder is stored, or the user was prompted
    // before. A relative path counts as nothing stored.
    const Case cases[] = {
        { "first start", {}, false, true },
        { "prompted before, folder deleted", missing.getFullPathName(), true, false },
        { "not prompted, folder deleted", missing.getFullPathName(), false, true },
        { "folder exists, never prompted", existing.getFullPathName(), false, false },
        { "folder exists, prompted", existing.getFullPathName(), true, false },
        { "relative path", "Recordings", false, true },
    };
    for (const auto& c : cases)
    {
        PropertySet settings;
        if (c.path.isNotEmpty())
            settings.setValue (settingsKeys::recordingsFolderPath, c.path);
        settings.setValue (settingsKeys::recordingsFolderPrompted, c.prompted);
        EXPECT_EQ (shouldPromptForRecordingsFolder (&settings), c.expectPrompt) << c.what;
    }
    EXPECT_TRUE (shouldPromptForRecordingsFolder (nullptr));

    // A completed chooser marks the prompt as done whatever it returned; a made folder is stored.
    PropertySet settings;
    // An empty choice still marks the prompt as done but stores no path.
    EXPECT_FALSE (acceptChosenRecordingsFolder (&settings, File()));
    EXPECT_TRUE (settings.getBoolValue (settingsKeys::recordingsFolderPrompted));
    EXPECT_FALSE (settings.containsKey (settingsKeys::recordingsFolderPath));
    const auto made = existing.getChildFile ("a").getChildFile ("b");
    // Missing parents are created, and the made folder becomes both the stored folder and where
    // the chooser starts.
    EXPECT_TRUE (acceptChosenRecordingsFolder (&settings, made));
    EXPECT_TRUE (made.isDirectory());
    EXPECT_EQ (storedRecordingsFolder (&settings), made);
    EXPECT_EQ (recordingsChooserStart (&settings), made);
    // A folder that cannot be made returns false and leaves the earlier stored folder in place.
    EXPECT_FALSE (acceptChosenRecordingsFolder (&settings, File ("/proc/kestrum-cannot-exist")));
    EXPECT_EQ (storedRecordingsFolder (&settings), made);
    existing.deleteRecursively();
}

// Where the chooser starts is worked out from checked paths only: the framework's own look at
// $HOME took its bytes unchecked, and a stored "~" path went to it too.
TEST (RecordingsFolder, TheChooserStartsOnlyFromCheckedPaths)
{
    kestrum::test::ScopedTempHome home;
    PropertySet settings;
    settings.setValue (settingsKeys::recordingsFolderPath, "~/Recordings");
    // A stored path starting with ~ is not accepted, so the chooser falls back to the default
    // folder under the home's Documents.
    EXPECT_EQ (storedRecordingsFolder (&settings).getFullPathName(), "");
    EXPECT_EQ (recordingsChooserStart (&settings).getFullPathName(), juce::String (home.getPath() + "/Documents/Kestrum/Recordings"));

    const auto notUtf8 = home.getPath() + "/home\xc0\xb2\xc0\xb2";
    ASSERT_EQ (::mkdir (notUtf8.c_str(), 0755), 0);
    ::setenv ("HOME", notUtf8.c_str(), 1);
    EXPECT_EQ (recordingsChooserStart (nullptr).getFullPathName(), "");
}

// A folder made for a chooser to offer goes again unless the user chose it or a folder inside it,
// or put something in it.
TEST (RecordingsFolder, AnOfferedFolderStaysOnlyWhenChosen)
{
    struct Case { const char* what; const char* chosen; bool fileInside; StringArray expectedLeft; };
    // The offered folder is a/b/c inside a fresh temp folder. Only levels that hold the kept
    // choice or a file stay: choosing a/x keeps just a, and choosing z keeps nothing.
    const Case cases[] = {
        { "cancelled", nullptr, false, {} },
        { "the offered folder chosen", "a/b/c", false, { "a", "a/b", "a/b/c" } },
        { "a folder inside it chosen", "a/b/c/d", false, { "a", "a/b", "a/b/c" } },
        { "a folder beside it chosen", "a/x", false, { "a" } },
        { "a folder elsewhere chosen", "z", false, {} },
        { "cancelled after a file was put there", nullptr, true, { "a", "a/b", "a/b/c" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto base = File::createTempFile ("offered");
        ASSERT_TRUE (base.createDirectory());
        const auto offered = base.getChildFile ("a/b/c");
        {
            // Constructing the object creates the whole chain so the chooser can open in it.
            // Removal happens when it goes out of scope at the closing brace.
            OfferedFolder folder (offered);
            ASSERT_TRUE (offered.isDirectory()) << "the chooser can open in it";
            if (c.fileInside)
                offered.getChildFile ("take.wav").create();
            folder.keep (c.chosen == nullptr ? File() : base.getChildFile (c.chosen));
        }
        StringArray left;
        // Each level is checked separately, because leftovers can stop partway up the chain.
        for (const auto* path : { "a", "a/b", "a/b/c" })
            if (base.getChildFile (path).exists())
                left.add (path);
        EXPECT_EQ (left, c.expectedLeft);
        base.deleteRecursively();
    }

    // A folder that was there already stays whatever happens.
    const auto existing = File::createTempFile ("offered");
    ASSERT_TRUE (existing.createDirectory());
    {
        // A folder that already existed is never removed by the object's destruction.
        OfferedFolder folder (existing);
    }
    EXPECT_TRUE (existing.isDirectory());
    existing.deleteRecursively();
}

// ---------------------------------------------------------------- shared settings file

TEST (SharedSettingsFile, CopiesRunningTogetherKeepEachOthersKeys)
{
    kestrum::test::ScopedTempHome home;
    // Both handles point at the same settings file, as two running copies would.
    auto first = openUserSettings();
    auto second = openUserSettings();
    first->setValue ("windowX", 10);
    first->setValue ("shared", "first");
    ASSERT_TRUE (first->saveMerged());

    second->setValue ("filterState", "abc");
    second->setValue ("shared", "second");
    ASSERT_TRUE (second->saveMerged());

    first->setValue ("windowY", 20);
    first->removeValue ("windowX");
    // First never changed shared after its first save, so the merge keeps the other copy's value.
    // Its removal of windowX does apply.
    ASSERT_TRUE (first->saveMerged());

    const auto reread = openUserSettings();
    EXPECT_EQ (reread->getValue ("filterState"), "abc");  // the other copy's key survives
    EXPECT_EQ (reread->getValue ("shared"), "second");    // unchanged here since: the other's value stands
    EXPECT_EQ (reread->getIntValue ("windowY"), 20);
    EXPECT_FALSE (reread->containsKey ("windowX"));       // removed by its owner
    // The save also brought the other copy's keys into first's in-memory set.
    EXPECT_EQ (first->getValue ("filterState"), "abc");   // a save brings the other's keys in
}
