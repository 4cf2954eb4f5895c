#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace Orvane::presets
{
struct PresetEntry
{
    juce::String id;      // "Factory/Default"
    juce::String name;    // the part after the last separator, or the whole id
    bool readOnly = false;
    bool spare = false;
};

// The preset bar's picture of the library: pack folders, entries that have no folder, and the
// order "<" and ">" step through.
struct PresetLibrary
{
    std::map<juce::String, std::vector<PresetEntry>> folders;
    std::vector<PresetEntry> rootEntries;
    std::vector<PresetEntry> flatList;

    static PresetEntry fallbackEntry();
};

// Splits "Folder/.../Name" into its first segment and its last; false when there is no separator,
// it starts or ends the id, or either part is empty.
bool splitPresetPath (const juce::String& id, const juce::String& separator, juce::String& folder, juce::String& name);

// The part after the last separator, or the whole id when it cannot be split.
juce::String presetNameOf (const juce::String& id, const juce::String& separator);

// Maps an id to its file as the preset store does; empty means the id rules below root.
using PresetFileForId = std::function<juce::File (const juce::String&)>;

// The id a file in root's child folder folderName is listed under: "<folder>/<stem>", else
// "<folder>/<file name>" (an id drops one extension), whichever fileForId leads back to this very
// file; empty when neither does ("Tone.ORV" beside "Tone.orv", "Lead .orv", "user/x.orv").
juce::String presetIdForFile (const juce::File& root, const juce::String& folderName, const juce::File& file,
                              const PresetFileForId& fileForId = {});

// The ids of the preset files exactly one folder below root, in the order the file system gives.
// A file that no id leads back to is left out, so every listed id loads, overwrites and deletes
// the file it was listed from.
juce::StringArray scanPresetFiles (const juce::File& root, const juce::String& extension, const PresetFileForId& fileForId = {});

// Natural, case-insensitive order of names.
bool isNaturallyBefore (const juce::String& a, const juce::String& b);

// The order inside a folder: "Factory/Default" first when defaultFirst, then names in natural,
// case-insensitive order.
bool comparePresetEntries (bool defaultFirst, const PresetEntry& a, const PresetEntry& b);

// Builds the library from the ids found below root (no root: the fallback entry alone).
PresetLibrary buildPresetLibrary (const juce::File& root, const juce::String& extension, const juce::String& separator,
                                  const std::function<bool (const juce::String&)>& isReadOnly, const PresetFileForId& fileForId = {});

// The id to show when currentId is no longer listed: the first entry.
juce::String repairCurrentPreset (const PresetLibrary& library, const juce::String& currentId);

// The text the bar shows for an id: its name, or "<folder> • <name>" when the name (ignoring case)
// occurs twice in the list.
juce::String getDisplayName (const juce::String& id, const std::vector<PresetEntry>& flatList, const juce::String& separator);
} // namespace Orvane::presets
