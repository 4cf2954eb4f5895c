/*
 * Builds the rack page: fourteen image knobs, seven image switches and a value bubble per knob,
 * all bound to parameters in the processor's value tree state. Every knob except delay time gets
 * an ordinary slider attachment. Delay time instead writes either the time parameter or the
 * division choice itself, depending on the sync parameter, and wraps each drag in one host gesture
 * on the parameter the drag began on. syncDelayTimeKnob reshapes that knob's range and value for
 * the current mode; it runs after construction, after a sync click and after each drag ends. The
 * owner must call tickValueOverlays regularly for the bubbles to fade.
 */
#include "SFXView.h"

#include "PageResources.h"
#include "kit/ChainedCallback.h"
#include "kit/EmbeddedFonts.h"
#include "kit/RotaryKnobSetup.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cmath>

namespace
{
// Indexed by the Knob enum, so the order must match it; the delay time id is used for value text
// but never gets an attachment.
const char* const knobIds[SFXView::numKnobs] = { "delayRackTime", "delayRackFeedback", "delayRackModDepth", "delayRackMix",
                                                 "delayRackLevel", "reverbRackPredelay", "reverbRackDecay", "reverbRackHpf",
                                                 "reverbRackLpf", "reverbRackMix", "reverbRackTail", "chorusRackRate",
                                                 "chorusRackDepth", "chorusRackMix" };
// Top-left corners of the 64 by 64 knobs in Knob enum order; on screen, tail sits between decay
// and high-pass although it comes after reverbMix in the enum.
const juce::Point<int> knobPositions[SFXView::numKnobs] = { { 400, 96 }, { 480, 96 }, { 608, 96 }, { 736, 96 }, { 816, 96 },
                                                            { 280, 256 }, { 376, 256 }, { 568, 256 }, { 664, 256 }, { 760, 256 },
                                                            { 472, 256 }, { 360, 416 }, { 488, 416 }, { 616, 416 } };
// Bounds per Switch enum entry; resized applies them only to switches that have an image.
const juce::Rectangle<int> switchBounds[SFXView::numSwitches] = { { 888, 96, 64, 64 }, { 312, 87, 80, 80 }, { 560, 96, 32, 64 },
                                                                  { 688, 96, 32, 64 }, { 848, 225, 96, 112 }, { 792, 416, 64, 64 },
                                                                  { 704, 416, 64, 64 } };
// The value reached at half travel of the high-pass knob, where its mapping changes from linear to
// the slider's own mapping.
constexpr double hpfKnee = 500.0;

// Turns a 0..1 value into a rounded percentage, e.g. 0.456 becomes 46%.
juce::String percent (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; }
} // namespace

//==============================================================================
double ReverbHpfSlider::proportionOfLengthToValue (double p)
{
    if (p < 0.0)
        return getMinimum();
    p = juce::jmin (1.0, p);
    // The lower half of the travel is linear from the minimum to the knee; e.g. with a minimum of
    // 20, proportion 0.25 gives 20 + 0.5 * 480 = 260.
    if (p <= 0.5)
        return getMinimum() + p * 2.0 * (hpfKnee - getMinimum());
    // b is where the knee falls under the slider's own mapping; the upper half of the travel is
    // stretched over b..1 of that mapping, so 0.5 lands on the knee and 1 on the maximum.
    const auto b = juce::Slider::valueToProportionOfLength (hpfKnee);
    const auto t = juce::jlimit (0.0, 1.0, (p - 0.5) * 2.0 * (1.0 - b) + b);
    return juce::Slider::proportionOfLengthToValue (t);
}

double ReverbHpfSlider::valueToProportionOfLength (double v)
{
    // This is the inverse of the mapping above. Values at or below the knee fill the first half
    // linearly: e.g. 260 with a minimum of 20 gives 0.25. Higher values take their base-mapping
    // position above b, rescaled into 0.5..1.
    v = juce::jlimit (getMinimum(), getMaximum(), v);
    if (v <= hpfKnee)
        return (v - getMinimum()) / (hpfKnee - getMinimum()) * 0.5;
    const auto b = juce::Slider::valueToProportionOfLength (hpfKnee);
    return (juce::Slider::valueToProportionOfLength (v) - b) / (1.0 - b) * 0.5 + 0.5;
}

//==============================================================================
SFXView::ImageToggleButton::ImageToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Image img, bool oneState)
    : image (std::move (img)), onlyOneState (oneState)
{
    // The inner button is not made a child here; it holds the toggle state for the attachment, and
    // this component's mouseDown forwards clicks to it.
    button.setClickingTogglesState (true);
    attachment = pages::makeButtonAttachment (state, id.toRawUTF8(), button);
    // Listening to the inner button makes this component repaint whenever the toggle changes,
    // including changes that come from the parameter.
    button.addListener (this);
    // Children never receive clicks, so every click goes through mouseDown.
    setInterceptsMouseClicks (true, false);
}

SFXView::ImageToggleButton::ImageToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::Image off, juce::Image on)
    : ImageToggleButton (state, id, std::move (on), false)
{
    offImage = std::move (off);
    twoImages = true;
    checksEnablement = false;
}

SFXView::ImageToggleButton::~ImageToggleButton()
{
    button.removeListener (this);
    // The attachment is released while the inner button still exists.
    attachment.reset();
}

void SFXView::ImageToggleButton::paint (juce::Graphics& g)
{
    const auto on = button.getToggleState();
    const auto& picture = twoImages ? (on ? image : offImage) : image;
    if (! picture.isValid())
        return;
    // A single-picture switch with onlyOneState draws only in one state: normally while on, or
    // while off when inverted is set.
    if (! twoImages && onlyOneState && on == inverted)
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageWithin (picture, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::fillDestination);
}

void SFXView::ImageToggleButton::mouseDown (const juce::MouseEvent&)
{
    // A click gets through only when this switch, its parent and the inner button are all enabled;
    // refreshStereoModeButton uses this to block the stereo switch on mono layouts.
    if (checksEnablement)
    {
        auto* parent = getParentComponent();
        if (! isEnabled() || (parent != nullptr && ! parent->isEnabled()) || ! button.isEnabled())
            return;
    }
    button.triggerClick();
}

//==============================================================================
SFXView::SFXView (KestrumAmpAudioProcessor& p)
    : TabView (pages::resourceData ("KSTR_RACK_BG_png").data, pages::resourceData ("KSTR_RACK_BG_png").size), processor (p)
{
    auto& state = processor.apvts;
    delayLook = std::make_unique<ImageKnobLookAndFeel> (pages::loadImage ("KSTR_RACK_DLY_KNOB_png"), ImageKnobLookAndFeel::Angle::fromPosition);
    reverbLook = std::make_unique<ImageKnobLookAndFeel> (pages::loadImage ("KSTR_RACK_REV_KNOB_png"), ImageKnobLookAndFeel::Angle::fromPosition);
    chorusLook = std::make_unique<ImageKnobLookAndFeel> (pages::loadImage ("KSTR_RACK_CHO_KNOB_png"), ImageKnobLookAndFeel::Angle::fromPosition);

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[(size_t) i];
        // Only the high-pass knob uses the split-mapping slider.
        knob = i == highPass ? std::make_unique<ReverbHpfSlider>() : std::make_unique<InteractiveSlider>();
        // Indexes up to delayLevel get the delay look, indexes up to tail the reverb look, and the
        // rest the chorus look; this relies on the enum listing the units in that order.
        setUpRotaryKnob (*knob, i <= delayLevel ? delayLook.get() : (i <= tail ? reverbLook.get() : chorusLook.get()), KnobSweep::juceDefault);
        addAndMakeVisible (*knob);
    }

    switches[delayPower] = std::make_unique<ImageToggleButton> (state, "delayRackOn", pages::loadImage ("KSTR_RACK_DLY_SWITCH_ON_png"), true);
    switches[sync] = std::make_unique<ImageToggleButton> (state, "delayRackSync", pages::loadImage ("KSTR_DLY_SYNC_png"), true);
    switches[modMode] = std::make_unique<ImageToggleButton> (state, "delayRackModMode", pages::loadImage ("KSTR_DLY_CHO_png"), true);
    // The modulation mode picture shows while its parameter is off.
    switches[modMode]->inverted = true;
    switches[stereoMode] = std::make_unique<ImageToggleButton> (state, "delayRackStereoMode", pages::loadImage ("KSTR_DLY_MS_png"), true);
    switches[reverbPower] = std::make_unique<ImageToggleButton> (state, "reverbRackOn", pages::loadImage ("KSTR_RACK_REV_SWITCH_ON_png"), true);
    switches[chorusPower] = std::make_unique<ImageToggleButton> (state, "chorusRackOn", pages::loadImage ("LED_RACK_CHO_SWITCH_ON_png"), true);
    switches[prePost] = std::make_unique<ImageToggleButton> (state, "chorusRackPrePost", pages::loadImage ("KSTR_RACK_CHO_LED_OFF_png"),
                                                             pages::loadImage ("KSTR_RACK_CHO_LED_ON_png"));
    for (auto& s : switches)
        addAndMakeVisible (*s);

    // The delay time knob writes whichever parameter is active itself.
    for (int i = 0; i < numKnobs; ++i)
        if (i != delayTime)
            attachments[(size_t) i] = pages::makeSliderAttachment (state, knobIds[i], *knobs[(size_t) i]);

    // Either pointer stays null if the parameter is missing or has another type; each use below
    // checks for that.
    timeParameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter ("delayRackTime"));
    divisionParameter = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("delayRackDivision"));

    auto& time = *knobs[delayTime];
    // Converts the knob's value into the active parameter. In sync mode the value is rounded to a
    // division index and clamped to the choices: e.g. 3.4 with eight choices writes index 3.
    // Otherwise the value is snapped to the time range before it is normalised.
    chainCallbackBefore (time.onValueChange, [this]
    {
        auto& knob = *knobs[delayTime];
        // Mid-drag the knob keeps the mode its drag began in, whatever sync does meanwhile.
        const auto synced = timeGestureActive ? timeGestureOnDivision : isSynced();
        // A change outside a drag (a re-commit after an Alt-click or double-click) is a gesture of its own.
        auto write = [this] (juce::AudioProcessorParameter& parameter, float normalised)
        {
            if (timeGestureActive)
                parameter.setValueNotifyingHost (normalised);
            else
                setParameterAsGesture (parameter, normalised);
        };
        if (synced && divisionParameter != nullptr)
        {
            const auto n = divisionParameter->choices.size();
            const auto index = juce::jlimit (0, juce::jmax (n - 1, 0), juce::roundToInt (knob.getValue()));
            write (*divisionParameter, divisionParameter->convertTo0to1 ((float) index));
        }
        else if (! synced && timeParameter != nullptr)
        {
            const auto& range = timeParameter->getNormalisableRange();
            write (*timeParameter, range.convertTo0to1 (range.snapToLegalValue ((float) knob.getValue())));
        }
    });
    // The host gesture is opened on the parameter that matches sync at drag start;
    // timeGestureActive is set only when that parameter exists, so onDragEnd closes only a gesture
    // that was actually begun.
    chainCallback (time.onDragStart, [this]
    {
        // The gesture ends on the parameter it began on, even if sync flips mid-drag.
        timeGestureOnDivision = isSynced();
        auto* parameter = timeGestureOnDivision ? static_cast<juce::AudioProcessorParameter*> (divisionParameter) : timeParameter;
        if (parameter != nullptr)
        {
            parameter->beginChangeGesture();
            timeGestureActive = true;
        }
    });
    chainCallback (time.onDragEnd, [this]
    {
        auto* parameter = timeGestureOnDivision ? static_cast<juce::AudioProcessorParameter*> (divisionParameter) : timeParameter;
        if (parameter != nullptr && timeGestureActive)
            parameter->endChangeGesture();
        timeGestureActive = false;
        // A sync change during the drag was not applied to the knob: do it now.
        juce::Component::SafePointer<SFXView> self (this);
        // Runs after the current event returns; the SafePointer skips the call if the view has
        // been deleted by then.
        juce::MessageManager::callAsync ([self] { if (self != nullptr) self->syncDelayTimeKnob(); });
    });
    // A sync toggle reshapes the time knob at once, unless the knob is being held.
    switches[sync]->getInnerButton().onClick = [this] { syncDelayTimeKnob(); };
    // The view listens to the time knob's mouse events so that its mouseUp can handle an
    // Alt-click.
    time.addMouseListener (this, false);

    for (int i = 0; i < numKnobs; ++i)
    {
        // Bubbles use a 2500 ms hold, a 50 ms fade-in and a 150 ms fade-out; the lambda captures
        // the index, so each bubble asks for its own knob's text.
        overlays[(size_t) i] = std::make_unique<rackKnobValueOverlay> (*knobs[(size_t) i], [this, i] { return valueTextFor ((Knob) i); }, 2500, 50, 150);
        overlays[(size_t) i]->setFont (makeMontserratMediumFont (15.0f));
        // Added hidden; an overlay makes itself visible when its knob is pressed.
        addChildComponent (*overlays[(size_t) i]);
    }

    // The time knob has no attachment to set its value, so it is put into the current mode's range
    // and value here.
    syncDelayTimeKnob();
    refreshStereoModeButton();
}

// Members go in reverse order: value overlays and attachments before the knobs they hold, the
// knobs' looks last.
SFXView::~SFXView() = default;

bool SFXView::isSynced() const
{
    return pages::isOn (processor.apvts, "delayRackSync");
}

juce::String SFXView::valueTextFor (Knob k) const
{
    auto& state = processor.apvts;
    auto* raw = state.getRawParameterValue (knobIds[k]);
    auto* parameter = state.getParameter (knobIds[k]);
    // In sync mode the time knob shows the division's name instead of a number.
    if (k == delayTime && isSynced())
        return divisionParameter != nullptr ? divisionParameter->getCurrentChoiceName() : juce::String();
    if (raw == nullptr || parameter == nullptr)
        return {};
    const auto v = raw->load();
    const auto normalised = parameter->getValue();
    // Most knobs show the stored value, but the percentage knobs other than feedback use the
    // normalised value, so their text runs from 0% to 100% whatever their range.
    switch (k)
    {
        case delayTime:
        case predelay: return juce::String (juce::roundToInt (v)) + "ms";
        case feedback: return percent (v);
        case modDepth:
        case delayMix:
        case reverbMix:
        case tail:
        case chorusDepth:
        case chorusMix: return percent (normalised);
        case delayLevel: return juce::String (v, 1) + "dB";
        case decay:
        {
            // Decay is shown as 0.1 * 100^(v^e) seconds. e is chosen so that 0.5^e = log 40 / log
            // 100, which makes v = 0.5 give 0.1 * 40 = 4 s. v = 0 gives 0.1 s and v = 1 gives 10
            // s.
            const auto e = std::log (std::log (40.0) / std::log (100.0)) / std::log (0.5);
            const auto seconds = 0.1 * std::pow (100.0, std::pow (juce::jlimit (0.0, 1.0, (double) v), e));
            return juce::String (seconds, 2) + "s";
        }
        case highPass:
        case lowPass: return juce::String (juce::roundToInt (v)) + "hz";
        case rate: return juce::String (v, 2) + "hz";
        // numKnobs is not a real knob; it ends with the empty result.
        case numKnobs: break;
    }
    return {};
}

void SFXView::syncDelayTimeKnob()
{
    auto& knob = *knobs[delayTime];
    // Skipped while the knob is held, so a drag is never re-ranged under the pointer; onDragEnd
    // calls this again once the drag is over.
    if (knob.isMouseButtonDown())
        return;

    if (isSynced())
    {
        if (divisionParameter != nullptr)
        {
            const auto n = divisionParameter->choices.size();
            // In sync mode the knob runs over the choice indexes in steps of one, e.g. 0 to 7 for
            // eight divisions.
            knob.setNormalisableRange ({ 0.0, (double) juce::jmax (n - 1, 0), 1.0 });
            knob.setValue (divisionParameter->getIndex(), juce::dontSendNotification);
            // Double-click returns to the division parameter's default, converted from normalised
            // to an index and clamped to the choices.
            const auto defaultIndex = juce::roundToInt (divisionParameter->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (divisionParameter)->getDefaultValue()));
            knob.setDoubleClickReturnValue (true, juce::jlimit (0, juce::jmax (n - 1, 0), defaultIndex));
        }
    }
    else if (timeParameter != nullptr)
    {
        const auto& r = timeParameter->getNormalisableRange();
        // Otherwise the knob copies the time parameter's range, step and skew, with a
        // non-symmetric skew, and takes the current time from the raw value.
        knob.setNormalisableRange ({ (double) r.start, (double) r.end, (double) r.interval, (double) r.skew, false });
        knob.setValue (processor.apvts.getRawParameterValue ("delayRackTime")->load(), juce::dontSendNotification);
        knob.setDoubleClickReturnValue (true, timeParameter->convertFrom0to1 (timeParameter->getDefaultValue()));
    }
    knob.setRotaryParameters (pages::knobStartAngle, pages::knobEndAngle, true);
    knob.repaint();
}

void SFXView::refreshStereoModeButton()
{
    auto* s = switches[stereoMode].get();
    if (s == nullptr)
        return;
    // A layout counts as mono only when both the total input and the total output channel count
    // are one. The button then shows off and ignores clicks. The toggle is set with
    // dontSendNotification, so no click callbacks fire.
    const auto mono = processor.getTotalNumInputChannels() == 1 && processor.getTotalNumOutputChannels() == 1;
    s->getInnerButton().setToggleState (pages::isOn (processor.apvts, "delayRackStereoMode") && ! mono, juce::dontSendNotification);
    s->getInnerButton().setEnabled (! mono);
    s->setEnabled (! mono);
    s->repaint();
}

void SFXView::tickValueOverlays (uiclock::Millis nowMs)
{
    // Bubble fades advance only here, so the caller's timer sets their frame rate.
    for (auto& overlay : overlays)
        overlay->tick (nowMs);
}

void SFXView::mouseUp (const juce::MouseEvent& e)
{
    auto& knob = *knobs[delayTime];
    // Only an Alt-click on the time knob without a drag is handled; it re-commits the active
    // parameter's current value as a gesture of its own and puts the knob back on that value.
    if (e.eventComponent != &knob || ! e.mods.isAltDown() || e.mouseWasDraggedSinceMouseDown())
        return;
    if (isSynced() && divisionParameter != nullptr)
    {
        const auto n = divisionParameter->choices.size();
        const auto index = juce::jlimit (0, juce::jmax (n - 1, 0), divisionParameter->getIndex());
        setParameterAsGesture (*divisionParameter, divisionParameter->convertTo0to1 ((float) index));
        knob.setValue (index, juce::dontSendNotification);
    }
    else if (! isSynced() && timeParameter != nullptr)
    {
        const auto& r = timeParameter->getNormalisableRange();
        // The raw time is clamped into the range before it is normalised.
        const auto value = juce::jlimit (r.start, r.end, processor.apvts.getRawParameterValue ("delayRackTime")->load());
        setParameterAsGesture (*timeParameter, r.convertTo0to1 (value));
        knob.setValue (value, juce::dontSendNotification);
    }
    knob.repaint();
}

void SFXView::resized()
{
    for (int i = 0; i < numSwitches; ++i)
        if (switches[(size_t) i] != nullptr && switches[(size_t) i]->hasImage())
            switches[(size_t) i]->setBounds (switchBounds[i]);
    for (int i = 0; i < numKnobs; ++i)
    {
        const juce::Rectangle<int> bounds (knobPositions[i].x, knobPositions[i].y, 64, 64);
        knobs[(size_t) i]->setBounds (bounds);
        // Chorus bubbles are 80 by 80 and shifted up and left, so they sit roughly centred over
        // the 64 by 64 knob; the other bubbles match the knob's bounds.
        overlays[(size_t) i]->setBounds (i >= rate ? juce::Rectangle<int> (bounds.getX() - 7, bounds.getY() - 9, 80, 80) : bounds);
        // Keeps each bubble above the knobs and switches without taking keyboard focus.
        overlays[(size_t) i]->toFront (false);
    }
}
