#include "pages/AmpView.h"
#include "pages/CabEqCard.h"
#include "pages/CabView.h"
#include "pages/PedalsView.h"
#include "pages/SFXView.h"
#include "support/ComponentSearch.h"
#include "support/EditorRig.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

namespace
{
enum Page { pedals, amp, cab, rack };

// The cabinet page's controls past its four knobs.
enum CabControl { cabBlend = 4, cabRoom, cabEqFirst };

// A knob or slider of a page and the parameter it is meant to move. An amp knob is bound to one
// channel's parameter while that channel is shown.
struct Binding
{
    Page page;
    int control;
    const char* parameterId;
    int ampChannel = 0;
};

// clang-format off
const Binding bindings[] = {
    { pedals, 0, "pronkPedalSensitivity" }, { pedals, 1, "pronkPedalOutput" }, { pedals, 2, "pronkPedalSnap" },
    { pedals, 3, "vantoriPedalDrive" }, { pedals, 4, "vantoriPedalLevel" }, { pedals, 5, "vantoriPedalTone" },
    { pedals, 6, "vantoriPedalBite" }, { pedals, 7, "tarkoPedalDrive" }, { pedals, 8, "tarkoPedalLevel" },

    { amp, 0, "ampCh1Vol1", 0 }, { amp, 1, "ampCh1Vol2", 0 }, { amp, 2, "ampCh1Bass", 0 }, { amp, 3, "ampCh1Mid", 0 },
    { amp, 4, "ampCh1Treble", 0 }, { amp, 5, "ampCh1Master", 0 }, { amp, 6, "ampCh1Output", 0 },
    { amp, 7, "ampCh1Presence", 0 }, { amp, 8, "ampCh1Depth", 0 },
    { amp, 0, "ampCh2Gain", 1 }, { amp, 1, "ampCh2Bloom", 1 }, { amp, 2, "ampCh2Bass", 1 }, { amp, 3, "ampCh2Mid", 1 },
    { amp, 4, "ampCh2Treble", 1 }, { amp, 5, "ampCh2Master", 1 }, { amp, 6, "ampCh2Output", 1 },
    { amp, 7, "ampCh2Presence", 1 }, { amp, 8, "ampCh2Depth", 1 },

    { cab, 0, "cab1Vol" }, { cab, 1, "cab1Delay" }, { cab, 2, "cab2Vol" }, { cab, 3, "cab2Delay" },
    { cab, cabBlend, "cabBlend" }, { cab, cabRoom, "shortRoomMix" },
    { cab, cabEqFirst + 0, "cabEqHPF" }, { cab, cabEqFirst + 1, "eq60" }, { cab, cabEqFirst + 2, "eq125" },
    { cab, cabEqFirst + 3, "eq250" }, { cab, cabEqFirst + 4, "eq500" }, { cab, cabEqFirst + 5, "eq1k" },
    { cab, cabEqFirst + 6, "eq2k" }, { cab, cabEqFirst + 7, "eq4k" }, { cab, cabEqFirst + 8, "eq8k" },
    { cab, cabEqFirst + 9, "cabEqLPF" }, { cab, cabEqFirst + 10, "unmudThresh" },

    { rack, SFXView::delayTime, "delayRackTime" }, { rack, SFXView::feedback, "delayRackFeedback" },
    { rack, SFXView::modDepth, "delayRackModDepth" }, { rack, SFXView::delayMix, "delayRackMix" },
    { rack, SFXView::delayLevel, "delayRackLevel" }, { rack, SFXView::predelay, "reverbRackPredelay" },
    { rack, SFXView::decay, "reverbRackDecay" }, { rack, SFXView::highPass, "reverbRackHpf" },
    { rack, SFXView::lowPass, "reverbRackLpf" }, { rack, SFXView::reverbMix, "reverbRackMix" },
    { rack, SFXView::tail, "reverbRackTail" }, { rack, SFXView::rate, "chorusRackRate" },
    { rack, SFXView::chorusDepth, "chorusRackDepth" }, { rack, SFXView::chorusMix, "chorusRackMix" },
};
// clang-format on

juce::Slider& controlOf (KestrumAmpAudioProcessorEditor& editor, const Binding& b)
{
    switch (b.page)
    {
        case pedals: return editor.getPedalsPage().getKnob (b.control);
        case amp: return editor.getAmpPage().getKnob (b.control);
        case rack: return editor.getSfxPage().getKnob ((SFXView::Knob) b.control);
        case cab: break;
    }
    auto& cabPage = editor.getCabPage();
    if (b.control == cabBlend)
        return cabPage.getBlendSlider();
    if (b.control == cabRoom)
    {
        // The page's other horizontal slider.
        auto* room = kestrum::test::findDescendant<juce::Slider> (cabPage, [&] (juce::Slider& s)
        { return s.getSliderStyle() == juce::Slider::LinearHorizontal && &s != &cabPage.getBlendSlider(); });
        jassert (room != nullptr);
        return *room;
    }
    if (b.control >= cabEqFirst)
        return cabPage.getEqCard().getSlider (b.control - cabEqFirst);
    return cabPage.getKnob (b.control);
}

// Press, drag up and right, release: every knob and slider of the pages takes one of the two.
void dragUp (juce::Slider& control)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto centre = control.getLocalBounds().getCentre().toFloat();
    const auto end = centre.translated (120.0f, -120.0f);
    control.mouseDown (kestrum::test::mouseEventAt (control, centre, centre, left));
    control.mouseDrag (kestrum::test::mouseEventAt (control, end, centre, left));
    control.mouseUp (kestrum::test::mouseEventAt (control, end, centre));
}
} // namespace

// Every page knob moves its own parameter when the user turns it, and follows it when the host
// sets it: a knob left unbound, or bound to another parameter, fails its row.
TEST (PageKnobs, EveryKnobMovesItsParameterAndFollowsTheHost)
{
    EditorRig rig;
    rig.processor.stateWasSet = true; // no default preset load in the middle of the test
    auto& editor = rig.open();
    // Controls that only take a drag while their unit is on: both cabinets (the blend) and the
    // equaliser; the delay time knob shows milliseconds.
    for (const auto* on : { "cab1On", "cab2On", "unmudOn" })
        rig.setParameter (on, 1.0f);
    rig.setParameter ("cabEqBypass", 0.0f);
    rig.setParameter ("delayRackSync", 0.0f);

    for (const auto& b : bindings)
    {
        SCOPED_TRACE (b.parameterId);
        editor.showTab ((int) b.page);
        if (b.page == amp)
            rig.setParameter ("channelSwitch", (float) b.ampChannel);

        auto* parameter = rig.processor.apvts.getParameter (b.parameterId);
        ASSERT_NE (parameter, nullptr);
        const auto span = rig.processor.apvts.getParameterRange (b.parameterId).getRange().getLength();
        auto& control = controlOf (editor, b);

        // The host sets a quarter of the range: the knob follows.
        parameter->setValueNotifyingHost (0.25f);
        const auto hostValue = rig.value (b.parameterId);
        runMessageLoopUntil ([&] { return std::abs (control.getValue() - hostValue) <= 1.0e-4 * span; }, 2000);
        EXPECT_NEAR (control.getValue(), hostValue, 1.0e-4 * span);

        // The user turns the knob up: the parameter moves with it.
        dragUp (control);
        EXPECT_GT (rig.value (b.parameterId), hostValue);
        EXPECT_NEAR (rig.value (b.parameterId), control.getValue(), 1.0e-4 * span);
    }
}
