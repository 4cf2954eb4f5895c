/*
 * Tests the preset controller: the bar's layout and shown name, stepping through presets,
 * reporting failed loads, the save and delete dialogs, and the popup menu's rows, keys, lifetime
 * and reopen guard. FakeProvider is a preset store backed by real files under a temporary folder.
 * It records every load, save and delete, and can be told to fail chosen ids. RecordingPresenter
 * stores each dialog along with its callbacks, so a test answers a dialog by calling the stored
 * callback. ControllerRig builds these in order: it fills the store, creates the controller,
 * installs the presenter, and then sizes the bar.
 */
#include "kit/EmbeddedFonts.h"
#include "kit/UiClock.h"
#include "presetbar/PresetController.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace Orvane::presets;

namespace
{
// A preset store over a temporary root: files are real (the controller checks them), loads and
// saves are recorded, and chosen ids can be made to fail.
struct FakeProvider : Provider
{
    // createTempFile only names a fresh path; the constructor makes it a directory, and the
    // destructor removes it along with every preset written into it.
    FakeProvider() { root.createDirectory(); }
    ~FakeProvider() override { root.deleteRecursively(); }

    // Writes a minimal preset file so the controller's existence checks pass. It returns itself so
    // calls can be chained.
    FakeProvider& add (const juce::String& id)
    {
        fileFor (id).getParentDirectory().createDirectory();
        fileFor (id).replaceWithText ("<KestrumAmpParameters/>");
        return *this;
    }

    juce::File fileFor (const juce::String& id) const
    {
        // An id without a folder goes under User/. ".orv" is always appended, so "Lead" maps to
        // root/User/Lead.orv and "Factory/Clean" to root/Factory/Clean.orv. An empty id, or one
        // containing "..", gets an empty File.
        return id.contains ("..") || id.isEmpty() ? juce::File() : root.getChildFile ((id.containsChar ('/') ? id : "User/" + id) + ".orv");
    }

    juce::File getPresetsRoot() override { return root; }
    juce::File getFileForPreset (const juce::String& id) override { return fileFor (id); }

    bool loadPreset (const juce::String& id) override
    {
        // Every attempt is recorded before the failure check, so loads also lists loads that
        // failed; loaded changes only when a load succeeds.
        loads.add (id);
        if (failing.contains (id))
            return false;
        loaded = id;
        return true;
    }

    bool savePreset (const juce::String& id, bool overwrite) override
    {
        // The " overwrite" suffix lets tests tell a confirmed overwrite from a plain save.
        saves.add (id + (overwrite ? " overwrite" : ""));
        if (! saveWorks)
            return false;
        // A successful save writes the file, so the controller's next scan finds the new preset.
        add (id);
        return true;
    }

    bool deletePreset (const juce::String& id) override
    {
        deletes.add (id);
        // When deleteWorks is false the file is left in place and the call reports failure.
        return deleteWorks && fileFor (id).deleteFile();
    }

    // Only ids in a folder other than User/ are read-only; an id with no folder is not.
    bool isReadOnly (const juce::String& id) override { return id.containsChar ('/') && ! id.startsWith ("User/"); }
    juce::String getLastLoadError() override { return "The file is damaged."; }
    juce::String getLastSaveError() override { return saveError; }

    juce::File root { juce::File::createTempFile ("kestrum-fake-presets") };
    juce::StringArray loads, saves, deletes, failing;
    juce::String loaded, saveError;
    bool saveWorks = true, deleteWorks = true;
};

// Records every dialog instead of showing it; the test answers through the kept callbacks.
struct RecordingPresenter : DialogPresenter
{
    // Covers all three dialog kinds. onText is set only for prompts; onConfirm holds a confirm's
    // confirm action or a message's OK action.
    struct Shown
    {
        juce::String kind, title, message, text, confirmText, cancelText;
        std::function<void (const juce::String&)> onText;
        std::function<void()> onConfirm, onCancel;
    };

    void showNamePrompt (juce::Component&, const juce::String& title, const juce::String& message, const juce::String& defaultText,
                         std::function<void (const juce::String&)> onConfirm, std::function<void()> onCancel) override
    {
        // The prompt interface takes no button labels, so the fixed "SAVE" and "CANCEL" here are
        // this recorder's own values.
        shown.push_back ({ "prompt", title, message, defaultText, "SAVE", "CANCEL", std::move (onConfirm), {}, std::move (onCancel) });
    }

    void showConfirm (juce::Component&, const juce::String& title, const juce::String& message, std::function<void()> onConfirm,
                      std::function<void()> onCancel, const juce::String& confirmText, const juce::String& cancelText) override
    {
        shown.push_back ({ "confirm", title, message, {}, confirmText, cancelText, {}, std::move (onConfirm), std::move (onCancel) });
    }

    void showMessage (juce::Component&, const juce::String& title, const juce::String& message, std::function<void()> onOk,
                      const juce::String& buttonText) override
    {
        shown.push_back ({ "message", title, message, {}, buttonText, {}, {}, std::move (onOk), {} });
    }

    // Must only be called after at least one dialog was shown.
    Shown& last() { return shown.back(); }
    std::vector<Shown> shown;
};

struct ControllerRig
{
    // The store is filled before the controller is built, because the controller reads the library
    // as it is constructed; the bar shows "Default" straight away.
    explicit ControllerRig (std::function<void (FakeProvider&)> fill = {})
    {
        if (fill)
            fill (provider);
        parent.setSize (992, 720);
        controller = std::make_unique<Controller> (provider, parent, Controller::Style(), Controller::Options());
        controller->setDialogPresenter (&dialogs);
        // A 448-pixel wide bar that the layout test splits into buttons of 32, 352, 32 and 32
        // pixels.
        controller->getBar().setBounds (272, 88, 448, 40);
    }

    // Destroys the controller first, while the store, presenter and parent it refers to are still
    // alive.
    ~ControllerRig() { controller.reset(); }

    juce::String shownName() { return controller->getBar().getDisplayButton().getLabel(); }

    FakeProvider provider;
    RecordingPresenter dialogs;
    juce::Component parent;
    std::unique_ptr<Controller> controller;
};

void standardLibrary (FakeProvider& p)
{
    // Four presets in this order: Factory/Default, Factory/Clean, Factory/Crunch and User/Lead.
    p.add ("Factory/Default").add ("Factory/Clean").add ("Factory/Crunch").add ("User/Lead");
}
} // namespace

TEST (PresetBar, LaysOutFourButtonsAndShowsTheModifiedMarker)
{
    ControllerRig rig (standardLibrary);
    auto& bar = rig.controller->getBar();
    EXPECT_EQ (bar.getParentComponent(), &rig.parent);
    EXPECT_NE (dynamic_cast<OrvGlobalLNF*> (&rig.parent.getLookAndFeel()), nullptr);

    EXPECT_EQ (bar.getSaveButton().getBounds(), juce::Rectangle<int> (0, 0, 32, 40));
    EXPECT_EQ (bar.getDisplayButton().getBounds(), juce::Rectangle<int> (32, 0, 352, 40));
    EXPECT_EQ (bar.getPreviousButton().getBounds(), juce::Rectangle<int> (384, 0, 32, 40));
    EXPECT_EQ (bar.getNextButton().getBounds(), juce::Rectangle<int> (416, 0, 32, 40));
    // The flash overlay covers exactly the display button.
    EXPECT_EQ (rig.controller->getFlashOverlay()->getBounds(), bar.getDisplayButton().getBounds());
    for (auto* b : { &bar.getSaveButton(), static_cast<Controller::Bar::PresetButton*> (&bar.getDisplayButton()),
                     &bar.getPreviousButton(), &bar.getNextButton() })
        EXPECT_TRUE (b->getTriggeredOnMouseDown());

    // A width that is no multiple of 28 leaves the bar's right edge bare.
    bar.setSize (450, 40);
    // At 450 pixels wide the buttons still end at 448, leaving 2 pixels bare on the right.
    EXPECT_EQ (bar.getNextButton().getRight(), 448);

    EXPECT_EQ (rig.shownName(), "Default");
    // The path is trimmed, and a true flag adds " *" to the shown name. The tooltip holds the full
    // id.
    rig.controller->setCurrentPreset ("  User/Lead ", true);
    EXPECT_EQ (rig.shownName(), "Lead *");
    EXPECT_EQ (bar.getDisplayButton().getTooltip(), "User/Lead");
    // Refreshing the list clears the modified state, so the marker goes away.
    rig.controller->refreshPresetList();
    EXPECT_EQ (rig.shownName(), "Lead");
    EXPECT_FALSE (rig.controller->isModified());

    // The controller leaves no look-and-feel of its own behind on the parent.
    rig.controller.reset();
    EXPECT_EQ (rig.parent.getNumChildComponents(), 0);
    EXPECT_EQ (dynamic_cast<OrvGlobalLNF*> (&rig.parent.getLookAndFeel()), nullptr);
}

// A stored id can be tens of thousands of letters long: the bar shows the longest prefix of the
// name that fits beside "...", found without measuring every prefix (a paint once took seconds).
TEST (PresetBar, ANameTooWideShowsItsLongestPrefixThatFits)
{
    ControllerRig rig (standardLibrary);
    auto& display = rig.controller->getBar().getDisplayButton();
    const auto font = makeMontserratMediumFont (21.0f);
    const auto width = (float) display.getWidth();
    const auto dots = font.getStringWidthFloat ("...");
    // An offscreen image to paint into; painting each long name must finish, which is the cost
    // this test guards.
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);

    const juce::String names[] = { "Lead", "A name of all the sixty-four characters a user preset may have!!",
                                   juce::String::fromUTF8 ("\xc3\x89t\xc3\xa9 \xe2\x80\x94 ") + juce::String::repeatedString ("iW", 40),
                                   juce::String::repeatedString ("W", 32000), juce::String::repeatedString ("W", 128000) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 80));
        rig.controller->setCurrentPreset ("User/" + name, false);
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);

        // The test applies the same fit to the label and then checks that the result is both valid
        // and the longest prefix that fits.
        const auto shown = fitTextWithDots (font, rig.shownName(), width);
        if (font.getStringWidthFloat (name) <= width)
        {
            EXPECT_EQ (shown, name);
            continue;
        }
        ASSERT_TRUE (shown.endsWith ("..."));
        const auto prefix = shown.dropLastCharacters (3);
        EXPECT_TRUE (name.startsWith (prefix));
        EXPECT_LE (font.getStringWidthFloat (prefix) + dots, width);
        // One more character no longer fits beside the dots, so the prefix that was kept is the
        // longest possible.
        EXPECT_GT (font.getStringWidthFloat (name.substring (0, prefix.length() + 1)) + dots, width);
    }
}

TEST (PresetBar, StepsThroughTheListAndWrapsAround)
{
    ControllerRig rig (standardLibrary);
    // Factory/Default, Factory/Clean, Factory/Crunch, User/Lead
    const std::tuple<const char*, int, const char*> cases[] = {
        { "Factory/Default", +1, "Factory/Clean" }, { "Factory/Default", -1, "User/Lead" }, { "User/Lead", +1, "Factory/Default" },
        { "Factory/Crunch", -1, "Factory/Clean" }, { "User/Gone", +1, "Factory/Clean" }, { "User/Gone", -1, "User/Lead" },
    };
    for (const auto& [from, direction, to] : cases)
    {
        rig.controller->setCurrentPreset (from, true);
        // The table's expected results show that an id missing from the list steps as if it were
        // the first entry: +1 gives Factory/Clean and -1 wraps to User/Lead. Each step loads its
        // preset and leaves it unmodified.
        direction > 0 ? rig.controller->selectNextPreset() : rig.controller->selectPreviousPreset();
        EXPECT_EQ (rig.controller->getCurrentPath(), to) << from << " " << direction;
        EXPECT_FALSE (rig.controller->isModified());
        EXPECT_EQ (rig.provider.loaded, to);
    }
    EXPECT_TRUE (rig.dialogs.shown.empty());

    ControllerRig single ([] (FakeProvider& p) { p.add ("User/Only"); });
    single.controller->selectNextPreset();
    single.controller->selectPreviousPreset();
    // With only one preset, stepping either way reloads that same preset.
    EXPECT_EQ (single.provider.loads.joinIntoString ("|"), "User/Only|User/Only");
}

TEST (PresetBar, FailedLoadKeepsTheCurrentSoundAndSaysWhy)
{
    ControllerRig rig (standardLibrary);
    rig.controller->setCurrentPreset ("User/Lead", true);
    rig.provider.failing.add ("Factory/Crunch");

    // A failed load keeps the current path, its modified marker and its shown name. The store's
    // error text follows the preset name in the message.
    rig.controller->loadPresetOrReport ("Factory/Crunch");
    EXPECT_EQ (rig.provider.loads.joinIntoString ("|"), "Factory/Crunch") << "no fallback load over the current sound";
    EXPECT_EQ (rig.controller->getCurrentPath(), "User/Lead");
    EXPECT_TRUE (rig.controller->isModified());
    EXPECT_EQ (rig.shownName(), "Lead *");
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (rig.dialogs.last().title, "Load Failed");
    EXPECT_EQ (rig.dialogs.last().message, "Could not load \"Crunch\".\n\nThe file is damaged.");
    EXPECT_EQ (rig.dialogs.last().confirmText, "OK");

    // A file that vanished after the scan is never handed to the store.
    rig.provider.fileFor ("Factory/Clean").deleteFile();
    // The controller checks that the file exists before calling the store. The load count
    // therefore stays at 1, and its own missing-file reason is shown instead.
    rig.controller->loadPresetOrReport ("Factory/Clean");
    EXPECT_EQ (rig.dialogs.last().message, "Could not load \"Clean\".\n\nThe preset file is missing.");
    EXPECT_EQ (rig.provider.loads.size(), 1);
}

TEST (PresetBar, SteppingPassesOverPresetsThatFailToLoad)
{
    ControllerRig rig (standardLibrary);
    rig.provider.failing.add ("Factory/Clean");
    rig.provider.failing.add ("Factory/Crunch");
    // From Factory/Default, the next step tries Clean and Crunch, both failing, and lands on
    // User/Lead without showing any dialog.
    rig.controller->selectNextPreset();
    EXPECT_EQ (rig.controller->getCurrentPath(), "User/Lead");
    EXPECT_TRUE (rig.dialogs.shown.empty());

    rig.controller->selectPreviousPreset();
    // Going back from User/Lead passes over the same two failures to reach Factory/Default.
    EXPECT_EQ (rig.controller->getCurrentPath(), "Factory/Default");

    // Nothing loads: the sound stays and one message says so.
    rig.provider.failing.addArray ({ "Factory/Default", "User/Lead" });
    // When every preset fails, the current one stays. A single message names the first preset
    // tried, Clean, as the next one after Default.
    rig.controller->selectNextPreset();
    EXPECT_EQ (rig.controller->getCurrentPath(), "Factory/Default");
    ASSERT_EQ (rig.dialogs.shown.size(), 1u);
    EXPECT_EQ (rig.dialogs.last().title, "Load Failed");
    EXPECT_TRUE (rig.dialogs.last().message.startsWith ("Could not load \"Clean\"."));
}

TEST (PresetFlows, SaveSuggestsANameAndWritesAUserPreset)
{
    ControllerRig rig (standardLibrary);
    rig.controller->promptSavePreset();
    EXPECT_EQ (rig.dialogs.last().kind, "prompt");
    EXPECT_EQ (rig.dialogs.last().title, "Save Preset");
    EXPECT_EQ (rig.dialogs.last().message, "Enter a name for the new preset");
    // With Factory/Default current, the suggested name is "My Preset"; with another preset current
    // it is that preset's name, as the end of this test shows.
    EXPECT_EQ (rig.dialogs.last().text, "My Preset");

    // The typed name is trimmed and its ".orv" removed, then saved under User/. The new preset is
    // loaded, becomes current, and is added at the end of the flat list.
    rig.dialogs.last().onText ("  My Rock.orv ");
    EXPECT_EQ (rig.provider.saves.joinIntoString ("|"), "User/My Rock");
    EXPECT_EQ (rig.controller->getCurrentPath(), "User/My Rock");
    EXPECT_EQ (rig.provider.loaded, "User/My Rock");
    EXPECT_EQ (rig.controller->getLibrary().flatList.back().id, "User/My Rock");

    rig.controller->setCurrentPreset ("Factory/Crunch", false);
    rig.controller->promptSavePreset();
    EXPECT_EQ (rig.dialogs.last().text, "Crunch");
}

TEST (PresetFlows, ShowTheirExactMessages)
{
    ControllerRig rig (standardLibrary);
    using Shown = RecordingPresenter::Shown;
    auto expectShown = [&rig] (const Shown& expected)
    {
        const auto& got = rig.dialogs.last();
        EXPECT_EQ (got.kind, expected.kind);
        EXPECT_EQ (got.title, expected.title);
        EXPECT_EQ (got.message, expected.message);
        EXPECT_EQ (got.confirmText, expected.confirmText);
        EXPECT_EQ (got.cancelText, expected.cancelText);
    };

    // A typed name that cannot be used is refused with the rule it breaks.
    const std::pair<const char*, const char*> refusals[] = {
        { "   ", "Enter a preset name to continue." },
        { "..", "A preset name needs more than dots, spaces and the characters / \\ : * ? \" < > |. Enter another name." },
        { "///", "A preset name needs more than dots, spaces and the characters / \\ : * ? \" < > |. Enter another name." },
        { "a..b", "A preset name cannot contain two dots in a row (\"..\"). Enter another name." },
        { "../../tmp/x", "A preset name cannot contain two dots in a row (\"..\"). Enter another name." },
        { "CON", "\"CON\" is a name some systems keep for a device. Enter another name." },
        { "com1.txt", "\"com1\" is a name some systems keep for a device. Enter another name." },
        { "x.orv.orv", "A preset name cannot end in \".orv\". Enter another name." },
    };
    for (const auto& [rejected, why] : refusals)
    {
        // Each refused name brings up an "Invalid Name" message stating the rule it breaks.
        rig.controller->saveNamedPreset (rejected);
        expectShown ({ "message", "Invalid Name", why, {}, "OK", {} });
    }
    EXPECT_TRUE (rig.provider.saves.isEmpty()) << "refused names never reach the store";

    rig.controller->saveNamedPreset ("Lead");
    // A name that already exists asks for confirmation first; only the stored confirm callback
    // writes, and then with overwrite.
    expectShown ({ "confirm", "Overwrite Preset", "A preset called \"Lead\" already exists. Overwrite it?", {}, "OVERWRITE", "CANCEL" });
    rig.dialogs.last().onConfirm();
    EXPECT_EQ (rig.provider.saves.joinIntoString ("|"), "User/Lead overwrite");

    rig.provider.saveWorks = false;
    rig.controller->setCurrentPreset ("User/Lead", true);
    rig.controller->saveNamedPreset ("Fresh");
    // With saveWorks false and no store reason, the generic advice is shown. The current preset
    // and its modified marker are kept.
    expectShown ({ "message", "Save Failed", "Could not write the preset file.\n\nPlease try a different name.", {}, "OK", {} });
    EXPECT_EQ (rig.controller->getCurrentPath(), "User/Lead");
    EXPECT_TRUE (rig.controller->isModified());
    // Where another name cannot help, the store's reason replaces that advice.
    rig.provider.saveError = "The disk is full. Make some room on it and save again.";
    rig.controller->saveNamedPreset ("Fresh");
    EXPECT_EQ (rig.dialogs.last().title, "Save Failed");
    EXPECT_EQ (rig.dialogs.last().message, "Could not write the preset file.\n\nThe disk is full. Make some room on it and save again.");

    rig.controller->setCurrentPreset ("Factory/Clean", false);
    rig.controller->confirmDeleteCurrentPreset();
    // A read-only preset gets a message instead of a delete confirmation.
    expectShown ({ "message", "Delete Preset", "Factory presets cannot be deleted.", {}, "DONE", {} });

    rig.controller->setCurrentPreset ("User/Lead", false);
    rig.controller->confirmDeleteCurrentPreset();
    expectShown ({ "confirm", "Delete Preset", "Are you sure you want to permanently delete\n\"Lead\"?", {}, "DELETE", "CANCEL" });
    // The callback is kept so that it can be run after the store has been set to fail deletes.
    auto confirmDelete = rig.dialogs.last().onConfirm;

    rig.provider.deleteWorks = false;
    confirmDelete();
    expectShown ({ "message", "Delete Failed", "Could not delete the preset file.\n\nPlease check file permissions.", {}, "OK", {} });
    // A failed delete leaves the file on disk.
    EXPECT_TRUE (rig.provider.fileFor ("User/Lead").existsAsFile());
}

TEST (PresetFlows, ANameInAnotherCaseIsTheSamePresetAndTakesTheNewSpelling)
{
    ControllerRig rig (standardLibrary);
    rig.controller->saveNamedPreset ("LEAD");
    ASSERT_FALSE (rig.dialogs.shown.empty());
    ASSERT_EQ (rig.dialogs.last().kind, "confirm");
    // The match ignores case, and the confirmation names the existing spelling, "Lead".
    EXPECT_EQ (rig.dialogs.last().message, "A preset called \"Lead\" already exists. Overwrite it?");
    EXPECT_TRUE (rig.provider.saves.isEmpty()) << "nothing is written before the answer";

    rig.dialogs.last().onConfirm();
    EXPECT_EQ (rig.provider.saves.joinIntoString ("|"), "User/LEAD overwrite");
    // Confirming writes the new spelling and deletes the old file, so the library holds one user
    // preset under the new name.
    EXPECT_EQ (rig.provider.deletes.joinIntoString ("|"), "User/Lead");
    EXPECT_TRUE (rig.provider.fileFor ("User/LEAD").existsAsFile());
    EXPECT_EQ (rig.controller->getCurrentPath(), "User/LEAD");

    juce::StringArray userIds;
    for (const auto& entry : rig.controller->getLibrary().flatList)
        if (entry.id.startsWith ("User/"))
            userIds.add (entry.id);
    EXPECT_EQ (userIds.joinIntoString ("|"), "User/LEAD") << "one preset, not two that look alike";

    // Not confirming leaves the file and its spelling.
    rig.controller->saveNamedPreset ("lead");
    EXPECT_EQ (rig.dialogs.last().kind, "confirm");
    EXPECT_TRUE (rig.provider.fileFor ("User/LEAD").existsAsFile());
    // Without an answer nothing more is saved, so the count stays at the single earlier save.
    EXPECT_EQ (rig.provider.saves.size(), 1);
}

TEST (PresetFlows, DeleteRemovesTheConfirmedPresetAndLoadsTheDefault)
{
    ControllerRig rig (standardLibrary);
    rig.controller->setCurrentPreset ("User/Lead", false);
    rig.controller->confirmDeleteCurrentPreset();
    auto confirmDelete = rig.dialogs.last().onConfirm;

    // The confirmation deletes what was current when it opened.
    rig.controller->setCurrentPreset ("Factory/Clean", false);
    // The confirmation deletes User/Lead, the preset that was current when it opened, even though
    // Factory/Clean is current by the time it runs.
    confirmDelete();
    EXPECT_EQ (rig.provider.deletes.joinIntoString ("|"), "User/Lead");
    EXPECT_FALSE (rig.provider.fileFor ("User/Lead").existsAsFile());
    // After the delete, Factory/Default is loaded and made current, and the library drops to three
    // entries.
    EXPECT_EQ (rig.controller->getCurrentPath(), "Factory/Default");
    EXPECT_EQ (rig.provider.loaded, "Factory/Default");
    EXPECT_EQ (rig.controller->getLibrary().flatList.size(), 3u);
}

TEST (PresetMenu, RowsFollowTheLibraryAndTheCurrentPreset)
{
    ControllerRig rig (standardLibrary);
    rig.controller->setCurrentPreset ("Factory/Crunch", false);
    Controller::Popup popup (*rig.controller, Controller::Style(), rig.controller->buildMenuRows(), {}, {}, {}, {}, {});
    // presetPopupOpen is a shared flag that is set while a popup exists.
    EXPECT_TRUE (presetPopupOpen.load());

    const auto& visible = popup.getVisibleRows();
    ASSERT_EQ (visible.size(), 9u);
    // Each row is 28 pixels, and the height adds 8 more, giving 9 × 28 + 8 = 260 here.
    EXPECT_EQ (popup.getHeight(), 9 * 28 + 8);
    // Row 0 is the Factory folder header, followed by Default, Clean and Crunch, so Crunch sits at
    // row 3.
    EXPECT_EQ (popup.getList().getSelectedRow(), 3) << "the current preset's row";

    // Collapsing the factory folder drops its three rows and the menu shrinks.
    popup.activateRow (0);
    EXPECT_FALSE (rig.controller->isFolderExpanded ("Factory"));
    EXPECT_EQ (popup.getVisibleRows().size(), 6u);
    EXPECT_EQ (popup.getHeight(), 6 * 28 + 8);
    // With its folder collapsed, the current preset's row is hidden and nothing is selected.
    EXPECT_EQ (popup.getList().getSelectedRow(), -1);
}

TEST (PresetMenu, ReturnRightAfterOpeningReloadsTheCurrentPreset)
{
    ControllerRig rig (standardLibrary);
    rig.controller->setCurrentPreset ("User/Lead", false);
    juce::StringArray chosen;
    int deletes = 0;
    // The first callback receives a chosen id; the third is the delete action, which is counted
    // here.
    Controller::Popup popup (*rig.controller, Controller::Style(), rig.controller->buildMenuRows(),
                             [&] (const juce::String& id) { chosen.add (id); }, {}, [&] { ++deletes; }, {}, {});
    // Return pressed before any move chooses the current preset, so it is loaded again.
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (chosen.joinIntoString ("|"), "User/Lead");

    // Arrow keys move the selection; the list's own Return answers the same way.
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Up moves from User/Lead to the User header above it, and Return on a header only folds that
    // folder.
    popup.getList().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (chosen.joinIntoString ("|"), "User/Lead") << "the header above only folds";
    EXPECT_FALSE (rig.controller->isFolderExpanded ("User"));

    // A read-only current preset's delete row only closes the menu.
    popup.deleteEnabled = false;
    // The last visible row is the delete row; with deleteEnabled false, activating it must not
    // call the delete action.
    popup.activateRow ((int) popup.getVisibleRows().size() - 1);
    EXPECT_EQ (deletes, 0);
}

TEST (PresetMenu, TheBarMayGoWhileItsMenuIsOpen)
{
    ControllerRig rig (standardLibrary);
    rig.controller->showPresetMenu();
    // A SafePointer becomes null when the box is deleted, so the test can watch it go away.
    juce::Component::SafePointer<juce::CallOutBox> box (rig.controller->getOpenMenu());
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (presetPopupOpen.load());

    // The editor closes with the menu open: the box leaves the screen at once and JUCE frees it,
    // with its rows, on a later message.
    rig.controller.reset();
    EXPECT_TRUE (box == nullptr || (! box->isVisible() && box->getParentComponent() == nullptr));
    EXPECT_EQ (rig.parent.getNumChildComponents(), 0);
    // Delivering the pending messages lets JUCE free the box, after which the shared popup flag is
    // cleared.
    ASSERT_TRUE (kestrum::test::deliverPostedMessages());
    EXPECT_EQ (box, nullptr);
    EXPECT_FALSE (presetPopupOpen.load());
}

TEST (PresetMenu, ClosingItFromTheBarHoldsOffReopeningForTheGuardTime)
{
    // A manual clock that starts at 5000 ms, so time moves only when the test advances it.
    uiclock::ScopedManualClock clock { 5000 };
    ControllerRig rig (standardLibrary);
    auto& controller = *rig.controller;
    const auto guardMs = Controller::Style().reopenGuardMs;

    controller.showPresetMenu();
    ASSERT_NE (controller.getOpenMenu(), nullptr);
    controller.showPresetMenu(); // the click that closes it
    EXPECT_EQ (controller.getOpenMenu(), nullptr);

    clock.advance (guardMs - 1);
    // One millisecond short of the guard time, the click does not reopen the menu.
    controller.showPresetMenu();
    EXPECT_EQ (controller.getOpenMenu(), nullptr);

    clock.advance (1);
    controller.showPresetMenu();
    EXPECT_NE (controller.getOpenMenu(), nullptr);
    // Closes the menu, and the pending messages are delivered so the box is freed before the rig
    // is destroyed.
    controller.showPresetMenu();
    kestrum::test::deliverPostedMessages();
}
