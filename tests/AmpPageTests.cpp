#include "kit/UiAnimations.h"
#include "pages/AmpView.h"
#include "support/EditorRig.h"
#include "support/FakeMouse.h"
#include "support/GestureCounter.h"
#include "support/MouseEvents.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

namespace
{
AmpView& ampPage (KestrumAmpAudioProcessorEditor& editor) { return editor.getAmpPage(); }
} // namespace

TEST (AmpPage, ChannelSwitchRebindsKnobsAndTogglesAndMovesThem)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    const struct { float channel; const char* gain; const char* bright; int firstKnobX; const char* tooltip; } cases[] = {
        { 0.0f, "ampCh1Vol1", "ampCh1Bright", 128, "ampCh1 Vol1" },
        { 1.0f, "ampCh2Gain", "ampCh2Bright", 176, "5830 Gain" },
        { 0.0f, "ampCh1Vol1", "ampCh1Bright", 128, "ampCh1 Vol1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        rig.setParameter ("channelSwitch", c.channel);
        runMessageLoopUntil ([&] { return page.getKnob (0).getX() == c.firstKnobX && page.getKnob (0).getTooltip() == c.tooltip; }, 5000);
        EXPECT_EQ (page.getKnob (0).getX(), c.firstKnobX);
        EXPECT_EQ (page.getKnob (0).getTooltip(), c.tooltip);

        // The knob writes the active channel's parameter only.
        auto& knob = page.getKnob (0);
        knob.setValue (knob.getMinimum(), juce::sendNotificationSync);
        knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ (rig.value (c.gain), rig.processor.apvts.getParameterRange (c.gain).end);

        // Host changes reach the bound toggle; SAFE stays on "safeMode".
        rig.setParameter (c.bright, 1.0f);
        rig.setParameter ("safeMode", 1.0f);
        runMessageLoopUntil ([&] { return page.getToggle (AmpView::bright).getToggleState() && page.getToggle (AmpView::safe).getToggleState(); }, 5000);
        EXPECT_TRUE (page.getToggle (AmpView::bright).getToggleState());
        EXPECT_TRUE (page.getToggle (AmpView::safe).getToggleState());
        rig.setParameter (c.bright, 0.0f);
        rig.setParameter ("safeMode", 0.0f);
        runMessageLoopUntil ([&] { return ! page.getToggle (AmpView::bright).getToggleState(); }, 5000);
        EXPECT_FALSE (page.getToggle (AmpView::bright).getToggleState());
    }
    // The other channel's knob did not move while the first was bound.
    EXPECT_NE (rig.value ("ampCh1Vol1"), rig.processor.apvts.getParameterRange ("ampCh1Vol1").start);
}

// Until the editor lays the page out for a new channel, a repaint still draws the old channel's
// faceplate under the old channel's knobs; afterwards both show the new channel.
TEST (AmpPage, FaceplateFollowsTheLayoutNotTheLiveChannel)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    const auto clean = kestrum::test::snapshot (page);

    rig.setParameter ("channelSwitch", 1.0f);
    EXPECT_EQ (page.getKnob (0).getX(), 128) << "not laid out yet";
    EXPECT_EQ (kestrum::test::countDifferentPixels (kestrum::test::snapshot (page), clean), 0);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getKnob (0).getX() == 176; }, 2000));
    const auto crunch = kestrum::test::snapshot (page);
    EXPECT_GT (kestrum::test::countDifferentPixels (crunch, clean, 16), page.getWidth() * page.getHeight() / 4);
}

TEST (AmpPage, PowerAmpCaptionFollowsTheActiveChannelAndKeepsItsWidth)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    page.toggleAdvancedCard();
    auto& toggle = page.getToggle (AmpView::powerAmp);
    const auto width = toggle.getWidth();
    rig.setParameter ("ampCh1PowerAmp6L6", 1.0f);
    runMessageLoopUntil ([&] { return toggle.getButtonText() == "6973"; }, 5000);
    EXPECT_EQ (toggle.getButtonText(), "6973");
    EXPECT_EQ (toggle.getWidth(), width);
    rig.setParameter ("channelSwitch", 1.0f);
    runMessageLoopUntil ([&] { return toggle.getButtonText() == "EL84"; }, 5000);
    EXPECT_EQ (toggle.getButtonText(), "EL84");
}

TEST (AmpPage, AdvancedCardOpensAndClosesWithItsButtonAndTheIKey)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& editor = rig.open();
    auto& page = ampPage (editor);
    EXPECT_FALSE (page.getCard().isVisible());
    page.getAdvancedButton().triggerClick();
    runMessageLoopUntil ([&] { return page.getCard().isVisible(); }, 5000);
    EXPECT_TRUE (page.getCard().isVisible());
    EXPECT_EQ (page.getAdvancedButton().getButtonText(), "-");
    for (int t = 0; t < AmpView::numToggles; ++t)
    {
        EXPECT_TRUE (page.getToggle ((AmpView::Toggle) t).isVisible());
        EXPECT_EQ (page.getToggle ((AmpView::Toggle) t).getHeight(), 24);
    }
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('i')));
    EXPECT_FALSE (page.getCard().isVisible());
    EXPECT_EQ (page.getAdvancedButton().getButtonText(), "+");
    EXPECT_FALSE (page.getToggle (AmpView::hpf).isVisible());
}

TEST (AmpPage, OnlyTheUsersClickFadesAToggleCaption)
{
    uiclock::ScopedManualClock clock { 20000 }; // a fade stands still however slow the machine
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    page.toggleAdvancedCard();
    auto& toggle = page.getToggle (AmpView::hpf);
    juce::Colour colour;

    // A host change clicks the button through its attachment: no fade.
    rig.setParameter ("ampCh1HPF", 1.0f);
    runMessageLoopUntil ([&] { return toggle.getToggleState(); }, 5000);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_FALSE (getColourFade (&toggle, colour));

    toggle.triggerClick();
    runMessageLoopUntil ([&] { return ! toggle.getToggleState(); }, 5000);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_LT (rig.value ("ampCh1HPF"), 0.5f);
    EXPECT_TRUE (getColourFade (&toggle, colour));
}

// The card button's caption cross-fades from "+" to "-": mid-fade the "+" is half gone.
TEST (AmpPage, CardButtonCaptionCrossFadesOnScreen)
{
    uiclock::ScopedManualClock clock { 20000 };
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    auto& button = page.getAdvancedButton();

    // The largest brightness difference between two renderings of the button.
    auto largestDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        float largest = 0.0f;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                largest = juce::jmax (largest, std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()));
        return largest;
    };

    page.toggleAdvancedCard();
    const auto start = kestrum::test::snapshot (button);
    clock.advance (75);
    const auto middle = kestrum::test::snapshot (button);
    clock.advance (75);
    const auto end = kestrum::test::snapshot (button);
    EXPECT_EQ (button.getButtonText(), "-");

    const auto whole = largestDifference (start, end);
    EXPECT_GT (whole, 0.5f) << "the fade starts from the old caption";
    EXPECT_NEAR (largestDifference (middle, end), whole * 0.5f, 0.06f);
    EXPECT_NEAR (largestDifference (middle, start), whole * 0.5f, 0.06f);
}

TEST (AmpPage, BypassAreaTogglesOnLeftClicksInOneGesture)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = ampPage (rig.open());
    kestrum::test::HostGestures gestures (rig.processor, "tabBypassAmp");
    auto& hotspot = page.getBypassHotspot();
    const auto before = rig.value ("tabBypassAmp");

    hotspot.mouseDown (kestrum::test::mouseEventAt (hotspot, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rig.value ("tabBypassAmp"), before);
    hotspot.mouseDown (kestrum::test::mouseEventAt (hotspot, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_NE (rig.value ("tabBypassAmp"), before);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // The crunch channel's switch lies elsewhere.
    const auto cleanArea = hotspot.getBounds();
    rig.setParameter ("channelSwitch", 1.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hotspot.getBounds() != cleanArea; }, 5000));
}

TEST (AmpPage, RealClickOnTheChannelButtonSwitchesTheChannel)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& editor = rig.openInWindow();
    editor.showTab (1);
    rig.setParameter ("channelSwitch", 0.0f);
    runMessageLoopUntil ([&] { return ampPage (editor).getKnob (0).getX() == 128; }, 5000);
    kestrum::test::HostGestures gestures (rig.processor, "channelSwitch");

    EXPECT_TRUE (kestrum::test::clickOnScreenUntil (ampPage (editor).getChannelButton(), [&] { return rig.value ("channelSwitch") > 0.5f; }));
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ampPage (editor).getKnob (0).getX() == 176; }, 2000));
}
