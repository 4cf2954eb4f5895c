/*
 * Tests for the standalone settings file: where it lives, how a save replaces it, how damaged,
 * oversized, linked, unreadable or non-regular entries are handled, and how failed reads and saves
 * are reported. Most tests build their scene inside a fresh ScopedTempHome, open the settings
 * through openUserSettings, act on them, and then inspect the file system with stat, lstat and
 * readlink. LockHeldByAnotherProgram holds a file lock from a forked child. finishesInTime runs a
 * step on a detached thread with an unblock callback, so a step that would hang fails its test
 * instead of stalling the run. EntryIdentity and CapturedLog record what stood at a path and what
 * was logged; tests that need root skip themselves otherwise.
 */
#include "Standalone/SettingsDocument.h"
#include "Standalone/StandaloneSettingsFile.h"
#include "Standalone/StoredXmlValue.h"
#include "platform/PlatformFiles.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedTempHome.h"
#include "support/ScopedUnprivilegedFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <future>
#include <mutex>
#include <optional>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace juce::kestrum_standalone;

namespace
{
// Follows links, as stat does, and returns 0 when stat fails, so a missing file reads as 0.
// Comparing inodes before and after a save tells a rename over the file from a rewrite in place.
ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}
} // namespace

TEST (StandaloneSettingsFile, LivesInTheUserConfigurationFolderAndIsReplacedWholeOnSave)
{
    // The folder comes from XDG_CONFIG_HOME as set for the run and must already exist; the
    // settings are expected at Kestrum/Kestrum.settings below it.
    const auto config = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    ASSERT_TRUE (config.isDirectory());
    const auto expected = config.getChildFile ("Kestrum").getChildFile ("Kestrum.settings");
    // This test uses the real configuration folder rather than a temporary home, so removing it
    // first means no earlier file is read and the first save must create the folder too.
    expected.getParentDirectory().deleteRecursively();
    EXPECT_EQ (userSettingsFile(), expected);

    auto settings = openUserSettings();
    ASSERT_EQ (settings->getFile(), expected);
    settings->setValue ("windowX", 10);
    ASSERT_TRUE (settings->save());
    // The inode after the first save is the reference: a save that rewrote the same file in place
    // would keep it, while one renamed over it gets a new one.
    const auto firstInode = inodeOf (expected);
    ASSERT_NE (firstInode, (ino_t) 0);

    // A save writes a new file and renames it over the old one: the old file is never opened for
    // writing (a crash mid-write leaves it whole), and nothing is left beside it.
    settings->setValue ("windowX", 20);
    ASSERT_TRUE (settings->save());
    EXPECT_NE (inodeOf (expected), firstInode);
    // Hidden names are not counted here, so this checks that the settings file is the only visible
    // entry in its folder, with no backup or second copy beside it.
    EXPECT_EQ (expected.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);

    auto reread = openUserSettings();
    EXPECT_EQ (reread->getIntValue ("windowX"), 20);
    // The delay before a deferred save is pinned at 3000 milliseconds.
    EXPECT_EQ (makeSettingsFileOptions().millisecondsBeforeSaving, 3000);
    // Removed again because nothing else cleans the real configuration folder after the test.
    expected.getParentDirectory().deleteRecursively();
}

// ---------------------------------------------------------------- hostile and unlucky files

namespace
{
// Wraps the given VALUE lines in a PROPERTIES root under an XML declaration; callers supply their
// own indentation and newlines.
juce::String settingsText (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// Writes depth opening tags and then depth closing tags, so nested ("a", 2) gives
// "<a><a></a></a>". With "&lt;" and "&gt;" as lt and gt, the same nesting becomes escaped text
// that fits inside an attribute.
juce::String nested (const juce::String& tag, int depth, const char* lt = "<", const char* gt = ">")
{
    return juce::String::repeatedString (lt + tag + gt, depth) + juce::String::repeatedString (lt + ("/" + tag) + gt, depth);
}

// A well-formed file with windowX at 40. Tests read 40 back after a failed save to show the old
// file was untouched, and cut its last 30 characters off to make a damaged one.
const juce::String validFile = settingsText ("  <VALUE name=\"windowX\" val=\"40\"/>\n"
                                             "  <VALUE name=\"recordingsFolderPath\" val=\"/home/someone/Takes\"/>\n");

// Another program holding an exclusive lock on a file until this object goes.
class LockHeldByAnotherProgram
{
public:
    // The child opens the lock file, creating it when absent, and asks for a write lock with
    // F_SETLK; with l_start and l_len left at zero it covers the whole file. It sends one byte
    // through the pipe and then waits until killed. When pipe fails, held stays false.
    explicit LockHeldByAnotherProgram (const juce::File& lockFile)
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;
        const auto path = lockFile.getFullPathName().toStdString();
        // When fork fails pid is negative, the child branch is skipped, and closing the write end
        // makes the read below see end of file, so held stays false.
        pid = ::fork();
        if (pid == 0)
        {
            // Only async-signal-safe calls in the child of a threaded process.
            const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0666);
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            // '0' is sent when either the open or the lock fails, so the parent never waits on a
            // child that could not lock.
            const char result = (fd >= 0 && ::fcntl (fd, F_SETLK, &request) == 0) ? '1' : '0';
            [[maybe_unused]] const auto written = ::write (ready[1], &result, 1);
            // The child has to stay alive because an fcntl lock belongs to its process: it lasts
            // until the child is killed.
            for (;;)
                ::pause();
        }
        ::close (ready[1]);
        char result = 0;
        // held is true only when the child confirmed the lock. If the child died before writing,
        // no write end is left open, the read returns 0 and held stays false.
        held = pid > 0 && ::read (ready[0], &result, 1) == 1 && result == '1';
        ::close (ready[0]);
    }

    ~LockHeldByAnotherProgram() { release(); }

    // Kills and reaps the child, so the lock is gone when this returns. Setting pid to -1 makes a
    // later call, from the destructor or from a repeated unblock, do nothing.
    void release()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    bool held = false;

private:
    pid_t pid = -1;
};

// Runs work on another thread. When it has not finished within seconds, unblock() is called
// (repeatedly, since what blocks may be tried again) so that the test still ends, and the work
// counts as hung; work that stays stuck even then is abandoned.
template <typename Result>
std::optional<Result> finishesInTime (std::function<Result()> work, std::function<void()> unblock)
{
    // The promise is shared with the thread so it outlives this call when the work is abandoned
    // and the thread keeps running.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    // Detached rather than joined, so work that never returns cannot hold the test; the lambda
    // keeps its own copies of the promise and the work.
    std::thread ([promise, work] { promise->set_value (work()); }).detach();
    // The first 10 seconds are the normal allowance; work that finishes in them returns its
    // result.
    if (future.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
        return future.get();
    // Then up to 200 waits of 50 ms, about 10 more seconds, with unblock called after each
    // unfinished one. A result that arrives in this phase is dropped: the call still returns
    // nullopt, so a step that needed unblocking fails its test.
    for (int i = 0; i < 200 && future.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready; ++i)
        unblock();
    return std::nullopt;
}
} // namespace

TEST (StandaloneSettingsFile, KeepsAnUnreadableFileAsideAndStartsFromDefaults)
{
    // Each case names a kind of damage and a function that writes it at the settings path.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    // Returns a maker that replaces the file with the given text. An ASSERT inside it ends only
    // the lambda, but the failure is still recorded for the test.
    const auto writeText = [] (juce::String text) { return [text] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText (text)); }; };
    // A fixed seed makes the 3000 garbage bytes the same on every run, so a failure can be
    // reproduced.
    juce::Random random (32);
    juce::MemoryBlock garbage (3000);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // In the oversized case the value alone has maxSettingsFileBytes characters, so the markup
    // around it pushes the whole file past the bound.
    const Case cases[] = {
        { "truncated", writeText (validFile.substring (0, validFile.length() / 2)) },
        { "empty", [] (const juce::File& f) { ASSERT_TRUE (f.create()); } },
        { "garbage", [garbage] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData (garbage.getData(), garbage.getSize())); } },
        { "another root", writeText ("<?xml version=\"1.0\"?>\n<PRESET name=\"x\"/>\n") },
        { "well formed but larger than the reader takes",
          writeText (settingsText ("<VALUE name=\"filterState\" val=\"" + juce::String::repeatedString ("A", (int) maxSettingsFileBytes) + "\"/>")) },
        { "400 MB (sparse)", [] (const juce::File& f)
          {
              // Created empty, then lengthened by truncate.
              ASSERT_TRUE (f.create());
              // 400 << 20 is 400 MiB. truncate extends the file without writing data, so it takes
              // almost no disk, and the reader has to refuse it by its size rather than by reading
              // it through.
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 400 << 20), 0);
          } },
        { "nested 40,000 deep", writeText (settingsText ("<VALUE name=\"audioSetup\">" + nested ("DEVICESETUP", 40000) + "</VALUE>")) },
        { "an overlong UTF-8 form in a value", [] (const juce::File& f)
          {
              // The '@' only marks where the byte pairs go; it is replaced by 64 copies of the
              // pair this case calls an overlong UTF-8 form, and the markup around them stays well
              // formed.
              const auto text = (settingsText ("<VALUE name=\"filterState\" val=\"1.@\"/>")).toStdString();
              const auto at = text.find ('@');
              std::string bytes = text.substr (0, at);
              for (int i = 0; i < 64; ++i)
                  bytes += "\xc0\xb2";
              bytes += text.substr (at + 1);
              ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
          } },
        { "far more values than the program has keys", [] (const juce::File& f)
          {
              juce::MemoryOutputStream values;
              // The loop is inclusive, so it writes maxSettingsValues + 1 values, one more than
              // the bound. The hex suffix keeps every name distinct.
              for (int i = 0; i <= maxSettingsValues; ++i)
                  values << "<VALUE name=\"kestrumStandaloneLastInput_" << juce::String::toHexString (i) << "\" val=\"In 1\"/>\n";
              ASSERT_TRUE (f.replaceWithText (settingsText (values.toString())));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh temporary home for each case, so no settings folder or damaged copy is left over
        // from the case before.
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        c.make (file);
        struct stat before {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);
        // lstat describes the entry itself. Its bytes are loaded only for regular files under 10
        // MiB (10 << 20), so the 400 MB case is compared by inode and size alone; the empty case
        // also yields an empty string, which skips the content check.
        const auto bytesBefore = S_ISREG (before.st_mode) && before.st_size < (10 << 20) ? file.loadFileAsString() : juce::String();

        // A FIFO nobody writes to would block a plain read for ever: the test opens its other end
        // when the settings have not opened within seconds.
        auto settings = finishesInTime<std::shared_ptr<SharedSettingsFile>> (
            [] { return std::shared_ptr<SharedSettingsFile> (openUserSettings()); },
            [file] { ::close (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); });
        // nullopt means the open needed unblocking, or did not finish even then.
        ASSERT_TRUE (settings.has_value()) << "opening the settings hung";
        auto& opened = **settings;
        // Starting from defaults means no property at all was taken from the damaged file.
        EXPECT_EQ (opened.getAllProperties().size(), 0);

        // What was there is kept beside, as it was: same kind, same bytes.
        const auto kept = file.getSiblingFile ("Kestrum.settings.damaged");
        struct stat after {};
        ASSERT_EQ (::lstat (kept.getFullPathName().toRawUTF8(), &after), 0) << "nothing kept beside";
        // The same inode shows the file was renamed aside rather than copied.
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_size, before.st_size);
        if (bytesBefore.isNotEmpty())
        {
            EXPECT_EQ (kept.loadFileAsString(), bytesBefore);
        }

        // The new file is written and read normally; the kept one is left alone.
        opened.setValue ("windowX", 5);
        ASSERT_TRUE (opened.saveMerged());
        // Resets the shared pointer inside the optional, releasing this object, so the next
        // openUserSettings reads what is on disk.
        settings->reset();
        EXPECT_EQ (openUserSettings()->getIntValue ("windowX"), 5);
        EXPECT_EQ (::lstat (kept.getFullPathName().toRawUTF8(), &after), 0);
        // The kept copy still has its inode after the save, so the save neither replaced it nor
        // wrote to a new file at its name.
        EXPECT_EQ (after.st_ino, before.st_ino);
    }
}

TEST (StandaloneSettingsFile, TellsOnceWhereTheUnreadableFileWasKept)
{
    kestrum::test::ScopedTempHome home;
    const auto file = userSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Cutting the last 30 characters removes the closing tags, so the file no longer parses.
    ASSERT_TRUE (file.replaceWithText (validFile.dropLastCharacters (30)));
    const auto earlierCopy = file.getSiblingFile ("Kestrum.settings.damaged");
    // A copy already at the first name forces the new copy to take the next free name, ending in
    // ".damaged.2".
    ASSERT_TRUE (earlierCopy.replaceWithText ("an earlier damaged file"));

    {
        auto settings = openUserSettings();
        ASSERT_TRUE (settings->wasDamaged());
        // An earlier copy is never replaced.
        EXPECT_EQ (settings->getDamagedCopy(), file.getSiblingFile ("Kestrum.settings.damaged.2"));
        EXPECT_EQ (earlierCopy.loadFileAsString(), "an earlier damaged file");
        // The message has to say that defaults are in use and give both the copy's name and its
        // folder.
        const auto message = describeDamagedSettings (*settings);
        EXPECT_TRUE (message.contains ("default settings")) << message;
        EXPECT_TRUE (message.contains ("Kestrum.settings.damaged.2 in " + file.getParentDirectory().getFullPathName())) << message;
        // No explicit save follows: the value is expected on disk once this object is gone, as the
        // next open checks.
        settings->setValue ("windowX", 1);
    }

    auto next = openUserSettings();
    // The second open reads the good file written after the first, so it is not damaged and has no
    // message, which is how the notice is given once only.
    EXPECT_FALSE (next->wasDamaged());
    EXPECT_EQ (describeDamagedSettings (*next), juce::String());
    EXPECT_EQ (next->getIntValue ("windowX"), 1);
}

TEST (StandaloneSettingsFile, WritesValuesBackExactlyAsTheyWereRead)
{
    kestrum::test::ScopedTempHome home;
    const auto file = userSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // XML-escapes the four characters that cannot appear raw in a quoted attribute.
    const auto escaped = [] (const juce::String& s) { return s.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;"); };
    // 200 levels of markup, stored escaped so the reader should return them as plain text.
    const auto deepText = nested ("a", 200); // only text to the program: never parsed
    // audioSetup is stored as a child element rather than an attribute; the expected read gives it
    // back as markup on one line, as checked in round 0.
    ASSERT_TRUE (file.replaceWithText (settingsText (
        "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\">\n"
        "      <CHANNEL n=\"1\"/>\n    </DEVICESETUP>\n  </VALUE>\n"
        "  <VALUE name=\"lastStateFile\" val=\"" + escaped (deepText) + "\"/>\n"
        "  <VALUE name=\"emptyElement\" val=\"&lt;b&gt;&lt;/b&gt;\"/>\n"
        "  <VALUE name=\"spaced\" val=\"&lt;b&gt; x &lt;c/&gt; &lt;/b&gt;\"/>\n"
        "  <VALUE name=\"deviceName\" val=\"&lt;My Interface&gt;\"/>\n")));
    // The size before any save is the reference for the growth check at the end.
    const auto sizeBefore = file.getSize();

    juce::StringPairArray firstRead;
    // Three open-and-save rounds. Rounds 1 and 2 compare every key with what round 0 read, so a
    // value changed by one write-and-read cycle shows up as a named key and round.
    for (int round = 0; round < 3; ++round)
    {
        auto settings = openUserSettings();
        if (round == 0)
        {
            firstRead = settings->getAllProperties();
            EXPECT_EQ (firstRead.getValue ("lastStateFile", {}), deepText);
            EXPECT_EQ (firstRead.getValue ("audioSetup", {}),
                       "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"><CHANNEL n=\"1\"/></DEVICESETUP>");
        }
        else
        {
            for (const auto& key : firstRead.getAllKeys())
                EXPECT_TRUE (settings->getValue (key) == firstRead.getValue (key, {})) << key << " changed, round " << round;
        }
        settings->setValue ("windowX", round + 1);
        // Each round adds or changes only windowX and saves it merged into the file.
        ASSERT_TRUE (settings->saveMerged());
    }
    // Nothing re-parsed and re-indented: the file keeps its size, and older copies still find the
    // device setup as an element.
    EXPECT_LT (file.getSize(), sizeBefore + 200);
    EXPECT_TRUE (file.loadFileAsString().contains ("<DEVICESETUP deviceType=\"JACK\""));
}

TEST (StandaloneSettingsFile, ASaveWaitsOnlyBrieflyForALockHeldByAnotherProgram)
{
    struct Case
    {
        const char* what;
        std::function<juce::File()> lockFile;
    };
    // One lock file lies in the shared temporary folder under the settings file's name, the other
    // is a hidden lock file beside the settings.
    const Case cases[] = {
        // Any local user can create and lock a file in a shared temporary folder.
        { "the shared temporary folder's", [] { return juce::File ("/var/tmp/Kestrum.settings"); } },
        { "the settings folder's own", [] { return userSettingsFile().getSiblingFile (".Kestrum.settings.lock"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        ASSERT_TRUE (userSettingsFile().getParentDirectory().createDirectory());
        auto settings = openUserSettings();
        settings->setValue ("windowX", 7);

        LockHeldByAnotherProgram holder (c.lockFile());
        ASSERT_TRUE (holder.held);
        // unblock releases the lock, so a save that only completes once the lock is gone finishes
        // in the second phase of finishesInTime and is reported as hung.
        const auto saved = finishesInTime<bool> ([&] { return settings->saveMerged(); }, [&] { holder.release(); });
        ASSERT_TRUE (saved.has_value()) << "the save waited for the lock without end";
        // The save must not only return in time but succeed while the other program still holds
        // the lock.
        EXPECT_TRUE (*saved);
        EXPECT_EQ (openUserSettings()->getIntValue ("windowX"), 7);
    }
}

// ---------------------------------------------------------------- saves that cannot be made

namespace
{
// Lists files directly in the folder, not in its subfolders, whose names match ".*.tmp". Tests
// expect none after every save, whether it failed or not.
juce::StringArray hiddenTemporaries (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*.tmp"))
        names.add (f.getFileName());
    return names;
}

// Everything the program writes to its log while it lives.
struct CapturedLog : juce::Logger
{
    // Installs itself as the current JUCE logger while alive. The destructor sets the logger to
    // null rather than back to an earlier one, so two instances must not overlap.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { text << message << "\n"; }
    juce::String text;
};
} // namespace

TEST (StandaloneSettingsFile, ReplacesTheFileOnlyWithWhatWasWrittenWholeAndTheReaderTakes)
{
    struct Case
    {
        const char* what;
        juce::String value;
        // Becomes a soft file-size limit around the saves; 0 means the saves run under
        // RLIM_INFINITY.
        rlim_t fileSizeLimit; // 0: none
        bool saves;
        const char* reason;
    };
    const auto repeated = [] (const char* s, int n) { return juce::String::repeatedString (juce::String::fromUTF8 (s), n); };
    // 4096 bytes limits a write of 20,000 characters. For the "é" case, with n as the bound, n / 6
    // + 1 characters at six bytes each always come to more than n once written.
    const Case cases[] = {
        // The disk fills up mid-write: the file is cut short at 4096 bytes.
        { "cut short by a full disk", repeated ("x", 20000), 4096, false, "is full" },
        // Each "é" is written as a six-byte reference: a sixth of the bound of them is more than it.
        { "larger than the reader takes once written", repeated ("\xc3\xa9", (int) (maxSettingsFileBytes / 6) + 1), 0, false,
          "larger than Kestrum reads back" },
        { "3.9 MB the reader takes", repeated ("A", 3900000), 0, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (validFile));
        const auto before = file.loadFileAsString();

        auto settings = openUserSettings();
        int told = 0;
        juce::String message;
        // Counts how often the first-failure callback runs and keeps its last message.
        settings->onFirstSaveFailure = [&] (const juce::String& m) { ++told; message = m; };
        settings->setValue ("filterState", c.value);
        bool saved = false, savedAgain = false;
        {
            // The limit covers only the two saves; reading back afterwards runs without it.
            kestrum::test::ScopedFileSizeLimit limit (c.fileSizeLimit > 0 ? c.fileSizeLimit : RLIM_INFINITY);
            ASSERT_TRUE (limit.isActive());
            saved = settings->saveMerged();
            // The same save is tried twice: both results must match the case, and a failure must
            // still be told only once.
            savedAgain = settings->saveMerged();
        }
        EXPECT_EQ (saved, c.saves);
        EXPECT_EQ (savedAgain, c.saves);
        // No hidden temporary may stay behind, whether the save succeeded or failed.
        EXPECT_EQ (hiddenTemporaries (file.getParentDirectory()), juce::StringArray()) << "a temporary file was left";

        auto reread = openUserSettings();
        EXPECT_FALSE (reread->wasDamaged());
        if (c.saves)
        {
            EXPECT_TRUE (reread->getValue ("filterState") == c.value);
            EXPECT_EQ (told, 0);
            // A successful save needs nothing more checked; the rest is for failures.
            continue;
        }
        // The old file stays whole, and the user is told once why.
        EXPECT_EQ (file.loadFileAsString(), before);
        // windowX is 40 in validFile, so reading it back shows the old file is still the one in
        // place.
        EXPECT_EQ (reread->getIntValue ("windowX"), 40);
        EXPECT_EQ (told, 1);
        // The reason has to reach both the callback and getSaveFailure.
        EXPECT_TRUE (message.contains (c.reason)) << message;
        EXPECT_TRUE (settings->getSaveFailure().contains (c.reason)) << settings->getSaveFailure();
    }
}

TEST (StandaloneSettingsFile, FollowsASymbolicLinkAndNeverReplacesIt)
{
    enum class Expect { savedThroughLink, madeThroughLink, keptAsideBesideTarget, notSaved };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& target)> make; // what the link points at
        Expect expect;
        // The name the target gets in the dotfiles folder; only the case named from "~" changes
        // it.
        const char* targetName = "Kestrum.settings";
    };
    const Case cases[] = {
        { "a settings file kept elsewhere", [] (const juce::File& t) { ASSERT_TRUE (t.replaceWithText (validFile)); }, Expect::savedThroughLink },
        { "a damaged file", [] (const juce::File& t) { ASSERT_TRUE (t.replaceWithText (validFile.dropLastCharacters (30))); }, Expect::keptAsideBesideTarget },
        // A name from "~" is no home folder: its copy goes beside it, not into the working folder.
        { "a damaged file named from ~", [] (const juce::File& t) { ASSERT_TRUE (t.replaceWithText (validFile.dropLastCharacters (30))); },
          Expect::keptAsideBesideTarget, "~Kestrum.settings" },
        { "nothing, in a folder that exists", [] (const juce::File&) {}, Expect::madeThroughLink },
        { "nothing, in a folder that does not exist", [] (const juce::File& t) { ASSERT_TRUE (t.getParentDirectory().deleteRecursively()); },
          Expect::notSaved },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto dotfiles = juce::File (home.getPath()).getChildFile ("dotfiles");
        ASSERT_TRUE (dotfiles.createDirectory());
        // The target path is joined as text with a "/" so its name is kept exactly as the case
        // gives it.
        const juce::File target (dotfiles.getFullPathName() + "/" + c.targetName);
        c.make (target);
        // The settings path becomes a link to the target, whether or not the target exists yet.
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        // The unblock step opens the target for writing without blocking.
        auto settings = finishesInTime<std::shared_ptr<SharedSettingsFile>> (
            [] { return std::shared_ptr<SharedSettingsFile> (openUserSettings()); },
            [target] { ::close (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); });
        ASSERT_TRUE (settings.has_value()) << "opening the settings hung";
        auto& opened = **settings;
        opened.setValue ("windowY", 9);
        const auto saved = opened.saveMerged();

        // The link itself is never replaced.
        EXPECT_TRUE (kestrum::platform::isSymbolicLink (file));
        EXPECT_EQ (file.getLinkedTarget(), target);
        EXPECT_EQ (hiddenTemporaries (file.getParentDirectory()), juce::StringArray());
        EXPECT_EQ (hiddenTemporaries (dotfiles), juce::StringArray());

        switch (c.expect)
        {
            case Expect::savedThroughLink:
            case Expect::madeThroughLink:
                // savedThroughLink read validFile, so windowX is 40; madeThroughLink started from
                // nothing, so it is 0.
                EXPECT_EQ (opened.getIntValue ("windowX"), c.expect == Expect::savedThroughLink ? 40 : 0);
                EXPECT_FALSE (opened.couldNotBeRead());
                EXPECT_TRUE (saved);
                EXPECT_TRUE (target.loadFileAsString().contains ("windowY"));
                EXPECT_EQ (openUserSettings()->getIntValue ("windowY"), 9);
                break;
            case Expect::keptAsideBesideTarget:
                EXPECT_TRUE (opened.wasDamaged());
                // The damaged copy goes beside the link's target, under the target's own name with
                // ".damaged" added, not beside the link.
                EXPECT_EQ (opened.getDamagedCopy(), juce::File (target.getFullPathName() + ".damaged"));
                EXPECT_TRUE (kestrum::platform::isExistingFile (opened.getDamagedCopy()));
                EXPECT_TRUE (saved);
                EXPECT_EQ (openUserSettings()->getIntValue ("windowY"), 9);
                break;
            case Expect::notSaved:
            {
                EXPECT_TRUE (opened.couldNotBeRead());
                EXPECT_FALSE (saved);
                // The target's folder was removed, and the save must not have created it or the
                // file.
                EXPECT_FALSE (kestrum::platform::existsAtAll (target));
                const auto notice = opened.takeStartupNotice();
                // The notice names the target path and says it does not exist.
                EXPECT_TRUE (notice.message.contains (target.getFullPathName() + ", which does not exist")) << notice.message;
                break;
            }
        }
    }
}

namespace
{
// The entry at a path as lstat sees it: what it is, which one, and what a link there says.
struct EntryIdentity
{
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    juce::String pointsAt;

    // lstat does not follow links. When it fails every field stays zero or empty, so two missing
    // entries compare equal.
    static EntryIdentity of (const juce::File& f)
    {
        EntryIdentity id;
        struct stat info {};
        if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
            return id;
        id.mode = info.st_mode;
        id.inode = info.st_ino;
        // st_rdev is the device a node stands for, so replacing a device node with another one
        // shows as a change.
        id.device = info.st_rdev;
        if (S_ISLNK (info.st_mode))
            id.pointsAt = f.getLinkedTarget().getFullPathName();
        return id;
    }
    bool operator== (const EntryIdentity& o) const
    {
        return mode == o.mode && inode == o.inode && device == o.device && pointsAt == o.pointsAt;
    }
};

// A listening socket bound at path, closed when this goes.
struct BoundSocket
{
    // The path is copied into sun_path and cut to fit it. bound is true only when both socket and
    // bind succeed; bind creates the socket entry on disk.
    explicit BoundSocket (const juce::File& path)
    {
        fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
        bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    }
    // Closing the descriptor leaves the entry on disk; the temporary home is removed with it.
    ~BoundSocket() { if (fd >= 0) ::close (fd); }
    int fd = -1;
    bool bound = false;
};
} // namespace

TEST (StandaloneSettingsFile, LeavesWhatIsNoRegularFileExactlyAsItWas)
{
    enum class Kind { folder, fifo, characterDevice, socket };
    struct Case
    {
        const char* what;
        Kind kind;
        bool throughLink;
    };
    const Case cases[] = {
        { "a link to a folder of the user's", Kind::folder, true },
        // As a link to /dev/null is: a node like it, made here so that nothing real is at stake.
        { "a link to a device node", Kind::characterDevice, true },
        { "a link to a FIFO", Kind::fifo, true },
        { "a folder", Kind::folder, false },
        { "a device node", Kind::characterDevice, false },
        { "a FIFO", Kind::fifo, false },
        { "a socket", Kind::socket, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        const auto folder = file.getParentDirectory();
        ASSERT_TRUE (folder.createDirectory());
        // Where the odd entry is made when the case reaches it through a link.
        const auto elsewhere = juce::File (home.getPath()).getChildFile ("keep");
        // The odd entry sits at the settings path itself, or at elsewhere when a link at the
        // settings path leads to it.
        const auto entry = c.throughLink ? elsewhere : file;

        std::unique_ptr<BoundSocket> socket;
        switch (c.kind)
        {
            case Kind::folder:
                ASSERT_TRUE (entry.createDirectory());
                ASSERT_TRUE (entry.getChildFile ("notes.txt").replaceWithText ("the user's"));
                break;
            case Kind::fifo: ASSERT_EQ (::mkfifo (entry.getFullPathName().toRawUTF8(), 0600), 0); break;
            case Kind::characterDevice:
                // Making a device node needs privilege; where mknod fails the case is skipped
                // rather than failed.
                if (::mknod (entry.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
                {
                    std::cout << c.what << ": skipped, device nodes cannot be made here\n";
                    continue;
                }
                break;
            case Kind::socket:
                socket = std::make_unique<BoundSocket> (entry);
                ASSERT_TRUE (socket->bound);
                break;
        }
        if (c.throughLink)
            ASSERT_EQ (::symlink (entry.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        // Snapshots of the settings path and of the entry itself, compared after the settings are
        // gone.
        const auto atPathBefore = EntryIdentity::of (file);
        const auto entryBefore = EntryIdentity::of (entry);
        // Counts the visible names in the settings folder, to check that nothing was added beside.
        const auto namesBefore = folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*").size();

        auto settings = finishesInTime<std::shared_ptr<SharedSettingsFile>> (
            [] { return std::shared_ptr<SharedSettingsFile> (openUserSettings()); },
            [entry] { ::close (::open (entry.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)); });
        ASSERT_TRUE (settings.has_value()) << "opening the settings hung";
        auto& opened = **settings;

        // Defaults, said once, and no first start.
        EXPECT_FALSE (opened.wasDamaged());
        // couldNotBeRead being true is what stops this from being taken for a first start with no
        // file.
        EXPECT_TRUE (opened.couldNotBeRead());
        EXPECT_EQ (opened.getAllProperties().size(), 0);
        const auto notice = opened.takeStartupNotice();
        EXPECT_EQ (notice.title, "Settings not read");
        EXPECT_TRUE (notice.message.contains (file.getFullPathName())) << notice.message;
        EXPECT_TRUE (notice.message.contains ("not a regular file")) << notice.message;

        // Never saved over, neither merged nor whole.
        opened.setValue ("windowX", 5);
        // Neither kind of save may write, since either would replace what stands at the path.
        EXPECT_FALSE (opened.saveMerged());
        EXPECT_FALSE (opened.save());
        settings->reset();

        EXPECT_TRUE (EntryIdentity::of (file) == atPathBefore) << "the entry at the settings path changed";
        EXPECT_TRUE (EntryIdentity::of (entry) == entryBefore) << "what the link leads to changed";
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*").size(), namesBefore);
        // No damaged copy may be made of an entry that is not a regular file.
        EXPECT_FALSE (kestrum::platform::existsAtAll (entry.getSiblingFile (entry.getFileName() + ".damaged")));
        EXPECT_EQ (hiddenTemporaries (folder), juce::StringArray());
        if (c.kind == Kind::folder)
        {
            EXPECT_EQ (entry.getChildFile ("notes.txt").loadFileAsString(), "the user's");
        }
    }
}

// A link to a name that is not UTF-8 leads to nothing a String can name: once its target was
// made one as it was, and the heap overran at start or at quit. It is left alone and told.
TEST (StandaloneSettingsFile, ALinkToANameThatIsNotUtf8IsLeftAsItIsAndTold)
{
    // 32 copies of the byte pair make a name that is not valid UTF-8.
    std::string overlong;
    for (int i = 0; i < 32; ++i)
        overlong += "\xc0\xb2";
    for (const bool targetExists : { false, true })
    {
        SCOPED_TRACE (targetExists ? "an existing file" : "nothing");
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        const auto folder = file.getParentDirectory();
        ASSERT_TRUE (folder.createDirectory());
        // Built as std::string so the raw bytes reach the system calls unchanged.
        const auto target = home.getPath() + "/settings" + overlong;
        const std::string content = "<PROPERTIES><VALUE name=\"windowX\" val=\"40\"/></PROPERTIES>";
        if (targetExists)
        {
            // The target is written with open and write on the raw bytes, not through a File.
            const auto fd = ::open (target.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
            ::close (fd);
        }
        ASSERT_EQ (::symlink (target.c_str(), file.getFullPathName().toRawUTF8()), 0);
        struct stat linkBefore {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &linkBefore), 0);

        {
            const auto opened = openUserSettings();
            EXPECT_TRUE (opened->couldNotBeRead());
            EXPECT_FALSE (opened->wasDamaged());
            EXPECT_EQ (opened->getAllProperties().size(), 0);
            const auto notice = opened->takeStartupNotice();
            EXPECT_EQ (notice.title, "Settings not read");
            EXPECT_TRUE (notice.message.contains (file.getFullPathName() + " is a link to a name that is not valid UTF-8"))
                << notice.message;

            opened->setValue ("windowX", 5);
            EXPECT_FALSE (opened->saveMerged());
            EXPECT_FALSE (opened->save());
        } // and once more as it goes, as at quitting

        struct stat linkAfter {};
        ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &linkAfter), 0);
        EXPECT_TRUE (S_ISLNK (linkAfter.st_mode));
        // Same inode: the link was not replaced by a new one.
        EXPECT_EQ (linkAfter.st_ino, linkBefore.st_ino);
        char pointsAt[4096] {};
        // readlink writes no terminator and returns the length, or -1 on failure; jmax clamps -1
        // to 0, so a failure compares an empty string with the target.
        EXPECT_EQ (std::string (pointsAt, (size_t) juce::jmax ((ssize_t) 0, ::readlink (file.getFullPathName().toRawUTF8(), pointsAt, sizeof (pointsAt)))), target);
        if (targetExists)
        {
            // One byte larger than the content, so anything added past it would make the
            // comparison fail.
            std::string after (content.size() + 1, '\0');
            const auto fd = ::open (target.c_str(), O_RDONLY);
            ASSERT_GE (fd, 0);
            after.resize ((size_t) juce::jmax ((ssize_t) 0, ::read (fd, after.data(), after.size())));
            ::close (fd);
            EXPECT_EQ (after, content);
        }
        else
        {
            // Without a target, the settings must not have made a file at the link's target.
            EXPECT_NE (::access (target.c_str(), F_OK), 0) << "a file was made at the link's target";
        }
        EXPECT_EQ (hiddenTemporaries (folder), juce::StringArray());
        // The link must be the only visible entry in the settings folder.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*").size(), 1)
            << "something was made beside";
    }
}

TEST (StandaloneSettingsFile, AFileTheUserMayNotReadIsLeftAsItIsAndNotCalledDamaged)
{
    struct Case
    {
        const char* what;
        // True for the case where the file is listed as root's own, as a sudo run would leave it.
        bool leftToRoot; // as after one run under sudo
        mode_t mode;
    };
    const Case cases[] = {
        { "the user's own file at mode 000", false, 0 },
        { "root's file at mode 600", true, 0600 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // That case needs root to make the file; other users skip it.
        if (c.leftToRoot && ::geteuid() != 0)
        {
            std::cout << c.what << ": skipped, only root can leave a file of its own here\n";
            continue;
        }
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Written without a byte order mark and with "\n" line ends, so the file's bytes match
        // validFile exactly for the later comparison.
        ASSERT_TRUE (file.replaceWithText (validFile, false, false, "\n"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), c.mode), 0);
        const auto before = EntryIdentity::of (file);

        CapturedLog log;
        {
            const std::vector<std::string> rootsOwn { file.getFullPathName().toStdString() };
            // The block runs inside ScopedUnprivilegedFiles over the home folder; in the root case
            // the settings file's path is passed as root's own.
            kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath(), c.leftToRoot ? rootsOwn : std::vector<std::string>());
            auto settings = openUserSettings();
            EXPECT_FALSE (settings->wasDamaged());
            // A file that exists but cannot be read is not a first start, so the program must know
            // it could not read it.
            EXPECT_TRUE (settings->couldNotBeRead()) << "taken for a first start";
            const auto notice = settings->takeStartupNotice();
            EXPECT_EQ (notice.title, "Settings not read");
            EXPECT_TRUE (notice.message.contains ("no permission to read " + file.getFullPathName())) << notice.message;

            int told = 0;
            settings->onFirstSaveFailure = [&] (const juce::String&) { ++told; };
            settings->setValue ("windowX", 1);
            EXPECT_FALSE (settings->saveMerged());
            EXPECT_FALSE (settings->save());
            // The startup notice already told the cause, so the failed saves must not call the
            // callback.
            EXPECT_EQ (told, 0);
        }

        EXPECT_TRUE (EntryIdentity::of (file) == before);
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        // The permission bits are unchanged, including mode 000.
        EXPECT_EQ (info.st_mode & 07777, c.mode);
        EXPECT_EQ (file.loadFileAsString(), validFile);
        // A file that cannot be read is not damaged, so no copy of it is made.
        EXPECT_FALSE (file.getSiblingFile ("Kestrum.settings.damaged").exists());
        EXPECT_EQ (hiddenTemporaries (file.getParentDirectory()), juce::StringArray());
    }
}

TEST (StandaloneSettingsFile, AFolderThatCannotBeReadOrWrittenIsToldAndNeverTakenForAFirstStart)
{
    enum class Make { readOnly, unreadable, unreadableParent, fileInItsPlace };
    struct Case
    {
        const char* what;
        Make make;
        const char* title;
        const char* cause;
    };
    const Case cases[] = {
        { "a read-only folder", Make::readOnly, "Settings not saved", "no permission to write in" },
        { "a folder without permission to read", Make::unreadable, "Settings not read", "no permission to read" },
        // The folder named is the one that blocks the way, not the settings folder behind it.
        { "a parent folder without permission to read", Make::unreadableParent, "Settings not read", "no permission to read" },
        { "a file in the folder's place", Make::fileInItsPlace, "Settings not read", "is not a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        const auto folder = file.getParentDirectory();
        if (c.make == Make::fileInItsPlace)
        {
            ASSERT_TRUE (folder.replaceWithText ("in the way"));
        }
        else
        {
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (file.replaceWithText (validFile, false, false, "\n"));
        }
        // 0555 makes the folder read-only, 0 removes every permission, and -1 marks the case where
        // there is no folder to change.
        const auto mode = c.make == Make::readOnly ? 0555 : c.make == Make::fileInItsPlace ? -1 : 0;
        // For the unreadable-parent case the parent of the settings folder is the one changed.
        const auto changed = c.make == Make::unreadableParent ? folder.getParentDirectory() : folder;

        CapturedLog log;
        {
            kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath());
            if (mode >= 0)
                ASSERT_EQ (::chmod (changed.getFullPathName().toRawUTF8(), (mode_t) mode), 0);

            auto settings = openUserSettings();
            EXPECT_FALSE (settings->wasDamaged());
            // Only the read-only folder can still be read; the others leave the settings unread.
            EXPECT_EQ (settings->couldNotBeRead(), c.make != Make::readOnly);
            if (c.make == Make::readOnly)
                EXPECT_EQ (settings->getIntValue ("windowX"), 40);

            const auto notice = settings->takeStartupNotice();
            EXPECT_EQ (notice.title, c.title);
            EXPECT_TRUE (notice.message.contains (c.cause)) << notice.message;
            const auto named = changed.getFullPathName();
            // The name must be followed by '.' or ' ', so a longer path only starting with it does
            // not count. In the parent case the settings folder's path begins with the parent's
            // path, but it is followed by '/'.
            EXPECT_TRUE (notice.message.contains (named + ".") || notice.message.contains (named + " ")) << notice.message;

            // Told at start-up, so not again at the failed save.
            int told = 0;
            settings->onFirstSaveFailure = [&] (const juce::String&) { ++told; };
            settings->setValue ("windowX", 1);
            EXPECT_FALSE (settings->saveMerged());
            EXPECT_EQ (told, 0);
            // The settings go before the permissions are restored, so nothing they do as they go
            // finds the folder writable again.
            settings.reset();

            if (mode >= 0)
                ASSERT_EQ (::chmod (changed.getFullPathName().toRawUTF8(), 0755), 0);
        }

        // What was there is as it was, and the log names the cause, not another program.
        if (c.make == Make::fileInItsPlace)
        {
            EXPECT_EQ (folder.loadFileAsString(), "in the way");
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), validFile);
        }
        // The log must give the real cause and not blame another program or say that nothing is
        // lost.
        EXPECT_FALSE (log.text.contains ("another program")) << log.text;
        EXPECT_FALSE (log.text.contains ("nothing of them is lost")) << log.text;
        EXPECT_TRUE (log.text.contains (c.cause)) << log.text;
    }
}

TEST (StandaloneSettingsFile, AFailedSaveIsToldWithItsCauseOnceUntilASaveSucceeds)
{
    kestrum::test::ScopedTempHome home;
    const auto file = userSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    auto settings = openUserSettings();
    // A clean start has no notice to show.
    EXPECT_EQ (settings->takeStartupNotice().message, juce::String());

    // The folder turns read-only while the program runs.
    int told = 0;
    juce::String message;
    settings->onFirstSaveFailure = [&] (const juce::String& m) { ++told; message = m; };
    {
        kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath());
        // The folder becomes read-only after a successful open, as while the program runs.
        ASSERT_EQ (::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
        settings->setValue ("windowX", 1);
        EXPECT_FALSE (settings->saveMerged());
        settings->setValue ("windowX", 2);
        // A second failure for the same cause must not call the callback again.
        EXPECT_FALSE (settings->saveMerged());
        ASSERT_EQ (::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);
    }
    EXPECT_EQ (told, 1);
    EXPECT_TRUE (message.contains ("no permission to write in " + file.getParentDirectory().getFullPathName())) << message;

    // Once it can be written again, the change is saved.
    EXPECT_TRUE (settings->saveMergedIfNeeded());
    // A successful save clears the stored failure.
    EXPECT_EQ (settings->getSaveFailure(), juce::String());
    EXPECT_EQ (openUserSettings()->getIntValue ("windowX"), 2);

    // A failure after that success is news, and told again.
    {
        kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath());
        ASSERT_EQ (::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
        settings->setValue ("windowX", 3);
        EXPECT_FALSE (settings->saveMerged());
        ASSERT_EQ (::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);
    }
    // After a success, a new failure calls the callback again.
    EXPECT_EQ (told, 2);
}

// A save that fails mid-session names what really stands in its way, and a failure repeated (as
// at quitting, where the last save is tried again) goes to the log once.
TEST (StandaloneSettingsFile, AFailedSaveNamesWhatReallyBlocksIt)
{
    enum class Make { blockedParent, othersFileInStickyFolder };
    struct Case
    {
        const char* what;
        Make make;
    };
    const Case cases[] = {
        { "the folder above the settings folder loses all permissions", Make::blockedParent },
        { "a link to another user's file in a shared sticky folder", Make::othersFileInStickyFolder },
    };
    // Both cases need another owner's files, so the whole test is skipped for users other than
    // root.
    if (::geteuid() != 0)
    {
        std::cout << "skipped: only root can make another user's files here\n";
        return;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        // The folder above the settings folder, the one the first case locks.
        const auto config = file.getParentDirectory().getParentDirectory();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto shared = juce::File (home.getPath()).getChildFile ("shared");
        const auto othersFile = shared.getChildFile ("Kestrum.settings");
        std::vector<std::string> rootsOwn;
        if (c.make == Make::othersFileInStickyFolder)
        {
            ASSERT_TRUE (shared.createDirectory());
            // 01777: world-writable with the sticky bit set, like a shared temporary folder.
            ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
            ASSERT_TRUE (othersFile.replaceWithText (validFile, false, false, "\n"));
            // The file is writable by anyone, so its mode alone would not stop the save.
            ASSERT_EQ (::chmod (othersFile.getFullPathName().toRawUTF8(), 0666), 0);
            ASSERT_EQ (::symlink (othersFile.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
            // These two paths are passed as root's own to ScopedUnprivilegedFiles.
            rootsOwn = { shared.getFullPathName().toStdString(), othersFile.getFullPathName().toStdString() };
        }

        CapturedLog log;
        juce::String failure;
        {
            kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath(), rootsOwn);
            auto settings = openUserSettings();
            ASSERT_EQ (settings->takeStartupNotice().message, juce::String());
            if (c.make == Make::blockedParent)
            {
                settings->setValue ("windowX", 1);
                ASSERT_TRUE (settings->saveMerged());
                // A first save succeeds, then the folder above loses every permission, so the next
                // save is blocked mid-session.
                ASSERT_EQ (::chmod (config.getFullPathName().toRawUTF8(), 0), 0);
            }
            settings->setValue ("windowX", 2);
            EXPECT_FALSE (settings->saveMerged());
            // Tried again as at quitting: it fails as well and must not log the failure a second
            // time.
            EXPECT_FALSE (settings->saveMergedIfNeeded());
            failure = settings->getSaveFailure();
            settings.reset();
            if (c.make == Make::blockedParent)
                ASSERT_EQ (::chmod (config.getFullPathName().toRawUTF8(), 0755), 0);
        }

        if (c.make == Make::blockedParent)
        {
            // The exact text names the folder that blocks the way, not the settings folder below
            // it.
            EXPECT_EQ (failure, "there is no permission to write in " + config.getFullPathName());
            // 1 is what the last successful save wrote before the folder was locked.
            EXPECT_EQ (openUserSettings()->getIntValue ("windowX"), 1);
        }
        else
        {
            EXPECT_TRUE (failure.contains (othersFile.getFullPathName() + " belongs to another user")) << failure;
            EXPECT_TRUE (failure.contains ("sticky")) << failure;
            EXPECT_EQ (othersFile.loadFileAsString(), validFile);
        }
        // The first and last places of the failure in the log match, so it occurs at most once;
        // the next check makes it exactly once.
        EXPECT_EQ (log.text.indexOf (failure), log.text.lastIndexOf (failure)) << log.text;
        EXPECT_TRUE (log.text.contains (failure)) << log.text;
    }
}

// A damaged file behind a link that cannot be moved aside: the user is told which file to move.
TEST (StandaloneSettingsFile, ADamagedFileThatCannotBeMovedIsNamedBehindItsLink)
{
    kestrum::test::ScopedTempHome home;
    const auto file = userSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto dotfiles = juce::File (home.getPath()).getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("Kestrum.settings");
    // The target behind the link is damaged: its closing tags are cut off.
    ASSERT_TRUE (target.replaceWithText (validFile.dropLastCharacters (30)));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    kestrum::test::ScopedUnprivilegedFiles asUser (home.getPath());
    // A read-only dotfiles folder keeps the damaged target from being renamed aside.
    ASSERT_EQ (::chmod (dotfiles.getFullPathName().toRawUTF8(), 0555), 0);
    auto settings = openUserSettings();
    ASSERT_TRUE (settings->wasDamaged());
    // An empty File means no copy could be made.
    EXPECT_EQ (settings->getDamagedCopy(), juce::File());
    const auto message = describeDamagedSettings (*settings);
    // The message names the target behind the link as the file to move.
    EXPECT_TRUE (message.contains ("until " + target.getFullPathName() + " (where the link " + file.getFullPathName() + " leads) is moved")) << message;
    settings->setValue ("windowX", 1);
    EXPECT_FALSE (settings->saveMerged());
    // The save failure begins with the target's path.
    EXPECT_TRUE (settings->getSaveFailure().startsWith (target.getFullPathName())) << settings->getSaveFailure();
    settings.reset();
    // Restored so the temporary home can be removed.
    ASSERT_EQ (::chmod (dotfiles.getFullPathName().toRawUTF8(), 0755), 0);
}

// Without a home folder that can be used (unset, or bytes that are not UTF-8) the settings start
// on defaults, say so, and are never written anywhere.
TEST (StandaloneSettingsFile, WithoutAKnownHomeFolderItSaysSoAndSavesNothing)
{
    struct Case
    {
        const char* what;
        // nullptr means both HOME and XDG_CONFIG_HOME are unset.
        const char* configBelowHome; // nullptr: HOME and XDG_CONFIG_HOME unset
    };
    const Case cases[] = {
        { "XDG_CONFIG_HOME not in UTF-8", "/conf\xe9" },
        { "no HOME and no XDG_CONFIG_HOME", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        if (c.configBelowHome != nullptr)
        {
            const auto config = home.getPath() + c.configBelowHome;
            // Made with mkdir on the raw bytes, since the name is not valid UTF-8.
            ASSERT_EQ (::mkdir (config.c_str(), 0755), 0);
            ::setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        }
        else
        {
            ::unsetenv ("HOME");
            ::unsetenv ("XDG_CONFIG_HOME");
        }

        auto settings = openUserSettings();
        EXPECT_TRUE (settings->couldNotBeRead()) << "taken for a first start";
        const auto notice = settings->takeStartupNotice();
        EXPECT_EQ (notice.title, "Settings not read");
        EXPECT_TRUE (notice.message.contains ("the home folder is not known")) << notice.message;
        EXPECT_TRUE (notice.message.contains ("will not save them")) << notice.message;
        settings->setValue ("windowX", 1);
        EXPECT_FALSE (settings->saveMerged());
        settings.reset();

        // Nothing was made below the home folder but the folders the test made.
        std::vector<std::string> made;
        // Lists everything below the home folder, recursively, to see what was made there.
        for (const auto& entry : std::filesystem::recursive_directory_iterator (home.getPath()))
            made.push_back (entry.path().string());
        // At most two entries are allowed below the home folder; any settings folder or file made
        // by the program would add to them.
        EXPECT_LE (made.size(), 2u);
    }
}

TEST (StandaloneSettingsFile, AnUnreadableDeviceSetupDropsOnlyThatValue)
{
    struct Case
    {
        const char* what;
        juce::String value;
    };
    // Each value completes the audioSetup VALUE element: as a val attribute closed by "/>", or as
    // content closed by "</VALUE>".
    const Case cases[] = {
        // Far deeper than the guarded reader takes, escaped inside an otherwise readable file.
        { "nested 40,000 deep", "val=\"" + nested ("DEVICESETUP", 40000, "&lt;", "&gt;") + "\"/>" },
        // The framework keeps a setup no device opens with and writes it back on one line at quit.
        { "text before an element with children",
          "val=\"&lt;DEVICESETUP audioDeviceName=&quot;x&quot;&gt;t&lt;a&gt;&lt;b/&gt;&lt;/a&gt;&lt;/DEVICESETUP&gt;\"/>" },
        { "the same stored as an element", "><DEVICESETUP audioDeviceName=\"x\">t<a><b/></a></DEVICESETUP></VALUE>" },
        { "a channel mask longer than any device needs",
          "val=\"&lt;DEVICESETUP audioDeviceName=&quot;x&quot; audioDeviceOutChans=&quot;"
              + juce::String::repeatedString ("1", maxDeviceSetupNumberChars + 1) + "&quot;/&gt;\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The two values after audioSetup are readable and must survive its removal.
        const auto text = settingsText ("  <VALUE name=\"audioSetup\" " + c.value + "\n"
                                        "  <VALUE name=\"filterState\" val=\"12.abc\"/>\n"
                                        "  <VALUE name=\"recordingsFolderPath\" val=\"/home/someone/Takes\"/>\n");
        // Written with exact bytes so the kept copy can be compared with text.
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));

        {
            auto settings = openUserSettings();
            EXPECT_FALSE (settings->wasDamaged());
            EXPECT_FALSE (settings->containsKey ("audioSetup"));
            EXPECT_EQ (settings->getValue ("filterState"), "12.abc");
            EXPECT_EQ (settings->getValue ("recordingsFolderPath"), "/home/someone/Takes");
            // Only audioSetup is dropped; the file as a whole is not damaged.
            EXPECT_EQ (settings->getDroppedKeys(), juce::StringArray ("audioSetup"));

            // The file as it was is kept beside it.
            const auto copy = file.getSiblingFile ("Kestrum.settings.damaged");
            EXPECT_EQ (settings->getDamagedCopy(), copy);
            EXPECT_EQ (copy.loadFileAsString(), text);
            const auto notice = settings->takeStartupNotice();
            EXPECT_TRUE (notice.message.contains ("stored audio device setup")) << notice.message;
            EXPECT_TRUE (notice.message.contains ("Kestrum.settings.damaged")) << notice.message;

            settings->setValue ("windowX", 3);
            EXPECT_TRUE (settings->saveMerged());
            // The copy kept at start is the one copy: the save does not keep the same file again.
            EXPECT_FALSE (copy.getSiblingFile ("Kestrum.settings.damaged.2").exists());
        }
        auto next = openUserSettings();
        // The saved file no longer has audioSetup, so the next open drops nothing.
        EXPECT_TRUE (next->getDroppedKeys().isEmpty());
        EXPECT_EQ (next->getValue ("recordingsFolderPath"), "/home/someone/Takes");
        EXPECT_EQ (next->getIntValue ("windowX"), 3);
    }
}

// The framework's one-line writer follows a null pointer at an element that comes after text: a
// value stored as such an element is left out and named to the user, and such markup kept as a
// value's text stays text when it is written back.
TEST (StandaloneSettingsFile, MarkupTheFrameworkCannotWriteOnOneLineIsNeverHandedToIt)
{
    kestrum::test::ScopedTempHome home;
    const auto file = userSettingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Text followed by an element with children.
    const juce::String markup ("<a>t<b><c/></b></a>");
    ASSERT_TRUE (file.replaceWithText (settingsText ("  <VALUE name=\"windowPlacement\">" + markup + "</VALUE>\n"
                                                     "  <VALUE name=\"lastStateFile\" val=\"&lt;a&gt;t&lt;b&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;\"/>\n"
                                                     "  <VALUE name=\"windowX\" val=\"40\"/>\n")));
    {
        auto settings = openUserSettings();
        EXPECT_FALSE (settings->wasDamaged());
        // Stored as an element, this value is dropped; the same markup stored escaped as
        // lastStateFile's text is kept.
        EXPECT_EQ (settings->getDroppedKeys(), juce::StringArray ("windowPlacement"));
        EXPECT_EQ (settings->getValue ("lastStateFile"), markup);
        EXPECT_EQ (settings->getIntValue ("windowX"), 40);
        const auto notice = settings->takeStartupNotice();
        // A partial reset has its own title, and it names the dropped key rather than the audio
        // device.
        EXPECT_EQ (notice.title, "Settings partly reset");
        EXPECT_TRUE (notice.message.contains ("windowPlacement")) << notice.message;
        EXPECT_FALSE (notice.message.contains ("audio device")) << notice.message;

        settings->setValue ("windowY", 7);
        ASSERT_TRUE (settings->saveMerged());
    }
    auto next = openUserSettings();
    EXPECT_TRUE (next->getDroppedKeys().isEmpty());
    EXPECT_EQ (next->getValue ("lastStateFile"), markup);
    EXPECT_EQ (next->getIntValue ("windowY"), 7);
}

TEST (StandaloneSettingsFile, CopiesStartingTogetherOnADamagedFileMoveItAsideOnce)
{
    // Six copies open the same damaged file at once; 20 rounds give a race more chances to show.
    constexpr int copies = 6;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        kestrum::test::ScopedTempHome home;
        const auto file = userSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (validFile.dropLastCharacters (30)));

        std::mutex mutex;
        std::condition_variable go;
        bool started = false;
        std::vector<std::unique_ptr<SharedSettingsFile>> opened (copies);
        std::vector<std::thread> threads;
        for (int i = 0; i < copies; ++i)
            threads.emplace_back ([&, i]
            {
                {
                    std::unique_lock<std::mutex> lock (mutex);
                    // Each thread waits until started is set, so the six opens begin close
                    // together.
                    go.wait (lock, [&] { return started; });
                }
                opened[(size_t) i] = openUserSettings();
            });
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Set under the mutex before notify_all, so a thread that checks later sees it without
            // waiting.
            started = true;
        }
        go.notify_all();
        for (auto& t : threads)
            t.join();

        // One copy moves it and says where; none finds something in the way that is not there.
        int kept = 0;
        for (auto& s : opened)
        {
            // A copy that reports damage but has no copy to name was refused the move.
            EXPECT_FALSE (s->wasDamaged() && s->getDamagedCopy() == juce::File()) << "a copy was refused to save";
            kept += s->wasDamaged() ? 1 : 0;
            // Cleared so a failed save while the objects go calls no callback.
            s->onFirstSaveFailure = nullptr;
        }
        // Exactly one of the six moved the file aside.
        EXPECT_EQ (kept, 1);
        EXPECT_FALSE (file.getSiblingFile ("Kestrum.settings.damaged.2").exists());
        opened.clear();
        // Stops after the first failing round so one race does not repeat its failures 20 times.
        if (::testing::Test::HasFailure())
            break;
    }
}

// The processor's state is kept whole whatever its bank: 512 impulse responses five CJK folders
// deep, held twice (the bank and the clean snapshot), make a state of nearly 5 MB once the
// framework has written each letter as a reference, and its base64 text a third more.
TEST (StandaloneSettingsFile, KeepsAStateWithAFullBankOfLongPaths)
{
    kestrum::test::ScopedTempHome home;
    juce::String stored;
    {
        KestrumAmpAudioProcessor processor;
        std::vector<AmpCore::UserIRBank::IR> irs;
        // 512 responses, each one channel of 8 cleared samples, so the paths make up almost all of
        // the state.
        for (int i = 0; i < 512; ++i)
        {
            AmpCore::UserIRBank::IR ir;
            ir.samples.setSize (1, 8);
            ir.samples.clear();
            ir.path = "/irs";
            // Five folder names of 84 repeated characters, the character code rising by one per
            // depth, then "i.wav" so every path is distinct.
            for (int depth = 0; depth < 5; ++depth)
                ir.path << "/" << juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) (0x97f3 + depth)), 84);
            ir.path << "/" << i << ".wav";
            irs.push_back (std::move (ir));
        }
        processor.installUserIRBank (std::move (irs));
        processor.setPresetBaseline ("User/Long");
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // The state must exceed 4 MiB for the test to cover the size it is about.
        ASSERT_GT (state.getSize(), (size_t) 4 * 1024 * 1024);
        // Base64 makes the text about a third larger than the state.
        stored = state.toBase64Encoding();
    }

    auto settings = openUserSettings();
    int told = 0;
    settings->onFirstSaveFailure = [&told] (const juce::String&) { ++told; };
    settings->setValue ("filterState", stored);
    // The save must succeed, and on failure its reason is printed.
    EXPECT_TRUE (settings->saveMerged()) << settings->getSaveFailure();
    EXPECT_EQ (told, 0);
    // The value read back must equal the stored text exactly.
    EXPECT_TRUE (openUserSettings()->getValue ("filterState") == stored);
}
