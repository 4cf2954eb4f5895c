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

std::unique_ptr<PropertiesFile> openUserSettings()
{
    auto options = makeSettingsFileOptions();
    const auto file = userSettingsFile();
    if (file == File())
        options.doNotSave = true;
    return std::make_unique<PropertiesFile> (file, options);
}
} // namespace juce::kestrum_standalone
