#include "RecordingsFolder.h"

#include "PreferredDeviceSetup.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"

namespace juce::kestrum_standalone
{
File storedRecordingsFolder (const PropertySet* settings)
{
    if (settings == nullptr)
        return {};
    // A relative path would resolve against whatever folder the program was started from, and
    // one from "~" against $HOME read unchecked.
    return kestrum::platform::fileForStoredPath (settings->getValue (settingsKeys::recordingsFolderPath)).value_or (File());
}

bool hasRecordingsFolder (const PropertySet* settings)
{
    const auto folder = storedRecordingsFolder (settings);
    return folder != File() && folder.isDirectory();
}

bool shouldPromptForRecordingsFolder (const PropertySet* settings)
{
    if (hasRecordingsFolder (settings))
        return false;
    return settings == nullptr || ! settings->getBoolValue (settingsKeys::recordingsFolderPrompted, false);
}

File recordingsChooserStart (const PropertySet* settings)
{
    const auto stored = storedRecordingsFolder (settings);
    if (stored != File())
        return stored;
    // Without a usable home folder nothing is offered: the framework's own look at $HOME takes
    // its bytes unchecked.
    const auto documents = kestrum::platform::userDocumentsFolder();
    if (! documents.has_value())
        return {};
    return documents->getChildFile ("Kestrum").getChildFile ("Recordings");
}

bool acceptChosenRecordingsFolder (PropertySet* settings, const File& chosen)
{
    if (settings != nullptr)
        settings->setValue (settingsKeys::recordingsFolderPrompted, true);
    if (chosen == File())
        return false;
    if (! chosen.exists())
        chosen.createDirectory();
    if (! chosen.isDirectory())
        return false;
    if (settings != nullptr)
        settings->setValue (settingsKeys::recordingsFolderPath, chosen.getFullPathName());
    return true;
}
} // namespace juce::kestrum_standalone
