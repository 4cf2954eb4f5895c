#pragma once

#include <juce_core/juce_core.h>

namespace Orvane::presets
{
// The preset store the preset bar works through: it knows presets only by their ids and leaves
// every file and processor operation to this. Message thread only.
class Provider
{
public:
    virtual ~Provider() = default;

    // The presets root, or the empty File when it cannot be known.
    virtual juce::File getPresetsRoot() = 0;
    // The file of an id, or the empty File for an unacceptable id.
    virtual juce::File getFileForPreset (const juce::String& id) = 0;
    virtual bool loadPreset (const juce::String& id) = 0;
    virtual bool savePreset (const juce::String& id, bool overwrite) = 0;
    virtual bool deletePreset (const juce::String& id) = 0;
    virtual bool isReadOnly (const juce::String& id) = 0;

    // Why the last loadPreset failed, in words for the user; empty when it is not known.
    virtual juce::String getLastLoadError() { return {}; }
    // Why the last savePreset failed when another name would not help (no permission, a full
    // disk), in words for the user; empty otherwise.
    virtual juce::String getLastSaveError() { return {}; }
};
} // namespace Orvane::presets
