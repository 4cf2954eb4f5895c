#pragma once

#include <juce_core/juce_core.h>

// Where presets live and how a preset id names a file.
namespace kestrum::presets
{
inline constexpr const char* presetFileExtension = ".orv";
inline constexpr const char* userPackName = "User";
inline constexpr const char* factoryPackName = "Factory";
inline constexpr const char* defaultPresetId = "Factory/Default";

// The longest name a file or folder can have, in UTF-8 bytes, and so the longest id a preset
// file is listed under: "<pack folder>/<file name>". A longer id names no preset file.
inline constexpr int maxFileNameBytes = 255;
inline constexpr int maxPresetIdBytes = 2 * maxFileNameBytes + 1;

// The application-data folder joined with "Orvane/Kestrum/Presets"; the empty File when that
// folder cannot be found, and then every preset operation fails rather than use a relative path.
juce::File getPresetsRootFolder();

// Trims, turns "\" into "/", drops one ".orv" (any case), collapses "//", and writes a first
// segment "user" or "factory" (any case) in its canonical spelling.
juce::String normalisePresetId (const juce::String& id);

// The file of a preset id below root, or the empty File for an unacceptable id (empty, leading
// or trailing "/", "..", ":") or a root that is not known. A bare name is a user preset.
juce::File getFileForPreset (const juce::File& root, const juce::String& id);

// Every id with a pack folder other than "User" (any case) is read-only; bare names are not.
bool isReadOnly (const juce::String& id);

// True for a file anywhere below root/"User".
bool isInsideUserFolder (const juce::File& root, const juce::File& file);

// True when a path names a folder that is known (not the empty File).
inline bool isKnownFolder (const juce::File& folder) { return folder.getFullPathName().isNotEmpty(); }

// root joined with a relative path built by string, so a segment such as "~x" stays a plain name
// inside root instead of naming a home folder.
juce::File childOf (const juce::File& root, const juce::String& relativePath);
} // namespace kestrum::presets
