#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

namespace juce::kestrum_standalone
{
// Options of the standalone's settings file: XML, saved 3000 ms after the last change.
PropertiesFile::Options makeSettingsFileOptions();

// "Kestrum/Kestrum.settings" in the per-user configuration folder; File() when there is none.
File userSettingsFile();

// A settings file that several running copies of the program share: a save takes an inter-process
// lock, reloads the file, applies only this copy's own changes since its last load or save
// (values set and keys removed) and writes the result, so one copy never drops another's keys.
// The file is read and written by the program's own guarded reader and writer, never by the
// framework's: whatever is at the path (too deep, too large, garbage) cannot crash or stall
// start-up, and values are written back exactly as they were read. A file is replaced only once
// its successor was written whole. A symbolic link at the path is kept: the regular file it points
// at is read and replaced, or made when it is missing in a folder that exists. A folder, a device,
// a FIFO or a socket there, or a file this user may not read, is left exactly as it is: never
// read, moved aside or written over.
class SharedSettingsFile : public PropertySet
{
public:
    SharedSettingsFile (const File& fileToUse, const PropertiesFile::Options& optionsToUse);
    ~SharedSettingsFile() override;

    const File& getFile() const noexcept { return file; }
    bool needsToBeSaved() const;

    // True when opening found something unreadable at the file's path and started from defaults.
    // It was moved aside to getDamagedCopy(); when that failed, getDamagedCopy() is File() and
    // this copy never writes over it.
    bool wasDamaged() const noexcept { return damaged; }
    const File& getDamagedCopy() const noexcept { return damagedCopy; }

    // True when the stored settings could not even be looked at (no home folder is known, a folder
    // without permission, a file in the folder's place, a link to nothing, something that is not a
    // regular file, a file without permission to read it): this is no first start, and this copy
    // starts from defaults and never writes over them.
    bool couldNotBeRead() const noexcept { return unreadableReason.isNotEmpty(); }

    // Values the file held that the program could not use and left out, the others being kept;
    // the file as it was is kept at getDamagedCopy().
    const StringArray& getDroppedKeys() const noexcept { return droppedKeys; }

    // Why the last save failed, in words for the user; empty after a successful save.
    const String& getSaveFailure() const noexcept { return saveFailure; }

    // The last save's failure in words for a user who is quitting: nothing is saved after it.
    String describeSaveFailureAtQuit() const;

    // Called, on the thread that saved, with the message for the user when a save fails that was
    // not told yet: the first failure, and again the first after a save that succeeded; not called
    // when the failure was already told at start-up.
    std::function<void (const String& message)> onFirstSaveFailure;

    // What to tell the user once at start-up about the settings: what could not be read, and
    // what stands in the way of saving them. Empty title and message when all is well. After it,
    // a failure to save that it already told is not told again.
    struct Notice
    {
        String title, message;
    };
    Notice takeStartupNotice();

    // Writes this copy's values whole, without merging.
    bool save();
    // Merges and writes now when something changed; true when nothing needed writing or it was written.
    bool saveMergedIfNeeded();
    bool saveMerged();

    // How long a save waits for another copy's save before it writes without the merge.
    static constexpr int lockWaitMs = 500;

private:
    void propertyChanged() override;
    void readAtStart();
    // Where the bytes go: the file, or where a symbolic link there leads; empty for a link to
    // nothing in a folder that does not exist.
    std::optional<File> writeTarget() const;
    // Why saving cannot work, as far as can be told without writing; empty when nothing is known.
    String findSaveObstacle() const;
    bool failSave (const String& reason);

    struct SaveTimer : juce::Timer
    {
        explicit SaveTimer (SharedSettingsFile& o) : owner (o) {}
        void timerCallback() override
        {
            stopTimer();
            owner.saveMergedIfNeeded();
        }
        SharedSettingsFile& owner;
    };

    File file;
    File lockFile;
    bool doNotSave;
    int saveDelayMs;
    bool needsWriting = false;
    bool damaged = false;
    File damagedCopy;
    String unreadableReason;
    StringArray droppedKeys;
    String saveFailure;
    bool saveFailureTold = false;
    StringPairArray baseline { false }; // the file's contents as this copy last read or wrote them
    SaveTimer saveTimer { *this };
};

// Opens the user's settings file. It is written through a temporary file in the same folder that
// then replaces it, so a crash mid-write leaves the previous file intact. Without a configuration
// folder the settings live in memory only and are never written, and the start-up notice says so.
std::unique_ptr<SharedSettingsFile> openUserSettings();

// What to tell the user, once, when the settings file could not be read; empty when it could.
String describeDamagedSettings (const SharedSettingsFile& settings);
} // namespace juce::kestrum_standalone
