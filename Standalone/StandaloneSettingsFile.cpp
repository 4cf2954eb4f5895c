#include "StandaloneSettingsFile.h"

#include "PreferredDeviceSetup.h"
#include "SettingsDocument.h"
#include "platform/BoundedFileLock.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/VerifiedFileWrite.h"
#include "platform/WriteFailureReason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace juce::kestrum_standalone
{
PropertiesFile::Options makeSettingsFileOptions()
{
    PropertiesFile::Options options;
    options.applicationName = "Kestrum";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

File userSettingsFile()
{
    const auto folder = kestrum::platform::userApplicationDataFolder();
    if (! folder.has_value())
        return {};
    return folder->getChildFile ("Kestrum").getChildFile ("Kestrum.settings");
}

namespace
{
// Values the program parses as XML documents.
StringArray xmlValueKeys() { return { settingsKeys::audioSetup }; }

// The name beside file, joined as text: the framework reads a name from "~" as a home folder,
// and a link may lead to such a name.
File besideWithSuffix (const File& file, const String& suffix)
{
    return File (file.getFullPathName() + suffix);
}

File firstFreeCopyName (const File& file)
{
    const auto first = besideWithSuffix (file, ".damaged");
    for (int n = 1; n <= 100; ++n)
    {
        const auto copy = n == 1 ? first : besideWithSuffix (first, "." + String (n));
        if (! kestrum::platform::existsAtAll (copy) && ! kestrum::platform::isSymbolicLink (copy))
            return copy;
    }
    return {};
}

// Moves whatever is at the path aside, under a name not yet taken; File() when it cannot.
File keepAside (const File& file)
{
    const auto copy = firstFreeCopyName (file);
    // A rename: the bytes stay as they were, whatever their size or kind.
    if (copy == File() || std::rename (file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) != 0)
        return {};
    return copy;
}

// Copies a readable settings file aside, leaving it in place; File() when it cannot.
File copyAside (const File& file)
{
    const auto bytes = kestrum::platform::readWholeRegularFile (file, maxSettingsFileBytes);
    const auto copy = firstFreeCopyName (file);
    if (! bytes.has_value() || copy == File() || ! kestrum::platform::replaceFileVerified (copy, bytes->getData(), bytes->getSize()))
        return {};
    return copy;
}

String errorText (int errorNumber)
{
    return String (std::strerror (errorNumber)).toLowerCase();
}

// The entry on the way to file that stops the look: the last one that can itself be looked at (a
// folder without permission to search it, or a file where a folder should be).
File blockingEntry (const File& file)
{
    auto entry = file.getParentDirectory();
    while (kestrum::platform::lookUpError (entry) != 0 && entry.getParentDirectory() != entry)
        entry = entry.getParentDirectory();
    return entry;
}

String describeUnreachable (const File& file, int errorNumber)
{
    const auto blocking = blockingEntry (file).getFullPathName();
    if (errorNumber == EACCES || errorNumber == EPERM)
        return "there is no permission to read " + blocking;
    if (errorNumber == ENOTDIR)
        return blocking + " is not a folder";
    return blocking + " cannot be read (" + errorText (errorNumber) + ")";
}

// Why what stands at target (file itself, or where a link at file leads) must be left untouched:
// a folder, a device, a FIFO or a socket is never read, moved aside or written over, and a file
// this user may not read is no damaged file. Empty for a regular readable file, or nothing.
String describeUntouchable (const File& file, const File& target)
{
    const auto named = target == file ? file.getFullPathName()
                                      : file.getFullPathName() + " is a link to " + target.getFullPathName() + ", which";
    if (! kestrum::platform::existsAtAll (target))
        return {};
    if (! kestrum::platform::isExistingFile (target))
        return named + " is not a regular file";
    if (const auto error = kestrum::platform::readFileError (target); error == EACCES || error == EPERM)
        return "there is no permission to read " + target.getFullPathName();
    return {};
}

// Names the folder that really stops the save: the target's own folder, or the last folder on the
// way to it that can be looked at, as the start-up notice does.
String describeWriteFailure (kestrum::platform::WriteFailure failure, const File& target, int errorNumber)
{
    using kestrum::platform::WriteFailure;
    const auto folder = blockingEntry (target);
    if (! kestrum::platform::isExistingFolder (folder))
        return folder.getFullPathName() + " is not a folder";
    // A disk remounted read-only refuses as a lack of permission would; say which it is.
    if (errorNumber == EROFS || (failure == WriteFailure::noPermission && kestrum::platform::createFilesError (folder) == EROFS))
        return kestrum::platform::describeReadOnlyDisk (folder);
    switch (failure)
    {
        case WriteFailure::noPermission:
            if (kestrum::platform::isHeldBySticky (target))
                return target.getFullPathName() + " belongs to another user, and " + folder.getFullPathName()
                     + " (a shared folder with the sticky bit) lets only its owner replace it";
            return "there is no permission to write in " + folder.getFullPathName();
        case WriteFailure::readOnlyDisk: return kestrum::platform::describeReadOnlyDisk (folder);
        case WriteFailure::diskFull:     return "the disk holding " + folder.getFullPathName() + " is full";
        case WriteFailure::none:
        case WriteFailure::other:        break;
    }
    if (errorNumber == ENOTDIR || errorNumber == EEXIST)
        return "something that is not a folder is in the way of " + target.getParentDirectory().getFullPathName();
    return "writing in " + folder.getFullPathName() + " failed" + (errorNumber != 0 ? " (" + errorText (errorNumber) + ")" : String());
}

// Why a link cannot be saved through. Its target is read by our own checked look: the
// framework's would make a String of bytes that are not UTF-8.
String describeDanglingLink (const File& link)
{
    if (kestrum::platform::leadsToNameNotUTF8 (link))
        return link.getFullPathName() + " is a link to a name that is not valid UTF-8, so it leads to no regular file";
    const auto pointsAt = kestrum::platform::linkDestination (link);
    if (! pointsAt.has_value())
        return link.getFullPathName() + " is a link that cannot be followed";
    return link.getFullPathName() + " is a link to " + pointsAt->getFullPathName() + ", which does not exist";
}

String describeLockFailure (const File& lockFile, int errorNumber)
{
    if (errorNumber == EWOULDBLOCK || errorNumber == EAGAIN)
        return "Kestrum: another program kept the settings file locked; this copy's settings are written without merging.";
    return "Kestrum: the settings lock " + lockFile.getFullPathName() + " could not be taken (" + errorText (errorNumber)
         + "); this copy's settings are written without merging.";
}

// The file itself, or, for a link, the file it leads to and the link: what the user must move.
String describeInPlace (const File& file)
{
    if (kestrum::platform::isSymbolicLink (file))
        if (const auto resolved = kestrum::platform::resolvedPath (file))
            return *resolved + " (where the link " + file.getFullPathName() + " leads)";
    return file.getFullPathName();
}

String cannotBeSaved (const String& reason)
{
    return "Kestrum cannot save its settings: " + reason + ". Changes made now are lost when Kestrum quits.";
}
} // namespace

SharedSettingsFile::SharedSettingsFile (const File& fileToUse, const PropertiesFile::Options& optionsToUse)
    : PropertySet (optionsToUse.ignoreCaseOfKeyNames),
      file (fileToUse),
      lockFile (fileToUse == File() ? File() : fileToUse.getSiblingFile ("." + fileToUse.getFileName() + ".lock")),
      doNotSave (optionsToUse.doNotSave || fileToUse == File()),
      saveDelayMs (optionsToUse.millisecondsBeforeSaving)
{
    if (file == File())
    {
        unreadableReason = "the home folder is not known (HOME names no existing folder, or it or XDG_CONFIG_HOME "
                           "is not valid UTF-8)";
        return;
    }

    // Under the lock, so that two copies starting on one damaged file do not both move it.
    // Without the folder there is nothing to read and no lock is made.
    std::optional<kestrum::platform::BoundedFileLock> fileLock;
    if (kestrum::platform::isExistingFolder (file.getParentDirectory()))
        fileLock.emplace (lockFile, lockWaitMs);
    readAtStart();
}

void SharedSettingsFile::readAtStart()
{
    const auto target = writeTarget();
    if (! target.has_value())
    {
        unreadableReason = describeDanglingLink (file);
        doNotSave = true;
        return;
    }

    if (const auto untouchable = describeUntouchable (file, *target); untouchable.isNotEmpty())
    {
        unreadableReason = untouchable;
        doNotSave = true;
        return;
    }

    auto document = readSettingsDocument (*target, xmlValueKeys());
    if (document.found == SettingsDocument::Found::unreachable)
    {
        unreadableReason = describeUnreachable (*target, document.errorNumber);
        doNotSave = true;
        return;
    }

    if (document.found == SettingsDocument::Found::damaged)
    {
        damaged = true;
        damagedCopy = keepAside (*target);
        // What could not be moved is left alone: nothing of the user's is written over.
        if (damagedCopy == File())
            doNotSave = true;
        return;
    }

    if (! document.droppedKeys.isEmpty())
    {
        // Only those values go; the file as it was is kept beside.
        droppedKeys = document.droppedKeys;
        damagedCopy = copyAside (*target);
    }

    const ScopedLock sl (getLock());
    getAllProperties() = document.values;
    baseline = document.values;
}

SharedSettingsFile::~SharedSettingsFile()
{
    saveTimer.stopTimer();
    saveMergedIfNeeded();
}

bool SharedSettingsFile::needsToBeSaved() const
{
    const ScopedLock sl (getLock());
    return needsWriting;
}

void SharedSettingsFile::propertyChanged()
{
    {
        const ScopedLock sl (getLock());
        needsWriting = true;
    }
    if (saveDelayMs > 0)
        saveTimer.startTimer (saveDelayMs);
    else if (saveDelayMs == 0)
        saveMergedIfNeeded();
}

std::optional<File> SharedSettingsFile::writeTarget() const
{
    if (! kestrum::platform::isSymbolicLink (file))
        return file;
    if (const auto resolved = kestrum::platform::resolvedPath (file))
        return File (*resolved);
    // A link to nothing is followed into a folder that exists: saving makes the file there.
    if (const auto destination = kestrum::platform::linkDestination (file);
        destination.has_value() && kestrum::platform::isExistingFolder (destination->getParentDirectory()))
        return *destination;
    return std::nullopt;
}

String SharedSettingsFile::findSaveObstacle() const
{
    if (file == File())
        return {};
    if (couldNotBeRead())
        return unreadableReason;
    if (damaged && damagedCopy == File())
        return describeInPlace (file) + " could not be moved aside";

    const auto target = writeTarget();
    if (! target.has_value())
        return describeDanglingLink (file);

    // The nearest folder that exists must let this user make files in it.
    auto folder = target->getParentDirectory();
    while (! kestrum::platform::existsAtAll (folder) && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    if (! kestrum::platform::isExistingFolder (folder))
        return "something that is not a folder is in the way of " + target->getParentDirectory().getFullPathName();
    if (const auto error = kestrum::platform::createFilesError (folder); error != 0)
        return error == EROFS ? kestrum::platform::describeReadOnlyDisk (folder)
                              : "there is no permission to write in " + folder.getFullPathName();
    return {};
}

SharedSettingsFile::Notice SharedSettingsFile::takeStartupNotice()
{
    if (couldNotBeRead())
    {
        saveFailureTold = true;
        return { "Settings not read", "Kestrum could not read its settings: " + unreadableReason
                                          + ".\n\nIt started with default settings and will not save them." };
    }

    if (damaged)
    {
        saveFailureTold = saveFailureTold || damagedCopy == File();
        return { "Settings reset", describeDamagedSettings (*this) };
    }

    const auto obstacle = findSaveObstacle();
    if (! droppedKeys.isEmpty())
    {
        String message (droppedKeys == StringArray (settingsKeys::audioSetup)
                            ? "Kestrum could not read its stored audio device setup and uses the preferred one; "
                              "the other settings were kept."
                            : "Kestrum could not read some of its stored settings (" + droppedKeys.joinIntoString (", ")
                                  + ") and left them out; the other settings were kept.");
        if (damagedCopy != File())
            message << "\n\nThe old file was kept as " << damagedCopy.getFileName() << " in " << damagedCopy.getParentDirectory().getFullPathName() << ".";
        if (obstacle.isNotEmpty())
        {
            saveFailureTold = true;
            message << "\n\n" << cannotBeSaved (obstacle);
        }
        return { "Settings partly reset", message };
    }

    if (obstacle.isNotEmpty())
    {
        saveFailureTold = true;
        return { "Settings not saved", cannotBeSaved (obstacle) };
    }
    return {};
}

bool SharedSettingsFile::failSave (const String& reason)
{
    // The same failure again (as at quitting, where the last save is tried once more) is logged once.
    const auto logged = reason == saveFailure;
    saveFailure = reason;
    if (file == File() || reason.isEmpty())
        return false;
    if (! logged)
        Logger::writeToLog ("Kestrum: the settings could not be saved to " + file.getFullPathName() + ": " + reason + ".");
    if (! saveFailureTold)
    {
        saveFailureTold = true;
        if (onFirstSaveFailure)
            onFirstSaveFailure (cannotBeSaved (reason));
    }
    return false;
}

String SharedSettingsFile::describeSaveFailureAtQuit() const
{
    return "Kestrum cannot save its settings: " + saveFailure + ". The changes made since the last save are lost.";
}

bool SharedSettingsFile::saveMergedIfNeeded()
{
    return ! needsToBeSaved() || saveMerged();
}

bool SharedSettingsFile::save()
{
    if (doNotSave)
        return failSave (findSaveObstacle());

    const auto target = writeTarget();
    if (! target.has_value())
        return failSave (describeDanglingLink (file));

    const auto folder = target->getParentDirectory();
    errno = 0;
    if (! folder.createDirectory())
    {
        const auto error = errno;
        return failSave (describeWriteFailure (kestrum::platform::classifyWriteFailure (error, folder), *target, error));
    }

    StringPairArray values (false);
    {
        const ScopedLock sl (getLock());
        values = getAllProperties();
    }

    // Nothing the next start would throw away is written; the file there stays as it was.
    const auto bytes = settingsFileBytes (values, xmlValueKeys());
    if (! bytes.has_value())
        return failSave ("they would make a file larger than Kestrum reads back ("
                         + String (maxSettingsFileBytes / (1024 * 1024)) + " MB)");

    // Whatever came to stand there since is not written over.
    if (const auto untouchable = describeUntouchable (file, *target); untouchable.isNotEmpty())
        return failSave (untouchable);

    int error = 0;
    if (! kestrum::platform::replaceFileVerified (*target, bytes->data(), bytes->size(), &error))
        return failSave (describeWriteFailure (kestrum::platform::classifyWriteFailure (error, folder, (int64) bytes->size()),
                                               *target, error));

    // A failure after this one is news again.
    saveFailure = {};
    saveFailureTold = false;
    const ScopedLock sl (getLock());
    baseline = values;
    needsWriting = getAllProperties() != values;
    return true;
}

bool SharedSettingsFile::saveMerged()
{
    if (doNotSave)
        return failSave (findSaveObstacle());

    const auto target = writeTarget();
    if (! target.has_value())
        return failSave (describeDanglingLink (file));
    if (const auto untouchable = describeUntouchable (file, *target); untouchable.isNotEmpty())
        return failSave (untouchable);
    // A missing folder is made by save(); the lock then is taken next time.
    const auto folderExists = kestrum::platform::isExistingFolder (target->getParentDirectory());

    // The lock lives in the user's own folder, so only the user's own programs can hold it, and
    // it is never waited for without bound: a copy that hangs while holding it cannot stop a quit.
    const kestrum::platform::BoundedFileLock fileLock (folderExists ? lockFile : File(), lockWaitMs);

    auto onDisk = readSettingsDocument (*target, xmlValueKeys());
    if (onDisk.found == SettingsDocument::Found::damaged)
    {
        const auto copy = keepAside (*target);
        if (copy == File())
            return failSave (target->getFullPathName() + " had become unreadable and could not be moved aside");
        Logger::writeToLog ("Kestrum: the settings file had become unreadable; it was kept as " + copy.getFullPathName());
    }
    // The file this copy already kept beside at start is not kept a second time.
    else if (! onDisk.droppedKeys.isEmpty() && ! (damagedCopy != File() && damagedCopy.hasIdenticalContentTo (*target)))
    {
        const auto copy = copyAside (*target);
        Logger::writeToLog ("Kestrum: the settings file held an unreadable " + onDisk.droppedKeys.joinIntoString (", ")
                            + (copy != File() ? "; the file was kept as " + copy.getFullPathName() : String()));
    }

    if (folderExists && ! fileLock.isLocked())
        Logger::writeToLog (describeLockFailure (lockFile, fileLock.getFailure()));

    // Without the lock, or without a readable file, there is nothing to merge with: this copy's
    // values are written whole.
    if (! fileLock.isLocked() || onDisk.found != SettingsDocument::Found::values)
        return save();

    {
        // In maps: a StringPairArray looks every key up in a list.
        const auto asMap = [] (const StringPairArray& pairs)
        {
            std::map<String, String> map;
            for (int i = 0; i < pairs.size(); ++i)
                map[pairs.getAllKeys()[i]] = pairs.getAllValues()[i];
            return map;
        };

        const ScopedLock sl (getLock());
        auto& own = getAllProperties();
        auto merged = asMap (onDisk.values);
        const auto before = asMap (baseline), now = asMap (own);
        for (const auto& [key, value] : now)
            if (const auto was = before.find (key); was == before.end() || was->second != value)
                merged[key] = value;
        for (const auto& entry : before)
            if (now.count (entry.first) == 0)
                merged.erase (entry.first);

        StringPairArray result (false);
        result.addMap (merged);
        own = result;
    }
    return save();
}

std::unique_ptr<SharedSettingsFile> openUserSettings()
{
    return std::make_unique<SharedSettingsFile> (userSettingsFile(), makeSettingsFileOptions());
}

String describeDamagedSettings (const SharedSettingsFile& settings)
{
    if (! settings.wasDamaged())
        return {};
    const String intro ("Kestrum could not read its settings file and started with default settings.\n\n");
    const auto& copy = settings.getDamagedCopy();
    if (copy != File())
        return intro + "The old file was kept as " + copy.getFileName() + " in " + copy.getParentDirectory().getFullPathName() + ".";
    return intro + "Settings will not be saved until " + describeInPlace (settings.getFile()) + " is moved or removed.";
}
} // namespace juce::kestrum_standalone
