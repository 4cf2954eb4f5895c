#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kestrum::test
{
// The built VST3 bundle (the .so lies three folders below it).
inline juce::File builtVst3Bundle()
{
    return juce::File (KESTRUM_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// Loads the built plug-in through JUCE's VST3 hosting, as a host does. Call on the message thread.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 48000.0, int blockSize = 512,
                                                                   juce::String* error = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtVst3Bundle().getFullPathName());
    if (types.isEmpty())
    {
        if (error != nullptr)
            *error = "no plug-in found in " + builtVst3Bundle().getFullPathName();
        return {};
    }

    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (error != nullptr)
        *error = message;
    return instance;
}

inline juce::PluginDescription describeBuiltPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, builtVst3Bundle().getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}
} // namespace kestrum::test
