#include "platform/BoundedFileRead.h"
#include "platform/FolderListing.h"
#include "platform/FollowedFolder.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/WriteFailureReason.h"
#include "presets/PresetLocations.h"
#include "support/ScopedReadOnlyMount.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrum;

namespace
{
// Sets or clears one environment variable for a scope.
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n)) { hadOld = true; oldValue = old; }
        if (value != nullptr) ::setenv (n, value, 1); else ::unsetenv (n);
    }
    ~ScopedEnv() { if (hadOld) ::setenv (name, oldValue.c_str(), 1); else ::unsetenv (name); }
    const char* name; bool hadOld = false; std::string oldValue;
};
} // namespace

TEST (PlatformFolders, FollowTheTemporaryHome)
{
    test::ScopedTempHome home;
    ScopedEnv noXdg ("XDG_CONFIG_HOME", nullptr);

    auto appData = platform::userApplicationDataFolder();
    ASSERT_TRUE (appData.has_value());
    EXPECT_EQ (appData->getFullPathName(), juce::String (home.getPath() + "/.config"));

    auto docs = platform::userDocumentsFolder();
    ASSERT_TRUE (docs.has_value());
    EXPECT_EQ (docs->getFullPathName(), juce::String (home.getPath() + "/Documents"));
}

TEST (PlatformFolders, HonourXdgSettings)
{
    test::ScopedTempHome home;
    const auto config = home.getPath() + "/cfg";
    ScopedEnv xdg ("XDG_CONFIG_HOME", config.c_str());
    juce::File (config).createDirectory();
    juce::File (config).getChildFile ("user-dirs.dirs").replaceWithText ("# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    EXPECT_EQ (platform::userApplicationDataFolder()->getFullPathName(), juce::String (config));
    EXPECT_EQ (platform::userDocumentsFolder()->getFullPathName(), juce::String (home.getPath() + "/Papers"));
}

// The user-dirs file is read at start-up: what stands there must neither hang the read (a FIFO)
// nor reach the framework's string copies (bytes that are not UTF-8). Either falls back to Documents.
TEST (PlatformFolders, AUserDirsFileThatCannotBeReadFallsBackToDocuments)
{
    enum class Make { fifo, notUtf8 };
    for (const auto make : { Make::fifo, Make::notUtf8 })
    {
        test::ScopedTempHome home;
        const auto config = home.getPath() + "/.config";
        const auto dirs = config + "/user-dirs.dirs";
        if (make == Make::fifo)
            ASSERT_EQ (::mkfifo (dirs.c_str(), 0600), 0);
        else
        {
            std::string text = "XDG_DOCUMENTS_DIR=\"$HOME/";
            for (int i = 0; i < 40; ++i)
                text += "\xc0\xb2";
            text += "\"\n";
            auto* f = std::fopen (dirs.c_str(), "w");
            ASSERT_NE (f, nullptr);
            std::fputs (text.c_str(), f);
            std::fclose (f);
        }

        auto docs = std::async (std::launch::async, [] { return platform::userDocumentsFolder(); });
        if (docs.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Unblock the reader so the test can end.
            const auto fd = ::open (dirs.c_str(), O_WRONLY | O_NONBLOCK);
            ::close (fd);
            FAIL() << "reading a FIFO at the user-dirs file hung";
        }
        const auto found = docs.get();
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ (found->getFullPathName(), juce::String (home.getPath() + "/Documents")) << (int) make;
    }
}

TEST (PlatformFolders, MissingOrRelativeHomeIsReportedNotGuessed)
{
    // Longer than the system opens, however short the framework would make it.
    const auto tooLong = std::string ((size_t) platform::maxPathBytes, '/') + "tmp";
    struct Case { const char* home; const char* xdg; };
    const Case cases[] = { { nullptr, nullptr }, { "", nullptr }, { "relative/home", nullptr },
                           { "/no/such/folder/anywhere", nullptr }, { nullptr, "relative/cfg" },
                           // The framework reads "~" as the home folder, which would send it round for ever.
                           { "~", nullptr }, { "~root", nullptr }, { nullptr, "~" }, { tooLong.c_str(), nullptr } };

    for (const auto& c : cases)
    {
        ScopedEnv h ("HOME", c.home);
        ScopedEnv x ("XDG_CONFIG_HOME", c.xdg);
        SCOPED_TRACE (std::string ("HOME=") + (c.home ? std::string (c.home).substr (0, 40) : "<unset>"));
        EXPECT_FALSE (platform::userApplicationDataFolder().has_value());
        EXPECT_FALSE (platform::userDocumentsFolder().has_value());
    }
}

// The framework cannot find a parent folder in a path whose bytes are not UTF-8, so walking up it
// never ends: such a home or configuration folder is unknown, also to the presets. Other non-ASCII
// paths are used as they are.
TEST (PlatformFolders, APathNotInUtf8IsUnknownAndNeverGuessedAround)
{
    struct Case
    {
        const char* what;
        const char* home;   // bytes below the temporary home; nullptr: the temporary home itself
        const char* config; // bytes below the temporary home; nullptr: unset
        bool configKnown, documentsKnown;
    };
    const Case cases[] = {
        { "a Latin-1 byte in XDG_CONFIG_HOME", nullptr, "/conf\xe9", false, true },
        { "an overlong form in XDG_CONFIG_HOME", nullptr, "/conf\xc0\xaf", false, true },
        { "a Latin-1 byte in HOME", "/h\xe9", nullptr, false, false },
        { "a cut sequence at the end of HOME", "/h\xe2\x82", nullptr, false, false },
        { "valid non-ASCII in XDG_CONFIG_HOME", nullptr, "/conf\xe2\x82\xac\xc3\xa9", true, true },
        { "valid non-ASCII in HOME", "/h\xe2\x82\xac\xc3\xa9", nullptr, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedTempHome temp;
        const auto home = temp.getPath() + (c.home != nullptr ? c.home : "");
        const auto config = c.config != nullptr ? temp.getPath() + c.config : std::string();
        ASSERT_EQ (::mkdir (home.c_str(), 0755) == 0 || errno == EEXIST, true);
        if (! config.empty())
            ASSERT_EQ (::mkdir (config.c_str(), 0755), 0);
        ScopedEnv h ("HOME", home.c_str());
        ScopedEnv x ("XDG_CONFIG_HOME", config.empty() ? nullptr : config.c_str());

        const auto appData = platform::userApplicationDataFolder();
        EXPECT_EQ (appData.has_value(), c.configKnown);
        if (appData.has_value())
            EXPECT_EQ (std::string (appData->getFullPathName().toRawUTF8()), config.empty() ? home + "/.config" : config);
        EXPECT_EQ (platform::userDocumentsFolder().has_value(), c.documentsKnown);

        // The presets share the folder: unknown, they name no file, and nothing walks up forever.
        const auto root = presets::getPresetsRootFolder();
        EXPECT_EQ (presets::isKnownFolder (root), c.configKnown);
        EXPECT_EQ (presets::getFileForPreset (root, "Factory/Default").getFullPathName().isNotEmpty(), c.configKnown);
    }
}

TEST (PlatformFiles, ExistenceAndSizeTellFilesFoldersAndOthersApart)
{
    test::ScopedTempHome home;
    const juce::File dir (home.getPath());
    const auto file = dir.getChildFile ("data.bin");
    ASSERT_TRUE (file.replaceWithData ("abcdefg", 7));
    const auto fifo = dir.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto missing = dir.getChildFile ("missing");

    EXPECT_TRUE (platform::isExistingFile (file));
    EXPECT_FALSE (platform::isExistingFolder (file));
    EXPECT_EQ (platform::regularFileSize (file), std::optional<juce::int64> (7));

    EXPECT_TRUE (platform::isExistingFolder (dir));
    EXPECT_FALSE (platform::isExistingFile (dir));
    EXPECT_FALSE (platform::regularFileSize (dir).has_value());

    EXPECT_TRUE (platform::existsAtAll (fifo));
    EXPECT_FALSE (platform::isExistingFile (fifo));
    EXPECT_FALSE (platform::regularFileSize (fifo).has_value());

    EXPECT_FALSE (platform::existsAtAll (missing));
    EXPECT_FALSE (platform::isExistingFile (juce::File()));
}

// A path read from outside names a file only where the system could open it: absolute and at most
// maxPathBytes bytes long, a letter counted by its bytes in UTF-8, however much its "." segments
// and doubled "/" would shorten it. A path that can name a file is handed over as it is.
TEST (PlatformFiles, AStoredPathNamesAFileOnlyWhenTheSystemCouldOpenIt)
{
    test::ScopedTempHome home;
    const auto bytesOf = [] (const juce::String& text) { return (int) text.getNumBytesAsUTF8(); };
    auto folder = juce::String (home.getPath());
    while (platform::maxPathBytes - bytesOf (folder) - 1 > 255)
        folder << "/" << juce::String::repeatedString ("d", 200);
    ASSERT_TRUE (juce::File (folder).createDirectory());
    const auto longest = folder + "/" + juce::String::repeatedString ("f", platform::maxPathBytes - bytesOf (folder) - 1);
    ASSERT_EQ (bytesOf (longest), platform::maxPathBytes);
    ASSERT_TRUE (juce::File (longest).create());

    const auto e = juce::String::charToString ((juce::juce_wchar) 0xe9); // two bytes
    struct Case { juce::String path; bool namesAFile; };
    const Case cases[] {
        { longest, true },
        { longest + "f", false },
        { "/" + juce::String::repeatedString (e, 2047), true },      // 4,095 bytes
        { "/" + juce::String::repeatedString (e, 2048), false },     // 2,049 letters, 4,097 bytes
        { juce::String::repeatedString ("/.", 2047) + "/", true },   // the root, by 4,095 bytes
        { juce::String::repeatedString ("/.", 2048), false },
        { juce::String::repeatedString ("/", 4096), false },
        { "/tmp/./a//b/../c", true },
        { "", false },
        { "   ", false },
        { " /tmp", false },
        { "tmp/a.wav", false },
        { "./a.wav", false },
        { "~/a.wav", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.substring (0, 40) + " (" + juce::String (bytesOf (c.path)) + " bytes)");
        const auto file = platform::fileForStoredPath (c.path);
        ASSERT_EQ (file.has_value(), c.namesAFile);
        if (file)
        {
            EXPECT_EQ (*file, juce::File (c.path));
        }
    }
    EXPECT_TRUE (platform::isExistingFile (*platform::fileForStoredPath (longest)));
}

// The framework's own listing copies a name with overlong UTF-8 into a buffer sized for its
// shorter re-encoding: a file named so in a scanned folder corrupted the heap.
TEST (FolderListing, ListsEachKindAndLeavesOutNamesThatAreNotUtf8)
{
    test::ScopedTempHome home;
    const juce::File dir (home.getPath() + "/scan");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (dir.getChildFile ("plain.orv").replaceWithText ("x"));
    ASSERT_TRUE (dir.getChildFile (".hidden").replaceWithText ("x"));
    ASSERT_TRUE (dir.getChildFile ("Ünïcode €.orv").replaceWithText ("x"));
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory());
    ASSERT_EQ (::symlink ("sub", (dir.getFullPathName() + "/to-sub").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere", (dir.getFullPathName() + "/dangling").toRawUTF8()), 0);
    std::string overlong (64, '\0');
    for (size_t i = 0; i < overlong.size(); i += 2)
        overlong[i] = '\xc0', overlong[i + 1] = '\xb2';
    const auto at = dir.getFullPathName().toStdString() + "/";
    const std::string badFiles[] = { at + overlong + ".orv", at + "latin\xe9.orv", at + "cut\xe2\x82" };
    const auto badFolder = at + "folder\xc0\xaf";
    for (const auto& path : badFiles)
    {
        const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
    ASSERT_EQ (::mkdir (badFolder.c_str(), 0755), 0);

    const auto names = [] (const juce::Array<juce::File>& files)
    {
        juce::StringArray out;
        for (const auto& f : files)
            out.add (f.getFileName());
        out.sort (false);
        return out.joinIntoString ("|");
    };
    EXPECT_EQ (names (platform::listFolder (dir, platform::FolderEntries::nonFolders)), ".hidden|dangling|plain.orv|Ünïcode €.orv");
    EXPECT_EQ (names (platform::listFolder (dir, platform::FolderEntries::folders)), "sub|to-sub");
    EXPECT_EQ (platform::listFolder (dir, platform::FolderEntries::nonFolders, 2).size(), 2);
    EXPECT_TRUE (platform::listFolder (dir.getChildFile ("missing"), platform::FolderEntries::nonFolders).isEmpty());
    EXPECT_TRUE (platform::listFolder (juce::File(), platform::FolderEntries::folders).isEmpty());

    // Gone before the framework's own recursive delete would list them.
    for (const auto& path : badFiles)
        ::unlink (path.c_str());
    ::rmdir (badFolder.c_str());
}

// A leading "~" once made an entry name a home folder: "~root" listed /root, and "~Lead.orv" a
// path relative to the working folder, so a preset saved under that name was never listed.
TEST (FolderListing, EveryNameIsAnEntryOfTheListedFolder)
{
    test::ScopedTempHome home;
    const juce::File dir (home.getPath() + "/scan");
    ASSERT_TRUE (dir.createDirectory());
    const auto at = dir.getFullPathName().toStdString() + "/";
    for (const auto* folder : { "~root", "~", "~~" })
        ASSERT_EQ (::mkdir ((at + folder).c_str(), 0755), 0);
    for (const auto* file : { "~Lead.orv", "~x", "..x", ".~" })
        ASSERT_TRUE (juce::File (juce::String (at) + file).replaceWithText ("x"));

    const auto listed = [&] (platform::FolderEntries kind)
    {
        juce::StringArray out;
        for (const auto& f : platform::listFolder (dir, kind))
        {
            EXPECT_EQ (f.getParentDirectory(), dir) << f.getFullPathName();
            out.add (f.getFileName());
        }
        out.sort (false);
        return out.joinIntoString ("|");
    };
    EXPECT_EQ (listed (platform::FolderEntries::folders), "~|~root|~~");
    EXPECT_EQ (listed (platform::FolderEntries::nonFolders), "..x|.~|~Lead.orv|~x");
}

// A link's target, or the path it resolves to, in bytes that are not UTF-8 was once made a String
// as it was: a copy sized for its shorter re-encoding overran the heap. No String can name such a
// target, so the link is never followed, and says why.
TEST (PlatformFiles, ALinkToANameThatIsNotUtf8IsNeverFollowed)
{
    test::ScopedTempHome home;
    const auto at = home.getPath() + "/";
    std::string overlong;
    for (int i = 0; i < 32; ++i)
        overlong += "\xc0\xb2";
    ASSERT_EQ (::mkdir ((at + "folder" + overlong).c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((at + "real").c_str(), 0755), 0);
    for (const auto& path : { at + "file" + overlong, at + "folder" + overlong + "/inside", at + "real/plain" })
    {
        const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    struct Case
    {
        const char* what;
        std::string linkText;
        bool followed; // linkDestination names a path
    };
    const Case cases[] = {
        { "an existing file", at + "file" + overlong, false },
        { "nothing", at + "missing" + overlong, false },
        { "a relative name", "missing" + overlong, false },
        { "a Latin-1 byte", at + "latin\xe9", false },
        { "a cut sequence", at + "cut\xe2\x82", false },
        { "a file in such a folder", at + "folder" + overlong + "/inside", false },
        { "a link that leads to such a name", "chained-to-file", false },
        // Only the path the system resolves holds the name: the link's own path can still be named.
        { "a path through a link to such a folder", "to-folder/inside", true },
    };
    ASSERT_EQ (::symlink ((at + "file" + overlong).c_str(), (at + "chained-to-file").c_str()), 0);
    ASSERT_EQ (::symlink (("folder" + overlong).c_str(), (at + "to-folder").c_str()), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto linkPath = at + "link";
        ::unlink (linkPath.c_str());
        ASSERT_EQ (::symlink (c.linkText.c_str(), linkPath.c_str()), 0);
        const juce::File link (juce::String::fromUTF8 (linkPath.c_str()));

        EXPECT_FALSE (platform::resolvedPath (link).has_value());
        EXPECT_TRUE (platform::leadsToNameNotUTF8 (link));
        const auto destination = platform::linkDestination (link);
        EXPECT_EQ (destination.has_value(), c.followed);
        if (destination.has_value())
            EXPECT_EQ (destination->getFullPathName(), juce::String (at + c.linkText));
    }

    // Names in UTF-8, ASCII or not, are followed as before.
    const juce::File real (juce::String (at) + "real");
    const auto valid = real.getChildFile (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"));
    ASSERT_TRUE (valid.replaceWithText ("x"));
    const auto link = real.getChildFile ("to-valid");
    ASSERT_TRUE (valid.createSymbolicLink (link, true));
    EXPECT_EQ (platform::resolvedPath (link), std::optional<juce::String> (valid.getFullPathName()));
    EXPECT_EQ (platform::linkDestination (link), std::optional<juce::File> (valid));
    EXPECT_FALSE (platform::leadsToNameNotUTF8 (link));
    EXPECT_FALSE (platform::leadsToNameNotUTF8 (valid));
}

// A link's relative target is a name in the link's folder, whatever it starts with: the framework
// would read "~Lead.orv" as the home folder of a user called "Lead.orv".
TEST (PlatformFiles, ARelativeLinkTargetIsANameInTheLinksFolder)
{
    test::ScopedTempHome home;
    const juce::File folder (home.getPath() + "/User");
    ASSERT_TRUE (folder.createDirectory());
    for (const auto* name : { "~Lead.orv", "~", "~root" })
    {
        SCOPED_TRACE (name);
        const auto target = folder.getChildFile ("./" + juce::String (name));
        ASSERT_EQ (target.getParentDirectory(), folder);
        ASSERT_TRUE (target.replaceWithText ("x"));
        const auto link = folder.getChildFile ("Linked.orv");
        ::unlink (link.getFullPathName().toRawUTF8());
        ASSERT_EQ (::symlink (name, link.getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (platform::linkDestination (link), std::optional<juce::File> (target));
        EXPECT_TRUE (target.deleteFile());
    }
}

// A folder held open and then renamed to bytes that are not UTF-8 has no path a String can hold.
TEST (FollowedFolder, AFolderMovedToANameThatIsNotUtf8HasNoKnownPlace)
{
    test::ScopedTempHome home;
    const juce::File folder (home.getPath() + "/takes");
    ASSERT_TRUE (folder.createDirectory());
    const platform::FollowedFolder followed (folder);
    EXPECT_EQ (followed.currentLocation(), folder);

    const auto moved = home.getPath() + "/takes\xc0\xb2\xc0\xb2";
    ASSERT_EQ (std::rename (folder.getFullPathName().toRawUTF8(), moved.c_str()), 0);
    EXPECT_EQ (followed.currentLocation(), juce::File());

    const juce::File back (home.getPath() + "/back");
    ASSERT_EQ (std::rename (moved.c_str(), back.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (followed.currentLocation(), back);
}

TEST (PlatformClock, CountersAdvance)
{
    const auto t0 = platform::millisecondCounter();
    const auto h0 = platform::highResolutionTicks();
    juce::Thread::sleep (20);
    EXPECT_GE ((juce::int32) (platform::millisecondCounter() - t0), 15);
    EXPECT_GT (platform::highResolutionTicks(), h0);
    EXPECT_GT (platform::highResolutionTicksPerSecond(), 1000);
}

TEST (BoundedFileRead, SaysWhyItRefusedAFile)
{
    using kestrum::platform::FileReadRefusal;
    kestrum::test::ScopedTempHome home;
    const juce::File folder (juce::String (std::getenv ("HOME")));
    folder.getChildFile ("small").replaceWithText ("abc");
    folder.getChildFile ("empty").create();
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("zero"), true));
    const auto big = folder.getChildFile ("big");
    ASSERT_TRUE (big.create());
    ASSERT_EQ (::truncate (big.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0); // sparse: takes no room

    const std::pair<const char*, FileReadRefusal> cases[] = {
        { "small", FileReadRefusal::none }, { "empty", FileReadRefusal::empty }, { "fifo", FileReadRefusal::notRegular },
        { "zero", FileReadRefusal::notRegular }, { "big", FileReadRefusal::tooLarge }, { "missing", FileReadRefusal::unopenable },
    };
    for (const auto& [name, expected] : cases)
    {
        auto refusal = FileReadRefusal::readFailed;
        const auto data = kestrum::platform::readWholeRegularFile (folder.getChildFile (name), 1024, refusal);
        EXPECT_EQ (refusal, expected) << name;
        EXPECT_EQ (data.has_value(), expected == FileReadRefusal::none) << name;
    }
}

TEST (WriteFailureReason, NamesTheCauseAUserCanActOn)
{
    using kestrum::platform::WriteFailure;
    kestrum::test::ScopedTempHome home;
    const juce::File folder (juce::String (std::getenv ("HOME")));

    const std::pair<int, WriteFailure> cases[] = {
        { ENOSPC, WriteFailure::diskFull }, { EDQUOT, WriteFailure::diskFull }, { EACCES, WriteFailure::noPermission },
        { EROFS, WriteFailure::readOnlyDisk }, { EPERM, WriteFailure::noPermission }, { EIO, WriteFailure::other },
        { 0, WriteFailure::other },
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ (kestrum::platform::classifyWriteFailure (error, folder), expected) << error;

    // A short write leaves no error number: the folder's volume tells.
    const auto free = folder.getBytesFreeOnVolume();
    EXPECT_EQ (kestrum::platform::classifyWriteFailure (0, folder.getChildFile ("not/yet"), free), WriteFailure::diskFull);
    EXPECT_EQ (kestrum::platform::classifyWriteFailure (0, folder.getChildFile ("not/yet"), 0), WriteFailure::other);

    // A read-only disk refuses root as well; without an error number the volume tells.
    const auto mounted = folder.getChildFile ("readonly");
    ASSERT_TRUE (mounted.createDirectory());
    kestrum::test::ScopedReadOnlyMount readOnly (mounted.getFullPathName().toStdString());
    if (! readOnly.isActive())
        GTEST_SKIP() << "mounting is not allowed here";
    EXPECT_EQ (kestrum::platform::classifyWriteFailure (0, mounted.getChildFile ("not/yet")), WriteFailure::readOnlyDisk);
}
