/*
 * Exercises the plugin editor through an EditorRig, which opens an editor on a real processor and
 * reads or sets its parameters. The tests cover the fixed layout, the tab restored from the state
 * tree, keyboard shortcuts, parameter gestures, listener calls from another thread, the preset
 * bar, repeated opening and closing, and the timer-driven meters and flash. Parameter listeners
 * only record changes, and the editor shows them at its next tick, so many tests call
 * editor.timerCallback() directly. Tests that hold a uiclock::ScopedManualClock move time by hand,
 * which makes meter decay and the flash fade repeatable. runMessageLoopUntil waits, with a timeout
 * in milliseconds, for work that must pass through the message thread.
 */
#include "editor/EditorOverlays.h"
#include "pages/SFXView.h"
#include "support/AllocationCounter.h"
#include "support/EditorRig.h"
#include "support/MouseEvents.h"
#include "tuner/TunerComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

namespace
{
// Counts the change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so a counter only sees
    // gestures made during its scope. The parameter must outlive the counter.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // A complete gesture adds one to each field, so a balanced sequence leaves begun equal to
    // ended. Value changes are ignored on purpose.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};
} // namespace

// JUCE asserts on negative rotary angles; every knob of every page, in both delay modes, must
// sweep within 0..4pi.
TEST (EditorLayout, EveryRotaryKnobSweepsNonNegativeAngles)
{
    EditorRig rig;
    auto& editor = rig.open();
    // Declared as a std::function so the lambda can call itself. It walks the whole component tree
    // depth first and adds each rotary slider it finds to knobs.
    std::function<void (juce::Component&, int&)> visit = [&] (juce::Component& c, int& knobs)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c); slider != nullptr && slider->isRotary())
        {
            ++knobs;
            const auto arc = slider->getRotaryParameters();
            EXPECT_GE (arc.startAngleRadians, 0.0f) << slider->getName();
            EXPECT_GE (arc.endAngleRadians, 0.0f) << slider->getName();
            EXPECT_LT (arc.startAngleRadians, 4.0f * juce::MathConstants<float>::pi);
            EXPECT_LT (arc.endAngleRadians, 4.0f * juce::MathConstants<float>::pi);
        }
        for (auto* child : c.getChildren())
            visit (*child, knobs);
    };
    // Runs once with delay sync off and once with it on, because the delay page rebuilds its delay
    // time knob for each mode.
    for (const auto sync : { 0.0f, 1.0f })
    {
        rig.setParameter ("delayRackSync", sync);
        auto& delayTime = editor.getSfxPage().getKnob (SFXView::delayTime);
        // Waits up to 5000 ms until the delay time knob's maximum matches the mode, 13 when synced
        // and 2000 otherwise, so the walk sees the rebuilt page.
        runMessageLoopUntil ([&] { return delayTime.getMaximum() == (sync > 0.5f ? 13.0 : 2000.0); }, 5000);
        int knobs = 0;
        visit (editor, knobs);
        // A lower bound of 3 + 9 + 9 + 4 + 14 = 39 shows that the walk reached every page and did
        // not just pass over an empty tree.
        EXPECT_GE (knobs, 3 + 9 + 9 + 4 + 14) << "top bar, pedals, amp, cabs and rack knobs were all seen";
    }
}

TEST (EditorLayout, PlacesEveryPartOfTheWindowAtItsFixedBounds)
{
    EditorRig rig;
    auto& editor = rig.open();

    // The window is a fixed 992 x 720, and every bound below is absolute within it.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 992, 720));
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.inputMeterBounds, juce::Rectangle<int> (48, 40, 8, 88));
    EXPECT_EQ (editor.outputMeterBounds, juce::Rectangle<int> (936, 40, 8, 88));
    EXPECT_EQ (editor.getPresetBar()->getBounds(), juce::Rectangle<int> (272, 88, 448, 40));
    EXPECT_EQ (editor.getTunerButton().getBounds(), juce::Rectangle<int> (736, 88, 40, 40));
    EXPECT_EQ (editor.getMonoStereoButton().getBounds(), juce::Rectangle<int> (784, 88, 40, 40));
    EXPECT_EQ (editor.getInputKnob().getBounds(), juce::Rectangle<int> (72, 34, 88, 88));

    // Tab indices 0 to 3 map to pedals, amps, cabs and sfx. The same index selects the page
    // through getPage.
    const juce::Rectangle<int> tabs[] = { { 336, 40, 48, 32 }, { 416, 40, 64, 32 }, { 512, 40, 48, 32 }, { 592, 40, 64, 32 } };
    const char* names[] = { "pedals", "amps", "cabs", "sfx" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (editor.getTabButton (i).getBounds(), tabs[i]);
        EXPECT_EQ (editor.getTabButton (i).getName(), names[i]);
        // All four pages share the area below the header, from y 144 down to the bottom edge at
        // 720.
        EXPECT_EQ (editor.getPage (i)->getBounds(), juce::Rectangle<int> (0, 144, 992, 576));
        EXPECT_EQ (editor.getPage (i)->isVisible(), i == 1) << "amps open by default";
    }

    const auto arc = editor.getInputKnob().getRotaryParameters();
    // The input knob sweeps 1.5 pi, from 1.25 pi to 2.75 pi. Both ends are positive, and stopAtEnd
    // keeps it from wrapping around.
    EXPECT_EQ (arc.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_EQ (arc.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (arc.stopAtEnd);

    // Opening the tuner creates both the card and a click catcher that covers the whole window.
    editor.toggleTuner();
    ASSERT_NE (editor.tunerOverlay, nullptr);
    EXPECT_EQ (editor.tunerOverlay->getBounds(), juce::Rectangle<int> (192, 160, 608, 400));
    EXPECT_EQ (editor.tunerClickCatcher->getBounds(), editor.getLocalBounds());

    // The dialog covers the whole window, and its 480 x 180 content is centred: (992 - 480) / 2 =
    // 256 and (720 - 180) / 2 = 270.
    editor.showMessage ("Title", "Message", {});
    ASSERT_EQ (editor.openDialogs.size(), 1u);
    EXPECT_EQ (editor.openDialogs[0]->getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.openDialogs[0]->getContent()->getBounds(), juce::Rectangle<int> (256, 270, 480, 180));

    // Dialogs above the tuner, the tuner above everything else.
    const auto& children = editor.getChildren();
    // The index in the child list is the z order, and the last child is frontmost.
    const auto z = [&] (juce::Component* c) { return children.indexOf (c); };
    EXPECT_EQ (z (editor.openDialogs[0].get()), children.size() - 1);
    EXPECT_EQ (z (editor.tunerOverlay.get()), children.size() - 2);
    EXPECT_EQ (z (editor.tunerClickCatcher.get()), children.size() - 3);
}

TEST (EditorLayout, OpensOnTheRememberedTabClampedIntoRange)
{
    struct Case
    {
        juce::var stored;
        int expected;
    };
    // A missing value opens the default tab 1, 7 clamps to 3, -2 clamps to 0, and 2 is kept as it
    // is.
    const Case cases[] = { { juce::var(), 1 }, { 7, 3 }, { -2, 0 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        // Each case gets a fresh rig so the stored tab from the previous case cannot carry over.
        EditorRig rig (false);
        // A void case leaves the property absent, which tests the default rather than a stored
        // value.
        if (! c.stored.isVoid())
            rig.processor.apvts.state.setProperty ("uiLastTab", c.stored, nullptr);
        auto& editor = rig.open();
        EXPECT_EQ (editor.currentTab, c.expected);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (editor.getPage (i)->isVisible(), i == c.expected);
        // Opening writes the clamped tab back to the state tree. It also sets uiShortcutsEnabled,
        // checked on the next line.
        EXPECT_EQ ((int) rig.processor.apvts.state.getProperty ("uiLastTab"), c.expected);
        EXPECT_TRUE ((bool) rig.processor.apvts.state.getProperty ("uiShortcutsEnabled"));
    }
}

TEST (EditorKeys, ShortcutsSwitchTabsAndChannelUnlessModifiedDisabledOrUnderADialog)
{
    EditorRig rig;
    auto& editor = rig.open();

    struct Case
    {
        juce::KeyPress key;
        bool used;
        int tab;
    };
    // The cases run in order and each expected tab depends on the one before. Shift still counts
    // as a plain letter, so 'C' opens cabs. Ctrl and alt presses go unused and leave the tab at 2,
    // and 'q' has no binding.
    const Case cases[] = {
        { juce::KeyPress ('p'), true, 0 },
        { juce::KeyPress ('C', juce::ModifierKeys::shiftModifier, 'C'), true, 2 },
        { juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0), false, 2 },
        { juce::KeyPress ('a', juce::ModifierKeys::altModifier, 0), false, 2 },
        { juce::KeyPress ('S'), true, 3 },
        { juce::KeyPress ('a'), true, 1 },
        { juce::KeyPress ('q'), false, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (editor.keyPressed (c.key), c.used) << c.key.getTextDescription();
        EXPECT_EQ (editor.currentTab, c.tab) << c.key.getTextDescription();
    }

    // With shortcuts off only T and I act.
    auto tree = rig.processor.apvts.state;
    // The switch lives on the processor's state tree, shared through the ValueTree handle, so the
    // editor reads the new value at the next key press.
    setShortcutsEnabled (tree, false);
    for (auto letter : { 'p', 'c', 's', 'm' })
        EXPECT_FALSE (editor.keyPressed (juce::KeyPress (letter))) << letter;
    EXPECT_EQ (editor.currentTab, 1);
    // 'm' would toggle the channel, so an unchanged value proves it was ignored.
    EXPECT_EQ (rig.value ("channelSwitch"), 0.0f);
    // 'i' toggles the advanced card and, like 't', still works with shortcuts off.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('i')));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('t')));
    EXPECT_NE (editor.tunerOverlay, nullptr);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('T')));
    EXPECT_EQ (editor.tunerOverlay, nullptr);
    setShortcutsEnabled (tree, true);

    // Under an open dialog the editor takes no keys at all.
    editor.showMessage ("Title", "Message", {});
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('p')));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('t')));
    EXPECT_EQ (editor.currentTab, 1);
    EXPECT_EQ (editor.tunerOverlay, nullptr);
}

TEST (EditorGestures, ChannelKeyAndTabBypassesFlipTheirSwitchInsideOneGesture)
{
    EditorRig rig;
    auto& editor = rig.open();

    {
        // Scoped to this block so the counter detaches before the tab loop below.
        GestureCounter gestures (*rig.processor.apvts.getParameter ("channelSwitch"));
        const auto first = rig.value ("channelSwitch");
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('m')));
        EXPECT_NE (rig.value ("channelSwitch"), first);
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('M')));
        EXPECT_EQ (rig.value ("channelSwitch"), first);
        // Each channel toggle is wrapped in its own begin and end gesture, which gives two of each
        // for the two presses.
        EXPECT_EQ (gestures.begun, 2);
        EXPECT_EQ (gestures.ended, 2);
    }

    const char* bypassIds[] = { "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx" };
    for (int i = 0; i < 4; ++i)
    {
        GestureCounter gestures (*rig.processor.apvts.getParameter (bypassIds[i]));
        auto& tab = editor.getTabButton (i);
        ASSERT_TRUE (tab.onPopupClick);
        // A popup click sets the tab's bypass parameter to 1 inside a single gesture.
        tab.onPopupClick();
        EXPECT_EQ (rig.value (bypassIds[i]), 1.0f) << bypassIds[i];
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);

        // The mark follows at the next timer tick, not from inside the listener.
        EXPECT_FALSE (tab.isBypassed());
        editor.timerCallback();
        EXPECT_TRUE (tab.isBypassed()) << bypassIds[i];

        // A double click clears the bypass. The mark follows only after the next tick.
        tab.onDoubleClick();
        editor.timerCallback();
        EXPECT_EQ (rig.value (bypassIds[i]), 0.0f);
        EXPECT_FALSE (tab.isBypassed());
    }
}

TEST (EditorReactions, ListenerCallsFromAnyThreadAllocateNothingAndApplyOnTheNextTick)
{
    EditorRig rig;
    auto& editor = rig.open();
    // This first tick clears whatever the opening of the editor left pending.
    editor.timerCallback();

    kestrum::test::RealTimeTally tally;
    const juce::String ids[] = { "delayRackTime", "tabBypassCab", "monoStereoMode", "inputGain" };
    // The tick shows the bypass, and the mark is then cleared by hand. After that, only a change
    // recorded from the thread can relight it.
    rig.setParameter ("tabBypassCab", 1.0f);
    editor.timerCallback();
    editor.getTabButton (2).setBypassed (false); // so the next tick has something to show
    // Sends 2000 notifications round-robin over four ids from a separate thread. RealTimeTally
    // counts every allocation and lock taken inside measure, and both counts must stay at zero.
    std::thread audio ([&]
    {
        for (int i = 0; i < 2000; ++i)
            tally.measure ([&] { editor.parameterChanged (ids[i % 4], 1.0f); });
    });
    audio.join();
    EXPECT_EQ (tally.allocations, 0u);
    EXPECT_EQ (tally.locks, 0u);

    // Recording a change does not touch the button; only the tick applies it.
    EXPECT_FALSE (editor.getTabButton (2).isBypassed());
    editor.timerCallback();
    EXPECT_TRUE (editor.getTabButton (2).isBypassed());

    // Once the editor is closing, changes are not even recorded.
    editor.isClosing = true;
    editor.getTabButton (2).setBypassed (false);
    editor.parameterChanged ("tabBypassCab", 1.0f);
    editor.isClosing = false;
    editor.timerCallback();
    EXPECT_FALSE (editor.getTabButton (2).isBypassed());
}

TEST (EditorReactions, MonoStereoButtonFollowsTheLayoutAndTheParameter)
{
    EditorRig rig (false);
    // A mono layout, one input and one output, is set before the editor opens while monoStereoMode
    // is 1.
    rig.processor.setPlayConfigDetails (1, 1, 48000.0, 512);
    rig.setParameter ("monoStereoMode", 1.0f);
    auto& editor = rig.open();
    editor.timerCallback();
    auto& mo = editor.getMonoStereoButton();
    // In a mono layout the button is disabled and shows off and "M", whatever the parameter says.
    EXPECT_FALSE (mo.isEnabled());
    EXPECT_FALSE (mo.getToggleState());
    EXPECT_EQ (mo.getButtonText(), "M");

    // Once the layout is stereo, the next tick enables the button and shows the stored stereo
    // mode.
    rig.processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    editor.timerCallback();
    EXPECT_TRUE (mo.isEnabled());
    EXPECT_TRUE (mo.getToggleState());
    EXPECT_EQ (mo.getButtonText(), "S");

    mo.triggerClick();
    // The click reaches the parameter through the message loop, so the test waits up to 1000 ms.
    runMessageLoopUntil ([&] { return rig.value ("monoStereoMode") == 0.0f; }, 1000);
    EXPECT_EQ (rig.value ("monoStereoMode"), 0.0f);
    EXPECT_EQ (mo.getButtonText(), "M");
}

TEST (EditorPresetBar, ShowsTheProcessorsPresetAndATrimmedEmptyPathAsDefault)
{
    EditorRig rig;
    auto& editor = rig.open();

    struct Case
    {
        const char* path;
        bool modified;
        const char* shown;
    };
    // Paths are trimmed. A blank or empty path shows "Factory/Default", and the modified flag is
    // passed through unchanged.
    const Case cases[] = { { "   ", true, "Factory/Default" }, { " User/Lead ", false, "User/Lead" }, { "", false, "Factory/Default" } };
    for (const auto& c : cases)
    {
        {
            const juce::ScopedLock lock (rig.processor.presetLock);
            rig.processor.currentPresetPath = c.path;
        }
        rig.processor.presetModified = c.modified;
        editor.refreshPresetBar();
        EXPECT_EQ (editor.lastShownPresetPath, c.shown) << c.path;
        EXPECT_EQ (editor.lastShownModified, c.modified) << c.path;
    }
}

// One processor serves 100 editors in turn, each with the tuner and a dialog open.
TEST (EditorLifecycle, ManyEditorsOpenAndCloseWithADialogAndTheTunerOpen)
{
    EditorRig rig;
    constexpr int editors = 100;
    int dismissed = 0;
    for (int i = 0; i < editors; ++i)
    {
        auto& editor = rig.open();
        // An editor opened while the tuner is still active already shows it, and toggling would
        // close it, so the tuner is only toggled when absent.
        if (editor.tunerOverlay == nullptr)
            editor.toggleTuner();
        editor.showMessage ("Title", "Message", [&dismissed] { ++dismissed; });
        // Clicks OK for i = 0, 3, ..., 99, which is 34 editors, before the window is destroyed.
        if (i % 3 == 0) // its OK button clicked just before the window closes
            dynamic_cast<OrvDravoOkDialogContent*> (editor.openDialogs.back()->getContent())->getButton().onClick();
        editor.parameterChanged ("delayRackTime", 0.5f);
        editor.timerCallback();
        // Destroys the editor while it may still have posted messages pending.
        rig.editor.reset();
        if (i % 2 == 0) // every other editor's posts run before the next opens; the rest meet it
            kestrum::test::deliverPostedMessages();
        // Closing an editor does not stop the processor's tuner.
        EXPECT_TRUE (rig.processor.tunerActive.load());
    }
    kestrum::test::deliverPostedMessages();
    // Only dialogs confirmed before their editor closed report back, and each exactly once.
    EXPECT_EQ (dismissed, (editors + 2) / 3);
}

TEST (EditorTimer, MetersFollowTheProcessorWithMeasuredTicksCappedAfterAPause)
{
    // A manual clock starting at 5000 makes every timer step exactly the time passed to advance.
    uiclock::ScopedManualClock clock (5000);
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    // Audio keeps arriving (the count moves), so the processor holds its levels.
    auto tick = [&] (int ms)
    {
        clock.advance (ms);
        p.processedSampleCount += 256;
        editor.timerCallback();
    };

    p.inputMeterLevel = 1.0f;
    p.outputMeterLevel = 0.5f;
    // The first step is taken as 1/60 s. With a time constant of 0.04 s, the display rises to 1 -
    // exp(-0.4167), about 0.34.
    tick (16); // the first meter step counts as 1/60 s
    EXPECT_NEAR (editor.inputMeterDisplay, 1.0f - std::exp (-(1.0f / 60.0f) / 0.04f), 1.0e-4f);
    tick (16);
    // A 16 ms step from about 0.34 gives roughly 0.34 + 0.66 x (1 - exp(-0.4)), about 0.56, within
    // the 0.01 tolerance.
    EXPECT_NEAR (editor.inputMeterDisplay, 0.5507f, 0.01f);

    // The step is capped at 0.25 s, over six time constants, so the input reaches exactly 1 and
    // the output settles at 0.5.
    tick (2000); // a hidden editor's first tick after two seconds steps by 0.25 s, not 2 s
    EXPECT_EQ (editor.inputMeterDisplay, 1.0f);
    EXPECT_NEAR (editor.outputMeterDisplay, 0.5f, 1.0e-6f);

    // A NaN level must not stay in the display. 200 ticks of 16 ms, 3.2 s in all, bring it to
    // exactly 0.
    p.inputMeterLevel = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 200; ++i)
        tick (16);
    EXPECT_EQ (editor.inputMeterDisplay, 0.0f);
}

TEST (EditorTimer, PressingTheBarFlashesItGreyForThreeHundredMilliseconds)
{
    uiclock::ScopedManualClock clock (5000);
    EditorRig rig;
    auto& editor = rig.open();
    auto& bar = *editor.getPresetBar();
    // The probe sits 40 px right and 4 px down inside the preset bar.
    const auto probe = bar.getBounds().getTopLeft() + juce::Point<int> (40, 4);
    // The snapshot repaints at the current clock, so the brightness shows the flash state without
    // a timer tick.
    auto brightness = [&] { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (probe.x, probe.y).getBrightness(); };

    const auto atRest = brightness();
    editor.mouseDown (kestrum::test::mouseEventAt (bar, { 40.0f, 4.0f }));
    const auto flashed = brightness();
    EXPECT_GT (flashed, atRest + 0.02f);

    // Halfway through the 300 ms flash the brightness lies between the flash and the resting
    // value.
    clock.advance (150);
    const auto half = brightness();
    EXPECT_LT (half, flashed);
    EXPECT_GT (half, atRest);

    // 150 + 160 = 310 ms, past the end of the flash, so the bar is back to its resting brightness.
    clock.advance (160);
    EXPECT_FLOAT_EQ (brightness(), atRest);

    // Presses elsewhere do nothing.
    editor.mouseDown (kestrum::test::mouseEventAt (*editor.getPage (1), { 40.0f, 40.0f }));
    EXPECT_FLOAT_EQ (brightness(), atRest);
}
