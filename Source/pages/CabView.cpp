/*
 * Builds the cabinet page: two cabinet selectors, each with power, phase, volume and delay
 * controls, plus a blend slider, a room slider, a RANDO button and an equaliser card, with each
 * control bound to a parameter in the processor's state. The constructor runs its build steps in a
 * fixed order. The power state is read first, so the blend hold starts from the real power, and
 * the blend slider is synced only once its attachment exists. After that, tick polls the raw
 * parameter values each frame, so power or blend changes from a preset or the host reach the blend
 * slider and the hold. Power clicks go through powerClicked and applyBlendHold, the only path here
 * that writes the blend because of a power change. restoreCabSelection and getCabSelection set and
 * report each cabinet's choice by mode and 1-based index.
 */
#include "CabView.h"

#include "PageResources.h"
#include "dsp/FactoryIRCatalogue.h"
#include "kit/ChainedCallback.h"
#include "kit/EmbeddedFonts.h"
#include "kit/HoverWhileDragging.h"
#include "kit/MasterKnobLookAndFeel.h"
#include "kit/NoDrawLookAndFeel.h"
#include "kit/RandoButtonLookAndFeel.h"
#include "kit/RotaryKnobSetup.h"
#include "kit/UiAnimations.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <random>

namespace
{
// The ids, captions and bounds share one index: 0 and 1 are cabinet 1's volume and delay, 2 and 3
// are cabinet 2's. buildKnobs and resized rely on this order, and attachControls repeats the same
// ids in the same order.
const char* const knobIds[4] = { "cab1Vol", "cab1Delay", "cab2Vol", "cab2Delay" };
const char* const knobCaptions[4] = { "VOL", "DELAY", "VOL", "DELAY" };
const juce::Rectangle<int> knobBounds[4] = { { 104, 448, 64, 64 }, { 296, 448, 64, 64 }, { 616, 448, 64, 64 }, { 808, 448, 64, 64 } };

// A raw value above 0.5 reads as on; a missing parameter, passed as a null pointer, reads as off.
bool rawOn (const std::atomic<float>* v) { return v != nullptr && v->load() > 0.5f; }

// One generator per thread, seeded once from random_device on first use, so threads share no
// generator state.
std::mt19937& threadGenerator()
{
    thread_local std::mt19937 generator { std::random_device {}() };
    return generator;
}
} // namespace

// Indices are 1-based. The first pass drops exclude and, when it is positive, alsoExclude; if that
// leaves nothing, the second pass drops only exclude. Example: count 2, exclude 1, alsoExclude 2
// leaves the first pass empty, the second gives {2}, so 2 is returned. Count 3, exclude 2,
// alsoExclude 3 gives {1}.
std::optional<int> pickRandomIndex (int count, int exclude, int alsoExclude)
{
    // With one entry or none there is no other index to move to.
    if (count <= 1)
        return std::nullopt;
    std::vector<int> candidates;
    for (int i = 1; i <= count; ++i)
        if (i != exclude && ! (alsoExclude > 0 && i == alsoExclude))
            candidates.push_back (i);
    if (candidates.empty())
        for (int i = 1; i <= count; ++i)
            if (i != exclude)
                candidates.push_back (i);
    if (candidates.empty())
        return std::nullopt;
    // candidates is non-empty here, so size() - 1 cannot wrap.
    std::uniform_int_distribution<size_t> pick (0, candidates.size() - 1);
    return candidates[pick (threadGenerator())];
}

// A blend of 0 is all cabinet 1 and 1 is all cabinet 2. Only the exact ends get the "100%" text.
// Between them, cabinet 1's share is truncated, not rounded: b = 0.333 gives 66.7 cut to 66, so
// the text is "66% / 34%".
juce::String CabView::blendText (float b)
{
    if (b == 0.0f)
        return "100% CAB 1";
    if (b == 1.0f)
        return "100% CAB 2";
    const auto c = (int) ((1.0f - b) * 100.0f);
    return juce::String (c) + "% / " + juce::String (100 - c) + "%";
}

CabView::CabView (KestrumAmpAudioProcessor& p, MasterKnobLookAndFeel& knobLook)
    : TabView (pages::resourceData ("CAB_BG_png").data, pages::resourceData ("CAB_BG_png").size),
      processor (p),
      cab1PhaseButton (p.apvts, "cab1PhaseFlip"), cab2PhaseButton (p.apvts, "cab2PhaseFlip"),
      cab1PowerButton (p.apvts, "cab1On"), cab2PowerButton (p.apvts, "cab2On")
{
    // Must come first: it sets lastOn1, lastOn2 and bothCabsOn from the parameters, so the first
    // tick sees no power change and the blend hold starts from the real power.
    readPowerState();
    eqLed = pages::loadImage ("CAB_EQLED_ON_png");
    unmudLed = pages::loadImage ("CAB_BRASKLED_ON_png");

    setUpLooks();
    buildSelectorsAndPowerButtons();
    buildKnobs (knobLook);
    buildBlendAndRoomSliders();
    // Needs the knobs and sliders built by the steps before it, and ends by syncing the blend
    // slider, whose label callback buildBlendAndRoomSliders has already installed.
    attachControls();
    // Last, because refreshEqCard at its end needs eqCard, which is created in this step, and the
    // unmud raw value read in readPowerState.
    buildEqCardAndButtons();
}

void CabView::readPowerState()
{
    auto& state = processor.apvts;
    cab1OnValue = state.getRawParameterValue ("cab1On");
    cab2OnValue = state.getRawParameterValue ("cab2On");
    unmudOnValue = state.getRawParameterValue ("unmudOn");
    // The raw, not normalised, value; attachControls reads it again once the controls are bound.
    if (auto* blend = state.getRawParameterValue ("cabBlend"))
        storedBlend = blend->load();
    // bothCabsOn starts true only when both cabinets are on, which is the case the hold compares
    // each click against.
    lastOn1 = rawOn (cab1OnValue);
    lastOn2 = rawOn (cab2OnValue);
    bothCabsOn = lastOn1 && lastOn2;
}

void CabView::setUpLooks()
{
    pageLookAndFeel = std::make_unique<CabViewLNF>();
    setLookAndFeel (pageLookAndFeel.get());
    setOpaque (false);
    // Made here but applied in buildBlendAndRoomSliders, so it must exist before that step runs.
    sliderLookAndFeel = std::make_unique<XYSliderLookAndFeel>();
}

void CabView::buildSelectorsAndPowerButtons()
{
    auto& state = processor.apvts;
    cab1Selector = std::make_unique<CabSelector> (processor, "cab1Index", "CAB 1");
    cab2Selector = std::make_unique<CabSelector> (processor, "cab2Index", "CAB 2");
    for (juce::Component* c : { (juce::Component*) cab1Selector.get(), (juce::Component*) cab2Selector.get(),
                                (juce::Component*) &cab1PowerButton, (juce::Component*) &cab2PowerButton,
                                (juce::Component*) &cab1PhaseButton, (juce::Component*) &cab2PhaseButton })
        addAndMakeVisible (*c);

    // Slots 2 and 3 hold the power attachments; attachControls fills slots 0 and 1 with the phase
    // ones.
    buttonAttachments[2] = pages::makeButtonAttachment (state, "cab1On", cab1PowerButton);
    buttonAttachments[3] = pages::makeButtonAttachment (state, "cab2On", cab2PowerButton);
    for (auto* power : { &cab1PowerButton, &cab2PowerButton })
    {
        // The SafePointer lets the callback skip powerClicked if the button no longer exists when
        // it runs.
        juce::Component::SafePointer<OnOffButton> safe (power);
        power->onClick = [this, safe] { if (safe != nullptr) powerClicked (*safe); };
    }
}

void CabView::buildKnobs (MasterKnobLookAndFeel& knobLook)
{
    auto& state = processor.apvts;
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = knobs[(size_t) i];
        knob = std::make_unique<InteractiveSlider>();
        setUpRotaryKnob (*knob, &knobLook, KnobSweep::masterKnob);
        addAndMakeVisible (*knob);
        registerHoverFade (knob.get(), false);

        auto& label = knobLabels[(size_t) i];
        label.setText (knobCaptions[i], juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (makeMontserratMediumFont (18.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (label);

        // Odd indices are the delay knobs. They get a far longer drag travel of 2200 pixels, and
        // 17600 for a fine drag, eight times the normal one.
        if (i % 2 == 1)
        {
            knob->normalDragPixels = 2200;
            knob->fineDragPixels = 17600;
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        // raw is null when the state has no such id, and the value label then shows empty text.
        auto* raw = state.getRawParameterValue (knobIds[i]);
        const auto isVol = i % 2 == 0;
        valueLabels[(size_t) i] = std::make_unique<KnobValueLabel> (*knobs[(size_t) i], knobLabels[(size_t) i], [raw, isVol]
        {
            if (raw == nullptr)
                return juce::String();
            // Volume shows one decimal with "dB", for example "-3.5dB"; delay shows three decimals
            // with "ms".
            return isVol ? juce::String (raw->load(), 1) + "dB" : juce::String (raw->load(), 3) + "ms";
        }, true, knobCaptions[i], 2.5, 0.15);
    }

    for (auto& knob : knobs)
        holdHoverWhileDragging (*knob);
}

void CabView::buildBlendAndRoomSliders()
{
    for (auto* slider : { &blendSlider, &roomSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setSliderSnapsToMousePosition (false);
        slider->setLookAndFeel (sliderLookAndFeel.get());
        addAndMakeVisible (*slider);
        // Like the knobs, fine drag is eight times the normal travel: 3400 against 425 pixels.
        slider->normalDragPixels = 425;
        slider->fineDragPixels = 3400;
    }
    blendSlider.getProperties().set ("orvHideProgressFill", true);

    for (auto* label : { &roomLabel, &blendLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setFont (makeMontserratMediumFont (18.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
    roomLabel.setText ("ROOM", juce::dontSendNotification);
    valueLabels[4] = std::make_unique<KnobValueLabel> (roomSlider, roomLabel, [this]
    {
        // The room value is clamped to 0..1 and shown as a whole percent: 0.456 gives 46%.
        return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, roomSlider.getValue()) * 100.0)) + "%";
    }, true, "ROOM", 2.5, 0.15);
    chainCallback (blendSlider.onValueChange, [this]
    {
        blendLabel.setText (blendText ((float) blendSlider.getValue()), juce::dontSendNotification);
    });
    // Called once by hand so the blend label has its text before any value change.
    blendSlider.onValueChange();
}

void CabView::attachControls()
{
    auto& state = processor.apvts;
    // The first four ids match knobIds by index; slot 4 is the blend and slot 5 the room mix.
    const char* const sliderIds[6] = { "cab1Vol", "cab1Delay", "cab2Vol", "cab2Delay", "cabBlend", "shortRoomMix" };
    juce::Slider* sliderControls[6] = { knobs[0].get(), knobs[1].get(), knobs[2].get(), knobs[3].get(), &blendSlider, &roomSlider };
    for (int i = 0; i < 6; ++i)
        sliderAttachments[(size_t) i] = pages::makeSliderAttachment (state, sliderIds[i], *sliderControls[i]);
    buttonAttachments[0] = pages::makeButtonAttachment (state, "cab1PhaseFlip", cab1PhaseButton);
    buttonAttachments[1] = pages::makeButtonAttachment (state, "cab2PhaseFlip", cab2PhaseButton);
    // storedBlend takes the raw value and lastSeenBlend the normalised one. followBlend and
    // applyBlendHold compare against the normalised value, so at start they see no outside change.
    if (auto* blend = state.getRawParameterValue ("cabBlend"))
        storedBlend = blend->load();
    if (auto* blend = state.getParameter ("cabBlend"))
        lastSeenBlend = blend->getValue();
    // By now the attachment has set the blend slider to the parameter; the sync then overrides it
    // with the value that fits the cabinets' power.
    syncBlendSlider();
}

void CabView::buildEqCardAndButtons()
{
    auto& state = processor.apvts;
    eqCard = std::make_unique<CabEqCard> (processor);
    addAndMakeVisible (*eqCard);

    // Like the page's other buttons, these show no focus and answer the pointer only.
    for (auto* b : { &eqPowerButton, &unmudPowerButton, &randoButton })
        b->setWantsKeyboardFocus (false);
    addAndMakeVisible (eqPowerButton);
    eqPowerButton.setClickingTogglesState (true);
    eqPowerButton.setLookAndFeel (&NoDrawLookAndFeel::instance());
    // Stays null when the state has no boolean "cabEqBypass". The EQ button then syncs to off and
    // the EQ LED is never drawn.
    eqBypassParameter = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("cabEqBypass"));
    syncEqPowerButton();

    addAndMakeVisible (unmudPowerButton);
    unmudPowerButton.setClickingTogglesState (true);
    unmudPowerButton.setLookAndFeel (&NoDrawLookAndFeel::instance());
    // The unmud button is bound directly; its LED is drawn from the raw value in
    // paintOverChildren.
    unmudAttachment = pages::makeButtonAttachment (state, "unmudOn", unmudPowerButton);

    addAndMakeVisible (randoButton);
    randoButton.setButtonText ("RANDO");
    randoButton.setLookAndFeel (&RandoButtonLookAndFeel::instance());
    registerHoverFade (&randoButton, false);
    randoButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    randoButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    randoButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    randoButton.onClick = [this] { randomiseCabs(); };

    // The button shows the EQ as on while the parameter is a bypass, so on writes 0 and off writes
    // 1. syncEqPowerButton then reads the parameter back, so without a parameter the button falls
    // back to off. Repainting the button's area redraws the LED painted over the children.
    eqPowerButton.onClick = [this]
    {
        const auto on = eqPowerButton.getToggleState();
        if (eqBypassParameter != nullptr)
            setParameterAsGesture (*eqBypassParameter, on ? 0.0f : 1.0f);
        syncEqPowerButton();
        refreshEqCard();
        repaint (eqPowerButton.getBounds());
        eqCard->repaint();
    };
    // Sets the button and the card once from the current parameters.
    syncEqPowerButton();
    refreshEqCard();
}

// Members go in reverse order: attachments and value labels before the controls they hold, the
// looks last. Only the page's own look is let go by hand: the page outlives its members.
CabView::~CabView()
{
    setLookAndFeel (nullptr);
}

void CabView::resized()
{
    eqCard->setBounds (16, 16, 960, 272);
    eqPowerButton.setBounds (344, 288, 112, 96);
    unmudPowerButton.setBounds (544, 288, 112, 96);
    cab1Selector->setBounds (48, 392, 384, 40);
    randoButton.setBounds (448, 392, 96, 40);
    cab2Selector->setBounds (560, 392, 384, 40);
    cab1PowerButton.setBounds (184, 456, 40, 40);
    cab1PhaseButton.setBounds (240, 456, 40, 40);
    blendSlider.setBounds (400, 464, 192, 22);
    roomSlider.setBounds (400, 512, 192, 22);
    cab2PowerButton.setBounds (696, 456, 40, 40);
    cab2PhaseButton.setBounds (752, 456, 40, 40);
    for (int i = 0; i < 4; ++i)
    {
        const auto b = knobBounds[i];
        knobs[(size_t) i]->setBounds (b);
        // Each caption is 96 pixels wide and centred under its knob: a knob at x 104 with width 64
        // gives a caption at 104 + 32 - 48 = 88.
        knobLabels[(size_t) i].setBounds (b.getX() + b.getWidth() / 2 - 48, b.getBottom(), 96, 16);
    }
    blendLabel.setBounds (400, 486, 192, 24);
    roomLabel.setBounds (400, 534, 192, 24);
}

void CabView::paintOverChildren (juce::Graphics& g)
{
    // LEDs are painted over the children, on top of the undrawn EQ and UNMUD buttons. The EQ LED
    // lights while the bypass reads below 0.5, that is, while the EQ is on.
    if (eqLed.isValid() && eqBypassParameter != nullptr && eqBypassParameter->getValue() < 0.5f)
        g.drawImage (eqLed, eqPowerButton.getBounds().toFloat());
    if (unmudLed.isValid() && rawOn (unmudOnValue))
        g.drawImage (unmudLed, unmudPowerButton.getBounds().toFloat());
}

void CabView::tick (uiclock::Millis nowMs, float)
{
    // All five value labels are created in the constructor; tick relies on none being null.
    for (auto& label : valueLabels)
        label->tick (nowMs);
    eqCard->tick (nowMs);
    // A selector repaints every tick for as long as isFlashing reports true, for example after a
    // RANDO pick.
    for (auto* selector : { cab1Selector.get(), cab2Selector.get() })
        if (selector->isFlashing (nowMs))
            selector->repaint();

    // The blend slider follows the cabinets' power from any source; a change that was not the
    // user's click (a preset, the host) moves no blend.
    followBlend();
    // powerClicked also updates lastOn1 and lastOn2, so a click's own change is not seen here a
    // second time. Only outside changes resync the slider, and resyncing writes no parameter.
    const auto on1 = rawOn (cab1OnValue), on2 = rawOn (cab2OnValue);
    if (on1 != lastOn1 || on2 != lastOn2)
    {
        lastOn1 = on1;
        lastOn2 = on2;
        bothCabsOn = on1 && on2;
        syncBlendSlider();
    }
}

void CabView::syncEqPowerButton()
{
    // On means the EQ is active, with the bypass's normalised value below 0.5; a missing parameter
    // reads as off.
    const auto on = eqBypassParameter != nullptr && eqBypassParameter->getValue() < 0.5f;
    // The state is set only when it differs, and without notification, so onClick does not fire
    // and write the parameter again.
    if (eqPowerButton.getToggleState() != on)
        eqPowerButton.setToggleState (on, juce::dontSendNotification);
}

void CabView::refreshEqCard()
{
    eqCard->setEqEnabled (eqBypassParameter != nullptr && eqBypassParameter->getValue() < 0.5f);
    eqCard->setUnmudEnabled (rawOn (unmudOnValue));
    eqCard->repaint();
}

void CabView::syncBlendSlider()
{
    const auto on1 = rawOn (cab1OnValue), on2 = rawOn (cab2OnValue);
    auto* raw = processor.apvts.getRawParameterValue ("cabBlend");
    // With no blend parameter the slider shows the middle.
    const auto v = raw != nullptr ? raw->load() : 0.5f;
    // Both cabinets on shows the parameter's value; only cabinet 1 on shows 0, only cabinet 2 on
    // shows 1, and neither shows 0.5. None of these cases writes the parameter.
    const auto shown = on1 && on2 ? v : (on1 ? 0.0f : (on2 ? 1.0f : 0.5f));
    blendSlider.setValue (shown, juce::dontSendNotification);
    // setValue with dontSendNotification does not call onValueChange, so it is called here to
    // update the blend label.
    if (blendSlider.onValueChange)
        blendSlider.onValueChange();
    // The slider can be dragged only while both cabinets are on.
    blendSlider.setEnabled (on1 && on2);
}

void CabView::powerClicked (OnOffButton& button)
{
    // Only a user's click moves the blend; any other toggle just resyncs.
    if (button.isUserClick())
        applyBlendHold();
    // Stored so the next tick sees no power change.
    lastOn1 = rawOn (cab1OnValue);
    lastOn2 = rawOn (cab2OnValue);
    syncBlendSlider();
    repaint (button.getBounds());
}

void CabView::applyBlendHold()
{
    auto* blend = processor.apvts.getParameter ("cabBlend");
    if (blend == nullptr)
        return;
    // Takes up any outside blend change first, so that value becomes the one to bring back.
    followBlend();
    const auto on1 = rawOn (cab1OnValue), on2 = rawOn (cab2OnValue);
    const auto both = on1 && on2;
    // Example: both cabinets are on at a normalised blend of 0.3 and the user turns cabinet 2 off.
    // storedBlend becomes 0.3 and the blend goes to 0, all cabinet 1. Turning cabinet 2 on again
    // writes 0.3 back. Going from one cabinet on to none writes nothing.
    if (bothCabsOn && ! both)
    {
        storedBlend = blend->getValue();
        if (on1)
            setParameterAsGesture (*blend, 0.0f);
        else if (on2)
            setParameterAsGesture (*blend, 1.0f);
    }
    else if (! bothCabsOn && both)
        setParameterAsGesture (*blend, storedBlend);
    // Recording the hold's own write keeps followBlend from taking it as an outside change.
    lastSeenBlend = blend->getValue();
    bothCabsOn = both;
}

void CabView::rebaseBlendHold()
{
    // Both values are taken together, so the next followBlend sees no change and the loaded blend
    // is the one brought back.
    if (auto* blend = processor.apvts.getParameter ("cabBlend"))
        storedBlend = lastSeenBlend = blend->getValue();
    bothCabsOn = rawOn (cab1OnValue) && rawOn (cab2OnValue);
}

void CabView::followBlend()
{
    // The hold records every value it writes in lastSeenBlend, so any difference here comes from
    // elsewhere, such as a slider drag, a preset or the host.
    if (auto* blend = processor.apvts.getParameter ("cabBlend"))
        if (const auto v = blend->getValue(); v != lastSeenBlend)
            storedBlend = lastSeenBlend = v;
}

void CabView::randomiseCabs()
{
    if (cab1Selector == nullptr || cab2Selector == nullptr)
        return;
    // The factory count is at least 1, but a user count of 0 makes pickRandomIndex return nothing,
    // so that cabinet keeps its choice.
    const auto f = juce::jmax (1, (int) getFactoryIRList().size());
    const auto u = processor.getUserIRNames().size();
    const auto mode1 = cab1Selector->getMode(), mode2 = cab2Selector->getMode();
    const auto count1 = mode1 == CabSelector::userMode ? u : f;
    const auto count2 = mode2 == CabSelector::userMode ? u : f;
    const auto cur1 = cab1Selector->getSelectedIndex(), cur2 = cab2Selector->getSelectedIndex();
    const auto r1 = pickRandomIndex (count1, cur1, -1);
    // When both selectors are in the same mode, cabinet 2 avoids cabinet 1's new pick unless
    // nothing else is left. With two factory entries and the cabinets on 1 and 2, cabinet 1 can
    // only pick 2, and cabinet 2, excluding 2 on both counts, picks 1.
    const auto r2 = pickRandomIndex (count2, cur2, mode1 == mode2 && r1.has_value() ? *r1 : -1);

    auto apply = [] (CabSelector& selector, std::optional<int> pick, int current)
    {
        // No pick, or a pick equal to the current index, leaves the selector alone and starts no
        // flash.
        if (! pick.has_value() || *pick == current)
            return false;
        if (selector.getMode() == CabSelector::userMode)
            selector.selectUserCab (*pick);
        else
            selector.selectFactoryCab (*pick);
        return true;
    };
    const auto changed1 = apply (*cab1Selector, r1, cur1);
    const auto changed2 = apply (*cab2Selector, r2, cur2);
    if (changed1)
        cab1Selector->startClickFlash();
    if (changed2)
        cab2Selector->startClickFlash();
}

void CabView::restoreCabSelection (int cab, bool userMode, int index)
{
    // Any cabinet number other than 2 means cabinet 1.
    auto* selector = cab == 2 ? cab2Selector.get() : cab1Selector.get();
    if (selector == nullptr)
        return;
    // The index is clamped into 1..count: 7 with three user entries selects 3, and 0 selects 1.
    index = juce::jmax (index, 1);
    if (userMode)
    {
        const auto n = processor.getUserIRNames().size();
        // With no user entries, a user-mode restore falls back to the first factory cabinet.
        if (n >= 1)
            selector->selectUserCab (juce::jmin (n, index));
        else
            selector->selectFactoryCab (1);
        return;
    }
    selector->selectFactoryCab (juce::jmin (juce::jmax (1, (int) getFactoryIRList().size()), index));
}

bool CabView::getCabSelection (int cab, bool& isUser, int& index) const
{
    auto* selector = cab == 2 ? cab2Selector.get() : cab1Selector.get();
    // Returns false, leaving isUser and index untouched, only when the selector does not exist.
    if (selector == nullptr)
        return false;
    isUser = selector->getMode() == CabSelector::userMode;
    index = selector->getSelectedIndex();
    return true;
}
