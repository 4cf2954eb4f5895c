/*
 * Tests where presets live on disk and how their files are written: the root below the config
 * folder, id normalisation and mapping to files, the read-only and user-folder rules, and
 * replacing a file by way of a hidden temporary. ScopedTempHome points the home at a temporary
 * folder for one test. Each mapping case pairs an id with the file it reaches, or with an empty
 * path where the id is refused.
 */
#include "platform/VerifiedFileWrite.h"
#include "presets/HiddenTempFileWriter.h"
#include "presets/PresetLocations.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

using namespace kestrum::presets;

TEST (PresetLocations, RootIsBelowTheApplicationDataFolderAndFailsWithoutOne)
{
    kestrum::test::ScopedTempHome home;
    // The root sits under .config in the temporary home.
    EXPECT_EQ (getPresetsRootFolder().getFullPathName(), juce::String (home.getPath()) + "/.config/Orvane/Kestrum/Presets");

    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("HOME", "relative/home", 1);
    const auto root = getPresetsRootFolder();
    EXPECT_FALSE (isKnownFolder (root));
    EXPECT_EQ (getFileForPreset (root, "Factory/Default"), juce::File());
    EXPECT_FALSE (isInsideUserFolder (root, juce::File ("/tmp/User/x.orv")));
}

TEST (PresetLocations, IdNormalisationAndFileMapping)
{
    const juce::File root ("/presets");
    struct Case { const char* id; const char* file; };
    // Folder names are set to their stored case, a backslash counts as separator, spaces and one
    // extension in any case are stripped, doubled separators collapse, and a bare name goes to
    // User; empty, absolute, ".." and colon ids are refused.
    const Case cases[] = {
        { "Factory/Default", "/presets/Factory/Default.orv" },
        { "factory/Default", "/presets/Factory/Default.orv" },
        { "FACTORY\\Default", "/presets/Factory/Default.orv" },
        { "  Factory/Default.ORV ", "/presets/Factory/Default.orv" },
        { "Factory//Default", "/presets/Factory/Default.orv" },
        { "My Song", "/presets/User/My Song.orv" },
        { "User/My Song", "/presets/User/My Song.orv" },
        { "user/My Song", "/presets/User/My Song.orv" },
        { "uSeR/sub/x", "/presets/User/sub/x.orv" },
        { "Quen Vasker/QV Crunch", "/presets/Quen Vasker/QV Crunch.orv" },
        { "~x", "/presets/User/~x.orv" },
        { "User/~", "/presets/User/~.orv" },
        { "Userland/a", "/presets/Userland/a.orv" },
        { "", "" }, { "   ", "" }, { ".orv", "" },
        { "/Factory/Default", "" }, { "Factory/", "" }, { "..", "" }, { "User/../x", "" },
        { "a..b", "" }, { "C:/x", "" }, { "User/a:b", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getFileForPreset (root, c.id).getFullPathName(), juce::String (c.file)) << c.id;

    // Only one extension is stripped.
    EXPECT_EQ (normalisePresetId ("user/a.orv.orv"), "User/a.orv");
    EXPECT_EQ (normalisePresetId ("factory"), "factory"); // a bare name is a user preset's name
}

TEST (PresetLocations, ReadOnlyAndUserFolderRules)
{
    // Any id with a folder other than User, in any case, is read-only, including "Userland"; a
    // bare name is a user preset.
    const std::pair<const char*, bool> readOnly[] = {
        { "Factory/Default", true }, { "factory/Default", true }, { "Quen Vasker/QV Hands", true },
        { "Mine/Thing", true }, { "User/a", false }, { "USER/a", false }, { " User\\a ", false },
        { "a", false }, { "Userland/a", true },
    };
    for (const auto& [id, expected] : readOnly)
        EXPECT_EQ (isReadOnly (id), expected) << id;

    const juce::File root ("/presets");
    EXPECT_TRUE (isInsideUserFolder (root, juce::File ("/presets/User/a.orv")));
    // Nested files below User count; "Userland" and a null file do not.
    EXPECT_TRUE (isInsideUserFolder (root, juce::File ("/presets/User/deep/a.orv")));
    EXPECT_FALSE (isInsideUserFolder (root, juce::File ("/presets/Factory/a.orv")));
    EXPECT_FALSE (isInsideUserFolder (root, juce::File ("/presets/Userland/a.orv")));
    EXPECT_FALSE (isInsideUserFolder (root, juce::File()));
}

TEST (VerifiedFileWrite, ReplacesTheTargetAndLeavesNoPresetLookingFiles)
{
    const auto folder = juce::File::createTempFile ("kestrum-write");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("A.orv");
    target.replaceWithText ("old and longer text");

    // The temporary is hidden and does not end in the preset extension, so a scan never lists it,
    // and it sits beside the target.
    const auto temp = kestrum::platform::hiddenTemporaryFor (target);
    EXPECT_TRUE (temp.getFileName().startsWithChar ('.'));
    EXPECT_FALSE (temp.getFileName().endsWithIgnoreCase (".orv"));
    EXPECT_EQ (temp.getParentDirectory(), folder);

    const juce::String text ("new");
    EXPECT_TRUE (kestrum::platform::replaceFileVerified (target, text.toRawUTF8(), 3));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A folder in the target's place is kept and the write fails without leftovers.
    const auto blocked = folder.getChildFile ("B.orv");
    ASSERT_TRUE (blocked.createDirectory());
    // A folder in the target's place makes the write fail and is kept.
    EXPECT_FALSE (kestrum::platform::replaceFileVerified (blocked, text.toRawUTF8(), 3));
    EXPECT_TRUE (blocked.isDirectory());

    // A missing parent folder makes the write fail.
    EXPECT_FALSE (kestrum::platform::replaceFileVerified (folder.getChildFile ("missing/C.orv"), text.toRawUTF8(), 3));

    // Counting with and without hidden files gives the same 2, A.orv and B.orv, so no temporary is
    // left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 2);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // Preset text goes to disk with LF line ends only.
    EXPECT_TRUE (writePresetTextFile (target, "<a>\r\n  <b/>\r\n</a>\r\n"));
    EXPECT_EQ (target.loadFileAsString(), "<a>\n  <b/>\n</a>\n");
    // Text that is a lone CR is refused.
    EXPECT_FALSE (writePresetTextFile (target, "\r"));
    folder.deleteRecursively();
}
