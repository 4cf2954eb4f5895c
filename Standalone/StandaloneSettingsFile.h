#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace juce::kestrum_standalone
{
// Options of the standalone's settings file: XML, saved 3000 ms after the last change.
PropertiesFile::Options makeSettingsFileOptions();

// "Kestrum/Kestrum.settings" in the per-user configuration folder; File() when there is none.
File userSettingsFile();

// Opens the user's settings file. JUCE writes it through a temporary file in the same folder that
// then replaces it, so a crash mid-write leaves the previous file intact. Without a configuration
// folder the settings live in memory only and are never written.
std::unique_ptr<PropertiesFile> openUserSettings();
} // namespace juce::kestrum_standalone
