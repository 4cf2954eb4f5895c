#include "StandaloneSettingsFile.h"

#include "PreferredDeviceSetup.h"
#include "SettingsDocument.h"
#include "platform/BoundedFileLock.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"

#include <cstdio>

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

// Moves whatever is at the path aside, under a name not yet taken; File() when it cannot.
File keepAside (const File& file)
{
    const auto first = file.getSiblingFile (file.getFileName() + ".damaged");
    for (int n = 1; n <= 100; ++n)
    {
        const auto copy = n == 1 ? first : first.getSiblingFile (first.getFileName() + "." + String (n));
        if (kestrum::platform::existsAtAll (copy) || kestrum::platform::isSymbolicLink (copy))
            continue;
        // A rename: the bytes stay as they were, whatever their size or kind.
        return std::rename (file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0 ? copy : File();
    }
    return {};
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
        return;

    auto document = readSettingsDocument (file, xmlValueKeys());
    if (document.found == SettingsDocument::Found::damaged)
    {
        damaged = true;
        damagedCopy = keepAside (file);
        // What could not be moved is left alone: nothing of the user's is written over.
        if (damagedCopy == File())
            doNotSave = true;
        return;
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

bool SharedSettingsFile::saveMergedIfNeeded()
{
    return ! needsToBeSaved() || saveMerged();
}

bool SharedSettingsFile::save()
{
    if (doNotSave || ! file.getParentDirectory().createDirectory())
        return false;

    StringPairArray values (false);
    {
        const ScopedLock sl (getLock());
        values = getAllProperties();
    }
    if (! createSettingsDocument (values)->writeTo (file, {}))
        return false;

    const ScopedLock sl (getLock());
    baseline = values;
    needsWriting = getAllProperties() != values;
    return true;
}

bool SharedSettingsFile::saveMerged()
{
    if (doNotSave || ! file.getParentDirectory().createDirectory())
        return false;

    // The lock lives in the user's own folder, so only the user's own programs can hold it, and
    // it is never waited for without bound: a copy that hangs while holding it cannot stop a quit.
    const kestrum::platform::BoundedFileLock fileLock (lockFile, lockWaitMs);

    auto onDisk = readSettingsDocument (file, xmlValueKeys());
    if (onDisk.found == SettingsDocument::Found::damaged)
    {
        const auto copy = keepAside (file);
        if (copy == File())
            return false;
        Logger::writeToLog ("Kestrum: the settings file had become unreadable; it was kept as " + copy.getFullPathName());
    }

    if (! fileLock.isLocked())
    {
        Logger::writeToLog ("Kestrum: another program kept the settings file locked; this copy's settings were "
                            "saved without merging, nothing of them is lost.");
        return save();
    }

    // Without a readable file there is nothing to merge with: this copy's values are written whole.
    if (onDisk.found != SettingsDocument::Found::values)
        return save();

    {
        const ScopedLock sl (getLock());
        auto& merged = onDisk.values;
        auto& own = getAllProperties();
        for (const auto& key : own.getAllKeys())
            if (! baseline.containsKey (key) || baseline.getValue (key, {}) != own.getValue (key, {}))
                merged.set (key, own.getValue (key, {}));
        for (const auto& key : baseline.getAllKeys())
            if (! own.containsKey (key))
                merged.remove (StringRef (key));
        own = merged;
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
    return intro + "Settings will not be saved until " + settings.getFile().getFullPathName() + " is moved or removed.";
}
} // namespace juce::kestrum_standalone
