#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace juce::kestrum_standalone
{
// Options of the standalone's settings file: XML, saved 3000 ms after the last change.
PropertiesFile::Options makeSettingsFileOptions();

// "Kestrum/Kestrum.settings" in the per-user configuration folder; File() when there is none.
File userSettingsFile();

// A settings file that several running copies of the program share: a save takes an inter-process
// lock, reloads the file, applies only this copy's own changes since its last load or save
// (values set and keys removed) and writes the result, so one copy never drops another's keys.
class SharedSettingsFile : public PropertiesFile
{
public:
    SharedSettingsFile (const File& fileToUse, const Options& optionsToUse);
    ~SharedSettingsFile() override;

    // Merges and writes now when something changed; true when nothing needed writing or it was written.
    bool saveMergedIfNeeded();
    bool saveMerged();

private:
    void propertyChanged() override;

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

    InterProcessLock lock;
    StringPairArray baseline;  // the file's contents as this copy last read or wrote them
    int saveDelayMs;
    SaveTimer saveTimer { *this };
};

// Opens the user's settings file. JUCE writes it through a temporary file in the same folder that
// then replaces it, so a crash mid-write leaves the previous file intact. Without a configuration
// folder the settings live in memory only and are never written.
std::unique_ptr<SharedSettingsFile> openUserSettings();
} // namespace juce::kestrum_standalone
