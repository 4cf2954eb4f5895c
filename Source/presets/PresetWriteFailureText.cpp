#include "PresetWriteFailureText.h"

namespace kestrum::presets
{
using platform::WriteFailure;

juce::String describePresetWriteFailure (WriteFailure failure, const juce::File& folder)
{
    switch (failure)
    {
        case WriteFailure::noPermission:
            return "There is no permission to write to this folder:\n" + folder.getFullPathName();
        case WriteFailure::diskFull:
            return "The disk is full. Make some room on it and save again.";
        case WriteFailure::none:
        case WriteFailure::other:
            break;
    }
    return {};
}

juce::String describeFactoryInstallFailure (WriteFailure failure, const juce::File& root)
{
    const auto why = failure == WriteFailure::noPermission ? "there is no permission to write to this folder:\n" + root.getFullPathName()
                   : failure == WriteFailure::diskFull     ? juce::String ("the disk is full.")
                                                           : "this folder could not be written:\n" + root.getFullPathName();
    return "The factory presets could not be installed: " + why + "\n\nYour own presets are not affected.";
}
} // namespace kestrum::presets
