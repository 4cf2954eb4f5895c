#pragma once

#include "KestrumAmpAudioProcessorEditor.h"
#include "presets/PresetProvider.h"

#include <functional>
#include <optional>

// The editor's preset store: maps ids to files below the presets root, saves the processor's
// state as a user preset, loads a preset through the host-restore path and keeps the editor's
// tab and shortcut switch across it. Message thread only.
class KestrumAmpAudioProcessorEditor::PresetImpl : public Orvane::presets::Provider
{
public:
    // What a cabinet selector shows: a user impulse response (1-based) or a built-in one.
    struct CabSelection
    {
        bool useUser = false;
        int index = 1;
    };

    PresetImpl (KestrumAmpAudioProcessorEditor* editor, KestrumAmpAudioProcessor* processor);
    ~PresetImpl() override;

    juce::File getPresetsRoot() override;
    juce::File getFileForPreset (const juce::String& id) override;
    bool loadPreset (const juce::String& id) override;
    bool savePreset (const juce::String& id, bool overwrite) override;
    bool deletePreset (const juce::String& id) override;
    bool isReadOnly (const juce::String& id) override;
    juce::String getLastLoadError() override { return lastLoadError; }
    juce::String getLastSaveError() override { return lastSaveError; }

    bool isInsideUserFolder (const juce::File& file);

    // The document a save writes: the parameter state without the editor's own properties and
    // old panel entries, with the user impulse-response selection appended.
    juce::ValueTree buildSaveDocument();

    // Runs after a successful load, before the baseline is taken.
    std::function<void()> onPresetLoaded;

    // The cabinet page's selectors, once the page exists. Without them a save records the
    // processor's own user impulse-response selection and a load leaves the selectors alone.
    std::function<std::optional<CabSelection> (int cabinet)> readCabSelection;
    std::function<void (int cabinet)> restoreCabSelection;

private:
    CabSelection currentCabSelection (int cabinet);

    KestrumAmpAudioProcessorEditor* editor;
    KestrumAmpAudioProcessor* processor;
    juce::String lastLoadError, lastSaveError;
};
