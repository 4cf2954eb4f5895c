#include "editor/EditorShortcuts.h"
#include "editor/PresetImpl.h"
#include "pages/CabView.h"
#include "presetbar/PresetController.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "support/EditorRig.h"
#include "support/LongPathBank.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedReadOnlyMount.h"
#include "support/ScopedTempHome.h"
#include "support/ScopedUnprivilegedFiles.h"
#include "support/UserIRBanks.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using kestrum::test::EditorRig;
using kestrum::test::ScopedTempHome;
using kestrum::test::deliverPostedMessages;
using kestrum::test::runMessageLoopUntil;

namespace
{
// An editor over a temporary home, with shipped presets copied into its Factory folder.
struct StoreRig
{
    StoreRig()
    {
        root = kestrum::presets::getPresetsRootFolder();
        for (const auto* name : { "Default", "Rockstar" })
            copyShipped (name, "Factory");
        editor = &rig.open();
        store = editor->getPresetStore();
    }

    void copyShipped (const juce::String& name, const juce::String& folder)
    {
        const auto target = root.getChildFile (folder).getChildFile (name + ".orv");
        target.getParentDirectory().createDirectory();
        juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets").getChildFile (name + ".orv").copyFileTo (target);
    }

    ScopedTempHome home;
    juce::File root;
    EditorRig rig;
    KestrumAmpAudioProcessorEditor* editor = nullptr;
    KestrumAmpAudioProcessorEditor::PresetImpl* store = nullptr;
};
} // namespace

TEST (EditorPresetStore, MapsIdsToFilesBelowTheRoot)
{
    StoreRig s;
    const std::pair<const char*, const char*> files[] = {
        { "User/A", "User/A.orv" }, { "user/A", "User/A.orv" }, { "A", "User/A.orv" }, { "  A ", "User/A.orv" },
        { "A.ORV", "User/A.orv" }, { "Factory\\Default", "Factory/Default.orv" }, { "MyPack/A", "MyPack/A.orv" },
        { "../A", "" }, { "A:B", "" }, { "/A", "" }, { "User/", "" }, { "", "" }, { "User/../../x", "" },
    };
    for (const auto& [id, relative] : files)
    {
        const auto file = s.store->getFileForPreset (id);
        EXPECT_EQ (file.getFullPathName(), juce::String (relative).isEmpty() ? juce::String() : s.root.getChildFile (relative).getFullPathName()) << id;
        if (juce::String (relative).isEmpty())
        {
            EXPECT_FALSE (s.store->savePreset (id, true)) << id;
            EXPECT_FALSE (s.store->loadPreset (id)) << id;
            EXPECT_FALSE (s.store->deletePreset (id)) << id;
        }
    }

    const std::pair<const char*, bool> readOnly[] = { { "User/A", false }, { "A", false }, { "Factory/A", true }, { "MyPack/A", true } };
    for (const auto& [id, expected] : readOnly)
        EXPECT_EQ (s.store->isReadOnly (id), expected) << id;
}

TEST (EditorPresetStore, SavesACanonicalFileAndTakesTheBaseline)
{
    StoreRig s;
    s.rig.setParameter ("ampCh2Gain", 8.0f);
    s.rig.processor.apvts.state.setProperty ("uiLastTab", 3, nullptr);
    ASSERT_TRUE (s.rig.processor.presetModified.load());

    ASSERT_TRUE (s.store->savePreset ("My Tone", false));
    const auto file = s.root.getChildFile ("User/My Tone.orv");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KestrumAmpParameters presetSchemaVersion=\"2\" productVersion=\"1.3.23\">\n"));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    for (const auto* absent : { "uiLastTab", "uiShortcutsEnabled", "advancedPanelVisible", "pedalsPanelVisible", "tunerFastModeSession" })
        EXPECT_FALSE (text.contains (absent)) << absent;
    EXPECT_TRUE (text.contains ("<PARAM id=\"ampCh2Gain\" value=\"8\"/>"));
    EXPECT_LT (text.indexOf ("\"eq8k\""), text.indexOf ("\"eq60\"")) << "ids in natural order";
    EXPECT_GT (text.indexOf ("<KestrumUserIRState"), text.lastIndexOf ("<PARAM"));
    EXPECT_TRUE (text.endsWith ("</KestrumAmpParameters>\n"));

    EXPECT_EQ (s.rig.processor.getCurrentPresetPath(), "My Tone");
    EXPECT_FALSE (s.rig.processor.presetModified.load());
    EXPECT_FALSE (s.store->savePreset ("Factory/Mine", true)) << "never outside the user folder";
}

TEST (EditorPresetStore, OverwritesOnlyWhenAskedAndNeverLeavesAHalfFile)
{
    StoreRig s;
    const auto file = s.root.getChildFile ("User/Keep.orv");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("old");

    EXPECT_FALSE (s.store->savePreset ("Keep", false));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_TRUE (s.store->savePreset ("User/Keep", true));
    EXPECT_TRUE (file.loadFileAsString().contains ("<KestrumAmpParameters"));

    // A folder in the target's place is not replaced; nothing else appears beside it.
    const auto folderTarget = s.root.getChildFile ("User/Dir.orv");
    folderTarget.createDirectory();
    EXPECT_FALSE (s.store->savePreset ("Dir", true));
    EXPECT_EQ (s.store->getLastSaveError(), "") << "another name helps here";
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (s.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    EXPECT_EQ (s.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary left";
}

TEST (EditorPresetStore, AnOverwriteCutShortByAFullDiskKeepsTheOldPresetAndSaysWhy)
{
    StoreRig s;
    const auto file = s.root.getChildFile ("User/Keep.orv");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("old");

    bool saved = true;
    {
        // The disk takes the first 2048 bytes of the new preset and then no more.
        kestrum::test::ScopedFileSizeLimit limit (2048);
        ASSERT_TRUE (limit.isActive());
        saved = s.store->savePreset ("User/Keep", true);
    }
    EXPECT_FALSE (saved);
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_TRUE (s.store->getLastSaveError().contains ("disk is full")) << s.store->getLastSaveError();
    EXPECT_EQ (s.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "a temporary was left";
}

TEST (EditorPresetStore, LoadAppliesThePresetAndKeepsTheEditorsTabAndShortcuts)
{
    StoreRig s;
    s.rig.processor.apvts.state.setProperty ("uiLastTab", 2, nullptr);
    setShortcutsEnabled (s.rig.processor.apvts.state, false);
    int loadedCallbacks = 0;
    s.store->onPresetLoaded = [&] { ++loadedCallbacks; };

    ASSERT_TRUE (s.store->loadPreset ("factory/Rockstar"));
    EXPECT_EQ (s.rig.value ("ampCh2Gain"), 7.0f);
    EXPECT_EQ (s.rig.value ("channelSwitch"), 1.0f);
    EXPECT_EQ ((int) s.rig.processor.apvts.state.getProperty ("uiLastTab"), 2);
    EXPECT_FALSE (getShortcutsEnabled (s.rig.processor.apvts.state));
    EXPECT_EQ (s.rig.processor.getCurrentPresetPath(), "factory/Rockstar");
    EXPECT_FALSE (s.rig.processor.presetModified.load());
    EXPECT_TRUE (s.rig.processor.equaliserDirty.load());
    EXPECT_EQ (loadedCallbacks, 1);
}

TEST (EditorPresetStore, AFailedLoadChangesNothingAndSaysWhy)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    user.createDirectory();
    user.getChildFile ("Empty.orv").create();
    user.getChildFile ("Foreign.orv").replaceWithText ("<SomethingElse><PARAM id=\"ampCh2Gain\" value=\"1\"/></SomethingElse>");
    user.getChildFile ("Broken.orv").replaceWithText ("<KestrumAmpParameters><PARAM id=");
    user.getChildFile ("Folder.orv").createDirectory();
    // Read whole, but written again as a state it grows past what a restore takes: every '"' of a
    // value quoted with "'" becomes six bytes.
    user.getChildFile ("Quoted.orv").replaceWithText ("<KestrumAmpParameters presetSchemaVersion=\"2\"><KestrumUserIRState><ir path='/"
                                                      + juce::String::repeatedString ("\"", 6000000)
                                                      + "'/></KestrumUserIRState></KestrumAmpParameters>");
    // Neither may block a load nor be read as an empty file.
    ASSERT_EQ (::mkfifo (user.getChildFile ("Pipe.orv").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (user.getChildFile ("Zero.orv"), true));
    for (const auto& [name, megabytes] : { std::pair { "Huge.orv", 100 }, std::pair { "Big.orv", 15 } })
    {
        ASSERT_TRUE (user.getChildFile (name).create());
        ASSERT_EQ (::truncate (user.getChildFile (name).getFullPathName().toRawUTF8(), (off_t) megabytes * 1024 * 1024), 0);
    }
    s.rig.setParameter ("ampCh2Gain", 9.0f);

    const std::pair<const char*, const char*> cases[] = {
        { "Missing", "The preset file is missing." }, { "Folder", "The preset file is missing." },
        { "Empty", "The preset file is empty." }, { "Foreign", "The file is not a preset of this plug-in, or it is damaged." },
        { "Broken", "The file is not a preset of this plug-in, or it is damaged." },
        { "Quoted", "The preset could not be applied." },
        { "Pipe", "This is not a preset file." }, { "Zero", "This is not a preset file." },
        { "Huge", "The file is too large to be a preset (100.0 MB)." }, { "Big", "The file is too large to be a preset (15.0 MB)." },
    };
    for (const auto& [id, reason] : cases)
    {
        EXPECT_FALSE (s.store->loadPreset (id)) << id;
        EXPECT_EQ (s.store->getLastLoadError(), reason) << id;
    }
    EXPECT_EQ (s.rig.value ("ampCh2Gain"), 9.0f);
    EXPECT_TRUE (s.rig.processor.presetModified.load());
}

TEST (EditorPresetStore, SteppingPassesLargeDamagedFilesByTheirSize)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    user.createDirectory();
    for (int i = 0; i < 20; ++i)
    {
        const auto big = user.getChildFile ("A Damaged " + juce::String (i).paddedLeft ('0', 2) + ".orv");
        ASSERT_TRUE (big.create());
        ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), 15 * 1024 * 1024), 0);
    }
    ASSERT_TRUE (s.store->savePreset ("Z Good", false));

    auto& controller = *s.editor->getPresetController();
    controller.refreshPresetList();
    controller.setCurrentPreset ("Factory/Rockstar", false);
    controller.selectNextPreset();
    EXPECT_EQ (controller.getCurrentPath(), "User/Z Good");
    EXPECT_EQ (s.store->getLastLoadError(), "");
    EXPECT_FALSE (s.store->loadPreset ("User/A Damaged 07"));
    EXPECT_EQ (s.store->getLastLoadError(), "The file is too large to be a preset (15.0 MB).");
}

TEST (EditorPresetStore, DeletesOnlyUserPresetFiles)
{
    StoreRig s;
    ASSERT_TRUE (s.store->savePreset ("Gone Soon", false));
    s.root.getChildFile ("User/Folder.orv").createDirectory();

    EXPECT_FALSE (s.store->deletePreset ("Factory/Default"));
    EXPECT_TRUE (s.root.getChildFile ("Factory/Default.orv").existsAsFile());
    EXPECT_FALSE (s.store->deletePreset ("Nothing Here"));
    EXPECT_FALSE (s.store->deletePreset ("Folder"));
    EXPECT_TRUE (s.store->deletePreset ("User/Gone Soon"));
    EXPECT_FALSE (s.root.getChildFile ("User/Gone Soon.orv").exists());
}

TEST (EditorPresetStore, WithoutAKnownRootNothingTouchesTheDisk)
{
    StoreRig s;
    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("HOME", "relative/home", 1);
    EXPECT_EQ (s.store->getPresetsRoot(), juce::File());
    EXPECT_FALSE (s.store->savePreset ("A", true));
    EXPECT_FALSE (s.store->loadPreset ("Factory/Default"));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("User").exists());

    // The bar still lists the fallback entry.
    s.editor->getPresetController()->refreshPresetList();
    ASSERT_EQ (s.editor->getPresetController()->getLibrary().flatList.size(), 1u);
    EXPECT_EQ (s.editor->getPresetController()->getLibrary().flatList[0].id, "Factory/Default");
}

TEST (EditorPresetStore, ALoadPutsBothCabinetSelectorsInLineWithTheLoadedState)
{
    StoreRig s;
    s.rig.setParameter ("cab1Index", 5.0f);
    s.rig.setParameter ("cab2Index", 9.0f);
    ASSERT_TRUE (s.store->savePreset ("Two Cabs", false));

    auto& cabs = s.editor->getCabPage();
    cabs.restoreCabSelection (1, false, 2);
    cabs.restoreCabSelection (2, false, 3);

    ASSERT_TRUE (s.store->loadPreset ("User/Two Cabs"));
    for (const auto& [cabinet, expected] : { std::pair { 1, 5 }, std::pair { 2, 9 } })
    {
        bool isUser = true;
        int index = 0;
        ASSERT_TRUE (cabs.getCabSelection (cabinet, isUser, index));
        EXPECT_FALSE (isUser) << cabinet;
        EXPECT_EQ (index, expected) << cabinet;
    }
}

TEST (EditorPresetStore, SaysOnceWhenTheFactoryPresetsCouldNotBeInstalled)
{
    ScopedTempHome home;
    // Something in the way of the presets folder, as a read-only settings folder would be.
    const auto blocker = kestrum::presets::getPresetsRootFolder().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    struct Notices : Orvane::presets::DialogPresenter
    {
        void showNamePrompt (juce::Component&, const juce::String&, const juce::String&, const juce::String&,
                             std::function<void (const juce::String&)>, std::function<void()>) override {}
        void showConfirm (juce::Component&, const juce::String&, const juce::String&, std::function<void()>,
                          std::function<void()>, const juce::String&, const juce::String&) override {}
        void showMessage (juce::Component&, const juce::String& title, const juce::String& message, std::function<void()>,
                          const juce::String&) override { shown.add (title + ": " + message); }
        juce::StringArray shown;
    };

    EditorRig rig;
    Notices first, second;
    rig.open().getPresetController()->setDialogPresenter (&first);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! first.shown.isEmpty(); }, 5000)) << "nothing said the presets are missing";
    EXPECT_EQ (first.shown, juce::StringArray { "Factory Presets: The factory presets could not be installed. A file is in the way of "
                                                "the presets folder:\n" + blocker.getFullPathName()
                                                + "\n\nYour own presets are not affected." });

    // Another editor, and another instance, in the same run stay quiet.
    EditorRig other;
    rig.editor.reset();
    rig.open().getPresetController()->setDialogPresenter (&second);
    other.open().getPresetController()->setDialogPresenter (&second);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return other.processor.presetsInstalled.load(); }, 5000));
    // Each editor checks for the notice on its timer tick: one tick each settles it.
    rig.editor->timerCallback();
    other.editor->timerCallback();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (second.shown.isEmpty()) << second.shown.joinIntoString ("\n");
}

// A power-on click brings back the blend that came last with a preset or a host restore, even one
// that arrived while cabinet 2 was off.
TEST (EditorPresetStore, APowerClickBringsBackTheLastLoadedOrRestoredBlend)
{
    for (const bool throughTheHost : { false, true })
    {
        SCOPED_TRACE (throughTheHost ? "host restore" : "preset load");
        StoreRig s;
        s.rig.processor.stateWasSet = true; // no default preset load in the middle of the test
        s.rig.setParameter ("cabBlend", 0.3f);
        ASSERT_TRUE (s.store->savePreset ("Both On", false));
        s.rig.setParameter ("cab2On", 0.0f);
        s.rig.setParameter ("cabBlend", 0.8f);
        ASSERT_TRUE (s.store->savePreset ("Cab 2 Off", false));
        juce::MemoryBlock cab2Off;
        s.rig.processor.getStateInformation (cab2Off);

        s.editor->showTab (2);
        auto* cabs = &s.editor->getCabPage();
        ASSERT_NE (cabs, nullptr);
        ASSERT_TRUE (s.store->loadPreset ("User/Both On"));
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return cabs->getBlendSlider().isEnabled(); }, 2000));

        if (throughTheHost)
            s.rig.processor.setStateInformation (cab2Off.getData(), (int) cab2Off.getSize());
        else
            ASSERT_TRUE (s.store->loadPreset ("User/Cab 2 Off"));
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return ! cabs->getBlendSlider().isEnabled(); }, 2000));

        cabs->getPowerButton (2).triggerClick();
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return s.rig.value ("cab2On") > 0.5f; }, 2000));
        EXPECT_NEAR (s.rig.value ("cabBlend"), 0.8f, 1e-4f);
    }
}

namespace
{
// Answers every confirmation with yes at once and keeps what each dialog said.
struct AnsweringPresenter : Orvane::presets::DialogPresenter
{
    // Kept for the test to answer, as the user would: with the offered name kept or another typed.
    void showNamePrompt (juce::Component&, const juce::String&, const juce::String&, const juce::String& defaultText,
                         std::function<void (const juce::String&)> onConfirm, std::function<void()>) override
    {
        offered = defaultText;
        onName = std::move (onConfirm);
    }

    void showConfirm (juce::Component&, const juce::String& title, const juce::String& message, std::function<void()> onConfirm,
                      std::function<void()>, const juce::String&, const juce::String&) override
    {
        shown.add (title + ": " + message);
        if (onConfirm)
            onConfirm();
    }

    void showMessage (juce::Component&, const juce::String& title, const juce::String& message, std::function<void()>,
                      const juce::String&) override
    {
        shown.add (title + ": " + message);
    }

    juce::StringArray shown;
    juce::String offered;
    std::function<void (const juce::String&)> onName;
};

// Removes whatever stands at a path without following a link.
void removeEntry (const juce::File& file)
{
    std::error_code ignored;
    std::filesystem::remove_all (file.getFullPathName().toStdString(), ignored);
}
} // namespace

// Overwrite and delete go by the listed id: an id that named a neighbour once replaced and
// deleted the neighbour, and the entry stayed listed.
TEST (EditorPresetStore, EveryListedEntryOverwritesAndDeletesTheFileItWasListedFrom)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    const char* names[] = { "Solo.orv", "Solo.orv.orv", "Tone.orv", "Tone.ORV", "Lead.orv", "Lead .orv" };
    const auto fill = [&]
    {
        for (auto* name : names)
            user.getChildFile (name).replaceWithText (juce::String ("old ") + name);
    };
    const auto contents = [&]
    {
        juce::StringArray all;
        for (auto* name : names)
            all.add (user.getChildFile (name).existsAsFile() ? user.getChildFile (name).loadFileAsString() : "-");
        return all;
    };

    auto& controller = *s.editor->getPresetController();
    fill();
    controller.refreshPresetList();
    juce::StringArray userIds;
    for (const auto& entry : controller.getLibrary().flatList)
        if (entry.id.startsWith ("User/"))
            userIds.add (entry.id);
    ASSERT_FALSE (userIds.isEmpty());

    for (const auto& id : userIds)
    {
        SCOPED_TRACE (id);
        fill();
        const auto before = contents();
        ASSERT_TRUE (s.store->savePreset (id, true));
        const auto saved = contents();
        int overwritten = -1, changes = 0;
        for (int i = 0; i < saved.size(); ++i)
            if (saved[i] != before[i])
                overwritten = i, ++changes;
        ASSERT_EQ (changes, 1);

        controller.deleteCurrentPreset (id);
        const auto after = contents();
        for (int i = 0; i < after.size(); ++i)
            EXPECT_EQ (after[i], i == overwritten ? juce::String ("-") : saved[i]) << names[i];
        for (const auto& entry : controller.getLibrary().flatList)
            EXPECT_NE (entry.id, id) << "still listed after its file was deleted";
    }
}

// "Tone.ORV" is no preset the bar can reach; saving "Tone" beside it once asked to overwrite it,
// wrote Tone.orv and then deleted that as the "old spelling".
TEST (EditorPresetStore, SavingBesideAnUnlistedCaseTwinKeepsBoth)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    user.getChildFile ("Tone.ORV").replaceWithText ("theirs");

    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    controller.refreshPresetList();
    controller.saveNamedPreset ("Tone");
    controller.setDialogPresenter (nullptr);

    EXPECT_EQ (user.getChildFile ("Tone.ORV").loadFileAsString(), "theirs");
    EXPECT_TRUE (user.getChildFile ("Tone.orv").loadFileAsString().contains ("<KestrumAmpParameters"));
    EXPECT_EQ (controller.getCurrentPath(), "User/Tone");
    EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "");
}

TEST (EditorPresetStore, APresetThatIsALinkIsSavedThroughAndDeletedAsALink)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    const auto elsewhere = juce::File (s.home.getPath()).getChildFile ("Elsewhere");
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto real = elsewhere.getChildFile ("Real.orv");
    real.replaceWithText ("theirs");
    const auto linked = user.getChildFile ("Linked.orv");
    ASSERT_TRUE (real.createSymbolicLink (linked, true));

    ASSERT_TRUE (s.store->savePreset ("User/Linked", true));
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains ("<KestrumAmpParameters"));
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "a temporary was left";

    // Typed in another case, the name is still the linked preset's: it is saved through the link,
    // which stays (a new file was once written beside it and the link deleted).
    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    real.replaceWithText ("theirs");
    controller.refreshPresetList();
    controller.saveNamedPreset ("linked");
    EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"Linked\" already exists. Overwrite it?");
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains ("<KestrumAmpParameters"));
    EXPECT_FALSE (user.getChildFile ("linked.orv").exists());
    EXPECT_EQ (controller.getCurrentPath(), "User/Linked");

    // A link that leads nowhere is asked about before a save replaces it.
    const auto dangling = user.getChildFile ("Gone.orv");
    ASSERT_TRUE (elsewhere.getChildFile ("missing.orv").createSymbolicLink (dangling, true));
    EXPECT_FALSE (s.store->savePreset ("User/Gone", false));
    EXPECT_TRUE (dangling.isSymbolicLink());

    dialogs.shown.clear();
    controller.saveNamedPreset ("Gone");
    EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"Gone\" already exists. Overwrite it?");
    EXPECT_TRUE (dangling.existsAsFile() && ! dangling.isSymbolicLink());

    // Deleting a listed link removes the link, whether or not it leads anywhere.
    const auto lost = user.getChildFile ("Lost.orv");
    ASSERT_TRUE (elsewhere.getChildFile ("missing.orv").createSymbolicLink (lost, true));
    dialogs.shown.clear();
    controller.deleteCurrentPreset ("User/Linked");
    controller.deleteCurrentPreset ("User/Lost");
    controller.setDialogPresenter (nullptr);
    EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "");
    EXPECT_FALSE (linked.isSymbolicLink() || linked.exists());
    EXPECT_FALSE (lost.isSymbolicLink());
    EXPECT_TRUE (real.existsAsFile());
}

// A link to a name that is not UTF-8 leads to nothing a String can name (its target once made
// one as it was overran the heap on save): it counts as a link to no regular file, which the save
// replaces after asking, leaving what it pointed at as it was.
TEST (EditorPresetStore, ALinkToANameThatIsNotUtf8IsReplacedAndItsTargetLeftAlone)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    std::string overlong;
    for (int i = 0; i < 32; ++i)
        overlong += "\xc0\xb2";

    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    for (const bool targetExists : { false, true })
    {
        SCOPED_TRACE (targetExists ? "an existing file" : "nothing");
        const auto target = s.home.getPath() + "/preset" + overlong + (targetExists ? "-here.orv" : ".orv");
        if (targetExists)
        {
            const auto fd = ::open (target.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::write (fd, "theirs", 6), 6);
            ::close (fd);
        }
        const auto link = user.getChildFile ("Odd.orv");
        removeEntry (link);
        ASSERT_EQ (::symlink (target.c_str(), link.getFullPathName().toRawUTF8()), 0);
        controller.refreshPresetList();
        dialogs.shown.clear();

        controller.saveNamedPreset ("Odd");
        EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"Odd\" already exists. Overwrite it?");
        EXPECT_TRUE (link.existsAsFile() && ! link.isSymbolicLink());
        EXPECT_TRUE (link.loadFileAsString().contains ("<KestrumAmpParameters"));
        EXPECT_EQ (controller.getCurrentPath(), "User/Odd");

        struct stat info {};
        if (targetExists)
        {
            char bytes[16] {};
            const auto fd = ::open (target.c_str(), O_RDONLY);
            ASSERT_GE (fd, 0);
            EXPECT_EQ (std::string (bytes, (size_t) juce::jmax ((ssize_t) 0, ::read (fd, bytes, sizeof (bytes)))), "theirs");
            ::close (fd);
        }
        else
        {
            EXPECT_NE (::lstat (target.c_str(), &info), 0) << "a file was made at the link's target";
        }
        ::unlink (target.c_str());
    }
    controller.setDialogPresenter (nullptr);
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "a temporary was left";
}

// The installer writes its pack folders and its manifest again at every start, so a save written
// through a link to them would be undone silently: there the link is replaced, and what it led to
// stays. A link anywhere else, a pack folder the user made included, is saved through.
TEST (EditorPresetStore, ASaveWritesThroughALinkUnlessTheInstallerRewritesWhereItLeads)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    s.copyShipped ("QV Crunch", "Quen Vasker");
    for (const auto* path : { "Mine/x.orv", ".Orvane-shipped-presets-v1.txt", "Loose.orv", "Elsewhere/y.orv", "Factory/sub/z.orv" })
    {
        s.root.getChildFile (path).getParentDirectory().createDirectory();
        ASSERT_TRUE (s.root.getChildFile (path).replaceWithText (juce::String ("old ") + path));
    }
    ASSERT_TRUE (user.getChildFile ("Other.orv").replaceWithText ("user file"));

    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    const auto saveOver = [&] (const juce::String& name, const juce::String& leadsTo, bool savedThrough)
    {
        SCOPED_TRACE (leadsTo);
        const auto link = user.getChildFile (name + ".orv");
        const auto pointed = user.getChildFile (leadsTo);
        const auto before = pointed.loadFileAsString();
        ASSERT_EQ (::symlink (leadsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        dialogs.shown.clear();

        controller.saveNamedPreset (name);
        EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"" + name + "\" already exists. Overwrite it?");
        EXPECT_EQ (link.isSymbolicLink(), savedThrough);
        EXPECT_TRUE (link.loadFileAsString().contains ("<KestrumAmpParameters"));
        if (savedThrough)
            EXPECT_TRUE (pointed.loadFileAsString().contains ("<KestrumAmpParameters")) << "what the link leads to takes the save";
        else
            EXPECT_EQ (pointed.loadFileAsString(), before);
    };

    struct Case { const char* name; const char* leadsTo; bool savedThrough; };
    const Case cases[] = {
        { "L5", "../Factory/Rockstar.orv", false },
        { "L5sub", "../Factory/sub/z.orv", false },
        { "LQ", "../Quen Vasker/QV Crunch.orv", false },
        { "LM", "../.Orvane-shipped-presets-v1.txt", false },
        { "LinkPack", "../Mine/x.orv", true },
        { "L7", "Other.orv", true },
        { "LRoot", "../Loose.orv", true },
    };
    for (const auto& c : cases)
        saveOver (c.name, c.leadsTo, c.savedThrough);

    // A pack folder that is a link is the user's own: the installer leaves it alone.
    ASSERT_TRUE (s.root.getChildFile ("Quen Vasker").deleteRecursively());
    ASSERT_EQ (::symlink ("Elsewhere", s.root.getChildFile ("Quen Vasker").getFullPathName().toRawUTF8()), 0);
    saveOver ("LQLinked", "../Quen Vasker/y.orv", true);
    controller.setDialogPresenter (nullptr);
}

// A user folder that leads into a shipped pack folder, through a link or a chain of them: a save
// under a shipped name would write the shipped file, which the installer puts back at the next
// start. It was reported as done and undone without a word; it is refused and told, and nothing
// is written. A shipped name typed in another case is that preset too: it once wrote a new file and
// deleted the shipped one. Any other name is written there as before, and outlives the installer.
TEST (EditorPresetStore, ASaveIntoTheShippedPresetsThroughALinkedFolderIsRefusedAndTold)
{
    StoreRig s;
    s.copyShipped ("QV Crunch", "Quen Vasker");
    const auto user = s.root.getChildFile ("User");
    const auto hop = juce::File (s.home.getPath()).getChildFile ("Hop"), via = juce::File (s.home.getPath()).getChildFile ("Via");
    ASSERT_TRUE (s.root.getChildFile ("Factory/Inner").createDirectory());
    ASSERT_EQ (::symlink ((s.root.getFullPathName() + "/Factory").toRawUTF8(), hop.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (s.root.getFullPathName().toRawUTF8(), via.getFullPathName().toRawUTF8()), 0);
    s.rig.setParameter ("ampCh2Gain", 3.0f);
    const juce::String saved = "<PARAM id=\"ampCh2Gain\" value=\"3\"/>";

    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    const auto bytesOf = [] (const juce::File& f) { juce::MemoryBlock b; f.loadFileAsData (b); return b; };
    const juce::File shippedSource (juce::File (KESTRUM_SOURCE_DIR).getChildFile ("Resources/presets"));
    const auto entriesIn = [] (const juce::File& folder) { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); };

    // What the user folder leads to, the name saved, where the save lands (none: refused) and the
    // shipped preset the overwrite question names, when not the name typed.
    struct Case { juce::String leadsTo; const char* name; const char* writes; const char* shipped = nullptr; };
    const Case cases[] = {
        { "Factory", "Default", nullptr },
        { "Factory", "default", nullptr, "Default" },
        { "Quen Vasker", "QV Crunch", nullptr },
        { "Factory/Inner/..", "Rockstar", nullptr },
        { hop.getFullPathName(), "Rockstar", nullptr },
        { via.getFullPathName() + "/Factory", "Default", nullptr },
        { "Factory", "Mine", "Factory/Mine.orv" },
        { "Factory/Inner", "Default", "Factory/Inner/Default.orv" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.leadsTo + " " + c.name);
        removeEntry (user);
        ASSERT_EQ (::symlink (c.leadsTo.toRawUTF8(), user.getFullPathName().toRawUTF8()), 0);
        controller.refreshPresetList();
        const juce::String shipped (c.shipped != nullptr ? c.shipped : c.name);
        const auto file = user.getChildFile (shipped + ".orv");
        const auto entriesBefore = entriesIn (user);
        dialogs.shown.clear();

        controller.saveNamedPreset (c.name);
        if (c.writes == nullptr)
        {
            EXPECT_EQ (dialogs.shown.joinIntoString ("|"),
                       "Overwrite Preset: A preset called \"" + shipped + "\" already exists. Overwrite it?|"
                       "Save Failed: Could not write the preset file.\n\nThe preset's folder leads into the factory presets:\n"
                           + user.getFullPathName()
                           + "\n\nThey are put back as shipped at every start, so this save would be lost. Please choose another name.");
            EXPECT_TRUE (bytesOf (file) == bytesOf (shippedSource.getChildFile (shipped + ".orv"))) << "the shipped file changed";
            EXPECT_EQ (entriesIn (user), entriesBefore) << "something was written beside it";
        }
        else
        {
            EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "");
            EXPECT_TRUE (s.root.getChildFile (c.writes).loadFileAsString().contains (saved));
            EXPECT_EQ (controller.getCurrentPath(), "User/" + juce::String (c.name));
        }
    }
    controller.setDialogPresenter (nullptr);

    const auto stateType = s.rig.processor.apvts.state.getType().toString();
    kestrum::presets::installShippedPresets (s.root, stateType, kestrum::presets::buildFactoryPresetList (stateType));
    for (const auto& c : cases)
    {
        if (c.writes != nullptr)
        {
            EXPECT_TRUE (s.root.getChildFile (c.writes).loadFileAsString().contains (saved)) << c.writes << " was undone";
        }
    }
}

// Keeping the suggested name saves over the loaded preset's own file. The name rules once turned
// " lead2" into "lead2", and a 70-character name into its first 64 characters, and the save
// replaced that other preset under a question that named it. A typed name still follows the rules.
TEST (EditorPresetStore, AKeptSuggestionSavesOverTheLoadedFileAndATypedNameFollowsTheNameRules)
{
    const auto seventy = juce::String::repeatedString ("abcdefghij", 7);
    const std::pair<juce::String, juce::String> pairs[] = { { " lead2", "lead2" }, { seventy, seventy.substring (0, 64) } };
    for (const auto& [loaded, neighbour] : pairs)
    {
        SCOPED_TRACE (loaded);
        StoreRig s;
        s.rig.processor.stateWasSet = true; // no default preset load in the middle of the test
        s.copyShipped ("Rockstar", "User");
        s.copyShipped ("Default", "User");
        const auto user = s.root.getChildFile ("User");
        const auto loadedFile = user.getChildFile (loaded + ".orv"), neighbourFile = user.getChildFile (neighbour + ".orv");
        ASSERT_TRUE (user.getChildFile ("Rockstar.orv").moveFileTo (loadedFile));
        ASSERT_TRUE (user.getChildFile ("Default.orv").moveFileTo (neighbourFile));

        AnsweringPresenter dialogs;
        auto& controller = *s.editor->getPresetController();
        controller.setDialogPresenter (&dialogs);
        controller.refreshPresetList();
        ASSERT_TRUE (controller.loadPreset ("User/" + loaded));
        s.rig.setParameter ("ampCh2Gain", 3.0f);

        controller.promptSavePreset();
        ASSERT_EQ (dialogs.offered, loaded);
        const auto neighbourBefore = neighbourFile.loadFileAsString();
        dialogs.onName (dialogs.offered);
        EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"" + loaded + "\" already exists. Overwrite it?");
        EXPECT_TRUE (loadedFile.loadFileAsString().contains ("<PARAM id=\"ampCh2Gain\" value=\"3\"/>"));
        EXPECT_EQ (neighbourFile.loadFileAsString(), neighbourBefore);
        EXPECT_EQ (controller.getCurrentPath(), "User/" + loaded);

        // Typed, the same letters follow the name rules, and the question names the file replaced.
        s.rig.setParameter ("ampCh2Gain", 4.0f);
        const auto loadedBefore = loadedFile.loadFileAsString();
        dialogs.shown.clear();
        controller.promptSavePreset();
        dialogs.onName (neighbour);
        EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "Overwrite Preset: A preset called \"" + neighbour + "\" already exists. Overwrite it?");
        EXPECT_TRUE (neighbourFile.loadFileAsString().contains ("<PARAM id=\"ampCh2Gain\" value=\"4\"/>"));
        EXPECT_EQ (loadedFile.loadFileAsString(), loadedBefore);
        controller.setDialogPresenter (nullptr);
    }
}

// Every name a save takes is listed again. A name starting with "~" was written, then read as a
// home folder by the listing: never listed, and the next scan moved the bar to another preset.
TEST (EditorPresetStore, EveryNameASaveTakesIsListedAndSteppedBackTo)
{
    StoreRig s;
    s.rig.processor.stateWasSet = true;
    AnsweringPresenter dialogs;
    auto& controller = *s.editor->getPresetController();
    controller.setDialogPresenter (&dialogs);
    for (const juce::String name : { "~Lead", "~", "~root", "~~x", ".con", "-x", "$HOME" })
    {
        SCOPED_TRACE (name);
        controller.saveNamedPreset (name);
        const auto id = "User/" + name;
        EXPECT_TRUE (kestrum::presets::childOf (s.root, id + ".orv").existsAsFile());

        controller.refreshPresetList(); // as opening the menu does
        EXPECT_EQ (controller.getCurrentPath(), id);
        EXPECT_EQ (controller.getBar().getDisplayButton().getLabel(), name);
        controller.selectNextPreset();
        EXPECT_NE (controller.getCurrentPath(), id);
        controller.selectPreviousPreset();
        EXPECT_EQ (controller.getCurrentPath(), id);
    }
    EXPECT_EQ (dialogs.shown.joinIntoString ("|"), "");
    controller.setDialogPresenter (nullptr);
}

// "Please try a different name" cannot help when the presets folder itself is blocked.
TEST (EditorPresetStore, ASaveBlockedAtThePresetsFolderNamesWhatIsInTheWay)
{
    StoreRig s;
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
    };
    const Case cases[] = {
        { "A file", [] (const juce::File& f) { return f.replaceWithText ("x"); } },
        { "A named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; } },
        { "A device", [] (const juce::File& f) { return juce::File ("/dev/null").createSymbolicLink (f, true); } },
        { "A link to nothing", [] (const juce::File& f) { return f.getSiblingFile ("nowhere").createSymbolicLink (f, true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        removeEntry (s.root);
        ASSERT_TRUE (c.make (s.root));
        EXPECT_FALSE (s.store->savePreset ("Mine", false));
        EXPECT_EQ (s.store->getLastSaveError(), juce::String (c.what) + " is in the way of the presets folder:\n" + s.root.getFullPathName());
    }
    removeEntry (s.root);

    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("HOME", "relative/home", 1);
    EXPECT_FALSE (s.store->savePreset ("Mine", false));
    EXPECT_EQ (s.store->getLastSaveError(), "There is no presets folder, because the home folder is not known.");
}

TEST (EditorPresetStore, WithoutPermissionOrOnAReadOnlyDiskTheMessageNamesWhatRefuses)
{
    StoreRig s;
    const auto user = s.root.getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    const auto fixed = user.getChildFile ("Fixed.orv");
    fixed.replaceWithText ("kept");
    ASSERT_EQ (::chmod (fixed.getFullPathName().toRawUTF8(), 0444), 0);

    {
        kestrum::test::ScopedUnprivilegedFiles asUser (s.home.getPath());
        EXPECT_FALSE (s.store->savePreset ("Fixed", true));
    }
    EXPECT_EQ (s.store->getLastSaveError(), "The preset file is read-only, so it cannot be overwritten:\n" + fixed.getFullPathName());
    EXPECT_EQ (fixed.loadFileAsString(), "kept");

    // A read-only presets folder before the user folder was ever made.
    removeEntry (user);
    ASSERT_EQ (::chmod (s.root.getFullPathName().toRawUTF8(), 0555), 0);
    {
        kestrum::test::ScopedUnprivilegedFiles asUser (s.home.getPath());
        EXPECT_FALSE (s.store->savePreset ("New", false));
    }
    EXPECT_EQ (s.store->getLastSaveError(), "There is no permission to write to this folder:\n" + s.root.getFullPathName());
    ::chmod (s.root.getFullPathName().toRawUTF8(), 0755);

    // A disk remounted read-only refuses root too: it is called so, not a read-only file or a lack
    // of permission.
    ASSERT_TRUE (user.createDirectory());
    fixed.replaceWithText ("kept");
    {
        kestrum::test::ScopedReadOnlyMount readOnly (user.getFullPathName().toStdString());
        if (! readOnly.isActive())
            GTEST_SKIP() << "mounting is not allowed here";
        for (const auto& [id, overwrite] : { std::pair { "Fixed", true }, std::pair { "New", false } })
        {
            EXPECT_FALSE (s.store->savePreset (id, overwrite)) << id;
            EXPECT_EQ (s.store->getLastSaveError(), user.getFullPathName() + " is on a read-only disk.") << id;
        }
    }
    EXPECT_EQ (fixed.loadFileAsString(), "kept");

    // Before the user folder was made, the presets folder is the one on that disk.
    removeEntry (user);
    kestrum::test::ScopedReadOnlyMount readOnly (s.root.getFullPathName().toStdString());
    ASSERT_TRUE (readOnly.isActive());
    EXPECT_FALSE (s.store->savePreset ("New", false));
    EXPECT_EQ (s.store->getLastSaveError(), s.root.getFullPathName() + " is on a read-only disk.");
}

namespace
{
// The bank the cabinet selector would load from these files.
std::vector<AmpCore::UserIRBank::IR> bankOf (const juce::StringArray& paths)
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    for (const auto& path : paths)
        irs.push_back (kestrum::test::tinyIR (juce::File (path).getFileNameWithoutExtension(), path));
    return irs;
}
} // namespace

// A full bank three CJK folders deep makes a preset of more than a megabyte once the framework
// has written each letter as a reference; the preset saved with it loads back, bank and all.
TEST (EditorPresetStore, APresetSavedWithAFullBankOfLongPathsLoadsBack)
{
    StoreRig s;
    const kestrum::test::LongPathBank bank (kestrum::test::LongPathBank::cjkFolders (3), 930);
    ASSERT_TRUE (bank.isWhole());
    s.rig.processor.installUserIRBank (bankOf (bank.paths));
    s.rig.setParameter ("ampCh2Gain", 8.0f);

    ASSERT_TRUE (s.store->savePreset ("Long", false)) << s.store->getLastSaveError();
    EXPECT_GT (s.root.getChildFile ("User/Long.orv").getSize(), 1024 * 1024);

    s.rig.processor.installUserIRBank ({});
    s.rig.setParameter ("ampCh2Gain", 2.0f);
    ASSERT_TRUE (s.store->loadPreset ("User/Long")) << s.store->getLastLoadError();
    EXPECT_EQ (s.rig.processor.getUserIRPaths(), bank.paths);
    EXPECT_FLOAT_EQ (s.rig.processor.apvts.getRawParameterValue ("ampCh2Gain")->load(), 8.0f);
}
