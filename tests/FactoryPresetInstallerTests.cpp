/*
 * Exercises the factory preset installer against a temporary root and a small table of embedded
 * texts. It covers which entries count as presets, first installs, restoring edited or deleted
 * shipped files and relocating stray copies. It also checks that files an older manifest listed
 * are deleted only when that list is well-formed UTF-8, inside the root, and not reached through
 * dots or links. Write failures must keep the old manifest, and linked or blocked pack folders
 * must be left alone. The FactoryPresetNotice tests drive the real set of 35 through a processor's
 * timerCallback in a scoped temporary home and compare the notice it writes.
 */
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "presets/PresetWriteFailureText.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedReadOnlyMount.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/stat.h>

using namespace kestrum::presets;

namespace
{
// An installer run against a temporary presets root and a small embedded table of our own.
class Installer : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the root and its parent do not exist until a
    // test or install makes them; TearDown removes that parent, taking files placed beside the
    // root too.
    juce::File root = juce::File::createTempFile ("kestrum-presets").getChildFile ("Presets");
    // A deque keeps each stored string in place as more are added, so the data pointers held in
    // table stay valid.
    std::deque<std::string> storage;
    EmbeddedResourceTable table;

    void SetUp() override
    {
        // The table holds two Factory presets, one Quen Vasker preset whose root tag differs only
        // in case, a file with another root tag, and a non-.orv file; the listing test expects
        // three entries from it.
        embed ("Default.orv", "<KestrumAmpParameters><PARAM id=\"inputGain\" value=\"0\"/></KestrumAmpParameters>");
        embed ("Rockstar.orv", "<KestrumAmpParameters><PARAM id=\"inputGain\" value=\"3\"/></KestrumAmpParameters>");
        embed ("QV Solo 1.orv", "<kestrumampparameters/>");
        embed ("Foreign.orv", "<SomethingElse/>");
        embed ("Font.ttf", "not a preset");
    }

    void TearDown() override { root.getParentDirectory().deleteRecursively(); }

    void embed (const juce::String& sourceName, const std::string& text)
    {
        storage.push_back (text);
        // The resource name replaces spaces and dots with underscores, so "QV Solo 1.orv" becomes
        // QV_Solo_1_orv, the form later tests pass to installShippedFiles.
        table.push_back ({ sourceName.replaceCharacter (' ', '_').replaceCharacter ('.', '_'), sourceName,
                           storage.back().data(), (int) storage.back().size() });
    }

    void install()
    {
        // The list is rebuilt from the same table on each call, so repeated installs see one
        // unchanged set of three presets.
        installShippedPresets (root, "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters", table), table);
    }

    juce::File at (const juce::String& relative) const { return childOf (root, relative); }
    juce::String manifest() const { return at (shippedManifestFileName).loadFileAsString(); }

    juce::StringArray allFilesBelowRoot() const
    {
        juce::StringArray names;
        // Recurses into every folder, collecting files and folders by their path relative to root.
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (root));
        // The case-sensitive sort puts the leading-dot manifest before Factory and Quen Vasker,
        // giving a fixed order to compare against.
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (Installer, ListsOnlyPresetsOfTheStateTypeWithTheirPacks)
{
    const auto list = buildFactoryPresetList ("KestrumAmpParameters", table);
    ASSERT_EQ (list.size(), 3u);
    EXPECT_EQ (list[0].pack, "Factory");
    EXPECT_EQ (list[0].name, "Default.orv");
    EXPECT_EQ (list[1].name, "Rockstar.orv");
    // The lower-case root tag still counts as the state type, and the QV name puts the file in the
    // Quen Vasker pack.
    EXPECT_EQ (list[2].pack, "Quen Vasker");
    EXPECT_EQ (list[2].name, "QV Solo 1.orv");

    EXPECT_EQ (getFactoryPresetPack ("qv solo 1.ORV"), "Quen Vasker");
    // Pack names lose surrounding spaces and leading slashes or backslashes, and only the first
    // segment is kept.
    EXPECT_EQ (normalisePackName (" \\/Factory/sub/ "), "Factory");
    EXPECT_EQ (normaliseShippedPath (" //Factory\\\\x.orv"), "Factory/x.orv");
}

TEST_F (Installer, FirstRunWritesThePacksAndASortedManifest)
{
    install();
    // Only the three state-type presets are written; Foreign.orv and Font.ttf leave no file
    // behind.
    EXPECT_EQ (allFilesBelowRoot(), juce::StringArray ({ ".Orvane-shipped-presets-v1.txt", "Factory", "Factory/Default.orv",
                                                         "Factory/Rockstar.orv", "Quen Vasker", "Quen Vasker/QV Solo 1.orv" }));
    // The manifest holds one pack-relative path per line, each ending in a newline, in list order.
    EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");
    EXPECT_EQ (at ("Factory/Rockstar.orv").loadFileAsString(), juce::String (storage[1]));
}

TEST_F (Installer, TamperedAndDeletedFactoryFilesComeBack)
{
    install();
    // One file is edited and one deleted, and the second install must restore both to the shipped
    // text.
    at ("Factory/Rockstar.orv").replaceWithText ("edited");
    at ("Factory/Default.orv").deleteFile();
    install();
    EXPECT_EQ (at ("Factory/Rockstar.orv").loadFileAsString(), juce::String (storage[1]));
    EXPECT_EQ (at ("Factory/Default.orv").loadFileAsString(), juce::String (storage[0]));
}

TEST_F (Installer, RelocatesOnlyShippedCopiesOutOfTheRootAndTheShippedPacks)
{
    ASSERT_TRUE (root.createDirectory());
    // Mine and User hold the user's own files; only copies in the root itself or in the wrong
    // shipped pack count as misplaced.
    for (auto* folder : { "Mine", "User", "Quen Vasker", "Factory" })
        at (folder).createDirectory();
    const juce::String rockstar (storage[1]), solo (storage[2]);
    at ("Rockstar.orv").replaceWithText (rockstar);
    at ("Mine/Rockstar.orv").replaceWithText (rockstar);
    at ("User/Rockstar.orv").replaceWithText (rockstar);
    // A Quen Vasker preset inside the Factory folder is misplaced by pack, even though it sits in
    // a shipped folder.
    at ("Factory/QV Solo 1.orv").replaceWithText (solo);

    // Relocation alone, without writing the packs, moves stray copies into their own pack folders
    // and leaves the user folders alone.
    relocateMisplacedFactoryPresets (root, buildFactoryPresetList ("KestrumAmpParameters", table), table);
    EXPECT_FALSE (at ("Rockstar.orv").exists());
    EXPECT_EQ (at ("Factory/Rockstar.orv").loadFileAsString(), rockstar);
    EXPECT_TRUE (at ("Mine/Rockstar.orv").existsAsFile());
    EXPECT_TRUE (at ("User/Rockstar.orv").existsAsFile());
    EXPECT_FALSE (at ("Factory/QV Solo 1.orv").exists());
    EXPECT_EQ (at ("Quen Vasker/QV Solo 1.orv").loadFileAsString(), solo);

    // When the pack already holds the file, the stray copy is deleted.
    at ("Rockstar.orv").replaceWithText (rockstar);
    install();
    EXPECT_FALSE (at ("Rockstar.orv").exists());
    EXPECT_EQ (at ("Factory/Rockstar.orv").loadFileAsString(), rockstar);
}

// A user's own preset that happens to carry a factory preset's name is not a stray copy: it is
// neither moved into the pack (where the next write would overwrite it) nor deleted.
TEST_F (Installer, UserFilesNamedLikeFactoryPresetsStay)
{
    // Runs once on a fresh root and once after an install, so user files must keep their place
    // whether or not the pack already holds the shipped copy.
    for (const bool factoryHoldsIt : { false, true })
    {
        SCOPED_TRACE (factoryHoldsIt);
        root.deleteRecursively();
        if (factoryHoldsIt)
            install();
        at ("Quen Vasker").createDirectory();
        at ("Factory").createDirectory();
        at ("Default.orv").replaceWithText ("my own tone");
        at ("Quen Vasker/Default.orv").replaceWithText ("my other tone");
        // This copy in the wrong pack no longer matches the shipped text, so it counts as the
        // user's and stays where it is.
        at ("Factory/QV Solo 1.orv").replaceWithText (juce::String (storage[2]) + " edited");

        install();
        EXPECT_EQ (at ("Default.orv").loadFileAsString(), "my own tone");
        EXPECT_EQ (at ("Quen Vasker/Default.orv").loadFileAsString(), "my other tone");
        EXPECT_EQ (at ("Factory/QV Solo 1.orv").loadFileAsString(), juce::String (storage[2]) + " edited");
        // The shipped Default is still written into Factory beside the user's same-named files.
        EXPECT_EQ (at ("Factory/Default.orv").loadFileAsString(), juce::String (storage[0]));
    }
}

TEST_F (Installer, StaleManifestDeletesOnlyShippedPresetFilesInsideTheRoot)
{
    install();
    const auto outside = root.getParentDirectory().getChildFile ("outside.orv");
    outside.replaceWithText ("x");
    for (auto* name : { "Factory/Old.orv", "Factory/notes.txt", "User/Mine.orv", "Keep.orv" })
    {
        at (name).getParentDirectory().createDirectory();
        at (name).replaceWithText ("x");
    }
    // Appends lines an old manifest might list: a CRLF ending, a non-preset file, a user folder in
    // two letter cases, escapes upward, a drive path, a kept root file, a bare folder and an empty
    // line. Of the files checked below, only Factory/Old.orv is deleted.
    at (shippedManifestFileName).replaceWithText (manifest()
        + "Factory/Old.orv\r\nFactory/notes.txt\nUser/Mine.orv\nuser/Mine.orv\n../outside.orv\nFactory/../../outside.orv\n"
          "C:/x.orv\nKeep.orv\nFactory/\n\n");

    install();
    EXPECT_FALSE (at ("Factory/Old.orv").exists());
    for (auto* kept : { "Factory/notes.txt", "User/Mine.orv", "Keep.orv" })
        EXPECT_TRUE (at (kept).existsAsFile()) << kept;
    EXPECT_TRUE (outside.existsAsFile());
    // After cleanup the manifest is rewritten with just the current list, so stale lines do not
    // carry into the next run.
    EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");
}

// A manifest that is not well-formed UTF-8 is not one the installer wrote: it deletes nothing,
// and its overlong forms never reach a file name.
TEST_F (Installer, OnlyAWellFormedUTF8ManifestDeletes)
{
    struct Case { const char* what; std::string lines; bool deletes; };
    // The first case adds a well-formed accented name; the others add an overlong encoding, an
    // encoded surrogate, and a sequence cut off at the end of the file with no newline.
    const Case cases[] = {
        { "well formed", "Factory/Old.orv\nFactory/\xc3\xa9t\xc3\xa9.orv\n", true },
        { "overlong", "Factory/Old.orv\nFactory/\xc0\xb2\xc0\xb2\xc0\xb2\xc0\xb2\xc0\xb2\xc0\xb2\xc0\xb2\xc0\xb2.orv\n", false },
        { "surrogate", "Factory/Old.orv\nFactory/\xed\xa0\x80.orv\n", false },
        { "cut sequence", "Factory/Old.orv\nFactory/x\xe2\x82", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        root.deleteRecursively();
        install();
        // The accented file is the one the well-formed case lists, so its presence shows whether
        // that line was acted on.
        const auto accented = at (juce::String::fromUTF8 ("Factory/\xc3\xa9t\xc3\xa9.orv"));
        at ("Factory/Old.orv").replaceWithText ("x");
        accented.replaceWithText ("x");
        // The bad lines follow a valid manifest, so one malformed line is enough to make the whole
        // file delete nothing.
        const auto bytes = manifest().toStdString() + c.lines;
        ASSERT_TRUE (at (shippedManifestFileName).replaceWithData (bytes.data(), bytes.size()));

        install();
        EXPECT_EQ (at ("Factory/Old.orv").exists(), ! c.deletes);
        EXPECT_EQ (accented.exists(), ! c.deletes);
        // Whatever the old manifest held, the install replaces it with a fresh one.
        EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");
    }
}

TEST (ShippedPath, NormalisesToOneSlashBetweenSegmentsAndNoneInFront)
{
    // Leading slashes and any spaces before them are dropped, and backslashes count as slashes.
    // Runs of slashes collapse to one, a trailing slash stays single and trailing spaces go. Dot
    // segments and a space after a slash are kept as text.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "   ", "" },
        { "/", "" },
        { "////", "" },
        { "Factory/x.orv", "Factory/x.orv" },
        { " //Factory\\\\x.orv", "Factory/x.orv" },
        { "\\Factory//\\/x.orv ", "Factory/x.orv" },
        { "Factory/", "Factory/" },
        { "Factory///", "Factory/" },
        { "a//b///c////d", "a/b/c/d" },
        { "/ Factory/x.orv", " Factory/x.orv" },
        { "./Factory/../x.orv", "./Factory/../x.orv" },
        { "//Pack \xc3\xa9\xe2\x82\xac//\xf0\x9f\x8e\xb8.orv", "Pack \xc3\xa9\xe2\x82\xac/\xf0\x9f\x8e\xb8.orv" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (normaliseShippedPath (juce::String::fromUTF8 (in)), juce::String::fromUTF8 (out)) << in;
}

// Each line is read in one pass, whatever it holds: slashes were once dropped one copy at a time,
// and a list of a few hundred thousand of them held every start for many seconds (one of a
// megabyte, as the reader accepts, would take minutes and run into the test's timeout).
TEST_F (Installer, AManifestOfAMegabyteOfSlashesIsReadInOnePass)
{
    // Just under a megabyte of slashes leaves room for the real lines, so the whole manifest stays
    // within the 1 << 20 bytes asserted below.
    const std::string slashes ((1 << 20) - 256, '/');
    EXPECT_EQ (normaliseShippedPath (juce::String (slashes)), "");
    EXPECT_EQ (normaliseShippedPath (juce::String ("Factory" + slashes + "Old.orv")), "Factory/Old.orv");

    install();
    ASSERT_TRUE (at ("Factory/Old.orv").replaceWithText ("x"));
    const auto bytes = slashes + "\n" + manifest().toStdString() + "Factory/Old.orv\n";
    ASSERT_LE (bytes.size(), (size_t) 1 << 20);
    ASSERT_TRUE (at (shippedManifestFileName).replaceWithData (bytes.data(), bytes.size()));
    // The all-slash line normalises to empty and is skipped, and the other paths come back in file
    // order, the stale one included.
    EXPECT_EQ (shippedPresetPathsInManifest (juce::MemoryBlock (bytes.data(), bytes.size()), { "Factory", "Quen Vasker" }),
               juce::StringArray ({ "Factory/Default.orv", "Factory/Rockstar.orv", "Quen Vasker/QV Solo 1.orv", "Factory/Old.orv" }));

    install();
    EXPECT_FALSE (at ("Factory/Old.orv").exists());
    EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");
}

// A manifest that is a link could be anyone's list: it deletes nothing, what it led to stays, and
// the installer's own manifest takes its place.
TEST_F (Installer, AManifestThatIsALinkDeletesNothing)
{
    install();
    // The linked list lies outside the root and adds Factory/Mine.orv, a file that was never
    // shipped.
    const auto list = root.getParentDirectory().getChildFile ("list.txt");
    const auto listed = manifest() + "Factory/Mine.orv\n";
    ASSERT_TRUE (list.replaceWithText (listed, false, false, "\n"));
    ASSERT_TRUE (at ("Factory/Mine.orv").replaceWithText ("mine"));
    ASSERT_TRUE (at (shippedManifestFileName).deleteFile());
    // The manifest path itself becomes a link to that outside file.
    ASSERT_TRUE (list.createSymbolicLink (at (shippedManifestFileName), true));

    install();
    EXPECT_EQ (at ("Factory/Mine.orv").loadFileAsString(), "mine");
    EXPECT_EQ (list.loadFileAsString(), listed);
    // The link is replaced by a regular manifest, and the list it pointed to keeps its contents.
    EXPECT_FALSE (at (shippedManifestFileName).isSymbolicLink());
    EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");
}

// The file system collapses "./" and follows links where a string check sees a plain path:
// tampered lines and linked folders must never reach a user's file or one outside the root.
TEST_F (Installer, TamperedManifestNeverDeletesThroughDotsOrLinks)
{
    install();
    const auto elsewhere = root.getParentDirectory().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    for (auto* name : { "victim.orv", "linked.orv", "Old.orv" })
        elsewhere.getChildFile (name).replaceWithText ("theirs");
    for (auto* name : { "User/My Tone.orv", "Factory/Mine.orv" })
    {
        at (name).getParentDirectory().createDirectory();
        at (name).replaceWithText ("mine");
    }
    // Evil links to a folder outside the root, and Factory/Link.orv links to a file there, so
    // these paths look plain to a string check but lead elsewhere.
    ASSERT_TRUE (elsewhere.createSymbolicLink (at ("Evil"), true));
    ASSERT_TRUE (elsewhere.getChildFile ("linked.orv").createSymbolicLink (at ("Factory/Link.orv"), true));

    // Each added line names a user file through a dot segment or through doubled, leading or back
    // slashes, or passes through a link; none of them may delete anything.
    at (shippedManifestFileName).replaceWithText (manifest()
        + "./User/My Tone.orv\nFactory/./Mine.orv\nFactory//Mine.orv\n/Factory/Mine.orv\nFactory\\Mine.orv\n"
          "Evil/victim.orv\nFactory/Link.orv\n");
    install();

    EXPECT_EQ (at ("User/My Tone.orv").loadFileAsString(), "mine");
    EXPECT_EQ (at ("Factory/Mine.orv").loadFileAsString(), "mine");
    for (auto* name : { "victim.orv", "linked.orv" })
        EXPECT_EQ (elsewhere.getChildFile (name).loadFileAsString(), "theirs") << name;
    EXPECT_TRUE (at ("Factory/Link.orv").isSymbolicLink());
    EXPECT_EQ (manifest(), "Factory/Default.orv\nFactory/Rockstar.orv\nQuen Vasker/QV Solo 1.orv\n");

    // A pack folder the user made a link: nothing the manifest no longer lists is deleted
    // through it, and nothing is moved into it.
    ASSERT_TRUE (at ("Factory").deleteRecursively());
    // Factory is now a link to Elsewhere, which holds an Old.orv that the manifest names.
    ASSERT_TRUE (elsewhere.createSymbolicLink (at ("Factory"), true));
    at (shippedManifestFileName).replaceWithText (manifest() + "Factory/Old.orv\n");
    at ("Rockstar.orv").replaceWithText (juce::String (storage[1]));
    install();
    EXPECT_EQ (elsewhere.getChildFile ("Old.orv").loadFileAsString(), "theirs");
    EXPECT_TRUE (at ("Rockstar.orv").existsAsFile()); // not moved or deleted into the link
}

// A pack folder linked to the user's own folder elsewhere: the files there that have shipped
// names are the user's, and nothing is replaced or added; the other pack is installed.
TEST_F (Installer, ALinkedPackFolderIsLeftAsItIs)
{
    // Runs once with each pack folder linked, so the other pack must install either way.
    for (const juce::String pack : { "Factory", "Quen Vasker" })
    {
        SCOPED_TRACE (pack);
        root.getParentDirectory().deleteRecursively();
        const auto elsewhere = root.getParentDirectory().getChildFile ("Elsewhere");
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (root.createDirectory());
        for (auto* name : { "Rockstar.orv", "QV Solo 1.orv" })
            elsewhere.getChildFile (name).replaceWithText ("mine");
        ASSERT_TRUE (elsewhere.createSymbolicLink (at (pack), true));

        const auto report = installShippedPresets (root, "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters", table), table);
        // The report is incomplete because one pack could not be installed.
        EXPECT_FALSE (report.complete);
        EXPECT_TRUE (at (pack).isSymbolicLink());
        for (auto* name : { "Rockstar.orv", "QV Solo 1.orv" })
            EXPECT_EQ (elsewhere.getChildFile (name).loadFileAsString(), "mine") << name;
        // Only the two files placed there remain, so no shipped preset was added through the link.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        EXPECT_TRUE (at (pack == "Factory" ? "Quen Vasker/QV Solo 1.orv" : "Factory/Rockstar.orv").existsAsFile());
    }
}

TEST_F (Installer, AWriteFailureDeletesNothingAndKeepsTheManifest)
{
    install();
    at ("Factory/Old.orv").replaceWithText ("x");
    const auto previous = manifest() + "Factory/Old.orv\n";
    // A null line feed writes the text without line-ending conversion, so the comparison below
    // sees exactly these bytes.
    at (shippedManifestFileName).replaceWithText (previous, false, false, nullptr);

    // A folder where a shipped file must go (permissions prove nothing when running as root).
    at ("Factory/Rockstar.orv").deleteFile();
    // A child inside makes the folder non-empty, so it stays in the way of the shipped file.
    ASSERT_TRUE (at ("Factory/Rockstar.orv").getChildFile ("inside").createDirectory());

    // Each item pairs a table resource name with its pack-relative target path.
    std::vector<ShippedFileItem> items { { "Default_orv", "Factory/Default.orv" }, { "Rockstar_orv", "Factory/Rockstar.orv" } };
    const auto result = installShippedFiles (root, items, table);
    // Because a write failed, the stale Old.orv is kept and the previous manifest stays as it was,
    // leaving cleanup for a later run.
    EXPECT_EQ (result.writeFailures, 1);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (at ("Factory/Old.orv").existsAsFile());
    EXPECT_EQ (manifest(), previous);

    // A full install behaves the same way: the blocking folder stays and Old.orv is not deleted.
    install();
    EXPECT_TRUE (at ("Factory/Old.orv").existsAsFile());
    EXPECT_TRUE (at ("Factory/Rockstar.orv").isDirectory());

    // A missing resource and an item naming a user preset count too.
    const auto odd = installShippedFiles (root, { { "NoSuch_orv", "Factory/NoSuch.orv" }, { "Default_orv", "User/Default.orv" } }, table);
    EXPECT_EQ (odd.missingResources, 1);
    EXPECT_EQ (odd.writeFailures, 1);
    // User/Default.orv lies outside the shipped packs, so that item counts as a write failure and
    // nothing is written there.
    EXPECT_FALSE (at ("User/Default.orv").exists());
}

TEST_F (Installer, DoesNothingWithoutAUsableRoot)
{
    installShippedPresets (juce::File(), "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters", table), table);

    ASSERT_TRUE (root.getParentDirectory().createDirectory());
    // A file where the root folder should be is not replaced by the install.
    root.replaceWithText ("a file where the root should be");
    install();
    EXPECT_TRUE (root.existsAsFile());
    // With an empty root, even an empty item list reports one write failure.
    EXPECT_EQ (installShippedFiles (juce::File(), {}, table).writeFailures, 1);
}

TEST_F (Installer, HelpersReportTheirOutcome)
{
    // ensureDirectory creates missing parents, succeeds again on an existing folder, and fails on
    // a file or an empty path.
    ASSERT_TRUE (ensureDirectory (root.getChildFile ("a/b")));
    EXPECT_TRUE (ensureDirectory (root.getChildFile ("a/b")));
    root.getChildFile ("file").replaceWithText ("x");
    EXPECT_FALSE (ensureDirectory (root.getChildFile ("file")));
    EXPECT_FALSE (ensureDirectory (juce::File()));

    const auto target = root.getChildFile ("w.orv");
    // A size of 0 reports failure, while writing all three bytes succeeds.
    EXPECT_FALSE (writeFileVerified (target, "abc", 0));
    EXPECT_TRUE (writeFileVerified (target, "abc", 3));
    // The last argument decides replacement: false keeps the existing file and still reports
    // success, and true overwrites it.
    EXPECT_TRUE (writeShippedFileIfNeeded (target, "zz", 2, false));
    EXPECT_EQ (target.loadFileAsString(), "abc");
    EXPECT_TRUE (writeShippedFileIfNeeded (target, "zz", 2, true));
    EXPECT_EQ (target.loadFileAsString(), "zz");

    // Relocating a file that does not exist counts as success; a real move carries the content to
    // the new path.
    EXPECT_TRUE (relocatePresetFile (root.getChildFile ("none.orv"), root.getChildFile ("a/none.orv")));
    EXPECT_TRUE (relocatePresetFile (target, root.getChildFile ("a/w.orv")));
    EXPECT_EQ (root.getChildFile ("a/w.orv").loadFileAsString(), "zz");
}

// A folder in the place of shipped presets: the notice names those presets and says the rest
// were installed, instead of blaming the whole presets folder.
TEST (FactoryPresetNotice, NamesThePresetsThatCouldNotBeInstalled)
{
    struct Case { juce::StringArray blocked; juce::String expected; };
    // Up to three blocked paths are listed by name, and longer lists end with a count of the rest.
    // The installed count is 35 minus the blocked ones.
    const Case cases[] = {
        { { "Factory/Rockstar.orv" },
          "The factory preset \"Rockstar\" could not be installed, because a folder is in its place:\n$ROOT/Factory/Rockstar.orv"
          "\n\nThe other 34 factory presets were installed. Your own presets are not affected." },
        { { "Factory/Rockstar.orv", "Quen Vasker/QV Crunch.orv" },
          "2 factory presets could not be installed in\n$ROOT:\nFactory/Rockstar.orv, Quen Vasker/QV Crunch.orv"
          "\n\nThe other 33 factory presets were installed. Your own presets are not affected." },
        { { "Factory/80s Banger.orv", "Factory/Default.orv", "Factory/Rockstar.orv", "Quen Vasker/QV Crunch.orv" },
          "4 factory presets could not be installed in\n$ROOT:\nFactory/80s Banger.orv, Factory/Default.orv, Factory/Rockstar.orv, and 1 more"
          "\n\nThe other 31 factory presets were installed. Your own presets are not affected." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blocked.joinIntoString (", "));
        kestrum::test::ScopedTempHome home;
        const auto root = getPresetsRootFolder();
        for (const auto& path : c.blocked)
            ASSERT_TRUE (childOf (root, path).createDirectory().wasOk());

        KestrumAmpAudioProcessor processor;
        // timerCallback is called directly to run the install that fills factoryPresetNotice.
        processor.timerCallback();
        EXPECT_EQ (processor.factoryPresetNotice, c.expected.replace ("$ROOT", root.getFullPathName()));
        EXPECT_TRUE (childOf (root, "Factory/Through A Telephone.orv").existsAsFile());
    }
}

// What stands in a pack folder's place is named: where a link leads (or that it leads nowhere),
// else the file, pipe or other thing in the way. The other pack is installed all the same.
TEST (FactoryPresetNotice, NamesWhatStandsInAPackFoldersPlace)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& pack, const juce::File& elsewhere)> make;
        juce::String expected;
    };
    const juce::String others = "\n\nThe other 11 factory presets were installed. Your own presets are not affected.";
    // Each case puts something other than a folder at the Factory path; others counts the 11 Quen
    // Vasker presets, which still install.
    const Case cases[] = {
        { "a link to a folder", [] (const juce::File& pack, const juce::File& elsewhere) { return elsewhere.createSymbolicLink (pack, true); },
          "The presets of the pack \"Factory\" were not installed, because its folder is a link. The folder it leads to was "
          "left as it is:\n$HOME/My Factory" + others },
        { "a link to nothing", [] (const juce::File& pack, const juce::File& elsewhere)
          { return elsewhere.getSiblingFile ("gone").createSymbolicLink (pack, true); },
          "The presets of the pack \"Factory\" were not installed, because its folder is a link that leads nowhere:\n$ROOT/Factory" + others },
        { "a link to a device", [] (const juce::File& pack, const juce::File&) { return juce::File ("/dev/null").createSymbolicLink (pack, true); },
          "The presets of the pack \"Factory\" were not installed, because its folder is a link to a device, which was left as it "
          "is:\n/dev/null" + others },
        { "a file", [] (const juce::File& pack, const juce::File&) { return pack.replaceWithText ("x"); },
          "The presets of the pack \"Factory\" were not installed. A file is in the way of its folder:\n$ROOT/Factory" + others },
        { "a named pipe", [] (const juce::File& pack, const juce::File&) { return ::mkfifo (pack.getFullPathName().toRawUTF8(), 0644) == 0; },
          "The presets of the pack \"Factory\" were not installed. A named pipe is in the way of its folder:\n$ROOT/Factory" + others },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto root = getPresetsRootFolder();
        // Elsewhere lies in the home, outside the root, and holds one user file that must stay
        // untouched.
        const auto elsewhere = juce::File (home.getPath()).getChildFile ("My Factory");
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (root.createDirectory());
        elsewhere.getChildFile ("Rockstar.orv").replaceWithText ("mine");
        ASSERT_TRUE (c.make (childOf (root, "Factory"), elsewhere));

        KestrumAmpAudioProcessor processor;
        processor.timerCallback();
        EXPECT_EQ (processor.factoryPresetNotice,
                   c.expected.replace ("$ROOT", root.getFullPathName()).replace ("$HOME", juce::String (home.getPath())));
        EXPECT_EQ (elsewhere.getChildFile ("Rockstar.orv").loadFileAsString(), "mine");
        // One child left means no shipped preset was written through the link.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_TRUE (childOf (root, "Quen Vasker/QV Crunch.orv").existsAsFile());
    }
}

// A full or read-only disk is a cause the user can act on: the notice names it, for one preset,
// for several, and for all of them.
TEST (FactoryPresetNotice, SaysWhenTheDiskIsFullOrReadOnly)
{
    struct Case
    {
        const char* what;
        bool installedBefore;
        juce::StringArray missing; // removed after that installation
        bool readOnly;
        juce::String expected;
    };
    const juce::String unaffected = "Your own presets are not affected.";
    // The expected text tells apart one preset, several, and a first start where nothing is
    // installed yet, and names a full disk or a read-only one.
    const Case cases[] = {
        { "full, one preset", true, { "Factory/Rockstar.orv" }, false,
          "The factory preset \"Rockstar\" could not be installed, because the disk is full:\n$ROOT/Factory/Rockstar.orv\n\n"
          "The other 34 factory presets were installed. " + unaffected },
        { "full, two presets", true, { "Factory/Rockstar.orv", "Quen Vasker/QV Crunch.orv" }, false,
          "2 factory presets could not be installed in\n$ROOT, because the disk is full:\nFactory/Rockstar.orv, Quen Vasker/QV Crunch.orv"
          "\n\nThe other 33 factory presets were installed. " + unaffected },
        { "full, first start", false, {}, false, "The factory presets could not be installed: the disk is full.\n\n" + unaffected },
        { "read-only, first start", false, {}, true, "The factory presets could not be installed: $ROOT is on a read-only disk.\n\n" + unaffected },
        // Every preset is in place, though none could be written again: nothing to tell.
        { "read-only, all in place", true, {}, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto root = getPresetsRootFolder();
        ASSERT_TRUE (root.createDirectory());
        // A first processor installs everything, and the listed files are then removed so the
        // second run has just those to write.
        if (c.installedBefore)
        {
            KestrumAmpAudioProcessor first;
            first.timerCallback();
            for (const auto& path : c.missing)
                ASSERT_TRUE (childOf (root, path).deleteFile());
        }

        KestrumAmpAudioProcessor processor;
        // Both helpers are optional so each case sets up only the one it needs; resetting them
        // lifts the limit or the mount.
        std::optional<kestrum::test::ScopedReadOnlyMount> readOnly;
        std::optional<kestrum::test::ScopedFileSizeLimit> full;
        if (c.readOnly)
        {
            readOnly.emplace (root.getFullPathName().toStdString());
            if (! readOnly->isActive())
            {
                std::cout << "read-only disk skipped: mounting is not allowed here\n";
                // Mounting can need privileges the test run lacks, so this case is skipped rather
                // than failed.
                continue;
            }
        }
        else
        {
            // Each preset is larger than this, the manifest smaller.
            full.emplace (2048);
            ASSERT_TRUE (full->isActive());
        }
        processor.timerCallback();
        // Released right after the install, so the comparison and later cases run without the
        // limit or the mount.
        full.reset();
        readOnly.reset();
        EXPECT_EQ (processor.factoryPresetNotice, c.expected.replace ("$ROOT", root.getFullPathName()));
    }
}

TEST (FactoryPresetNotice, OneOtherPresetIsCountedInTheSingular)
{
    kestrum::test::ScopedTempHome home;
    const auto root = getPresetsRootFolder();
    ASSERT_TRUE (childOf (root, "Factory/Rockstar.orv").createDirectory().wasOk());
    // A hand-built report: with presetCount 2 and one failure, one other preset was installed, and
    // the text words that in the singular.
    FactoryInstallReport report;
    report.rootMade = true;
    report.presetCount = 2;
    report.failedPaths = { "Factory/Rockstar.orv" };
    EXPECT_EQ (describeFactoryInstallFailure (report, root),
               "The factory preset \"Rockstar\" could not be installed, because a folder is in its place:\n" + root.getFullPathName()
                   + "/Factory/Rockstar.orv\n\nThe one other factory preset was installed. Your own presets are not affected.");
}

// The manifest only lets a later version remove what it no longer ships: one that cannot be
// written costs the user nothing, so every start does not tell of it. The next start tries again.
TEST (FactoryPresetNotice, AManifestThatCannotBeWrittenIsNotTold)
{
    kestrum::test::ScopedTempHome home;
    const auto root = getPresetsRootFolder();
    // A folder at the manifest's path makes the manifest unwritable, while every preset can still
    // be written.
    ASSERT_TRUE (childOf (root, shippedManifestFileName).createDirectory().wasOk());

    KestrumAmpAudioProcessor processor;
    processor.timerCallback();
    EXPECT_EQ (processor.factoryPresetNotice, "");
    EXPECT_TRUE (childOf (root, "Factory/Rockstar.orv").existsAsFile());
    EXPECT_TRUE (childOf (root, "Quen Vasker/QV Crunch.orv").existsAsFile());
}
