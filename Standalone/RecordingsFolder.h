#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace juce::kestrum_standalone
{
// The folder stored in "recordingsFolderPath"; File() when unset or empty (no default stands in).
File storedRecordingsFolder (const PropertySet* settings);

// True when the stored folder names an existing directory.
bool hasRecordingsFolder (const PropertySet* settings);

// Whether the first-run chooser opens: never while the stored folder exists, otherwise until a
// chooser has once completed ("recordingsFolderPrompted"), and always without settings.
bool shouldPromptForRecordingsFolder (const PropertySet* settings);

// Where the chooser starts: the stored folder, else Documents/Kestrum/Recordings.
File recordingsChooserStart (const PropertySet* settings);

// The chooser's result: marks the prompt as done whatever happened, and stores a chosen path that
// is (or can be made) a directory. Returns whether one was stored.
bool acceptChosenRecordingsFolder (PropertySet* settings, const File& chosen);
} // namespace juce::kestrum_standalone
