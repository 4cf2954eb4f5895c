#include "pages/PedalsView.h"
#include "support/EditorRig.h"
#include "support/FakeMouse.h"
#include "support/GestureCounter.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

namespace
{
using Gestures = kestrum::test::HostGestures;

PedalsView& pedalsPage (KestrumAmpAudioProcessorEditor& editor)
{
    return editor.getPedalsPage();
}
} // namespace

TEST (PedalsPage, FootswitchesAndLedsFollowTheirParametersFromEverySource)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = pedalsPage (rig.open());
    const struct { PedalsView::Pedal pedal; const char* id; } pedals[] = {
        { PedalsView::pronk, "pronkPedalOn" }, { PedalsView::vantori, "vantoriPedalOn" }, { PedalsView::tarko, "tarkoPedalOn" }
    };
    for (const auto& p : pedals)
    {
        SCOPED_TRACE (p.id);
        rig.setParameter (p.id, 0.0f);
        runMessageLoopUntil ([&] { return ! page.getFootswitch (p.pedal).getToggleState(); }, 5000);
        auto& footswitch = page.getFootswitch (p.pedal);
        EXPECT_FALSE (footswitch.getToggleState());

        footswitch.triggerClick();
        runMessageLoopUntil ([&] { return rig.value (p.id) > 0.5f; }, 500);
        EXPECT_GT (rig.value (p.id), 0.5f);

        // A host change reaches the footswitch (and so the LED it draws by).
        rig.setParameter (p.id, 0.0f);
        runMessageLoopUntil ([&] { return ! footswitch.getToggleState(); }, 500);
        EXPECT_FALSE (footswitch.getToggleState());

        // A click on the LED toggles the pedal one message-loop turn later.
        ASSERT_NE (page.getLed (p.pedal), nullptr);
        EXPECT_FALSE (page.getLed (p.pedal)->getBounds().isEmpty());
        page.getLed (p.pedal)->mouseDown (kestrum::test::mouseEventAt (*page.getLed (p.pedal), { 5, 5 }));
        EXPECT_LT (rig.value (p.id), 0.5f);
        runMessageLoopUntil ([&] { return rig.value (p.id) > 0.5f; }, 500);
        EXPECT_GT (rig.value (p.id), 0.5f);
    }
}

TEST (PedalsPage, ModeSwitchFlipsTheTypeInsideOneGesture)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = pedalsPage (rig.open());
    Gestures gestures (rig.processor, "tarkoPedalType");
    const auto before = rig.value ("tarkoPedalType") > 0.5f;

    page.getModeSwitch().mouseDown (kestrum::test::mouseEventAt (page.getModeSwitch(), { 10, 10 }));
    EXPECT_NE (rig.value ("tarkoPedalType") > 0.5f, before);
    page.getModeSwitch().mouseDown (kestrum::test::mouseEventAt (page.getModeSwitch(), { 10, 10 }));
    EXPECT_EQ (rig.value ("tarkoPedalType") > 0.5f, before);
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);
}

// Their binding to the parameters: PageKnobs.EveryKnobMovesItsParameterAndFollowsTheHost.
TEST (PedalsPage, KnobsSweepNonNegativeAngles)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& page = pedalsPage (rig.open());
    for (int i = 0; i < PedalsView::numKnobs; ++i)
    {
        auto& knob = page.getKnob (i);
        const auto params = knob.getRotaryParameters();
        EXPECT_GE (params.startAngleRadians, 0.0f);
        EXPECT_NEAR (params.endAngleRadians - params.startAngleRadians, 1.5f * juce::MathConstants<float>::pi, 1e-5f);
        EXPECT_FALSE (knob.getBounds().isEmpty());
    }
}

TEST (PedalsPage, RealClickOnAFootswitchTogglesThePedal)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& editor = rig.openInWindow();
    editor.showTab (0);
    auto& page = pedalsPage (editor);
    rig.setParameter ("vantoriPedalOn", 0.0f);
    runMessageLoopUntil ([&] { return ! page.getFootswitch (PedalsView::vantori).getToggleState(); }, 5000);

    EXPECT_TRUE (kestrum::test::clickOnScreenUntil (page.getFootswitch (PedalsView::vantori), [&] { return rig.value ("vantoriPedalOn") > 0.5f; }));
}
