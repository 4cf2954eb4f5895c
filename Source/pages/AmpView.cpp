/*
 * Builds the amp page from two image sets and binds its controls to parameters, rebinding them
 * when the channel changes. The constructor loads images, styles the knobs and toggles and binds
 * SAFE once. attachChannelControls swaps the knob and toggle attachments between the ampCh1 and
 * ampCh2 parameters. resized reads the channel afresh, moves and re-skins the knobs, places the
 * toggles on the advanced card and records laidOutCrunch. paint and paintOverChildren draw from
 * laidOutCrunch. toggleAdvancedCard and refreshPowerAmpButton both end in a relayout.
 */
#include "AmpView.h"

#include "PageResources.h"
#include "kit/AdvancedAmpToggleButtonLookAndFeel.h"
#include "kit/CardPainter.h"
#include "kit/ChainedCallback.h"
#include "kit/EmbeddedFonts.h"
#include "kit/NoDrawLookAndFeel.h"
#include "kit/PresetSelectorButtonLookAndFeel.h"
#include "kit/RotaryKnobSetup.h"
#include "kit/UiAnimations.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace
{
// Row 0 holds the clean channel's IDs and row 1 the crunch channel's. Column i binds knobs[i].
const char* const knobIds[2][AmpView::numKnobs] = {
    { "ampCh1Vol1", "ampCh1Vol2", "ampCh1Bass", "ampCh1Mid", "ampCh1Treble", "ampCh1Master", "ampCh1Output", "ampCh1Presence", "ampCh1Depth" },
    { "ampCh2Gain", "ampCh2Bloom", "ampCh2Bass", "ampCh2Mid", "ampCh2Treble", "ampCh2Master", "ampCh2Output", "ampCh2Presence", "ampCh2Depth" }
};
// In Toggle order: HPF, TIGHT, BRIGHT, SAG, power amp (SAFE is bound once).
const char* const toggleSuffixes[5] = { "HPF", "Djent", "Bright", "SagOn", "PowerAmp6L6" };
// Indexed by the Toggle enum. The powerAmp caption is later replaced by refreshPowerAmpButton.
const char* const toggleCaptions[AmpView::numToggles] = { "HPF", "TIGHT", "BRIGHT", "SAG", "EL84", "SAFE" };

// Page-space rectangles. For each channel, the bypass hotspot and the lit switch image share one
// area, and the channel icon is drawn over the channel button's area.
const juce::Rectangle<int> crunchSwitchArea { 752, 304, 112, 72 };
const juce::Rectangle<int> cleanSwitchArea { 832, 304, 72, 128 };
const juce::Rectangle<int> channelButtonArea { 864, 516, 80, 40 };

// Width in the card's 18-point font, rounded up to whole pixels. An empty caption measures 0.
int captionWidth (const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (makeMontserratMediumFont (18.0f).getStringWidthFloat (text));
}
} // namespace

//==============================================================================
void AmpView::AdvancedAmpCard::paint (juce::Graphics& g)
{
    // Keeps the shared card style but deepens both shadow offsets and rounds the corners to 12
    // pixels.
    auto style = makeDefaultCardStyle();
    style.shadow1.offsetY = 14.0f;
    style.shadow2.offsetY = 4.0f;
    style.cornerRadius = 12.0f;
    paintCard (g, getLocalBounds().toFloat(), style);
}

void AmpView::AmpBypassHotspot::mouseDown (const juce::MouseEvent& e)
{
    // Only a left-button press flips the amp bypass.
    if (! e.mods.isLeftButtonDown())
        return;
    pages::toggleBoolParameter (processor.apvts, "tabBypassAmp");
    // The lit switch is drawn by the parent's paint, so the parent must repaint to show the new
    // bypass state.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
AmpView::AmpView (KestrumAmpAudioProcessor& p)
    : TabView (nullptr, 0), processor (p), bypassHotspot (p)
{
    // Raw values let isCrunch and paint read the parameters without a lookup. Either pointer stays
    // null if its ID is not found.
    channelValue = processor.apvts.getRawParameterValue ("channelSwitch");
    bypassValue = processor.apvts.getRawParameterValue ("tabBypassAmp");
    cleanBackground = pages::loadImage ("KSTR_AMP_TULIX_BG_png");
    crunchBackground = pages::loadImage ("KSTR_AMP_OBRON_BG_png");
    cleanKnob = pages::loadImage ("KSTR_AMP_TULIX_KNOB_png");
    crunchKnob = pages::loadImage ("KSTR_AMP_OBRON_KNOB_png");
    crunchSwitch = pages::loadImage ("KSTR_AMP_OBRON_SWITCH_png");
    cleanSwitch = pages::loadImage ("KSTR_AMP_TULIX_SWITCH_png");
    ch1Icon = pages::loadImage ("KSTR_CH1_Icon_png");
    ch2Icon = pages::loadImage ("KSTR_CH2_Icon_png");
    cleanLook = std::make_unique<pages::ImageKnobLookAndFeel> (cleanKnob, pages::ImageKnobLookAndFeel::Angle::fromPosition);
    crunchLook = std::make_unique<pages::ImageKnobLookAndFeel> (crunchKnob, pages::ImageKnobLookAndFeel::Angle::fromPosition);

    // Every knob starts on the clean look; resized switches it when the crunch channel is active.
    for (auto& knob : knobs)
    {
        setUpRotaryKnob (knob, cleanLook.get(), KnobSweep::juceDefault);
        addAndMakeVisible (knob);
    }
    // Index 6 is the Output column in both rows of knobIds, so this tooltip fits either bound
    // channel.
    knobs[6].setTooltip ("Amp Output (post power amp)");

    for (int i = 0; i < numToggles; ++i)
    {
        auto& toggle = toggles[(size_t) i];
        toggle.setClickingTogglesState (true);
        toggle.setButtonText (toggleCaptions[i]);
        // installTextFade reads this property, so the power-amp toggle's off colour is white
        // rather than grey.
        if (i == powerAmp)
            toggle.getProperties().set ("forceWhiteOffText", true);
        toggle.setLookAndFeel (&AdvancedAmpToggleButtonLookAndFeel::instance());
        toggle.setWantsKeyboardFocus (false);
        addAndMakeVisible (toggle);
        registerHoverFade (&toggle, false);
    }
    // Text fades are added only after every toggle is configured.
    for (auto& toggle : toggles)
        installTextFade (toggle);

    // SAFE is bound once here and never reset. attachChannelControls only rebinds indices below
    // safe, and "safeMode" has no per-channel twin.
    toggleAttachments[safe] = pages::makeButtonAttachment (processor.apvts, "safeMode", toggles[safe]);

    // Added hidden; only toggleAdvancedCard shows it.
    addChildComponent (card);

    // The page's buttons show no focus: the pointer's only, so no key presses one unseen.
    for (auto* b : { &advancedButton, &channelButton })
        b->setWantsKeyboardFocus (false);
    addAndMakeVisible (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.setButtonText ("+");
    advancedButton.setLookAndFeel (&PresetSelectorButtonLookAndFeel::instance());
    advancedButton.getProperties().set ("suppressToggleOverlay", true);
    registerHoverFade (&advancedButton, false);
    advancedButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.9f));
    advancedButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white.withAlpha (0.9f));
    // A click already flips the button's own state, and toggleAdvancedCard then sets that state
    // from the card's visibility, so the two agree.
    advancedButton.onClick = [this] { toggleAdvancedCard(); };

    addAndMakeVisible (channelButton);
    // The channel button keeps no state of its own. Each click flips "channelSwitch", and the page
    // reads the channel back through isCrunch.
    channelButton.setClickingTogglesState (false);
    channelButton.setButtonText ({});
    registerHoverFade (&channelButton, false);
    // Drawn by the no-draw look; paintOverChildren paints the channel icon and hover shading over
    // its area instead.
    channelButton.setLookAndFeel (&NoDrawLookAndFeel::instance());
    channelButton.onClick = [this] { pages::toggleBoolParameter (processor.apvts, "channelSwitch"); };

    bypassHotspot.setOpaque (false);
    // The hotspot itself takes the clicks. It paints nothing; the lit switch comes from this
    // page's paint.
    bypassHotspot.setInterceptsMouseClicks (true, false);
    bypassHotspot.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (bypassHotspot);
    bypassHotspot.setEnabled (true);
    bypassHotspot.toFront (false);

    // Binds the current channel and sets the power-amp caption. The resized called by
    // refreshPowerAmpButton gives every child its first bounds.
    attachChannelControls (isCrunch());
    refreshPowerAmpButton();
}

// Members go in reverse order: attachments before their controls, the knobs' looks last.
AmpView::~AmpView() = default;

bool AmpView::isCrunch() const noexcept
{
    // A missing channel parameter reads as clean. Above 0.5 the parameter is on, which means
    // crunch.
    return channelValue != nullptr && channelValue->load() > 0.5f;
}

void AmpView::installTextFade (UserClickAwareButton& toggle)
{
    // The SafePointer lets the lambda outlive the button without touching a deleted one.
    juce::Component::SafePointer<UserClickAwareButton> button (&toggle);
    chainCallbackBefore (toggle.onClick, [button]
    {
        if (button == nullptr)
            return;
        // Attachments send clicks for host and preset changes too: only the user's click fades.
        if (button->isUserClick())
        {
            // The off colour is grey, or white for a toggle flagged forceWhiteOffText. Mixing in
            // the current hover amount lets the fade start or end at the colour the toggle shows
            // under the pointer right now.
            const auto off = (bool) button->getProperties().getWithDefault ("forceWhiteOffText", false) ? juce::Colours::white
                                                                                                     : juce::Colour (0xff6c6e6f);
            const auto hover = off.interpolatedWith (juce::Colour (0xffb6b7b7), getHoverMix (button.getComponent(), false));
            // Turning on fades the text from that colour to white over 150 ms. Turning off runs
            // the same fade in reverse.
            if (button->getToggleState())
                startColourFade (button.getComponent(), hover, juce::Colours::white, 150);
            else
                startColourFade (button.getComponent(), juce::Colours::white, hover, 150);
        }
    });
}

void AmpView::attachChannelControls (bool crunch)
{
    // Every old binding is dropped before new ones are made, so no control stays tied to the
    // previous channel's parameter.
    for (auto& a : knobAttachments)
        a.reset();
    for (int i = 0; i < safe; ++i)
        toggleAttachments[(size_t) i].reset();

    // Example: crunch picks row 1, so knobs[0] binds "ampCh2Gain" and toggles[1] binds "ampCh2" +
    // "Djent" = "ampCh2Djent".
    const auto channel = crunch ? 1 : 0;
    for (int i = 0; i < numKnobs; ++i)
        knobAttachments[(size_t) i] = pages::makeSliderAttachment (processor.apvts, knobIds[channel][i], knobs[(size_t) i]);
    for (int i = 0; i < safe; ++i)
    {
        const auto id = juce::String (crunch ? "ampCh2" : "ampCh1") + toggleSuffixes[i];
        toggleAttachments[(size_t) i] = pages::makeButtonAttachment (processor.apvts, id.toRawUTF8(), toggles[(size_t) i]);
    }
    // Only the first two knobs change meaning between channels, so only their tooltips are
    // rewritten here.
    knobs[0].setTooltip (crunch ? "5830 Gain" : "ampCh1 Vol1");
    knobs[1].setTooltip (crunch ? "5830 Bloom" : "ampCh1 Vol2");
}

void AmpView::refreshPowerAmpButton()
{
    // Reads the active channel's power-amp flag, so this must run again after a channel change for
    // the caption to follow.
    const auto on = pages::isOn (processor.apvts, isCrunch() ? "ampCh2PowerAmp6L6" : "ampCh1PowerAmp6L6");
    toggles[powerAmp].setButtonText (on ? "6973" : "EL84");
    // Relays out the page. The card's width does not change, because resized always measures this
    // toggle with "EL84".
    resized();
}

void AmpView::toggleAdvancedCard()
{
    // Visibility before the change decides the direction: an open card closes and shows "+", a
    // closed one opens and shows "-".
    const auto open = card.isVisible();
    const auto oldCaption = advancedButton.getButtonText();
    const auto newCaption = open ? juce::String ("+") : juce::String ("-");
    // dontSendNotification keeps this sync from firing onClick again, which would toggle the card
    // straight back.
    advancedButton.setToggleState (! open, juce::dontSendNotification);
    advancedButton.setButtonText (newCaption);
    // The old caption is read before the new one is set, so the two can cross-fade over 150 ms.
    startTextCrossFade (&advancedButton, oldCaption, newCaption, 150);
    card.setVisible (! open);
    for (auto& toggle : toggles)
        toggle.setVisible (! open);
    // resized places the toggles only while the card is visible.
    resized();
    repaint();
}

void AmpView::resized()
{
    // The channel is read fresh here and stored. paint then draws that stored channel, so the
    // background always matches the knobs' layout.
    const auto crunch = isCrunch();
    laidOutCrunch = crunch;
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[(size_t) i];
        // Example: knob 8 goes to x 176 + 64 * 8 = 688, y 320 on crunch, and to x 128 + 80 * 8 =
        // 768, y 328 on clean. Each knob is 48 pixels square.
        knob.setBounds (crunch ? 176 + 64 * i : 128 + 80 * i, crunch ? 320 : 328, 48, 48);
        knob.setLookAndFeel (crunch ? crunchLook.get() : cleanLook.get());
    }
    advancedButton.setBounds (48, 516, 40, 40);
    channelButton.setBounds (channelButtonArea);

    std::array<int, numToggles> widths {};
    int total = 0;
    for (int i = 0; i < numToggles; ++i)
    {
        // The power-amp toggle is always measured with "EL84" whichever caption it shows, so
        // changing the caption leaves the card's size alone. Each width adds 16 pixels of padding.
        widths[(size_t) i] = captionWidth (i == powerAmp ? juce::String ("EL84") : toggles[(size_t) i].getButtonText()) + 16;
        total += widths[(size_t) i];
    }
    // Width is 16 pixels of inset, the six toggle widths, five 8-pixel gaps and 16 pixels of
    // inset. The card shares the advanced button's y and is 40 pixels high.
    card.setBounds (96, advancedButton.getY(), 16 + total + 5 * 8 + 16, 40);

    if (card.isVisible())
    {
        auto x = card.getX() + 16;
        // 24-pixel toggles sit centred in the 40-pixel card, (40 - 24) / 2 = 8 pixels below its
        // top.
        const auto y = card.getY() + (card.getHeight() - 24) / 2;
        for (int i = 0; i < numToggles; ++i)
        {
            auto& toggle = toggles[(size_t) i];
            toggle.setBounds (x, y, widths[(size_t) i], 24);
            toggle.setVisible (true);
            // The card was added after the toggles and so lies above them; toFront lifts each
            // toggle over it.
            toggle.toFront (false);
            x += widths[(size_t) i] + 8;
        }
    }
    else
        for (auto& toggle : toggles)
            toggle.setVisible (false);

    // The hotspot follows the channel's switch area and is raised last, above the toggles just
    // brought forward.
    bypassHotspot.setBounds (crunch ? crunchSwitchArea : cleanSwitchArea);
    bypassHotspot.setEnabled (true);
    bypassHotspot.setVisible (true);
    bypassHotspot.toFront (false);
}

void AmpView::paint (juce::Graphics& g)
{
    const auto crunch = laidOutCrunch;
    const auto& background = crunch ? crunchBackground : cleanBackground;
    // A background image that failed to load leaves a flat grey fill.
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colour (0xff555555));

    // The lit switch shows only while the amp is not bypassed. A missing bypass parameter counts
    // as bypassed.
    if (bypassValue == nullptr || bypassValue->load() > 0.5f)
        return;
    const auto& lit = crunch ? crunchSwitch : cleanSwitch;
    if (lit.isValid())
        g.drawImage (lit, (crunch ? crunchSwitchArea : cleanSwitchArea).toFloat());
}

void AmpView::paintOverChildren (juce::Graphics& g)
{
    // The icon follows the last layout's channel, like the background in paint.
    const auto& icon = laidOutCrunch ? ch1Icon : ch2Icon;
    if (icon.isValid())
        g.drawImage (icon, channelButtonArea.toFloat());

    // The shading follows the fading hover mix and peaks at 15 % white at full mix, drawn over the
    // icon.
    const auto mix = getHoverMix (&channelButton, channelButton.isMouseOver (true));
    if (mix > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, mix * 0.15f)));
        g.fillRoundedRectangle (channelButton.getBounds().toFloat(), 12.0f);
    }
}
