/*
 * Checks that interface actions which write parameters directly report each write to the host
 * inside a begin/end change gesture. Each case builds a fresh rig, sets the starting values, opens
 * the editor and runs its optional setup. Only then does it attach a gesture counter for one
 * parameter id and perform the action. It waits for at least one change, then requires no changes
 * outside a gesture and as many ends as begins.
 */
#include "pages/CabView.h"
#include "pages/SFXView.h"
#include "support/EditorRig.h"
#include "support/GestureCounter.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <functional>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

// Every write the interface makes reaches the host inside a change gesture, as one user edit.
TEST (InterfaceGestures, WritesOutsideAttachmentsComeInsideAGesture)
{
    // The press carries Alt with the left button; the release drops the button but keeps Alt.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    auto altClick = [alt] (juce::Component& knob)
    {
        const juce::Point<float> at (10.0f, 10.0f);
        knob.mouseDown (kestrum::test::mouseEventAt (knob, at, at, alt));
        knob.mouseUp (kestrum::test::mouseEventAt (knob, at, at, alt.withoutMouseButtons()));
    };
    auto doubleClick = [] (juce::Component& knob)
    {
        const juce::Point<float> at (10.0f, 10.0f);
        // A click count of 2 marks this event as a double-click.
        knob.mouseDoubleClick (kestrum::test::mouseEventAt (knob, at, at, {}, 2));
    };

    struct Case
    {
        const char* what;
        const char* id;
        std::function<void (EditorRig&)> before, act;
    };
    // Each before step runs before the counter is attached, so its own writes are not counted.
    const Case cases[] = {
        { "mono/stereo button", "monoStereoMode", [] (EditorRig& rig) { rig.editor->timerCallback(); },
          [] (EditorRig& rig) { rig.editor->getMonoStereoButton().triggerClick(); } },
        { "cabinet 1 off holds the blend at cabinet 2", "cabBlend", nullptr,
          [] (EditorRig& rig) { rig.editor->getCabPage().getPowerButton (1).triggerClick(); } },
        { "cabinet 1 on again gives the blend back", "cabBlend",
          [] (EditorRig& rig)
          {
              rig.editor->getCabPage().getPowerButton (1).triggerClick();
              // Wait until the blend really reads 1.0, so the act starts from the cabinet-off
              // state.
              runMessageLoopUntil ([&] { return rig.value ("cabBlend") == 1.0f; }, 5000);
          },
          [] (EditorRig& rig) { rig.editor->getCabPage().getPowerButton (1).triggerClick(); } },
        { "delay time Alt-click, milliseconds", "delayRackTime", nullptr,
          [altClick] (EditorRig& rig) { altClick (rig.editor->getSfxPage().getKnob (SFXView::delayTime)); } },
        { "delay time double-click, milliseconds", "delayRackTime", nullptr,
          [doubleClick] (EditorRig& rig) { doubleClick (rig.editor->getSfxPage().getKnob (SFXView::delayTime)); } },
        { "delay time Alt-click, divisions", "delayRackDivision",
          [] (EditorRig& rig)
          {
              rig.setParameter ("delayRackSync", 1.0f);
              auto& knob = rig.editor->getSfxPage().getKnob (SFXView::delayTime);
              // Wait for the knob's range to be rebuilt with 13 as its maximum, so the Alt-click
              // hits the divisions mapping.
              runMessageLoopUntil ([&] { return knob.getMaximum() == 13.0; }, 5000);
          },
          [altClick] (EditorRig& rig) { altClick (rig.editor->getSfxPage().getKnob (SFXView::delayTime)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        rig.processor.stateWasSet = true; // no default preset load in the middle of the test
        // Starting the blend away from 1.0 means turning cabinet 1 off has to write a new value.
        rig.setParameter ("cabBlend", 0.3f);
        rig.setParameter ("delayRackSync", 0.0f);
        rig.open();
        // Messages posted while opening run now, before any counter exists.
        kestrum::test::deliverPostedMessages();
        if (c.before)
            c.before (rig);

        kestrum::test::HostGestures gestures (rig.processor, c.id);
        c.act (rig);
        // Writes may arrive through the message loop, so wait up to five seconds for the first
        // one.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return gestures.changes > 0; }, 5000));
        EXPECT_EQ (gestures.outsideGesture, 0);
        EXPECT_GT (gestures.begun, 0);
        // Equal counts mean every gesture that began was also closed.
        EXPECT_EQ (gestures.begun, gestures.ended);
    }
}
