/*
 * Builds the program's main window around a plug-in holder it owns, showing a StandaloneContent
 * (banner over editor) inside a window with a native title bar. DecoratorConstrainer takes the
 * frame, the content border and the banner off the window bounds, lets the editor's own
 * constrainer check what remains, then adds them back. The holder reports recording errors,
 * messages and saved takes through callbacks that hold only weak references, so a report that
 * arrives after the window is gone does nothing. Whenever the content is torn down, the
 * constrainer's content pointer is cleared before the content is deleted, and playback is stopped
 * before the processor goes.
 */
#include "OrvStandaloneWindow.h"

#include "OfferedFolder.h"
#include "PreferredDeviceSetup.h"
#include "RecordingsFolder.h"
#include "StandaloneContent.h"
#include "kit/DialogLayer.h"
#include "WindowPlacement.h"

namespace juce::kestrum_standalone
{
// With no content or no editor this returns null, and checkBounds then leaves the requested bounds
// unchanged.
ComponentBoundsConstrainer* DecoratorConstrainer::getWrappedConstrainer() const
{
    if (content == nullptr)
        return nullptr;
    auto* editor = content->getEditor();
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

// The frame counts as zero when there is no peer or it reports no frame size. For example, a
// 30-pixel native top frame with no content border gives a top border of 30 plus bannerHeight.
BorderSize<int> DecoratorConstrainer::getAdditionalBorder() const
{
    BorderSize<int> frame;
    if (auto* peer = window.getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    const auto contentBorder = window.getContentComponentBorder();
    return { frame.getTop() + contentBorder.getTop() + StandaloneContent::bannerHeight,
             frame.getLeft() + contentBorder.getLeft(), frame.getBottom() + contentBorder.getBottom(),
             frame.getRight() + contentBorder.getRight() };
}

// Window bounds are shrunk to editor bounds, checked by the editor's constrainer and grown back.
// Empty limits are passed on as they are rather than shrunk.
void DecoratorConstrainer::checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous,
                                        const Rectangle<int>& limits, bool top, bool left, bool bottom, bool right)
{
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
        return;
    const auto border = getAdditionalBorder();
    auto requested = border.subtractedFrom (bounds);
    wrapped->checkBounds (requested, border.subtractedFrom (previous),
                          limits.isEmpty() ? limits : border.subtractedFrom (limits), top, left, bottom, right);
    bounds = border.addedTo (requested);
}

// ------------------------------------------------------------------------------------------------
OrvStandaloneWindow::OrvStandaloneWindow (const String& title, Colour backgroundColour,
                                          std::unique_ptr<OrvStandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
    setConstrainer (&decoratorConstrainer);
    setUsingNativeTitleBar (true);
    setNewContent();
    // This runs after setNewContent, so getWidth and getHeight inside restoreWindowPosition
    // already hold the size the content gave the window.
    setBoundsConstrained (restoreWindowPosition());

    // The callbacks can fire after the window is deleted; each one first checks that the weak
    // reference is still live.
    WeakReference<OrvStandaloneWindow> self (this);
    pluginHolder->onRecordingError = [self] (const String& message)
    {
        if (auto* w = self.get())
            w->showMessage ("Recording error", message);
    };
    pluginHolder->onShowMessage = [self] (const String& messageTitle, const String& message)
    {
        if (auto* w = self.get())
            w->showMessage (messageTitle, message);
    };
    pluginHolder->onRecordingSaved = [self] (int take)
    {
        if (auto* w = self.get())
            if (auto* content = w->getStandaloneContent())
                content->getBanner().showRecordingSaved (take);
    };
}

OrvStandaloneWindow::~OrvStandaloneWindow()
{
    storeWindowPosition();
    // Clearing the callbacks means a report raised while the holder shuts down cannot reach this
    // half-destroyed window.
    pluginHolder->onRecordingError = nullptr;
    pluginHolder->onShowMessage = nullptr;
    pluginHolder->onRecordingSaved = nullptr;
    // The editor goes before the processor it shows.
    pluginHolder->stopPlaying();
    // The constrainer drops its content pointer before the content is deleted, so a bounds check
    // during teardown never reaches a freed StandaloneContent.
    decoratorConstrainer.setContent (nullptr);
    clearContentComponent();
    pluginHolder.reset();
    recordingsFolderChooser.reset();
}

// Passing true to setContentOwned resizes the window to fit the content. Resizing follows the
// editor's own setting, and the size stays fixed when there is no editor.
void OrvStandaloneWindow::setNewContent()
{
    auto* content = new StandaloneContent (*this);
    decoratorConstrainer.setContent (content);
    setContentOwned (content, true);
    if (auto* editor = content->getEditor())
        setResizable (editor->isResizable(), false);
    else
        setResizable (false, false);
}

StandaloneContent* OrvStandaloneWindow::getStandaloneContent() const
{
    // This returns null whenever the content has been cleared or is of another type, and every
    // caller checks for that.
    return dynamic_cast<StandaloneContent*> (getContentComponent());
}

void OrvStandaloneWindow::focusGained (FocusChangeType)
{
    // Shown or raised, or left with the keys by a menu or a chooser that closed, the window takes
    // them itself, where nothing uses them: the topmost dialog takes them, else the editor.
    if (dialoglayers::focusTopmost (*this))
        return;
    if (auto* content = getStandaloneContent())
        if (auto* editor = content->getEditor(); editor != nullptr && editor->isShowing())
            editor->grabKeyboardFocus();
}

void OrvStandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    if (onCloseRequested)
        onCloseRequested();
    else
        JUCEApplicationBase::quit();
}

// Only X and Y are saved; the size comes from the content each time the window is built.
void OrvStandaloneWindow::storeWindowPosition()
{
    if (auto* settings = pluginHolder->settings.get())
    {
        settings->setValue ("windowX", getX());
        settings->setValue ("windowY", getY());
    }
}

// placeWindow receives the current size, the stored position and the screen areas. The constructor
// passes the result through setBoundsConstrained.
Rectangle<int> OrvStandaloneWindow::restoreWindowPosition()
{
    return placeWindow (getWidth(), getHeight(), storedWindowPosition (pluginHolder->settings.get()),
                        currentScreenAreas());
}

// Item ids start at 1; a dismissed menu returns 0, which matches none of the branches.
void OrvStandaloneWindow::showFileMenu (Component& anchor)
{
    PopupMenu menu;
    menu.setLookAndFeel (&fileMenuLookAndFeel);
    menu.addItem (1, "Save current state...");
    menu.addItem (2, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (3, "Reset to default state");

    // The banner's FILE button is never placed: a menu anchored on it would open inside that
    // hidden button, invisible, and swallow the next click. Open it under the banner instead.
    auto options = PopupMenu::Options().withTargetComponent (&anchor);
    if (auto* content = getStandaloneContent(); content != nullptr && ! anchor.isShowing())
    {
        auto& banner = content->getBanner();
        // The target area is a strip 112 pixels wide and 1 pixel high, 16 pixels in from the
        // banner's left edge on its bottom row, so the menu drops just below the banner.
        options = PopupMenu::Options().withTargetComponent (&banner).withTargetScreenArea (
            banner.localAreaToGlobal (Rectangle<int> (16, banner.getHeight() - 1, 112, 1)));
    }
    options = options.withParentComponent (menuParentFor (options));
    WeakReference<OrvStandaloneWindow> self (this);
    menu.showMenuAsync (options, [self] (int result)
    {
        auto* w = self.get();
        if (w == nullptr)
            return;
        if (result == 1)
            w->pluginHolder->askUserToSaveState ({});
        else if (result == 2)
            w->pluginHolder->askUserToLoadState ({});
        else if (result == 3)
            w->resetToDefaultState();
    });
}

// Playback stops and the editor is removed before the processor is reset. The stored filter state
// is removed so that createPlugin starts from defaults, and the device setup is reapplied asking
// for two output channels before new content is built and playback restarts.
void OrvStandaloneWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    decoratorConstrainer.setContent (nullptr);
    clearContentComponent();
    pluginHolder->stopPlaying();
    pluginHolder->processor.reset();
    if (auto* settings = pluginHolder->settings.get())
        settings->removeValue (settingsKeys::filterState);
    pluginHolder->createPlugin();
    applyPreferredDeviceSetup (pluginHolder->deviceManager, pluginHolder->settings.get(), 2);
    setNewContent();
    pluginHolder->startPlaying();
}

File OrvStandaloneWindow::getRecordingsFolder() const { return storedRecordingsFolder (pluginHolder->settings.get()); }

bool OrvStandaloneWindow::hasRecordingsFolder() const
{
    return kestrum_standalone::hasRecordingsFolder (pluginHolder->settings.get());
}

void OrvStandaloneWindow::chooseRecordingsFolder (std::function<void (bool)> continuation)
{
    recordingsFolderChooser.reset(); // first: it may remove a folder it offered
    const auto start = recordingsChooserStart (pluginHolder->settings.get());
    // The chooser opens in the folder it offers; made for that alone, it goes again unless chosen.
    auto offered = std::make_shared<OfferedFolder> (start);

    recordingsFolderChooser = std::make_unique<FileChooser> ("Choose Kestrum recordings folder", start, String(), true);
    WeakReference<OrvStandaloneWindow> self (this);
    recordingsFolderChooser->launchAsync (FileBrowserComponent::openMode | FileBrowserComponent::canSelectDirectories,
                                          [self, continuation, offered] (const FileChooser& chooser)
    {
        // keep runs before the window check, so the offered folder is dealt with even when the
        // window has already closed. The shared_ptr capture keeps it alive until then.
        offered->keep (chooser.getResult());
        auto* w = self.get();
        if (w == nullptr)
            return;
        // The continuation receives whether the chosen folder was stored; cancelling the chooser
        // gives an empty result.
        const auto stored = acceptChosenRecordingsFolder (w->pluginHolder->settings.get(), chooser.getResult());
        if (continuation)
            continuation (stored);
    });
}

void OrvStandaloneWindow::startRecording()
{
    // An empty string means recording started; any other text is shown to the user as an error.
    const auto error = pluginHolder->startRecording (getRecordingsFolder());
    if (error.isNotEmpty())
        showMessage ("Recording error", error);
}

// With no content to host a dialog, afterClose runs at once, so the caller's follow-up step still
// happens.
void OrvStandaloneWindow::showMessage (const String& title, const String& message, std::function<void()> afterClose)
{
    if (auto* content = getStandaloneContent())
        content->showMessageDialog (title, message, std::move (afterClose));
    else if (afterClose)
        afterClose();
}
} // namespace juce::kestrum_standalone
