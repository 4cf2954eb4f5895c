#include "RecordingsFolder.h"

#include "PreferredDeviceSetup.h"
#include "platform/PlatformFolders.h"

namespace juce::kestrum_standalone
{
File storedRecordingsFolder (const PropertySet* settings)
{
    if (settings == nullptr)
        return {};
    const auto path = settings->getValue (settingsKeys::recordingsFolderPath);
    // A relative path would resolve against whatever folder the program was started from.
    if (path.isEmpty() || ! File::isAbsolutePath (path))
        return {};
    return File (path);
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
    const auto documents = kestrum::platform::userDocumentsFolder();
    const auto base = documents.has_value() ? *documents : File::getSpecialLocation (File::userHomeDirectory);
    return base.getChildFile ("Kestrum").getChildFile ("Recordings");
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
