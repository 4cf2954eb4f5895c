/*
 * Fills the standalone window: the banner on top, the processor's editor below it, and, when open,
 * the settings card and a message dialog laid over both. The banner's callbacks are wired to the
 * plugin holder. Muting during a take ends the take first, and REC either stops a take, starts
 * one, or first asks for a recordings folder. The content listens to the editor so that its own
 * size follows the editor's, and resizingEditor keeps that from looping back when resized moves
 * the editor. Overlays are removed from posted messages, and keyboard focus then returns to the
 * topmost dialog or the editor.
 */
#include "StandaloneContent.h"

#include "OrvStandaloneWindow.h"

namespace juce::kestrum_standalone
{
StandaloneContent::StandaloneContent (OrvStandaloneWindow& w)
    : window (w), banner (w.getPluginHolder().getMuteInputValue(), w.getPluginHolder().getRecordingValue(),
                            w.getPluginHolder().getAudioRunningValue())
{
    auto& holder = window.getPluginHolder();
    // No processor, or no editor from it, leaves only the banner.
    if (auto* processor = holder.processor.get())
        editor.reset (processor->createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);
        followEditor();
    }
    addAndMakeVisible (banner);

    banner.onMuteChanged = [this] (bool muted)
    {
        auto& h = window.getPluginHolder();
        // Muting ends a running take first: the recording Value is cleared and the take is stopped
        // before the mute is written.
        if (muted && h.isRecording())
        {
            h.getRecordingValue() = false;
            h.stopRecording (true, {});
        }
        h.getMuteInputValue() = muted;
    };
    banner.onRecord = [this]
    {
        auto& h = window.getPluginHolder();
        if (h.isRecording())
            h.stopRecording (true, {});
        else if (window.hasRecordingsFolder())
            window.startRecording();
        else
        {
            // The window may close while the chooser is open; the weak reference then makes the
            // callback do nothing, and a cancelled chooser starts nothing either.
            WeakReference<OrvStandaloneWindow> weakWindow (&window);
            window.chooseRecordingsFolder ([weakWindow] (bool chosen)
            {
                if (auto* win = weakWindow.get(); win != nullptr && chosen)
                    win->startRecording();
            });
        }
    };
    banner.onFile = [this] { window.showFileMenu (banner.getFileButton()); };
    banner.onSettings = [this] { setSettingsVisible(); };
}

StandaloneContent::~StandaloneContent()
{
    // Overlays go first. The editor stops being listened to before it is destroyed, so no move or
    // resize notice reaches this content as it goes.
    messageDialog.reset();
    settingsHost.reset();
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The editor's destructor tells the processor it is going (editorBeingDeleted).
        editor.reset();
    }
}

void StandaloneContent::followEditor()
{
    // Marks the resize as its own, so resized only moves the editor and componentMovedOrResized
    // does not call back here.
    const ScopedValueSetter<bool> scope (resizingEditor, true);
    // The editor's area in content coordinates, taking its transform into account, such as a
    // scaled editor.
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight() + bannerHeight);
}

void StandaloneContent::resized()
{
    const auto bh = jmin (bannerHeight, getHeight());
    banner.setBounds (0, 0, getWidth(), bh);

    if (editor != nullptr)
    {
        // The point (0, bh) mapped back through the editor's inverse transform, because the
        // editor's position is set before that transform applies.
        const auto topLeft = Point<int> (0, bh).transformedBy (editor->getTransform().inverted());
        if (resizingEditor)
            editor->setTopLeftPosition (topLeft);
        else
        {
            // When the window resized the content, the editor gets the area below the banner,
            // limited by its constrainer.
            const auto area = editor->getLocalArea (this, Rectangle<int> (0, bh, getWidth(), getHeight() - bh));
            editor->setBoundsConstrained (area.withPosition (topLeft));
        }
    }

    if (settingsHost != nullptr)
    {
        // Overlays cover the whole content. The message dialog is raised last, so it stays above
        // the settings card.
        settingsHost->setBounds (getLocalBounds());
        settingsHost->toFront (true);
    }
    if (messageDialog != nullptr)
    {
        messageDialog->setBounds (getLocalBounds());
        messageDialog->toFront (true);
    }
}

void StandaloneContent::focusTopmostDialogOrEditor()
{
    // The framework would hand the keys to the first control that takes them, the banner's
    // mute button once: a dialog still open takes them, else the editor.
    if (! dialoglayers::focusTopmost (*this) && editor != nullptr)
        editor->grabKeyboardFocus();
}

void StandaloneContent::componentMovedOrResized (Component& c, bool, bool)
{
    // Follows only changes the editor makes itself, not the ones made by followEditor or resized.
    if (&c == editor.get() && ! resizingEditor)
        followEditor();
}

void StandaloneContent::showMessageDialog (const String& title, const String& message, std::function<void()> afterClose)
{
    Component::SafePointer<StandaloneContent> self (this);
    // The dialog until it is answered. Its close ends only that dialog: a message shown in its
    // place before the close arrives stays.
    auto unanswered = std::make_shared<Component::SafePointer<orvStandaloneStartup::BrandedOkDialog>>();
    // Destroyed from a posted message, after the dialog's own click or key handling has returned.
    messageDialog = std::make_unique<orvStandaloneStartup::BrandedOkDialog> (title, message, [self, afterClose, unanswered]
    {
        // Taking and clearing the pointer at once makes a second close of the same dialog return
        // early.
        const auto dialog = *unanswered;
        *unanswered = nullptr;
        if (dialog == nullptr)
            return; // answered already
        MessageManager::callAsync ([self, afterClose, dialog]
        {
            if (auto* content = self.getComponent())
            {
                // Removes the dialog only if it is still the current one; a message shown in its
                // place before this ran is left open.
                if (dialog != nullptr && content->messageDialog.get() == dialog.getComponent())
                {
                    content->messageDialog.reset();
                    content->repaint();
                    content->focusTopmostDialogOrEditor();
                }
                // afterClose runs even when the dialog was replaced, but only while the content
                // still exists.
                if (afterClose)
                    afterClose();
            }
        });
    });
    *unanswered = messageDialog.get();
    addAndMakeVisible (*messageDialog);
    messageDialog->setBounds (getLocalBounds());
    messageDialog->toFront (true);
    messageDialog->grabKeyboardFocus();
}

void StandaloneContent::closeSettings()
{
    // Deferred: the request comes from inside the host's own click or key handling.
    Component::SafePointer<StandaloneContent> self (this);
    MessageManager::callAsync ([self]
    {
        if (auto* content = self.getComponent())
        {
            // Runs from the message loop after the host's handler has returned; if the content is
            // gone, the SafePointer makes this do nothing.
            content->settingsHost.reset();
            content->repaint();
            content->focusTopmostDialogOrEditor();
        }
    });
}

void StandaloneContent::setSettingsVisible()
{
    // A second request only raises the open card instead of building another.
    if (settingsHost != nullptr)
    {
        settingsHost->toFront (true);
        return;
    }

    auto& holder = window.getPluginHolder();
    auto maxOutputs = 0;
    // The output count comes from the default layout of the processor's first output bus, else
    // from the first channel configuration, else it is 0.
    if (auto* processor = holder.processor.get(); processor != nullptr && processor->getBusCount (false) > 0)
        maxOutputs = processor->getBus (false, 0)->getDefaultLayout().size();
    else if (! holder.channelConfiguration.isEmpty())
        maxOutputs = holder.channelConfiguration[0].numOuts;
    maxOutputs = jmax (0, maxOutputs);

    auto card = std::make_unique<StandaloneSettingsComponent> (holder, holder.deviceManager, 1, maxOutputs);
    settingsHost = makeSettingsHost (std::move (card), Component::SafePointer<Component> (this),
                                     [] (Component& content) { static_cast<StandaloneContent&> (content).closeSettings(); });
    addAndMakeVisible (*settingsHost);
    settingsHost->setBounds (getLocalBounds());
    settingsHost->toFront (true);

    // A message dialog opened before the settings card stays on top and keeps the keys.
    if (messageDialog != nullptr)
    {
        messageDialog->toFront (true);
        messageDialog->grabKeyboardFocus();
    }
}
} // namespace juce::kestrum_standalone
