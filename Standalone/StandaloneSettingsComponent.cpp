/*
 * Builds the standalone's audio settings card and the dimmed overlay that hosts it. The card lays
 * out a header, the device selector and a row of buttons, 644 px wide, with a height that follows
 * the selector. The mute button appears only when the holder flags a possible feedback loop; it is
 * tied to the holder's mute value. StandaloneSettingsHost dims the area behind the card, centres
 * the card, and turns Escape or a click outside it into onDismiss. makeSettingsHost routes the
 * card's Close button to the same onDismiss, so every way of closing reaches the content component
 * through one callback.
 */
#include "StandaloneSettingsComponent.h"

#include "kit/CardPainter.h"
#include "kit/EmbeddedFonts.h"

namespace juce::kestrum_standalone
{
StandaloneSettingsComponent::StandaloneSettingsComponent (OrvStandalonePluginHolder& h, AudioDeviceManager& manager,
                                                          int minInputChannels, int maxOutputChannels)
    : holder (h),
      muteValue (h.getMuteInputValue()),
      selector (manager, minInputChannels, maxOutputChannels, &lookAndFeel, h.settings.get())
{
    // Every child without its own look-and-feel draws with the settings look; the two header
    // labels get headerLook instead.
    setLookAndFeel (&lookAndFeel);

    const auto headerColour = Colour::fromString ("FFF2F0E9");
    makerLabel.setText ("Orvane  |", dontSendNotification);
    makerLabel.setFont (makeMontserratBoldFont (16.0f));
    titleLabel.setText ("Audio Settings", dontSendNotification);
    titleLabel.setFont (makeMontserratMediumFont (16.0f));
    for (auto* label : { &makerLabel, &titleLabel })
    {
        label->setColour (Label::textColourId, headerColour);
        label->setJustificationType (Justification::centredLeft);
        label->setBorderSize ({});
        label->setLookAndFeel (&headerLook);
        addAndMakeVisible (label);
    }
    addAndMakeVisible (selector);

    // The card's buttons show no focus: the pointer's only. A Tab round the card and a Return
    // once unmuted the input on a button nobody saw chosen.
    for (auto* b : { &closeButton, &resetButton, &muteButton })
        b->setWantsKeyboardFocus (false);
    addAndMakeVisible (closeButton);
    attachHoverAnimator (closeButton);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
        else if (auto* dialog = findParentComponentOfClass<DialogWindow>())
            dialog->exitModalState (0);
    };
    addAndMakeVisible (resetButton);
    attachHoverAnimator (resetButton);
    resetButton.onClick = [this] { selector.resetAudio(); };

    muteValue.addListener (this);
    if (holder.processorHasPotentialFeedbackLoop)
    {
        addAndMakeVisible (muteButton);
        muteButton.getProperties().set ("dangerWhenOn", true);
        attachHoverAnimator (muteButton);
        // The click only flips the shared mute value; the button's toggle state and text are set
        // in updateMuteButton.
        muteButton.onClick = [this] { muteValue = ! (bool) muteValue.getValue(); };
        updateMuteButton();
    }
    fitToSelector();
}

StandaloneSettingsComponent::~StandaloneSettingsComponent()
{
    muteValue.removeListener (this);
    // Look-and-feel pointers are cleared before the member look-and-feel objects are destroyed,
    // which JUCE otherwise asserts on.
    makerLabel.setLookAndFeel (nullptr);
    titleLabel.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The height is the selector's plus 112 (16 px margins at top and bottom, a 32 px header, a 48 px
// footer), never less than 608, which matches the space resized gives the selector.
void StandaloneSettingsComponent::fitToSelector() { setSize (644, jmax (608, selector.getHeight() + 112)); }

void StandaloneSettingsComponent::updateMuteButton()
{
    const auto muted = (bool) muteValue.getValue();
    muteButton.setToggleState (muted, dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    repaint();
}

void StandaloneSettingsComponent::childBoundsChanged (Component* child)
{
    // Only the selector's size drives the card's size; other children resizing changes nothing.
    if (child != &selector)
        return;
    const auto before = getBounds();
    fitToSelector();
    // Every refresh sizes the selector on its own; when the card keeps its size nothing else would
    // hand the selector its slot back, and the channel areas would be cut off on the right.
    if (getBounds() == before)
        resized();
}

void StandaloneSettingsComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The header and footer are clamped, so a very short card gives the selector 0 rather than a
    // negative height. For example, h = 608 gives b = 576 and a 496 px selector.
    const auto a = jmax (w - 32, 0), b = jmax (h - 32, 0);
    const auto header = jmin (b, 32);
    const auto footer = jmin (b - header, 48);
    const auto selectorHeight = b - header - footer;

    const auto makerWidth = jmin (a, (int) std::ceil (makerLabel.getFont().getStringWidthFloat (makerLabel.getText())));
    makerLabel.setBounds (16, 8, makerWidth, header);
    titleLabel.setBounds (16 + makerWidth, 8, a - makerWidth, header);
    selector.setBounds (16, header + 16, a, selectorHeight);

    const auto y = header + 16 + selectorHeight + 8;
    // Close ends at w - 16 (a - 94 + 110 = a + 16). Reset is centred in the gap between the mute
    // button (or the left margin) and Close. For example, w = 644 with mute gives closeX = 518 and
    // puts reset at 126 + 130 = 256.
    const auto closeX = a - 94;
    closeButton.setBounds (closeX, y, 110, 32);
    auto left = 16;
    if (muteButton.isVisible())
    {
        muteButton.setBounds (16, y, 110, 32);
        left = muteButton.getRight();
    }
    resetButton.setBounds (left + jmax (closeX - left - 132, 0) / 2, y, 132, 32);
}

void StandaloneSettingsComponent::paint (Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), makeDefaultCardStyle());
    g.setColour (StandaloneColours::settingsDivider.withAlpha ((uint8) 0xD9));
    // A faint line under the header, 16 px in from each side, kept inside the card when the card
    // is shorter than 48 px.
    g.fillRect (16, jmin (getHeight(), 48), getWidth() - 32, 1);
}

// ------------------------------------------------------------------------------------------------
StandaloneSettingsHost::StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> c) : card (std::move (c))
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*card);
}

StandaloneSettingsHost::~StandaloneSettingsHost()
{
    // Cleared before the card is destroyed, because the card's onClose calls back into this host;
    // no dismissal can then run during teardown.
    onDismiss = nullptr;
    card.reset();
}

void StandaloneSettingsHost::paint (Graphics& g) { g.fillAll (Colours::black.withAlpha ((uint8) 0x80)); }

void StandaloneSettingsHost::resized()
{
    // The card is centred at its own size, or at 580×544 until it has one.
    const auto size = card->getWidth() > 0 && card->getHeight() > 0 ? card->getLocalBounds() : Rectangle<int> (580, 544);
    card->setBounds ((getWidth() - size.getWidth()) / 2, (getHeight() - size.getHeight()) / 2, size.getWidth(),
                     size.getHeight());
}

bool StandaloneSettingsHost::keyPressed (const KeyPress& key)
{
    // dialoglayers::keepTabInside gets the key first. Then Escape dismisses, and any other key is
    // passed on to the parent.
    if (dialoglayers::keepTabInside (*this, key))
        return true;
    if (key.getKeyCode() != KeyPress::escapeKey)
        return false;
    if (onDismiss)
        onDismiss();
    return true;
}

void StandaloneSettingsHost::mouseUp (const MouseEvent& e)
{
    // Releasing the mouse anywhere on the dimmed area outside the card dismisses the overlay.
    if (! card->getBounds().contains (e.getEventRelativeTo (this).getPosition()) && onDismiss)
        onDismiss();
}

std::unique_ptr<StandaloneSettingsHost> makeSettingsHost (std::unique_ptr<StandaloneSettingsComponent> card,
                                                          Component::SafePointer<Component> content,
                                                          std::function<void (Component&)> closeInContent)
{
    auto host = std::make_unique<StandaloneSettingsHost> (std::move (card));
    // content is a SafePointer, so once the content component is deleted, dismissing does nothing.
    host->onDismiss = [content, closeInContent]
    {
        if (auto* c = content.getComponent())
            closeInContent (*c);
    };
    auto* raw = host.get();
    // A raw pointer is enough because the host owns the card, so the card cannot outlive it. Close
    // then takes the same path as Escape and a click outside.
    host->getCard().onClose = [raw] { if (raw->onDismiss) raw->onDismiss(); };
    return host;
}
} // namespace juce::kestrum_standalone
