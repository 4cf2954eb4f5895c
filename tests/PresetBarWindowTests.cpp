#include "editor/PresetImpl.h"
#include "presetbar/PresetController.h"
#include "presetbar/PresetDialogs.h"
#include "presets/PresetLocations.h"
#include "support/EditorBeneath.h"
#include "support/EditorRig.h"
#include "support/FakeKeyboard.h"
#include "support/KeyRepeats.h"
#include "support/FakeMouse.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

using namespace kestrum::test;
using Orvane::presets::Controller;

namespace
{
void clickOn (juce::Component& c, juce::Point<int> local)
{
    const auto p = c.localPointToGlobal (local);
    clickAtScreen (p.x, p.y);
}

void clickOn (juce::Component& c)
{
    clickOn (c, c.getLocalBounds().getCentre());
}

Controller::Popup* findPopup (juce::CallOutBox* box)
{
    if (box != nullptr)
        for (auto* child : box->getChildren())
            if (auto* popup = dynamic_cast<Controller::Popup*> (child))
                return popup;
    return nullptr;
}

int rowOf (Controller::Popup& popup, const juce::String& key)
{
    const auto& rows = popup.getVisibleRows();
    for (int i = 0; i < (int) rows.size(); ++i)
        if (rows[(size_t) i].key == key && rows[(size_t) i].kind == Orvane::presets::PopupRow::preset)
            return i;
    return -1;
}

// Opens the preset menu with a real click on the bar's name and waits until it has settled.
Controller::Popup* openMenuByClick (Controller& controller)
{
    clickOn (controller.getBar().getDisplayButton());
    runMessageLoopUntil ([&] { return findPopup (controller.getOpenMenu()) != nullptr; }, 3000);
    runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000);  // the fade-in
    deliverPostedMessages();  // and the posted moves
    return findPopup (controller.getOpenMenu());
}
} // namespace

TEST (PresetBarWindow, ClicksOpenTheMenuLoadAFactoryPresetAndSaveAUserPreset)
{
    ensureWindowManager();  // before the home moves, so the window manager keeps its own
    ScopedTempHome home;
    const auto root = kestrum::presets::getPresetsRootFolder();
    for (const auto* name : { "Default", "Rockstar" })
    {
        const auto target = root.getChildFile ("Factory").getChildFile (juce::String (name) + ".orv");
        target.getParentDirectory().createDirectory();
        juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets").getChildFile (juce::String (name) + ".orv").copyFileTo (target);
    }

    EditorRig rig;
    auto& editor = rig.openInWindow();
    focusWindow (editor.getWindowHandle());
    auto& controller = *editor.getPresetController();
    ASSERT_EQ (rig.value ("ampCh2Gain"), 5.0f);

    // A click on the bar opens the menu under it, with the current preset marked.
    auto* popup = openMenuByClick (controller);
    ASSERT_NE (popup, nullptr);
    auto* box = controller.getOpenMenu();
    EXPECT_EQ (box->getPosition(), juce::Point<int> (272, 88 + 40 + 6));
    EXPECT_EQ (box->getWidth(), 448);
    EXPECT_TRUE (Orvane::presets::presetPopupOpen.load());

    // A click on a factory preset loads it into the processor.
    const auto row = rowOf (*popup, "Factory/Rockstar");
    ASSERT_GE (row, 0);
    popup->getList().scrollToEnsureRowIsOnscreen (row);
    runMessageLoopUntil ([&] { return popup->getList().getLocalBounds().contains (popup->getList().getRowPosition (row, true)); }, 3000);
    clickOn (popup->getList(), popup->getList().getRowPosition (row, true).getCentre());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.value ("ampCh2Gain") == 7.0f; }, 3000));
    EXPECT_EQ (rig.value ("channelSwitch"), 1.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controller.getOpenMenu() == nullptr; }, 3000));
    EXPECT_EQ (controller.getCurrentPath(), "Factory/Rockstar");
    EXPECT_EQ (controller.getBar().getDisplayButton().getLabel(), "Rockstar");
    EXPECT_EQ (rig.processor.getCurrentPresetPath(), "Factory/Rockstar");

    // Save as: "+" opens the name prompt, typed keys replace the suggestion, Return saves.
    runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000);  // the menu's box has left
    clickOn (controller.getBar().getSaveButton());
    Orvane::presets::OrvNamePrompt* prompt = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        for (auto* child : editor.getChildren())
            if (auto* overlay = dynamic_cast<Orvane::presets::ModalOverlay*> (child))
                prompt = dynamic_cast<Orvane::presets::OrvNamePrompt*> (overlay->getDialog());
        return prompt != nullptr && prompt->getTextField().hasKeyboardFocus (false);
    }, 3000));
    EXPECT_EQ (prompt->getTextField().getText(), "Rockstar");
    EXPECT_EQ (prompt->getTextField().getHighlightedText(), "Rockstar");
    for (auto key : { 't', 'a', 'k', 'e' })
        typeKey ((unsigned long) key);
    typeKey (0xff0d);  // Return

    const auto saved = root.getChildFile ("User/take.orv");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return saved.existsAsFile(); }, 3000));
    runMessageLoopUntil ([&] { return controller.getCurrentPath() == "User/take"; }, 2000);
    EXPECT_EQ (controller.getCurrentPath(), "User/take");
    EXPECT_TRUE (saved.loadFileAsString().contains ("<PARAM id=\"ampCh2Gain\" value=\"7\"/>"));

    // The new preset is listed under the user group when the menu opens again.
    runMessageLoopUntil ([&] // the prompt has closed
    {
        for (auto* child : editor.getChildren())
            if (dynamic_cast<Orvane::presets::ModalOverlay*> (child) != nullptr)
                return false;
        return true;
    }, 3000);
    popup = openMenuByClick (controller);
    ASSERT_NE (popup, nullptr);
    const auto userRow = rowOf (*popup, "User/take");
    ASSERT_GE (userRow, 0);
    EXPECT_TRUE (popup->getVisibleRows()[(size_t) userRow].isCurrent);
    EXPECT_EQ (popup->getVisibleRows()[(size_t) userRow - 1].text, "USER");
    typeKey (0xff1b);  // Escape closes it
    EXPECT_TRUE (runMessageLoopUntil ([&] { return controller.getOpenMenu() == nullptr; }, 3000));
}

namespace
{
// The dialog of that type over the editor, once it exists.
template <typename Dialog>
Dialog* findDialog (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* overlay = dynamic_cast<Orvane::presets::ModalOverlay*> (child))
            if (auto* dialog = dynamic_cast<Dialog*> (overlay->getDialog()))
                return dialog;
    return nullptr;
}

// The editor in a focused window with its preset list read, and no default preset load in the
// middle of the test.
Controller& openForSaving (EditorRig& rig)
{
    rig.processor.stateWasSet = true;
    auto& editor = rig.openInWindow();
    focusWindow (editor.getWindowHandle());
    auto& controller = *editor.getPresetController();
    controller.refreshPresetList();
    return controller;
}

// Press "+": the name prompt, once its field has the keys; nullptr when it never came.
Orvane::presets::OrvNamePrompt* openNamePrompt (juce::Component& editor, Controller& controller)
{
    clickOn (controller.getBar().getSaveButton());
    Orvane::presets::OrvNamePrompt* prompt = nullptr;
    runMessageLoopUntil ([&]
    {
        prompt = findDialog<Orvane::presets::OrvNamePrompt> (editor);
        return prompt != nullptr && prompt->getTextField().hasKeyboardFocus (false);
    }, 3000);
    return prompt != nullptr && prompt->getTextField().hasKeyboardFocus (false) ? prompt : nullptr;
}

// Press "+", keep the suggested name, Return, OVERWRITE.
void saveOverTheLoadedPreset (juce::Component& editor, Controller& controller, const juce::String& name)
{
    auto* prompt = openNamePrompt (editor, controller);
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getTextField().getText(), name);
    typeKey (0xff0d); // Return

    Orvane::presets::OrvConfirm* question = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (question = findDialog<Orvane::presets::OrvConfirm> (editor)) != nullptr; }, 3000));
    EXPECT_EQ (question->getMessage(), "A preset called \"" + name + "\" already exists. Overwrite it?");
    clickOn (question->getConfirmButton());
}
} // namespace

// Press "+", keep the suggested name, Return, OVERWRITE: the loaded preset's own file takes the
// save. The prompt once trimmed " lead2" to "lead2" (and the name rules cut a long name to 64
// characters), and the save replaced that other preset.
TEST (PresetBarWindow, KeepingTheSuggestedNameSavesOverTheLoadedPreset)
{
    ensureWindowManager();
    ScopedTempHome home;
    const auto user = kestrum::presets::getPresetsRootFolder().getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    const auto seventy = juce::String::repeatedString ("abcdefghij", 7);
    const std::pair<juce::String, juce::String> pairs[] = { { " lead2", "lead2" }, { seventy, seventy.substring (0, 64) } };
    const juce::File shipped (juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets"));
    for (const auto& [loaded, neighbour] : pairs)
    {
        ASSERT_TRUE (shipped.getChildFile ("Rockstar.orv").copyFileTo (user.getChildFile (loaded + ".orv")));
        ASSERT_TRUE (shipped.getChildFile ("Default.orv").copyFileTo (user.getChildFile (neighbour + ".orv")));
    }

    EditorRig rig;
    auto& controller = openForSaving (rig);
    auto& editor = *rig.editor;

    const auto bytesOf = [] (const juce::File& f) { juce::MemoryBlock b; f.loadFileAsData (b); return b; };
    float gain = 2.0f;
    for (const auto& [loaded, neighbour] : pairs)
    {
        SCOPED_TRACE (loaded);
        const auto loadedFile = user.getChildFile (loaded + ".orv"), neighbourFile = user.getChildFile (neighbour + ".orv");
        const auto neighbourBefore = bytesOf (neighbourFile);
        ASSERT_TRUE (controller.loadPreset ("User/" + loaded));
        rig.setParameter ("ampCh2Gain", ++gain);
        ASSERT_NO_FATAL_FAILURE (saveOverTheLoadedPreset (editor, controller, loaded));

        const auto savedGain = "<PARAM id=\"ampCh2Gain\" value=\"" + juce::String ((int) gain) + "\"/>";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return loadedFile.loadFileAsString().contains (savedGain); }, 3000));
        EXPECT_TRUE (bytesOf (neighbourFile) == neighbourBefore) << "the other preset changed";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return findDialog<juce::Component> (editor) == nullptr; }, 3000));
        EXPECT_EQ (controller.getCurrentPath(), "User/" + loaded);
    }
}

// Keys typed while a preset dialog or the preset menu is up act on it only. The question once let
// M switch the channel beneath it (OVERWRITE then saved a sound nobody heard), Tab walked out of it
// onto the editor's buttons, and Tab in the name prompt left the field for the tuner button. Under
// the menu, a preset's first letter typed there switched the channel, opened the tuner or changed
// the page.
TEST (PresetBarWindow, TypedKeysStayWithTheOpenDialog)
{
    ensureWindowManager();
    ScopedTempHome home;
    const auto user = kestrum::presets::getPresetsRootFolder().getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets/Default.orv").copyFileTo (user.getChildFile ("mine.orv")));

    EditorRig rig;
    auto& controller = openForSaving (rig);
    auto& editor = *rig.editor;
    ASSERT_TRUE (controller.loadPreset ("User/mine"));
    const auto channel = rig.value ("channelSwitch");
    constexpr unsigned long tabKey = 0xff09, returnKey = 0xff0d, escapeKey = 0xff1b;
    const auto dialogClosed = [&] { return runMessageLoopUntil ([&] { return findDialog<juce::Component> (editor) == nullptr; }, 3000); };
    auto beneath = EditorBeneath::of (editor);

    // The preset menu: every shortcut letter, in either case, reaches nothing beneath it; Escape
    // closes it.
    ASSERT_NE (openMenuByClick (controller), nullptr);
    for (auto letter : { 'm', 't', 'p', 'a', 'c', 's', 'i' })
        typeKey ((unsigned long) letter);
    holdKey (0xffe1, true); // Shift
    typeKey ('m');
    holdKey (0xffe1, false);
    typeKey (escapeKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controller.getOpenMenu() == nullptr; }, 3000));
    EXPECT_TRUE (EditorBeneath::of (editor) == beneath);
    EXPECT_FALSE (controller.isModified());

    // Name prompt: every key a dialog holds, typed into the field or kept from the editor; Escape
    // then cancels and nothing is saved.
    ASSERT_NE (openNamePrompt (editor, controller), nullptr);
    typeKeysADialogMustHold();
    typeKey (escapeKey);
    ASSERT_TRUE (dialogClosed());
    EXPECT_TRUE (EditorBeneath::of (editor) == beneath);
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A typed name, Tab, more letters, Return: the field is the prompt's one control that shows it
    // has the keys, so Tab leaves them there (the card beneath shows nothing) and the whole name
    // is saved.
    ASSERT_NE (openNamePrompt (editor, controller), nullptr);
    for (auto key : { 'n', 'e', 'w' })
        typeKey ((unsigned long) key);
    typeKey (tabKey);
    typeKey ('x');
    typeKey (returnKey);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return user.getChildFile ("newx.orv").existsAsFile(); }, 3000));
    ASSERT_TRUE (dialogClosed());
    EXPECT_TRUE (EditorBeneath::of (editor) == beneath);

    // The overwrite question: shortcuts, Tab and Space reach nothing beneath it; Return answers it.
    rig.setParameter ("ampCh2Gain", 3.0f);
    beneath = EditorBeneath::of (editor);
    ASSERT_NE (openNamePrompt (editor, controller), nullptr);
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return findDialog<Orvane::presets::OrvConfirm> (editor) != nullptr; }, 3000));
    typeKeysADialogMustHold();
    typeKey (returnKey);
    ASSERT_TRUE (dialogClosed());
    EXPECT_TRUE (EditorBeneath::of (editor) == beneath);
    EXPECT_TRUE (user.getChildFile ("newx.orv").loadFileAsString().contains ("<PARAM id=\"ampCh2Gain\" value=\"3\"/>"));
    EXPECT_TRUE (user.getChildFile ("newx.orv").loadFileAsString().contains ("<PARAM id=\"channelSwitch\" value=\"" + juce::String ((int) channel) + "\"/>"));

    // A message holds the same keys; Escape answers it.
    Orvane::presets::showPresetMessage (editor, "Save Failed", "Could not write the preset file.", {}, "OK");
    ASSERT_TRUE (runMessageLoopUntil ([&] { auto* m = findDialog<Orvane::presets::OrvOK> (editor); return m != nullptr && m->hasKeyboardFocus (true); }, 3000));
    typeKeysADialogMustHold();
    typeKey (escapeKey);
    ASSERT_TRUE (dialogClosed());
    EXPECT_TRUE (EditorBeneath::of (editor) == beneath);

    // With the dialogs gone the shortcuts work again.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.hasKeyboardFocus (true); }, 3000));
    typeKey ('m');
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.value ("channelSwitch") != channel; }, 3000));
}

// The presets' User folder made a link to the Factory folder: a save over "Default" wrote the
// shipped file through it and was reported as done, and the next start put the shipped bytes
// back. The save is refused, and the message says why.
TEST (PresetBarWindow, SavingOverAShippedPresetThroughALinkedUserFolderIsRefusedWithAMessage)
{
    ensureWindowManager();
    ScopedTempHome home;
    const auto root = kestrum::presets::getPresetsRootFolder();
    const auto shipped = root.getChildFile ("Factory/Default.orv");
    ASSERT_TRUE (shipped.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets/Default.orv").copyFileTo (shipped));
    ASSERT_TRUE (root.getChildFile ("Factory").createSymbolicLink (root.getChildFile ("User"), true));
    juce::MemoryBlock before;
    ASSERT_TRUE (shipped.loadFileAsData (before));

    EditorRig rig;
    auto& controller = openForSaving (rig);
    auto& editor = *rig.editor;
    ASSERT_TRUE (controller.loadPreset ("User/Default"));
    rig.setParameter ("ampCh2Gain", 9.0f);
    ASSERT_NO_FATAL_FAILURE (saveOverTheLoadedPreset (editor, controller, "Default"));

    Orvane::presets::OrvOK* message = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (message = findDialog<Orvane::presets::OrvOK> (editor)) != nullptr; }, 3000));
    EXPECT_EQ (message->getTitleLabel().getText(), "Save Failed");
    EXPECT_EQ (message->getMessage(),
               "Could not write the preset file.\n\nThe preset's folder leads into the factory presets:\n"
                   + root.getChildFile ("User").getFullPathName()
                   + "\n\nThey are put back as shipped at every start, so this save would be lost. Please choose another name.");
    juce::MemoryBlock after;
    ASSERT_TRUE (shipped.loadFileAsData (after));
    EXPECT_TRUE (after == before) << "the shipped file was written";
    clickOn (message->getButton());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return findDialog<juce::Component> (editor) == nullptr; }, 3000));
}

namespace
{
constexpr unsigned long returnKeysym = 0xff0d, escapeKeysym = 0xff1b;

// Holds Return down until the X server has repeated it into the question the press opened, then
// lets it go and waits until the window has seen it go. (A press in the same millisecond as the
// release would make the release look like one of the repeats.) Once the question is open the
// window also gets a release while the key stays down, and the key is let go just after a repeat
// the window reads only once the key is up: on a busy machine the framework reads a repeat's
// release before its press, and the last repeat after the key came up. The hold must outlast both.
void holdReturn (juce::Component& window, const std::function<bool()>& questionIsOpen)
{
    kestrum::test::KeyDownsInWindow downs (window);
    holdKey (returnKeysym, true);
    if (runMessageLoopUntil (questionIsOpen, 5000))
        kestrum::test::sendReleaseWhileHeld (window.getWindowHandle(), returnKeysym);
    EXPECT_TRUE (downs.waitForMore (3)) << "the X server did not repeat the held key";
    kestrum::test::releaseAfterALateRepeat (window.getWindowHandle(), returnKeysym);
    runMessageLoopUntil ([] { return ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey); }, 3000);
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// The preset menu, opened by a click, on its last row "Delete Current Preset" with the keys.
Controller::Popup* openMenuOnTheDeleteRow (Controller& controller)
{
    auto* popup = openMenuByClick (controller);
    if (popup == nullptr)
        return nullptr;
    const auto last = (int) popup->getVisibleRows().size() - 1;
    popup->getList().selectRow (last);
    const auto ready = popup->getVisibleRows()[(size_t) last].kind == Orvane::presets::PopupRow::deleteCurrent
                    && runMessageLoopUntil ([&] { return popup->hasKeyboardFocus (true); }, 3000);
    return ready ? popup : nullptr;
}

// A user preset "mine" loaded in an editor in a focused window, with the amp's gain then changed.
struct LoadedUserPreset
{
    LoadedUserPreset()
    {
        user.createDirectory();
        juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets/Default.orv").copyFileTo (file);
        controller = &openForSaving (rig);
        if (controller->loadPreset ("User/mine"))
            before = bytesOf (file);
        rig.setParameter ("ampCh2Gain", 3.0f);
    }

    bool savedOver() const { return file.loadFileAsString().contains ("<PARAM id=\"ampCh2Gain\" value=\"3\"/>"); }
    bool unchanged() const { return before.getSize() > 0 && bytesOf (file) == before; }
    Orvane::presets::OrvConfirm* question() { return findDialog<Orvane::presets::OrvConfirm> (*rig.editor); }
    bool dialogClosed() { return runMessageLoopUntil ([&] { return findDialog<juce::Component> (*rig.editor) == nullptr; }, 3000); }

    bool windowManagerUp = (ensureWindowManager(), true);  // before the home moves
    ScopedTempHome home;
    juce::File user = kestrum::presets::getPresetsRootFolder().getChildFile ("User");
    juce::File file = user.getChildFile ("mine.orv");
    EditorRig rig;
    Controller* controller = nullptr;
    juce::MemoryBlock before;
};
} // namespace

// X repeats a held key. Return held in the name prompt of a loaded preset once opened the
// overwrite question and its repeats answered it, and held on "Delete Current Preset" it deleted
// the preset: both questions went unseen.
TEST (PresetBarWindow, AHeldReturnAnswersNoQuestionItOpened)
{
    LoadedUserPreset p;
    ASSERT_TRUE (p.unchanged());
    auto& editor = *p.rig.editor;

    ASSERT_NE (openNamePrompt (editor, *p.controller), nullptr);
    holdReturn (editor, [&] { return p.question() != nullptr; });
    ASSERT_NE (p.question(), nullptr) << "the held key answered the question";
    EXPECT_TRUE (p.unchanged()) << "saved over the preset unseen";
    typeKey (returnKeysym);  // pressed again, it answers
    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.savedOver(); }, 3000));
    ASSERT_TRUE (p.dialogClosed());

    ASSERT_NE (openMenuOnTheDeleteRow (*p.controller), nullptr);
    holdReturn (editor, [&] { return p.question() != nullptr; });
    ASSERT_NE (p.question(), nullptr) << "the held key answered the question";
    EXPECT_EQ (p.question()->getConfirmButton().getButtonText(), "DELETE");
    EXPECT_TRUE (p.file.existsAsFile()) << "deleted unseen";
    typeKey (returnKeysym);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! p.file.existsAsFile(); }, 3000));
    EXPECT_TRUE (p.dialogClosed());
}

// Ctrl+M and Ctrl+J type Return's characters, and Return with Shift, Ctrl or Alt is another key:
// each answered the name prompt, the overwrite question and the delete question. The prompt also
// read its name only after the field had passed Return on, by a posted message: a letter typed
// right after Return joined the name.
TEST (PresetBarWindow, OnlyAPlainReturnAnswersAndTheNameIsReadAsItArrives)
{
    LoadedUserPreset p;
    ASSERT_TRUE (p.unchanged());
    auto& editor = *p.rig.editor;

    // Typed after those keys, Escape closes each question they left open.
    ASSERT_NE (openNamePrompt (editor, *p.controller), nullptr);
    typeReturnsThatAnswerNothing();
    typeKey (escapeKeysym);
    ASSERT_TRUE (p.dialogClosed());
    EXPECT_TRUE (p.unchanged()) << "saved over the preset";

    ASSERT_NE (openNamePrompt (editor, *p.controller), nullptr);
    typeKey (returnKeysym);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.question() != nullptr; }, 3000));
    typeReturnsThatAnswerNothing();
    typeKey (escapeKeysym);
    ASSERT_TRUE (p.dialogClosed());
    EXPECT_TRUE (p.unchanged()) << "saved over the preset";

    ASSERT_NE (openMenuOnTheDeleteRow (*p.controller), nullptr);
    typeKey (returnKeysym);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.question() != nullptr; }, 3000));
    typeReturnsThatAnswerNothing();
    typeKey (escapeKeysym);
    ASSERT_TRUE (p.dialogClosed());
    EXPECT_TRUE (p.file.existsAsFile()) << "deleted";

    ASSERT_NE (openNamePrompt (editor, *p.controller), nullptr);
    for (auto key : { 'q', '1' })
        typeKey ((unsigned long) key);
    typeKey (returnKeysym);
    typeKey ('c');
    const auto q1 = p.user.getChildFile ("q1.orv"), q1c = p.user.getChildFile ("q1c.orv");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return q1.existsAsFile() || q1c.existsAsFile(); }, 3000));
    EXPECT_TRUE (q1.existsAsFile());
    EXPECT_FALSE (q1c.existsAsFile()) << "the letter after Return joined the name";
}
