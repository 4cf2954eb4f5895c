#include "pages/SFXView.h"
#include "support/EditorRig.h"
#include "support/GestureCounter.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;

namespace
{
SFXView& rackPage (KestrumAmpAudioProcessorEditor& editor) { return editor.getSfxPage(); }
} // namespace

TEST (RackPage, DelayTimeKnobSwitchesBetweenMillisecondsAndDivisions)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = rackPage (rig.open());
    auto& knob = page.getKnob (SFXView::delayTime);
    rig.setParameter ("delayRackSync", 0.0f);
    rig.setParameter ("delayRackTime", 400.0f);
    // The knob follows the host on the message thread: slow under sanitizers and load.
    ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return knob.getValue() == 400.0; }, 3000));
    EXPECT_EQ (knob.getMinimum(), 20.0);
    EXPECT_EQ (knob.getMaximum(), 2000.0);
    EXPECT_EQ (knob.getValue(), 400.0);
    EXPECT_EQ (page.valueTextFor (SFXView::delayTime), "400ms");

    rig.setParameter ("delayRackSync", 1.0f);
    ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return knob.getMaximum() == 13.0 && knob.getValue() == 5.0; }, 3000));
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 13.0);
    EXPECT_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (page.valueTextFor (SFXView::delayTime), "1/4");

    // Turning the knob writes the division, never the time.
    kestrum::test::HostGestures gestures (rig.processor, "delayRackDivision");
    knob.onDragStart();
    knob.setValue (7.0, juce::sendNotificationSync);
    knob.onDragEnd();
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (rig.processor.apvts.getParameter ("delayRackDivision"))->getIndex(), 7);
    EXPECT_EQ (rig.value ("delayRackTime"), 400.0f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    rig.setParameter ("delayRackSync", 0.0f);
    kestrum::test::runMessageLoopUntil ([&] { return knob.getMaximum() == 2000.0 && knob.getValue() == 400.0; }, 5000);
    EXPECT_EQ (knob.getMaximum(), 2000.0);
    EXPECT_EQ (rig.value ("delayRackTime"), 400.0f);
    EXPECT_EQ (knob.getValue(), 400.0);
    EXPECT_GE (knob.getRotaryParameters().startAngleRadians, 0.0f);
}

TEST (RackPage, SyncChangedDuringADragIsAppliedWhenTheDragEnds)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = rackPage (rig.open());
    auto& knob = page.getKnob (SFXView::delayTime);
    rig.setParameter ("delayRackSync", 0.0f);
    kestrum::test::runMessageLoopUntil ([&] { return knob.getMaximum() == 2000.0; }, 5000);

    knob.onDragStart();
    rig.setParameter ("delayRackSync", 1.0f); // the host flips sync mid-drag
    knob.setValue (900.0, juce::sendNotificationSync);
    // Mid-drag the knob still writes the time it was dragging, not a division.
    EXPECT_EQ (rig.value ("delayRackTime"), 900.0f);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (rig.processor.apvts.getParameter ("delayRackDivision"))->getIndex(), 5);
    knob.onDragEnd();
    kestrum::test::runMessageLoopUntil ([&] { return knob.getMaximum() == 13.0 && knob.getValue() == 5.0; }, 5000);
    EXPECT_EQ (knob.getMaximum(), 13.0);
    EXPECT_EQ (knob.getValue(), 5.0);
}

TEST (RackPage, HighPassKnobIsLinearToFiveHundredHertzOverItsFirstHalf)
{
    ReverbHpfSlider slider;
    slider.setNormalisableRange ({ 20.0, 20000.0, 0.0, 0.3 });
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.0), 20.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (-0.1), 20.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.01), 29.6);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.5), 500.0);
    EXPECT_NEAR (slider.proportionOfLengthToValue (1.0), 20000.0, 1e-6);
    for (double p : { 0.0, 0.1, 0.25, 0.5, 0.6, 0.8, 0.99, 1.0 })
        EXPECT_NEAR (slider.valueToProportionOfLength (slider.proportionOfLengthToValue (p)), p, 1e-9) << p;
    EXPECT_GT (slider.proportionOfLengthToValue (0.75), 500.0);
}

TEST (RackPage, ValueTextsCarryTheirUnitsWithoutASpace)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = rackPage (rig.open());
    const struct { SFXView::Knob knob; const char* id; float value; const char* text; } cases[] = {
        { SFXView::delayLevel, "delayRackLevel", 0.0f, "0.0dB" },
        { SFXView::predelay, "reverbRackPredelay", 20.0f, "20ms" },
        { SFXView::lowPass, "reverbRackLpf", 6000.0f, "6000hz" },
        { SFXView::decay, "reverbRackDecay", 0.5f, "4.00s" },
    };
    for (const auto& c : cases)
    {
        rig.setParameter (c.id, c.value);
        EXPECT_EQ (page.valueTextFor (c.knob), c.text) << c.id;
    }
}

TEST (RackPage, MonoProcessorShowsTheStereoSwitchOffAndIgnoresIt)
{
    EditorRig rig (false);
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    rig.processor.setPlayConfigDetails (1, 1, 48000.0, 512);
    auto& page = rackPage (rig.open());
    rig.setParameter ("delayRackStereoMode", 1.0f);
    page.refreshStereoModeButton();
    auto& stereo = page.getSwitch (SFXView::stereoMode);
    EXPECT_FALSE (stereo.getInnerButton().getToggleState());
    stereo.mouseDown (kestrum::test::mouseEventAt (stereo, { 5, 5 }));
    ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // the click is posted
    EXPECT_EQ (rig.value ("delayRackStereoMode"), 1.0f);
}

// Alt-click on the delay time knob (no drag) returns it to its default in the active mode, and the
// host sees the write inside matched change gestures.
TEST (RackPage, AltClickOnTheDelayTimeKnobReturnsToItsDefault)
{
    const struct { float sync; const char* id; float start; float expected; } cases[] = {
        { 0.0f, "delayRackTime", 900.0f, 250.0f },
        { 1.0f, "delayRackDivision", 7.0f, 5.0f },
    };
    for (const auto& c : cases)
    {
        EditorRig rig;
        rig.processor.stateWasSet = true; // no default preset load in the middle of the test
        auto& page = rackPage (rig.open());
        auto& knob = page.getKnob (SFXView::delayTime);
        rig.setParameter ("delayRackSync", c.sync);
        rig.setParameter (c.id, c.start);
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return knob.getValue() == (double) c.start; }, 3000)) << c.id;

        kestrum::test::HostGestures gestures (rig.processor, c.id);
        const auto e = kestrum::test::mouseEventAt (knob, { 32, 32 }, { 32, 32 },
                                                    juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
        // As JUCE delivers it: the knob's own handlers, then its mouse listener (the page).
        knob.mouseDown (e);
        knob.mouseUp (e);
        page.mouseUp (e);
        EXPECT_EQ (rig.value (c.id), c.expected) << c.id;
        EXPECT_EQ (knob.getValue(), (double) c.expected) << c.id;
        EXPECT_GE (gestures.begun, 1) << c.id;
        EXPECT_EQ (gestures.begun, gestures.ended) << c.id;

        // A dragged Alt press is no click: the page commits nothing.
        rig.setParameter (c.id, c.start);
        kestrum::test::runMessageLoopUntil ([&] { return knob.getValue() == (double) c.start; }, 5000);
        page.mouseUp (kestrum::test::mouseEventAt (knob, { 32, 60 }, { 32, 32 }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
        EXPECT_EQ (rig.value (c.id), c.start) << c.id;
    }
}

// A rack switch answers a click only while it, its page and its inner button are enabled; the
// chorus pre/post switch has no such test.
TEST (RackPage, SwitchesIgnoreClicksWhileDisabled)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = rackPage (rig.open());
    enum Disable { none, self, parent, inner };
    const struct { SFXView::Switch which; const char* id; Disable disable; bool toggles; } cases[] = {
        { SFXView::stereoMode, "delayRackStereoMode", none, true },
        { SFXView::stereoMode, "delayRackStereoMode", self, false },
        { SFXView::delayPower, "delayRackOn", parent, false },
        { SFXView::reverbPower, "reverbRackOn", inner, false },
        { SFXView::chorusPower, "chorusRackOn", none, true },
        { SFXView::prePost, "chorusRackPrePost", parent, true },
    };
    for (const auto& c : cases)
    {
        auto& button = page.getSwitch (c.which);
        juce::Component* disabled = c.disable == self ? (juce::Component*) &button
                                  : c.disable == parent ? (juce::Component*) &page
                                  : c.disable == inner ? (juce::Component*) &button.getInnerButton() : nullptr;
        if (disabled != nullptr)
            disabled->setEnabled (false);
        const auto before = rig.value (c.id);
        button.mouseDown (kestrum::test::mouseEventAt (button, { 5, 5 }));
        if (c.toggles)
            kestrum::test::runMessageLoopUntil ([&] { return rig.value (c.id) != before; }, 5000);
        else
            ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // a click would be posted
        EXPECT_EQ (rig.value (c.id) != before, c.toggles) << c.id << " disabled " << (int) c.disable;
        if (disabled != nullptr)
            disabled->setEnabled (true);
    }
}

TEST (RackValueBubble, TimelineOnAManualClock)
{
    uiclock::ScopedManualClock clock (1000);
    juce::Slider knob;
    juce::String text = "50%";
    rackKnobValueOverlay bubble (knob, [&] { return text; }, 2500, 50, 150);

    // A tap shorter than the fade-in: the bubble still reaches full alpha, then holds 2.5 s.
    bubble.knobPressed();
    clock.advance (10);
    bubble.tick (clock.get());
    bubble.knobReleased();
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::fadingIn);
    clock.advance (45);
    bubble.tick (clock.get());
    EXPECT_FLOAT_EQ (bubble.getAlpha(), 1.0f);
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::holding);
    clock.advance (2499);
    bubble.tick (clock.get());
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::holding);
    clock.advance (1);
    bubble.tick (clock.get());
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::fadingOut);
    clock.advance (75);
    bubble.tick (clock.get());
    EXPECT_NEAR (bubble.getAlpha(), 0.5f, 0.01f);

    // Pressed again while fading out: full alpha at once, no fade-in.
    bubble.knobPressed();
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::shown);
    EXPECT_FLOAT_EQ (bubble.getAlpha(), 1.0f);

    // The text follows value changes while shown.
    text = "75%";
    knob.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (bubble.getText(), "75%");

    bubble.knobReleased();
    clock.advance (2500);
    bubble.tick (clock.get());
    clock.advance (150);
    bubble.tick (clock.get());
    EXPECT_EQ (bubble.getState(), rackKnobValueOverlay::hidden);
    EXPECT_FALSE (bubble.isVisible());
}

TEST (RackValueBubble, GivesTheKnobItsCallbackBackAndSurvivesTheKnob)
{
    int calls = 0;
    auto knob = std::make_unique<juce::Slider>();
    knob->onValueChange = [&] { ++calls; };
    {
        rackKnobValueOverlay bubble (*knob, [] { return juce::String ("x"); }, 2500, 50, 150);
        knob->setValue (0.3, juce::sendNotificationSync);
        EXPECT_EQ (calls, 1);
    }
    knob->setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (calls, 2);

    rackKnobValueOverlay orphan (*knob, {}, 2500, 50, 150);
    knob.reset();
    orphan.knobPressed();
    orphan.tick (uiclock::now() + 100);
}
