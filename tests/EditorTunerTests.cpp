/*
 * Tests the tuner overlay as the editor hosts it, and TunerComponent on its own. The hosting tests
 * check the processor's atomics tunerMuted, tunerActive and tunerFastModeSession, and the engine
 * thread, across opening, closing and editor restarts. The standalone tests build a TunerComponent
 * from a reading supplier and a callback. They replace its getReferenceHz and setReferenceHz, and
 * give it a clock, so each tick is repeatable.
 */
#include "editor/EditorOverlays.h"
#include "support/EditorRig.h"
#include "support/MouseEvents.h"
#include "support/Pixels.h"
#include "tuner/TunerComponent.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;
using kestrum::test::mouseEventAt;
using kestrum::test::runMessageLoopUntil;

TEST (TunerHosting, OpensMutedOverACatcherAndRemembersMuteAcrossOpenings)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& p = rig.processor;

    // A triggered click is handled through the message loop, so the test waits up to 1000 ms for
    // the overlay.
    editor.getTunerButton().triggerClick();
    runMessageLoopUntil ([&] { return editor.tunerOverlay != nullptr; }, 1000);
    ASSERT_NE (editor.tunerOverlay, nullptr);
    EXPECT_TRUE (editor.getTunerButton().getToggleState());
    // A tuner opened fresh starts muted, both on the MUTE button and in the processor.
    EXPECT_TRUE (editor.tunerOverlay->getMuteButton().getToggleState());
    EXPECT_TRUE (p.tunerMuted.load());
    EXPECT_TRUE (p.tunerActive.load());
    EXPECT_TRUE (p.tunerEngine->isThreadRunning());

    auto& mute = editor.tunerOverlay->getMuteButton();
    mute.triggerClick();
    runMessageLoopUntil ([&] { return ! p.tunerMuted.load(); }, 1000);
    EXPECT_FALSE (p.tunerMuted.load());

    // A click outside the card lands on the catcher and closes the tuner.
    auto& catcher = *editor.tunerClickCatcher;
    // The point (20, 700) lies outside the card at 192..800 by 160..560, so it hits the catcher.
    catcher.mouseDown (mouseEventAt (catcher, { 20.0f, 700.0f }));
    EXPECT_EQ (editor.tunerOverlay, nullptr);
    EXPECT_EQ (editor.tunerClickCatcher, nullptr);
    EXPECT_FALSE (editor.getTunerButton().getToggleState());
    EXPECT_FALSE (p.tunerActive.load());
    EXPECT_FALSE (p.tunerEngine->isThreadRunning()) << "stopped, not left to its timeout";
    EXPECT_FALSE (p.tunerMuted.load());

    // Reopening in the same editor keeps the mute state from last time, which was off.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('t')));
    ASSERT_NE (editor.tunerOverlay, nullptr);
    EXPECT_FALSE (editor.tunerOverlay->getMuteButton().getToggleState());
    EXPECT_FALSE (p.tunerMuted.load());

    // Closing clears the processor's mute whatever MUTE showed.
    editor.tunerOverlay->getMuteButton().setToggleState (true, juce::dontSendNotification);
    p.tunerMuted = true;
    editor.tunerOverlay->getCloseButton().triggerClick();
    runMessageLoopUntil ([&] { return editor.tunerOverlay == nullptr; }, 1000);
    EXPECT_EQ (editor.tunerOverlay, nullptr);
    EXPECT_FALSE (p.tunerMuted.load());
}

TEST (TunerHosting, ATunerLeftRunningReopensMutedInTheNextEditor)
{
    EditorRig rig;
    // Opens the tuner in the first editor and unmutes it, then destroys that editor while the
    // tuner is still active.
    rig.open().toggleTuner();
    rig.editor->tunerOverlay->getMuteButton().triggerClick(); // unmute, then close the window
    runMessageLoopUntil ([&] { return ! rig.processor.tunerMuted.load(); }, 1000);
    rig.editor.reset();
    EXPECT_TRUE (rig.processor.tunerActive.load());

    auto& editor = rig.open();
    ASSERT_NE (editor.tunerOverlay, nullptr);
    EXPECT_EQ (editor.tunerOverlay->getBounds(), juce::Rectangle<int> (192, 160, 608, 400));
    // The next editor reopens the overlay and forces it back to muted, even though it was unmuted
    // when the last window closed.
    EXPECT_TRUE (editor.tunerOverlay->getMuteButton().getToggleState());
    EXPECT_TRUE (rig.processor.tunerMuted.load());
}

TEST (TunerHosting, ReferenceAndFastModeReachTheEngine)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.toggleTuner();
    auto& tuner = *editor.tunerOverlay;

    tuner.setReferenceHz (500.0f);
    // 500 Hz is above the 470 Hz upper limit, so the engine and the control both hold 470.
    EXPECT_EQ (rig.processor.tunerEngine->referenceHz.load(), 470.0f);
    EXPECT_EQ (tuner.getReferenceHz(), 470.0f);

    ASSERT_TRUE (tuner.isFastMode());
    const auto title = tuner.getTitleLabel().getBounds().getCentre().toFloat();
    // A mouse up on the title's centre toggles fast mode. The change reaches the session flag and
    // the engine, and the title changes colour.
    tuner.mouseUp (mouseEventAt (tuner, title));
    EXPECT_FALSE (tuner.isFastMode());
    EXPECT_FALSE (rig.processor.tunerFastModeSession.load());
    EXPECT_FALSE (rig.processor.tunerEngine->fastMode.load());
    EXPECT_EQ (tuner.getTitleLabel().findColour (juce::Label::textColourId), juce::Colour (0xff669cbd));

    // A mouse up elsewhere leaves the mode unchanged.
    tuner.mouseUp (mouseEventAt (tuner, { 300.0f, 300.0f })); // not on the title
    EXPECT_FALSE (tuner.isFastMode());
}

TEST (TunerHosting, WithoutAnEngineTheOverlayStillOpensAndShowsTheDefaultPitch)
{
    EditorRig rig (false);
    auto& editor = rig.open();
    editor.toggleTuner();
    ASSERT_NE (editor.tunerOverlay, nullptr);
    // Without an engine the overlay still opens, but the processor's tuner never becomes active.
    EXPECT_FALSE (rig.processor.tunerActive.load());

    auto& control = editor.tunerOverlay->getReferenceControl();
    const juce::Point<float> start { 48.0f, 20.0f };
    control.mouseDown (mouseEventAt (control, start));
    // An 80 px upward drag shows 450, 10 Hz higher at 8 px per Hz, while the drag lasts.
    control.mouseDrag (mouseEventAt (control, start.translated (0.0f, -80.0f), start));
    EXPECT_EQ (control.getShownValue(), 450.0f) << "the drag shows while it lasts";
    control.mouseUp (mouseEventAt (control, start.translated (0.0f, -80.0f), start));
    juce::Image image (juce::Image::ARGB, 96, 40, true);
    juce::Graphics g (image);
    // After release the repaint shows 440 again, the value read back, so the dragged 450 was not
    // kept.
    control.paint (g);
    EXPECT_EQ (control.getShownValue(), 440.0f);

    editor.toggleTuner();
    EXPECT_FALSE (rig.processor.tunerMuted.load());
}

TEST (TunerReferenceControl, DragsWheelsAndDoubleClicksWithinItsRange)
{
    float stored = 440.0f;
    std::vector<float> sets;
    // The supplier returns an empty Reading, and the second callback does nothing.
    TunerComponent tuner ([] { return TunerComponent::Reading {}; }, [] {});
    // Both accessors go through the local stored value, and sets records every value written so
    // the range can be checked at the end.
    tuner.getReferenceHz = [&] { return stored; };
    tuner.setReferenceHz = [&] (float hz) { sets.push_back (hz); stored = hz; };
    tuner.setBounds (0, 0, 608, 400);
    auto& control = tuner.getReferenceControl();
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (256, 40, 96, 40));

    const juce::Point<float> start { 48.0f, 20.0f };
    struct Case
    {
        float dy, expected;
    };
    // Upward drags raise the value by 1 Hz per 8 px: -80 gives 450 and -16 gives 442, while +24
    // gives 437. Very long drags clamp to 470 and 390.
    const Case drags[] = { { -80.0f, 450.0f }, { -16.0f, 442.0f }, { 24.0f, 437.0f }, { -2000.0f, 470.0f }, { 2000.0f, 390.0f } };
    for (const auto& d : drags)
    {
        stored = 440.0f;
        control.mouseDown (mouseEventAt (control, start));
        control.mouseDrag (mouseEventAt (control, start.translated (0.0f, d.dy), start));
        control.mouseUp (mouseEventAt (control, start.translated (0.0f, d.dy), start));
        EXPECT_EQ (stored, d.expected) << d.dy;
    }

    stored = 470.0f;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    control.mouseDown (mouseEventAt (control, start));
    control.mouseUp (mouseEventAt (control, start));
    // At the 470 limit a wheel step up changes nothing.
    control.mouseWheelMove (mouseEventAt (control, start), wheel);
    EXPECT_EQ (stored, 470.0f);
    wheel.deltaY = -0.5f;
    control.mouseWheelMove (mouseEventAt (control, start), wheel);
    // A wheel move down of only 0.5 still steps a whole hertz, to 469.
    EXPECT_EQ (stored, 469.0f);

    // A double click resets the control to 440.
    control.mouseDoubleClick (mouseEventAt (control, start));
    EXPECT_EQ (stored, 440.0f);
    for (auto hz : sets)
        EXPECT_TRUE (hz >= 390.0f && hz <= 470.0f) << hz;
}

TEST (TunerOverlay, ShowsTheReadingOnItsLabelsAtEachTick)
{
    double now = 50.0;
    TunerComponent::Reading reading;
    TunerComponent tuner ([&] { return reading; }, [] {});
    // The injected clock starts at 50 s, and each tick reads time from it.
    tuner.setClock ([&] { return now; });
    tuner.setBounds (0, 0, 608, 400);
    EXPECT_EQ (tuner.getNoteLabel().getBounds(), juce::Rectangle<int> (8, 48, 592, 160));
    EXPECT_EQ (tuner.getCentsLabel().getBounds(), juce::Rectangle<int> (8, 350, 592, 24));

    // With no note present the note label shows "-", the frequency label is empty, and MUTE is on.
    tuner.tick();
    EXPECT_EQ (tuner.getNoteLabel().getText(), "-");
    EXPECT_EQ (tuner.getFrequencyLabel().getText(), "");
    EXPECT_TRUE (tuner.getMuteButton().getToggleState());

    reading.notePresent = true;
    reading.midiNote = 45;
    reading.frequency = 110.2f;
    reading.cents = -12.0f;
    // 300 ticks of 16 ms, 4.8 s of fresh readings, give the display time to settle on MIDI note
    // 45, which is an A.
    for (int i = 0; i < 300; ++i)
    {
        now += 0.016;
        reading.timestampSeconds = now;
        tuner.tick();
    }
    EXPECT_EQ (tuner.getNoteLabel().getText(), "A");
    // 110.2 Hz is shown rounded to a whole hertz.
    EXPECT_EQ (tuner.getFrequencyLabel().getText(), "110 Hz");
    EXPECT_EQ (tuner.getCentsLabel().getText(), "-12 Cents");

    // The engine stops publishing: the texts hold through the grace period, then clear.
    now += 0.1;
    tuner.tick();
    EXPECT_EQ (tuner.getCentsLabel().getText(), "-12 Cents");
    now += 0.5;
    tuner.tick();
    EXPECT_EQ (tuner.getCentsLabel().getText(), "");
}

// The bars beside the centre light green while the needle is within 3 cents of the note. The bar
// looked at lies on the far side of the centre from the needle, out of the needle's own glow, so
// only the in-tune window can light it.
TEST (TunerOverlay, CentreBarsLightOnlyWithinThreeCents)
{
    // Readings 2 and -2.5 cents fall inside the 3 cent window, and 4 and -4 fall outside it.
    const struct { float cents; bool lit; } cases[] = { { 2.0f, true }, { -2.5f, true }, { 4.0f, false }, { -4.0f, false } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.cents);
        double now = 50.0;
        TunerComponent::Reading reading;
        reading.notePresent = true;
        reading.midiNote = 69;
        reading.frequency = 440.0f;
        reading.cents = k.cents;
        TunerComponent tuner ([&] { return reading; }, [] {});
        tuner.setClock ([&] { return now; });
        tuner.setBounds (0, 0, 608, 400);
        for (int i = 0; i < 300; ++i)
        {
            now += 0.016;
            reading.timestampSeconds = now;
            tuner.tick();
        }
        // After 4.8 s of the same reading the needle must be within 0.05 cents of it before the
        // pixels are checked.
        ASSERT_NEAR (tuner.getDisplay().getNeedleCents(), k.cents, 0.05f);

        // At this size the scale's 51 bars stand 10.24 px apart from x = 48, over y 234 to 338.
        const auto image = kestrum::test::snapshot (tuner);
        const auto barX = [] (int bar) { return (int) std::floor (48.0f + (float) bar * 10.24f); };
        // 48 + 24 x 10.24 gives x 293 for bar 24, and bar 26 lies at x 314. Bar 10, at x 150, is a
        // plain reference far from the centre.
        const auto farSide = barX (k.cents > 0.0f ? 24 : 26), plain = barX (10);
        const auto greenGain = image.getPixelAt (farSide, 286).getGreen() - image.getPixelAt (plain, 286).getGreen();
        // The same row, y 286, is compared, and a green gain above 20 counts as lit.
        EXPECT_EQ (greenGain > 20, k.lit) << greenGain;
    }
}

