/*
 * Builds the preset bar's modal dialogs: a dimmed overlay that covers its parent and centres one
 * card, a card base with a header and title, and three cards (a name prompt, a confirmation and a
 * notice). Each show function creates an overlay and wraps the caller's callbacks so that only the
 * first answer runs. That answer then posts the overlay's removal and deletion, and the parent
 * holds the overlay until then. Keys go to the topmost dialog layer, and each Return is judged by
 * a gate that keyStateChanged feeds. OverlayDialogPresenter maps the DialogPresenter calls onto
 * these functions, through one static instance.
 */
#include "PresetDialogs.h"

#include "kit/CardPainter.h"
#include "kit/EmbeddedFonts.h"
#include "kit/WrappedMessageText.h"

#include <cmath>

namespace Orvane::presets
{
namespace
{
const juce::Colour dark (0xff2d2d2d), accent (0xffd368ac), cream (0xfff2f0e9), messageText (0xffe6e3da),
    separatorColour (0xff2e2e2e), track (0xff383838);

// Every card is 640 wide; 224 is the name prompt's height and the least height a message card
// gets.
constexpr int dialogWidth = 640, dialogHeight = 224;

// Escape counts only without shift, ctrl or alt; with any of these the dialogs leave the key to
// other handlers.
bool isPlain (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// Between the title's separator and the buttons, clear of both.
constexpr int messageTop = 62, messageSideMargin = 14, roomAroundMessage = 124;
// The tallest card: it still fits the editor with the top bar above it.
constexpr int maxMessageDialogHeight = 520;

// The same font measures the message in messageDialogHeight and draws it in paintMessage, so the
// card's height matches what is painted.
juce::Font messageFont() { return makeMontserratMediumFont (16.0f); }

// Tall enough to hold the message wrapped at its full size; only a message taller than the
// tallest card is set smaller when painted.
int messageDialogHeight (const juce::String& message)
{
    // The text wraps at 640 - 2 * 14 = 612 px. A wrapped height of 40 gives 124 + 40 = 164, which
    // is raised to 224. A height of 500 gives 624, which is cut to 520, and paintMessage then sets
    // that text smaller.
    const WrappedMessage wrapped { messageFont(), wrapMessageLines (message, messageFont(), (float) (dialogWidth - 2 * messageSideMargin)) };
    return juce::jlimit (dialogHeight, maxMessageDialogHeight, roomAroundMessage + (int) std::ceil (wrapped.height()));
}

void paintMessage (juce::Graphics& g, const juce::String& message, int w, int h)
{
    // Wrapped, and set smaller when it needs more room: a path squeezed sideways cannot be read.
    const juce::Rectangle<float> area ((float) messageSideMargin, (float) messageTop, (float) juce::jmax (w - 2 * messageSideMargin, 0),
                                       (float) juce::jmax (h - roomAroundMessage, 0));
    g.setColour (messageText);
    drawWrappedMessage (g, fitMessage (message, messageFont(), area.getWidth(), area.getHeight(), 12.0f), area);
}

// Removes and deletes an overlay, posted so the click or key that answered it has finished.
void closeOverlay (juce::Component::SafePointer<ModalOverlay> overlay)
{
    juce::MessageManager::callAsync ([overlay]
    {
        // If the overlay was deleted before this message ran, the safe pointer is null and nothing
        // more happens.
        auto* o = overlay.getComponent();
        if (o == nullptr)
            return;
        if (auto* parent = o->getParentComponent())
        {
            // The cursor is reset and the overlay removed before deletion; forceMouseCursorUpdate
            // makes the pointer take the cursor of whatever is now under it.
            parent->setMouseCursor (juce::MouseCursor::NormalCursor);
            parent->removeChildComponent (o);
            juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
            // A dialog still open takes the keys (the framework handed them to the parent).
            dialoglayers::focusTopmost (*parent);
        }
        // It is deleted even when it has no parent, since nothing else owns it.
        delete o;
    });
}

// Wraps one dialog's callbacks so only the first answer runs, then closes the overlay.
struct AnswerOnce
{
    // A safe pointer, so a wrapped callback that runs after the overlay is gone skips closing it.
    juce::Component::SafePointer<ModalOverlay> overlay;
    // One flag is shared by every callback wrapped from the same AnswerOnce, so a confirm and a
    // cancel on one dialog together run at most once.
    std::shared_ptr<bool> answered = std::make_shared<bool> (false);

    std::function<void()> wrap (std::function<void()> callback) const
    {
        return [overlay = overlay, answered = answered, callback = std::move (callback)]
        {
            // The flag is set before the callback runs, so a second click or key that arrives
            // during or after the first answer is ignored.
            if (*answered)
                return;
            *answered = true;
            if (callback)
                callback();
            if (overlay != nullptr)
                closeOverlay (overlay);
        };
    }

    // The same as wrap, for callbacks that take the prompt's text.
    std::function<void (const juce::String&)> wrapText (std::function<void (const juce::String&)> callback) const
    {
        return [overlay = overlay, answered = answered, callback = std::move (callback)] (const juce::String& text)
        {
            if (*answered)
                return;
            *answered = true;
            if (callback)
                callback (text);
            if (overlay != nullptr)
                closeOverlay (overlay);
        };
    }
};

void present (juce::Component& parent, ModalOverlay* overlay, std::unique_ptr<juce::Component> dialog, juce::Component* focusTarget)
{
    // The dialog goes in before the overlay has a parent; its bounds are then set by
    // parentHierarchyChanged when it is added.
    overlay->setDialog (std::move (dialog), focusTarget);
    overlay->setVisible (true);
    // addChildComponent keeps the overlay's own visibility, so it is made visible before being
    // added.
    parent.addChildComponent (overlay);  // the parent holds it; its close message deletes it
    overlay->setVisible (true);
}
} // namespace

//==============================================================================
ModalOverlay::ModalOverlay()
{
    setOpaque (false);
    // It takes clicks for itself and its children, so clicks on the dimmed area never reach the
    // editor below.
    setInterceptsMouseClicks (true, true);
    // Clicking the dimmed area leaves keyboard focus where it is, in the dialog or its field.
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

ModalOverlay::~ModalOverlay()
{
    // The focus target is cleared before the dialog it lives in is destroyed.
    focusTarget = nullptr;
    dialog.reset();
}

void ModalOverlay::setDialog (std::unique_ptr<juce::Component> newDialog, juce::Component* newFocusTarget)
{
    dialog = std::move (newDialog);
    focusTarget = newFocusTarget;
    if (dialog != nullptr)
        addAndMakeVisible (*dialog);
    // With no parent yet, the size is left to parentHierarchyChanged; resized still centres the
    // dialog in whatever bounds there are.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
    resized();
}

void ModalOverlay::parentHierarchyChanged()
{
    auto* parent = getParentComponent();
    // The overlay is also told when it is removed, and then there is nothing to size.
    if (parent == nullptr)
        return;
    setBounds (0, 0, parent->getWidth(), parent->getHeight());
    // It is brought to the front without taking focus; focusTopmost decides who gets the keys.
    toFront (false);
    // Usually this dialog; a dialog above it in the window (the standalone's message) keeps the keys.
    dialoglayers::focusTopmost (*this);
}

void ModalOverlay::focusDialog()
{
    // The named target (the name prompt's field) comes first; without one, the dialog itself takes
    // focus.
    if (focusTarget != nullptr && focusTarget->isShowing())
        focusTarget->grabKeyboardFocus();
    else if (dialog != nullptr && dialog->isShowing())
        dialog->grabKeyboardFocus();
}

bool ModalOverlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys the dialog leaves go on to the parent, whose shortcuts rest while it is open.
    return dialoglayers::keepTabInside (*this, key);
}

void ModalOverlay::paint (juce::Graphics& g)
{
    // A half-transparent black dims everything under the dialog.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void ModalOverlay::resized()
{
    if (dialog == nullptr)
        return;
    auto w = dialog->getWidth(), h = dialog->getHeight();
    // A dialog with no size yet falls back to 640 x 384. For an 800 x 600 overlay and a 640 x 224
    // dialog, the dialog goes at (80, 188).
    if (w <= 0)
        w = 640;
    if (h <= 0)
        h = 384;
    dialog->setBounds (getWidth() / 2 - w / 2, getHeight() / 2 - h / 2, w, h);
}

//==============================================================================
OrvDialogBase::OrvDialogBase (const juce::String& t) : title (t)
{
    headerLabel.setText ("Orvane  |", juce::dontSendNotification);
    headerLabel.setFont (makeMontserratBoldFont (16.0f));
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (makeMontserratMediumFont (16.0f));
    for (auto* label : { &headerLabel, &titleLabel })
    {
        label->setColour (juce::Label::textColourId, cream);
        label->setJustificationType (juce::Justification::centredLeft);
        // The labels let clicks through to the card.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }
    // The card takes focus so that its keyPressed gets Escape and Return.
    setWantsKeyboardFocus (true);
}

void OrvDialogBase::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto style = makeDefaultCardStyle();
    style.cornerRadius = 12.0f;
    paintCard (g, getLocalBounds().toFloat(), style);
    g.setColour (separatorColour);
    // A 1 px separator inset 12 px on each side, at y 48, or at the bottom of a card shorter than
    // that.
    g.fillRect (12, juce::jmin (h, 48), w - 24, 1);
}

bool OrvDialogBase::keyStateChanged (bool isKeyDown)
{
    // Every key up and down is passed to the gate so it can later judge whether a Return press
    // answers; returning false leaves the key event to others.
    returnKeyGate.keyStateChanged (isKeyDown);
    return false;
}

void OrvDialogBase::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto rowWidth = juce::jmax (w - 24, 0);
    // Rows are 36 tall, or h - 12 on a card shorter than 48, and never negative.
    const auto rowHeight = juce::jmax (0, h < 48 ? h - 12 : 36);
    // The header is as wide as its text plus the label's border, so the title starts right after
    // it; neither goes past the row width.
    const auto headerWidth = juce::jmin (rowWidth, (int) std::ceil (headerLabel.getFont().getStringWidthFloat (headerLabel.getText())
                                                                    + (float) headerLabel.getBorderSize().getLeftAndRight()));
    headerLabel.setBounds (12, 6, headerWidth, rowHeight);
    titleLabel.setBounds (12 + headerWidth, 6, rowWidth - headerWidth, rowHeight);
}

//==============================================================================
DialogButton::DialogButton (const juce::String& text) : HoverFadeButton (text.toUpperCase())
{
    // Buttons never take keyboard focus, so keys keep reaching the card's or the field's
    // keyPressed.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void DialogButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    const auto bounds = getLocalBounds().toFloat();
    // The fill blends from dark toward accent with the hover fade and is full accent while
    // pressed, with a half-white wash on top.
    g.setColour (dark.interpolatedWith (accent, isButtonDown ? 1.0f : getHoverMix()));
    g.fillRoundedRectangle (bounds, 12.0f);
    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.fillRoundedRectangle (bounds, 12.0f);
    }
    g.setColour (juce::Colours::white);
    g.setFont (makeMontserratMediumFont (16.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void OrvNamePrompt::FocusTextEditor::focusGained (FocusChangeType cause)
{
    // The editor's own handling runs first; the callbacks then only switch the background's
    // outline.
    juce::TextEditor::focusGained (cause);
    if (onFocusGained)
        onFocusGained();
}

void OrvNamePrompt::FocusTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (onFocusLost)
        onFocusLost();
}

bool OrvNamePrompt::FocusTextEditor::keyPressed (const juce::KeyPress& key)
{
    // In single-line mode a Return-like key is declined here, so it goes on to
    // OrvNamePrompt::keyPressed, which confirms through the gate.
    if (! getReturnKeyStartsNewLine() && DialogReturnKey::isReturnLike (key))
        return false;
    return juce::TextEditor::keyPressed (key);
}

void OrvNamePrompt::EditorBg::paint (juce::Graphics& g)
{
    g.setColour (dark);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    if (focused)
    {
        g.setColour (juce::Colours::white);
        // A 1 px stroke inset by half a pixel lands on whole pixels inside the bounds.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f), juce::jmax (0.0f, (float) getHeight() - 1.0f), 12.0f, 1.0f);
    }
}

OrvNamePrompt::OrvNamePrompt (const juce::String& t, const juce::String& message, const juce::String& defaultText,
                              std::function<void (const juce::String&)> confirmCallback, std::function<void()> cancelCallback)
    : OrvDialogBase (t), onConfirm (std::move (confirmCallback)), onCancel (std::move (cancelCallback)), offeredText (defaultText)
{
    setSize (dialogWidth, dialogHeight);

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setFont (makeMontserratMediumFont (15.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (messageLabel);

    addAndMakeVisible (fieldBackground);
    field.setFont (makeMontserratMediumFont (16.0f));
    // singleLine chooses the mode: in single-line mode the text is selected on focus, centred, and
    // Return does not start a new line.
    field.setSelectAllWhenFocused (singleLine);
    field.setMultiLine (! singleLine, ! singleLine);
    field.setReturnKeyStartsNewLine (! singleLine);
    field.setJustification (singleLine ? juce::Justification::centred : juce::Justification::topLeft);
    field.setText (defaultText, false);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    field.setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x42));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    field.setColour (juce::CaretComponent::caretColourId, accent);
    field.setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    field.setColour (juce::ScrollBar::trackColourId, track);
    field.applyColourToAllText (juce::Colours::white);
    field.onFocusGained = [this] { fieldBackground.focused = true; fieldBackground.repaint(); };
    field.onFocusLost = [this] { fieldBackground.focused = false; fieldBackground.repaint(); };
    // Escape typed in the field cancels just as the card's Escape does.
    field.onEscapeKey = [this] { if (onCancel) onCancel(); };
    addAndMakeVisible (field);

    saveButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { if (onCancel) onCancel(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);
}

void OrvNamePrompt::confirm()
{
    // Kept as offered, the text comes back untouched, so the caller can tell a kept name from a
    // typed one.
    const auto text = field.getText();
    // An offered " Lead " left alone comes back as " Lead ", while a typed " Lead " comes back as
    // "Lead".
    if (onConfirm)
        onConfirm (text == offeredText ? text : text.trim());
}

void OrvNamePrompt::parentHierarchyChanged()
{
    // This runs once, on the first time the prompt gets a parent; the focus step is posted so that
    // the overlay is in place first.
    if (focusRequested || getParentComponent() == nullptr)
        return;
    focusRequested = true;
    juce::Component::SafePointer<FocusTextEditor> safeField (&field);
    juce::MessageManager::callAsync ([safeField]
    {
        if (auto* f = safeField.getComponent())
        {
            // focusTopmost is used so that a dialog above this one keeps the keys; the text is
            // selected either way.
            if (f->isShowing())
                dialoglayers::focusTopmost (*f);
            f->setCaretPosition (0);
            f->selectAll();
        }
    });
}

bool OrvNamePrompt::keyPressed (const juce::KeyPress& key)
{
    // Escape cancels here whatever modifiers are held.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (onCancel)
            onCancel();
        return true;
    }
    if (DialogReturnKey::isReturnLike (key))
    {
        // Every Return-like key is taken, and it confirms only when the gate lets it answer; other
        // keys return false and reach the overlay.
        if (returnKeyGate.answers (key))
            confirm();
        return true;
    }
    return false;
}

void OrvNamePrompt::resized()
{
    OrvDialogBase::resized();
    const auto w = getWidth(), h = getHeight();
    auto top = juce::jmin (h, 48);
    // The content is centred below the header. At h = 224, top = 48 + (224 - 48 - 122) / 2 = 75,
    // so the message sits at y 65 and the field spans y 95 to 127.
    top += juce::jmax ((h - top - 122) / 2, 0);
    messageLabel.setBounds (12, top - 10, juce::jmax (w - 24, 0), 16);
    fieldBackground.setBounds (24, top + 20, juce::jmax (w - 48, 0), 32);
    field.setBounds (fieldBackground.getBounds());
    // Two 128 px buttons with a 20 px gap take 276 px; on a 640 card x0 = 182.
    const auto x0 = (w - 276) / 2;
    saveButton.setBounds (x0, h - 54, 128, 32);
    cancelButton.setBounds (x0 + 148, h - 54, 128, 32);
}

//==============================================================================
OrvOK::OrvOK (const juce::String& t, const juce::String& m, std::function<void()> okCallback, const juce::String& buttonText)
    : OrvDialogBase (t), onOk (std::move (okCallback)), message (m), button (buttonText.isEmpty() ? juce::String ("OK") : buttonText)
{
    // An empty button text becomes "OK", and the height grows with the message.
    setSize (dialogWidth, messageDialogHeight (message));
    button.onClick = [this] { if (onOk) onOk(); };
    addAndMakeVisible (button);
}

void OrvOK::paintOverChildren (juce::Graphics& g)
{
    // The message is painted over the children, in the area that paintMessage keeps above the
    // button row.
    paintMessage (g, message, getWidth(), getHeight());
}

bool OrvOK::keyPressed (const juce::KeyPress& key)
{
    // A plain Escape always answers; any other key is left to the gate. A Return-like key is taken
    // even when it does not answer, while an Escape with modifiers is left to others.
    const auto answers = key.getKeyCode() == juce::KeyPress::escapeKey ? isPlain (key) : returnKeyGate.answers (key);
    if (answers && onOk)
        onOk();
    return answers || DialogReturnKey::isReturnLike (key);
}

void OrvOK::resized()
{
    OrvDialogBase::resized();
    button.setBounds ((getWidth() - 128) / 2, getHeight() - 54, 128, 32);
}

//==============================================================================
OrvConfirm::OrvConfirm (const juce::String& t, const juce::String& m, std::function<void()> confirmCallback,
                        std::function<void()> cancelCallback, const juce::String& confirmText, const juce::String& cancelText)
    : OrvDialogBase (t), onConfirm (std::move (confirmCallback)), onCancel (std::move (cancelCallback)), message (m),
      confirmButton (confirmText.isEmpty() ? juce::String ("OK") : confirmText),
      cancelButton (cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText)
{
    setSize (dialogWidth, messageDialogHeight (message));
    confirmButton.onClick = [this] { if (onConfirm) onConfirm(); };
    cancelButton.onClick = [this] { if (onCancel) onCancel(); };
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
}

void OrvConfirm::paintOverChildren (juce::Graphics& g)
{
    paintMessage (g, message, getWidth(), getHeight());
}

bool OrvConfirm::keyPressed (const juce::KeyPress& key)
{
    // An Escape with modifiers returns false and goes on to the overlay.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (! isPlain (key))
            return false;
        if (onCancel)
            onCancel();
        return true;
    }
    if (DialogReturnKey::isReturnLike (key))
    {
        // Return is taken even when the gate holds it back, so it never reaches the parent's
        // shortcuts.
        if (returnKeyGate.answers (key) && onConfirm)
            onConfirm();
        return true;
    }
    return false;
}

void OrvConfirm::resized()
{
    OrvDialogBase::resized();
    const auto x0 = (getWidth() - 276) / 2;
    confirmButton.setBounds (x0, getHeight() - 54, 128, 32);
    cancelButton.setBounds (x0 + 148, getHeight() - 54, 128, 32);
}

//==============================================================================
void showPresetNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                           const juce::String& defaultText, std::function<void (const juce::String&)> onConfirm,
                           std::function<void()> onCancel)
{
    auto* overlay = new ModalOverlay();
    // The overlay is held through a raw pointer until present hands it to the parent; AnswerOnce
    // keeps only a safe pointer to it.
    AnswerOnce once { overlay };
    auto prompt = std::make_unique<OrvNamePrompt> (title, message, defaultText, once.wrapText (std::move (onConfirm)),
                                                   once.wrap (std::move (onCancel)));
    // The text field is the focus target, so focusDialog puts the caret in it rather than on the
    // card.
    auto* focusTarget = &prompt->getTextField();
    present (parent, overlay, std::move (prompt), focusTarget);
}

void showPresetConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                        std::function<void()> onConfirm, std::function<void()> onCancel, const juce::String& confirmText,
                        const juce::String& cancelText)
{
    auto* overlay = new ModalOverlay();
    AnswerOnce once { overlay };
    // With no focus target, the card itself takes focus and answers Escape and Return.
    present (parent, overlay,
             std::make_unique<OrvConfirm> (title, message, once.wrap (std::move (onConfirm)), once.wrap (std::move (onCancel)),
                                           confirmText, cancelText),
             nullptr);
}

void showPresetMessage (juce::Component& parent, const juce::String& title, const juce::String& message,
                        std::function<void()> onOk, const juce::String& buttonText)
{
    auto* overlay = new ModalOverlay();
    AnswerOnce once { overlay };
    present (parent, overlay, std::make_unique<OrvOK> (title, message, once.wrap (std::move (onOk)), buttonText), nullptr);
}

namespace
{
// Holds no state; each call forwards to the matching show function, which places the overlay on
// the given parent.
struct OverlayDialogPresenter final : DialogPresenter
{
    void showNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                         const juce::String& defaultText, std::function<void (const juce::String&)> onConfirm,
                         std::function<void()> onCancel) override
    {
        showPresetNamePrompt (parent, title, message, defaultText, std::move (onConfirm), std::move (onCancel));
    }

    void showConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                      std::function<void()> onConfirm, std::function<void()> onCancel, const juce::String& confirmText,
                      const juce::String& cancelText) override
    {
        showPresetConfirm (parent, title, message, std::move (onConfirm), std::move (onCancel), confirmText, cancelText);
    }

    void showMessage (juce::Component& parent, const juce::String& title, const juce::String& message, std::function<void()> onOk,
                      const juce::String& buttonText) override
    {
        showPresetMessage (parent, title, message, std::move (onOk), buttonText);
    }
};
} // namespace

DialogPresenter& getOverlayDialogPresenter()
{
    // A function-local static, built on first use, so every caller shares one presenter.
    static OverlayDialogPresenter presenter;
    return presenter;
}
} // namespace Orvane::presets
