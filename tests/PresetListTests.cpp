/*
 * Tests scanning a presets folder into ids and building a library and popup rows from them.
 * TempPresetRoot makes a temporary root, fills it with one-line files by relative path, and scans
 * it with "/" as separator and a rule that marks an id read-only when it has a folder other than
 * User. The scan yields "Folder/Name" ids for files one level below the root; buildPresetLibrary
 * orders them into folders and a flat list; buildPopupRows and visiblePopupRows turn a library
 * into menu rows. The tests cover id splitting, which files are listed, ordering, the fallback
 * entry, display names and the popup's rows and height.
 */
#include "presetbar/PopupRows.h"
#include "presets/PresetList.h"
#include "presets/PresetLocations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Orvane::presets;

namespace
{
// A presets root in a temporary folder, filled with empty files by relative path.
struct TempPresetRoot
{
    // The temp path is created as a folder here and removed with all its contents in the
    // destructor.
    TempPresetRoot() { root.createDirectory(); }
    ~TempPresetRoot() { root.deleteRecursively(); }

    TempPresetRoot& add (const juce::String& relativePath)
    {
        const auto file = kestrum::presets::childOf (root, relativePath);
        // Parent folders are created first, so nested paths such as "Factory/deep/Hidden.orv"
        // work.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        // Returns itself so additions can be chained.
        return *this;
    }

    PresetLibrary scan() const
    {
        // Example: "Factory/Alpha" is read-only, "User/b2" and a bare "Loose" are not.
        return buildPresetLibrary (root, ".orv", "/", [] (const juce::String& id)
        { return id.containsChar ('/') && ! id.startsWithIgnoreCase ("User/"); });
    }

    juce::File root { juce::File::createTempFile ("kestrum-presets") };
};

// Ids in list order, for comparing a list as one joined string.
juce::StringArray ids (const std::vector<PresetEntry>& entries)
{
    juce::StringArray result;
    for (const auto& e : entries)
        result.add (e.id);
    return result;
}

// The separator placed between pack and name in display names.
const juce::String bullet = juce::String::fromUTF8 (" \xe2\x80\xa2 ");
} // namespace

TEST (PresetList, SplitsIdsIntoFolderAndName)
{
    struct Case { const char* id; bool ok; const char* folder; const char* name; };
    // With more than one separator the folder is the first part and the name the last:
    // "Pack/sub/Name" gives Pack and Name; a missing folder or name fails.
    const Case cases[] = {
        { "Factory/Default", true, "Factory", "Default" }, { "Pack/sub/Name", true, "Pack", "Name" },
        { "Default", false, "", "" }, { "/Default", false, "", "" }, { "Factory/", false, "", "" }, { "", false, "", "" },
    };
    for (const auto& c : cases)
    {
        juce::String folder, name;
        EXPECT_EQ (splitPresetPath (c.id, "/", folder, name), c.ok) << c.id;
        if (c.ok)
        {
            EXPECT_EQ (folder, c.folder);
            EXPECT_EQ (name, c.name);
        }
    }
    juce::String folder, name;
    // An empty separator never splits.
    EXPECT_FALSE (splitPresetPath ("a/b", "", folder, name));
}

TEST (PresetList, ScansOneLevelBelowTheRootAndNamesFoldersByTheirOwnName)
{
    TempPresetRoot presets;
    // Only Factory/Default and the pack folder's file qualify: a root file, a file two levels
    // down, a file with another extension and one with an upper-case extension are all skipped.
    presets.add ("Loose.orv").add ("Factory/Default.orv").add ("Factory/deep/Hidden.orv").add ("Pack/Caps.ORV")
        .add ("Pack/notes.txt").add ("Quen Vasker/QV 1.orv");

    auto found = scanPresetFiles (presets.root, ".orv");
    // Sorted so the joined string does not depend on directory order.
    found.sort (false);
    // Files in the root and two levels down are not presets.
    EXPECT_EQ (found.joinIntoString ("|"), "Factory/Default|Quen Vasker/QV 1");

    // A null root and a missing folder both give an empty list.
    EXPECT_TRUE (scanPresetFiles (juce::File(), ".orv").isEmpty());
    EXPECT_TRUE (scanPresetFiles (presets.root.getChildFile ("missing"), ".orv").isEmpty());
}

// Loading, overwriting and deleting go by id: an id that named a neighbour once deleted the
// neighbour. A file that no id leads back to is not listed at all.
TEST (PresetList, EveryListedIdLeadsBackToTheFileItWasListedFrom)
{
    // Each file is paired with the id it should be listed as, or with "" where no id maps back to
    // it: "User/Lead .orv" would normalise to "User/Lead", the neighbour, and "user/Lost.orv" to
    // the User folder.
    const std::pair<const char*, const char*> listedAs[] = {
        { "User/Solo.orv", "User/Solo" },       { "User/Solo.orv.orv", "User/Solo.orv.orv" },
        { "User/Tone.orv", "User/Tone" },       { "User/Tone.ORV", "" },
        { "User/Lead.orv", "User/Lead" },       { "User/Lead .orv", "" },
        { "User/Caps.ORV", "" },                { "User/.orv", "" },
        { "User/a..b.orv", "" },                { "User/a\\b.orv", "" },
        { "user/Lost.orv", "" },                { "FACTORY/Other.orv", "" },
        { " Spaced/x.orv", "" },                { "Pack/x.orv", "Pack/x" },
        // a leading "~" is a name, not a home folder
        { "User/~Lead.orv", "User/~Lead" },     { "~root/x.orv", "~root/x" },
    };
    TempPresetRoot presets;
    juce::StringArray expected;
    for (const auto& [path, id] : listedAs)
    {
        presets.add (path);
        // An empty id marks a file that must not be listed.
        if (*id != 0)
            expected.add (id);
    }

    auto found = scanPresetFiles (presets.root, ".orv");
    found.sort (false);
    expected.sort (false);
    EXPECT_EQ (found.joinIntoString ("|"), expected.joinIntoString ("|"));
    // Each listed id, mapped through getFileForPreset, gives back the file it was listed from.
    for (const auto& [path, id] : listedAs)
        if (*id != 0)
            EXPECT_EQ (kestrum::presets::getFileForPreset (presets.root, id), kestrum::presets::childOf (presets.root, path)) << id;
}

// A preset whose file name is not UTF-8 cannot be named by any id; listing it through the
// framework's own listing corrupted the heap.
TEST (PresetList, AFileNameThatIsNotUtf8IsLeftOutAndTheRestIsListed)
{
    TempPresetRoot presets;
    presets.add ("User/Kept.orv");
    const auto user = presets.root.getChildFile ("User").getFullPathName().toStdString();
    std::string overlong;
    // Forty two-byte pairs that are not valid UTF-8 make an 80-byte name.
    for (int i = 0; i < 40; ++i)
        overlong += "\xc0\xb2";
    const std::string bad[] = { user + "/" + overlong + ".orv", user + "/latin\xe9.orv" };
    for (const auto& path : bad)
    {
        // Written with the C library so the raw bytes reach the file system unconverted.
        auto* f = std::fopen (path.c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }

    EXPECT_EQ (scanPresetFiles (presets.root, ".orv").joinIntoString ("|"), "User/Kept");

    // Gone before the framework's own recursive delete would list them.
    for (const auto& path : bad)
        std::remove (path.c_str());
}

TEST (PresetList, OrdersFoldersAndEntriesForStepping)
{
    TempPresetRoot presets;
    presets.add ("User/b2.orv").add ("User/B10.orv").add ("Zed/One.orv").add ("Factory/Alpha.orv").add ("Factory/Default.orv")
        .add ("Factory/preset 10.orv").add ("Factory/preset 9.orv").add ("alpha/x.orv").add ("Quen Vasker/Default.orv");

    const auto library = presets.scan();
    // Factory comes first with Default leading it; numbers sort naturally (9 before 10); other
    // folders ignore letter case; User comes last.
    EXPECT_EQ (ids (library.flatList).joinIntoString ("|"),
               "Factory/Default|Factory/Alpha|Factory/preset 9|Factory/preset 10|alpha/x|Quen Vasker/Default|Zed/One|User/b2|User/B10");
    EXPECT_TRUE (library.flatList.front().readOnly);
    EXPECT_FALSE (library.flatList.back().readOnly);
    // With "/" every id has a folder, so no entries sit outside one.
    EXPECT_TRUE (library.rootEntries.empty());
}

// An entry outside every folder named like a factory preset, in any letter case, is left out.
// Such entries arise only with a separator that not every id holds.
TEST (PresetList, EntriesOutsideFoldersNamedLikeAFactoryPresetInAnyCaseAreLeftOut)
{
    TempPresetRoot presets;
    presets.add ("Factory/Alpha.orv").add ("X/ALPHA.orv").add ("X/alpha.orv").add ("X/gamma.orv");
    // With "/Al" as separator only "Factory/Alpha" splits; the three X ids stay outside folders,
    // and the two named alpha in some letter case are dropped.
    const auto library = buildPresetLibrary (presets.root, ".orv", "/Al", {});
    EXPECT_EQ (ids (library.folders.at ("Factory")), juce::StringArray ({ "Factory/Alpha" }));
    EXPECT_EQ (ids (library.rootEntries), juce::StringArray ({ "X/gamma" }));
}

TEST (PresetList, FallsBackToTheDefaultEntryAndRepairsTheCurrentPreset)
{
    TempPresetRoot empty;
    empty.root.getChildFile ("Factory").createDirectory();
    // An empty Factory folder and a null root both give the single fallback entry.
    for (const auto& library : { empty.scan(), buildPresetLibrary (juce::File(), ".orv", "/", {}) })
    {
        ASSERT_EQ (library.flatList.size(), 1u);
        EXPECT_EQ (library.flatList[0].id, "Factory/Default");
        EXPECT_EQ (library.flatList[0].name, "Default");
        EXPECT_TRUE (library.flatList[0].readOnly);
        EXPECT_TRUE (library.folders.empty());
        EXPECT_EQ (getDisplayName ("Factory/Default", library.flatList, "/"), "Default");
    }

    TempPresetRoot presets;
    presets.add ("Factory/Default.orv").add ("User/Mine.orv");
    const auto library = presets.scan();
    // A listed current preset is kept; a missing one falls back to Factory/Default.
    EXPECT_EQ (repairCurrentPreset (library, "User/Mine"), "User/Mine");
    EXPECT_EQ (repairCurrentPreset (library, "User/Deleted"), "Factory/Default");
}

TEST (PresetList, DisplayNamesShowThePackOnlyForNamesThatRepeat)
{
    TempPresetRoot presets;
    presets.add ("Factory/Default.orv").add ("Factory/Clean.orv").add ("User/clean.orv").add ("User/Lead.orv");
    const auto list = presets.scan().flatList;

    const std::pair<const char*, juce::String> cases[] = {
        { "Factory/Clean", "Factory" + bullet + "Clean" }, { "User/clean", "User" + bullet + "clean" },
        { "User/Lead", "Lead" }, { "Factory/Default", "Default" }, { "Clean", "User" + bullet + "Clean" }, { "Gone", "Gone" },
    };
    for (const auto& [id, shown] : cases)
        EXPECT_EQ (getDisplayName (id, list, "/"), shown) << id;
}

TEST (PopupRows, GroupsLabelsAndMarksTheCurrentPreset)
{
    TempPresetRoot presets;
    presets.add ("Factory/Default.orv").add ("Factory/Clean.orv").add ("Factory/Amber.orv").add ("Quen Vasker/Q.orv")
        .add ("factoryish/F.orv").add ("User/clean.orv").add ("User/Zeta.orv");
    // The two false flags leave out the IR rows that the later call adds at the end.
    const auto rows = buildPopupRows (presets.scan(), "User/Zeta", "/", false, false);

    juce::StringArray shown;
    for (const auto& r : rows)
        shown.add (juce::String (r.kind) + ":" + r.text + (r.isCurrent ? "*" : ""));
    EXPECT_EQ (shown.joinIntoString ("|"),
               "0:FACTORY|1:Default|1:Amber|1:Factory" + bullet + "Clean|0:FACTORYISH|1:F|0:QUEN VASKER|1:Q|0:USER|1:User"
                   + bullet + "clean|1:Zeta*|2:|3:Save Preset|4:Delete Current Preset");

    const auto withActions = buildPopupRows (presets.scan(), "", "/", true, true);
    EXPECT_EQ (withActions[withActions.size() - 2].kind, PopupRow::selectUserIRs);
    EXPECT_EQ (withActions.back().kind, PopupRow::reloadDefaultIRs);

    // No presets at all: the fallback under the factory header, then the user header and actions.
    const auto fallback = buildPopupRows (buildPresetLibrary ({}, ".orv", "/", {}), "Factory/Default", "/", false, false);
    // The fallback under its header, then the User header and the trailing rows, six in all.
    ASSERT_EQ (fallback.size(), 6u);
    EXPECT_EQ (fallback[1].key, "Factory/Default");
    EXPECT_TRUE (fallback[1].isCurrent);
    EXPECT_EQ (fallback[2].text, "USER");
}

TEST (PopupRows, CollapsedFoldersHideTheirPresetsAndTheHeightFollows)
{
    TempPresetRoot presets;
    for (int i = 0; i < 20; ++i)
        presets.add ("Factory/P" + juce::String (i) + ".orv");
    presets.add ("User/Mine.orv");
    const auto rows = buildPopupRows (presets.scan(), "", "/", false, false);
    // 20 factory presets and one user preset with their two headers make 23 rows, plus 3 more rows
    // after them.
    ASSERT_EQ (rows.size(), 26u);

    // Collapsing Factory hides its 20 presets, leaving 6 rows; collapsing User hides just one.
    const auto collapsed = visiblePopupRows (rows, { { "Factory", false } });
    EXPECT_EQ (collapsed.size(), 6u);
    EXPECT_EQ (collapsed[1].text, "USER");
    EXPECT_EQ (visiblePopupRows (rows, { { "User", false } }).size(), 25u);

    // Each row is 28 px plus 8: 6 rows give 6 * 28 + 8 = 176; at most 15 rows are counted, so 15
    // and 26 both give 428.
    const std::pair<int, int> heights[] = { { 0, 8 }, { 6, 176 }, { 15, 428 }, { 26, 428 } };
    for (const auto& [count, height] : heights)
        EXPECT_EQ (popupHeightFor (count, 28, 15), height) << count;
}
