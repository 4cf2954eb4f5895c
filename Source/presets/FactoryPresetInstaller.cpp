#include "FactoryPresetInstaller.h"

std::optional<juce::File> getPresetsRootFolder()
{
    return std::nullopt;
}

std::vector<FactoryPresetEntry> buildFactoryPresetList (const juce::String&)
{
    return {};
}

void installShippedPresets (const juce::File&, const juce::String&, const std::vector<FactoryPresetEntry>&)
{
}
