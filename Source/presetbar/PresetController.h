#pragma once

#include "kit/ControllerStyle.h"
#include "kit/HoverListBox.h"
#include "PopupRows.h"
#include "PresetDialogs.h"
#include "presets/PresetList.h"
#include "presets/PresetLocations.h"
#include "presets/PresetProvider.h"
#include "kit/OrvGlobalLNF.h"
#include "kit/UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace Orvane::presets
{
// Set while a preset menu exists; the bar's buttons light up while it is.
extern std::atomic<bool> presetPopupOpen;

// The preset bar and everything behind it: the list read from disk, the current preset and its
// modified marker, loading and stepping, the preset menu and the save and delete flows. It reaches
// preset files only through its Provider. Message thread only.
class Controller : public juce::Button::Listener,
                   private juce::Timer
{
public:
    using Style = ControllerStyle;

    struct Options
    {
        juce::String extension { ".orv" };
        juce::String separator { "/" };
        std::function<bool (const juce::String&)> readOnlyTest;
    };

    struct Callbacks
    {
        std::function<void (const juce::String&)> onBeforeLoad, onAfterLoad;
        std::function<void (juce::Component&)> onFlash;
        std::function<void()> onMenuShown, onMenuClosed, onSelectUserIRs, onReloadDefaultIRs;
    };

    class FlashOverlay;
    class Bar;
    class Popup;

    Controller (Provider& provider, juce::Component& parent, const Style& style, const Options& options);
    ~Controller() override;

    void setCallbacks (const Callbacks& newCallbacks) { callbacks = newCallbacks; }
    // Where the flows show their dialogs; null puts the overlay dialogs back.
    void setDialogPresenter (DialogPresenter* presenter) noexcept;

    Bar& getBar() noexcept { return *bar; }
    FlashOverlay* getFlashOverlay() const noexcept;

    void refreshPresetList();
    void setCurrentPreset (const juce::String& path, bool isModified);
    void updateDisplay();

    // Loads an id through the provider; on failure nothing changes and the reason is kept.
    bool loadPreset (const juce::String& id);
    // Loads an id; when it fails the current sound stays and "Load Failed" tells why.
    void loadPresetOrReport (const juce::String& id);
    // Step through the list, passing over entries that fail to load.
    void selectPreviousPreset() { stepPreset (-1); }
    void selectNextPreset() { stepPreset (+1); }
    void flashBar();
    // A message with an OK button, shown where the flows show their dialogs.
    void showNotice (const juce::String& title, const juce::String& text);

    void showPresetMenu();
    juce::CallOutBox* getOpenMenu() const noexcept { return menuBox.getComponent(); }
    bool isFolderExpanded (const juce::String& folder) const;

    void promptSavePreset();
    void saveNamedPreset (const juce::String& name);
    // True when the preset was written.
    bool writePreset (const juce::String& id, const juce::File& file, bool overwrite);
    void confirmDeleteCurrentPreset();
    void deleteCurrentPreset (const juce::String& id);

    const juce::String& getCurrentPath() const noexcept { return currentPath; }
    bool isModified() const noexcept { return modified; }
    const PresetLibrary& getLibrary() const noexcept { return library; }
    bool isReadOnly (const juce::String& id);
    std::vector<PopupRow> buildMenuRows() const;

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

private:
    friend class Popup;

    void scanPresets();
    void stepPreset (int direction);
    bool isListedUserPreset (const juce::String& id) const;
    // Saves as id, asking first when a preset is there; name is what the question calls it.
    void saveUnderId (const juce::String& id, const juce::String& name);
    // The id of a listed user preset whose file name differs from file's only in letter case.
    juce::String findUserPresetIgnoringCase (const juce::File& file) const;
    void replaceOldSpelling (const juce::String& oldId, const juce::String& newId);
    void reportLoadFailure (const juce::String& id);
    void timerCallback() override;
    DialogPresenter& dialogs() noexcept;

    Provider& provider;
    juce::Component& parent;
    Style style;
    Options options;
    Callbacks callbacks;
    DialogPresenter* presenter = nullptr;

    std::unique_ptr<OrvGlobalLNF> lookAndFeel;
    std::unique_ptr<Bar> bar;
    juce::Component::SafePointer<FlashOverlay> overlay;

    PresetLibrary library;
    juce::Component::SafePointer<juce::CallOutBox> menuBox;
    uiclock::Reading menuClosed; // when a click on the bar last closed the menu
    std::map<juce::String, bool> folderExpanded;

    juce::String currentPath { kestrum::presets::defaultPresetId };
    bool modified = false;
    juce::String lastLoadError;

    JUCE_DECLARE_NON_COPYABLE (Controller)
};

// Fades its own alpha in and out; what shows through is painted by whoever owns the bar.
class Controller::FlashOverlay : public juce::Component,
                                 private juce::Timer
{
public:
    FlashOverlay();
    void start (int inMs, int outMs, float peak);
    void visibilityChanged() override;
    void advance();  // one 16 ms tick

    int fadeInMs = 50, fadeOutMs = 300, phase = 0;
    float elapsed = 0.0f, peakAlpha = 0.4f;

private:
    void timerCallback() override { advance(); }
};

class Controller::Bar : public juce::Component
{
public:
    class PresetButton : public juce::Button
    {
    public:
        PresetButton (const juce::String& text, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
        void setStyle (const Style* s) noexcept { style = s; }
        void setLabel (const juce::String& text);
        const juce::String& getLabel() const noexcept { return label; }
        void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

    private:
        const Style* style = nullptr;
        juce::String label;
        float corners[4];
        bool lastForced = false;
    };

    class DisplayButton : public PresetButton
    {
    public:
        using PresetButton::PresetButton;
    };

    explicit Bar (Controller& owner);

    void setStyle (const Style& newStyle);
    void setOverlay (FlashOverlay* newOverlay) noexcept { overlay = newOverlay; }
    void paint (juce::Graphics&) override;
    void resized() override;

    PresetButton& getSaveButton() noexcept { return saveButton; }
    DisplayButton& getDisplayButton() noexcept { return displayButton; }
    PresetButton& getPreviousButton() noexcept { return previousButton; }
    PresetButton& getNextButton() noexcept { return nextButton; }

private:
    Controller& owner;
    Style style;
    PresetButton saveButton { "+", true, false, true, false };
    DisplayButton displayButton { {}, false, false, false, false };
    PresetButton previousButton { "<", false, false, false, false };
    PresetButton nextButton { ">", false, true, false, true };
    FlashOverlay* overlay = nullptr;
};

// The preset menu: folder headers, presets and the two actions, in a call-out box under the bar.
// While open it is the topmost dialog for keys: the editor's shortcuts rest under it.
class Controller::Popup : public juce::Component,
                          public juce::ListBoxModel,
                          public DialogLayer
{
public:
    Popup (Controller& owner, const Style& style, std::vector<PopupRow> rows, std::function<void (const juce::String&)> onChoose,
           std::function<void()> onSave, std::function<void()> onDelete, std::function<void()> onSelectUserIRs,
           std::function<void()> onReloadDefaultIRs);
    ~Popup() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override { return (int) visibleRows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { activateRow (row); }
    // Return reaches the list first when it has the focus.
    void returnKeyPressed (int row) override { activateRow (row); }

    void activateRow (int row);
    void rebuildVisibleRows (bool keepScroll);
    void fitHeightToRows();
    void scrollToRow (int row);
    void selectCurrentPresetRow();
    void rememberCalloutPosition (juce::Point<int> position);
    void focusDialog() override { grabKeyboardFocus(); }

    const std::vector<PopupRow>& getVisibleRows() const noexcept { return visibleRows; }
    HoverListBox& getList() noexcept { return list; }
    bool deleteEnabled = true;

private:
    void dismissBox();

    Controller& owner;
    Style style;
    HoverListBox list { "PresetList", nullptr };
    std::vector<PopupRow> rows, visibleRows;
    std::function<void (const juce::String&)> onChoose;
    std::function<void()> onSave, onDelete, onSelectUserIRs, onReloadDefaultIRs;
    juce::Point<int> calloutPosition;
    bool hasCalloutPosition = false;
};

// Closes the box the pointer names (if any) and clears the pointer; posts itself to the message
// thread when called from another thread.
void dismissCallOutBox (juce::Component::SafePointer<juce::CallOutBox>& box);

// The text, or when it is wider than width its longest prefix that fits with "..." after it
// (just "..." when none does).
juce::String fitTextWithDots (const juce::Font& font, const juce::String& text, float width);

// Draws text with its ink centred vertically in area, cut with "..." when too wide.
void drawCentredGlyphText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area);
} // namespace Orvane::presets
