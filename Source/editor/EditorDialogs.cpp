/*
 * Runs the editor's stack of modal dialogs. showOkDialog wraps an OK dialog's content in a
 * DialogHost that covers the whole editor, keeps it in openDialogs and gives it keyboard focus
 * unless a dialog above it already holds the keys. The content closes itself through the host's
 * closeAction, which reaches closeDialog only while both editor and host still exist and the
 * editor is not closing. closeDialog and closeAllDialogs clear the look-and-feel and remove each
 * host before dropping ownership, and bringOverlaysToFront restacks the tuner layers and then
 * every dialog, so the newest dialog is on top.
 */
#include "EditorOverlays.h"

#include "tuner/TunerComponent.h"

// The host takes every click for itself and its children and is a keyboard focus container, so the
// editor behind it gets neither clicks nor keys.
KestrumAmpAudioProcessorEditor::DialogHost::DialogHost (std::unique_ptr<juce::Component> c)
{
    setOpaque (false);
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setContent (std::move (c));
}

void KestrumAmpAudioProcessorEditor::DialogHost::setContent (std::unique_ptr<juce::Component> newContent)
{
    // The old content is detached as a child before the unique_ptr replaces it, so it is never
    // destroyed while still attached.
    if (content != nullptr)
        removeChildComponent (content.get());
    content = std::move (newContent);
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        resized();
    }
}

void KestrumAmpAudioProcessorEditor::DialogHost::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
}

void KestrumAmpAudioProcessorEditor::DialogHost::resized()
{
    if (content == nullptr)
        return;
    // Content with no size yet is shown at 640 by 384 and centred; in a 1000 by 600 editor it
    // lands at (180, 108).
    auto w = content->getWidth(), h = content->getHeight();
    if (w <= 0 || h <= 0)
    {
        w = 640;
        h = 384;
    }
    content->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2, w, h);
}

bool KestrumAmpAudioProcessorEditor::DialogHost::keyPressed (const juce::KeyPress& key)
{
    if (dialoglayers::keepTabInside (*this, key))
        return true;
    // Only modal-kind content answers Escape and Return; any other key or content passes the press
    // on.
    auto* modal = dynamic_cast<OrvDravoModalContent*> (content.get());
    if (modal == nullptr)
        return false;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        modal->cancel();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // A content that keeps plain Return for itself is submitted with Ctrl+Return.
        const auto accepts = modal->acceptsReturnKey();
        if (! accepts && ! key.getModifiers().isCtrlDown())
            return false;
        // The gate decides whether this press submits, and the key is consumed either way, so a
        // held Return does not reach the editor.
        if (accepts ? returnKeyGate.answers (key) : returnKeyGate.isFreshPress (key))
            modal->submit();
        return true;
    }
    return false;
}

bool KestrumAmpAudioProcessorEditor::DialogHost::keyStateChanged (bool isKeyDown)
{
    // Feeds presses and releases to the gate; returning false leaves the change visible to other
    // listeners.
    returnKeyGate.keyStateChanged (isKeyDown);
    return false;
}

//==============================================================================
KestrumAmpAudioProcessorEditor::OverlayClickCatcher::OverlayClickCatcher (std::function<void()> onClick)
    : callback (std::move (onClick))
{
    setOpaque (false);
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
}

void KestrumAmpAudioProcessorEditor::OverlayClickCatcher::mouseDown (const juce::MouseEvent&)
{
    if (callback)
        callback();
}

//==============================================================================
void KestrumAmpAudioProcessorEditor::showMessage (juce::String title, juce::String message, std::function<void()> onDismiss)
{
    showOkDialog (std::move (title), std::move (message), std::move (onDismiss), "OK");
}

void KestrumAmpAudioProcessorEditor::showOkDialog (juce::String title, juce::String message, std::function<void()> onOk,
                                                   juce::String buttonText)
{
    auto host = std::make_unique<DialogHost>();
    host->setLookAndFeel (&OrvDravoDialogLookAndFeel::instance());

    juce::Component::SafePointer<KestrumAmpAudioProcessorEditor> safeEditor (this);
    juce::Component::SafePointer<DialogHost> safeHost (host.get());
    host->closeAction = [safeEditor, safeHost]
    {
        // The checks run when the action fires, because the content may call it after the editor
        // or host is gone or during the editor's teardown.
        if (safeEditor == nullptr || safeHost == nullptr || safeEditor->isClosing.load())
            return;
        safeEditor->closeDialog (safeHost.getComponent());
    };

    host->setContent (std::make_unique<OrvDravoOkDialogContent> (std::move (title), std::move (message), host->closeAction,
                                                                 std::move (onOk), buttonText.isEmpty() ? juce::String ("OK") : buttonText));
    addAndMakeVisible (*host);
    // Covering the editor's full bounds lets the dim and the click swallowing reach every part of
    // it.
    host->setBounds (getLocalBounds());

    auto* shown = host.get();
    // Stored before the restack, so the new host is raised last and ends up topmost.
    openDialogs.push_back (std::move (host));
    bringOverlaysToFront();
    // A dialog already above this one (the standalone's own message) keeps the keys.
    if (! dialoglayers::focusTopmost (*shown))
        shown->grabKeyboardFocus();
}

void KestrumAmpAudioProcessorEditor::closeDialog (DialogHost* host)
{
    const auto it = std::find_if (openDialogs.begin(), openDialogs.end(), [host] (const auto& h) { return h.get() == host; });
    if (it == openDialogs.end())
        return;

    // The action is dropped and the look-and-feel cleared from the host's whole tree before it
    // leaves the editor.
    host->closeAction = nullptr;
    clearLookAndFeelRecursively (*host);
    removeChildComponent (host);
    // Moving ownership into a local keeps the host alive until this method returns, after the
    // erase and the refocus.
    const auto closing = std::move (*it);
    openDialogs.erase (it);

    if (isClosing.load())
        return;

    bringOverlaysToFront();
    // The dialog now on top takes the keys, whichever kind it is; only the last one hands them
    // back to the editor.
    if (! dialoglayers::focusTopmost (*this))
        grabKeyboardFocus();
}

void KestrumAmpAudioProcessorEditor::closeAllDialogs()
{
    // The same teardown as closeDialog for each host, without any refocus or restacking; clear()
    // then destroys them all.
    for (auto& host : openDialogs)
    {
        host->closeAction = nullptr;
        clearLookAndFeelRecursively (*host);
        removeChildComponent (host.get());
    }
    openDialogs.clear();
}

void KestrumAmpAudioProcessorEditor::bringOverlaysToFront()
{
    // Raised in order, tuner catcher, tuner overlay, then dialogs oldest first, each above the
    // last, without taking focus.
    if (tunerClickCatcher != nullptr)
        tunerClickCatcher->toFront (false);
    if (tunerOverlay != nullptr)
        tunerOverlay->toFront (false);
    for (auto& host : openDialogs)
        host->toFront (false);
}
