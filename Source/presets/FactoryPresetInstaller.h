#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

struct FactoryPresetEntry
{
    juce::String relativePath;
    juce::String displayName;
    juce::String pack;
};

// The presets root; empty when the application-data folder cannot be found.
std::optional<juce::File> getPresetsRootFolder();

// The embedded factory presets whose root element is `stateType`.
std::vector<FactoryPresetEntry> buildFactoryPresetList (const juce::String& stateType);

// Writes the shipped presets into their pack folders below `root`.
void installShippedPresets (const juce::File& root, const juce::String& stateType, const std::vector<FactoryPresetEntry>& presets);
