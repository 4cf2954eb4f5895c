#pragma once

#include "OrvStandalonePluginHolder.h"
#include "StandaloneLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
class StandaloneContent;

// Maps the editor's own constrainer onto the window: the window is the editor plus the native
// frame, the content border and the banner on top.
class DecoratorConstrainer : public ComponentBoundsConstrainer
{
public:
    explicit DecoratorConstrainer (DocumentWindow& w) : window (w) {}

    void setContent (StandaloneContent* c) { content = c; }
    ComponentBoundsConstrainer* getWrappedConstrainer() const;
    BorderSize<int> getAdditionalBorder() const;

    void checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous, const Rectangle<int>& limits,
                      bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

private:
    DocumentWindow& window;
    StandaloneContent* content = nullptr;
};

// The program's main window: owns the plug-in holder for its whole life and shows the banner over
// the editor; carries the File menu, the recordings folder choice, recording from the banner, the
// settings card and messages, and remembers its screen position.
class OrvStandaloneWindow : public DocumentWindow
{
public:
    OrvStandaloneWindow (const String& title, Colour backgroundColour, std::unique_ptr<OrvStandalonePluginHolder> holder);
    ~OrvStandaloneWindow() override;

    OrvStandalonePluginHolder& getPluginHolder() { return *pluginHolder; }
    StandaloneContent* getStandaloneContent() const;

    // Saves the processor state, then calls onCloseRequested, or quits when there is none.
    void closeButtonPressed() override;
    void focusGained (FocusChangeType) override;
    std::function<void()> onCloseRequested;
    // Puts the window's position into the settings (done again when the window goes).
    void storeWindowPosition();

    Rectangle<int> restoreWindowPosition();
    void showFileMenu (Component& anchor);
    void resetToDefaultState();
    File getRecordingsFolder() const;
    bool hasRecordingsFolder() const;
    void chooseRecordingsFolder (std::function<void (bool)> continuation);
    void startRecording();
    void showMessage (const String& title, const String& message, std::function<void()> afterClose = {});

private:
    void setNewContent();

    std::unique_ptr<OrvStandalonePluginHolder> pluginHolder;
    DecoratorConstrainer decoratorConstrainer { *this };
    FileMenuLookAndFeel fileMenuLookAndFeel;
    std::unique_ptr<FileChooser> recordingsFolderChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvStandaloneWindow)
    JUCE_DECLARE_NON_COPYABLE (OrvStandaloneWindow)
};
} // namespace juce::kestrum_standalone
