#include "StandaloneSettingsFile.h"

#include "platform/PlatformFolders.h"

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
// The base class never saves by itself: every write goes through the merge.
PropertiesFile::Options withoutAutomaticSaving (PropertiesFile::Options options)
{
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

SharedSettingsFile::SharedSettingsFile (const File& fileToUse, const Options& optionsToUse)
    : PropertiesFile (fileToUse, withoutAutomaticSaving (optionsToUse)),
      lock ("Kestrum.settings"),
      baseline (getAllProperties()),
      saveDelayMs (optionsToUse.millisecondsBeforeSaving)
{
}

SharedSettingsFile::~SharedSettingsFile()
{
    saveTimer.stopTimer();
    saveMergedIfNeeded();
}

void SharedSettingsFile::propertyChanged()
{
    PropertiesFile::propertyChanged();
    if (saveDelayMs > 0)
        saveTimer.startTimer (saveDelayMs);
    else if (saveDelayMs == 0)
        saveMergedIfNeeded();
}

bool SharedSettingsFile::saveMergedIfNeeded()
{
    return ! needsToBeSaved() || saveMerged();
}

bool SharedSettingsFile::saveMerged()
{
    if (getFile() == File())
        return false;

    const InterProcessLock::ScopedLockType scopedLock (lock);

    auto readOptions = withoutAutomaticSaving (makeSettingsFileOptions());
    readOptions.doNotSave = true;
    PropertiesFile onDisk (getFile(), readOptions);
    auto merged = onDisk.getAllProperties();

    {
        const ScopedLock sl (getLock());
        auto& own = getAllProperties();
        for (const auto& key : own.getAllKeys())
            if (! baseline.containsKey (key) || baseline.getValue (key, {}) != own.getValue (key, {}))
                merged.set (key, own.getValue (key, {}));
        for (const auto& key : baseline.getAllKeys())
            if (! own.containsKey (key))
                merged.remove (StringRef (key));
        own = merged;
    }

    if (! save())
        return false;
    baseline = merged;
    return true;
}

std::unique_ptr<SharedSettingsFile> openUserSettings()
{
    auto options = makeSettingsFileOptions();
    const auto file = userSettingsFile();
    if (file == File())
        options.doNotSave = true;
    return std::make_unique<SharedSettingsFile> (file, options);
}
} // namespace juce::kestrum_standalone
