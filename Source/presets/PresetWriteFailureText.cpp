#include "PresetWriteFailureText.h"

#include "PresetLocations.h"
#include "platform/PlatformFiles.h"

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

namespace
{
constexpr int namedFailuresAtMost = 3;

juce::String whyNotWritten (const juce::File& file)
{
    if (platform::isExistingFolder (file))
        return ", because a folder is in its place";
    switch (platform::classifyWriteFailure (0, file.getParentDirectory()))
    {
        case WriteFailure::noPermission: return ", because there is no permission to write it";
        case WriteFailure::diskFull:     return ", because the disk is full";
        case WriteFailure::none:
        case WriteFailure::other:        break;
    }
    return {};
}

juce::String describeSomeNotInstalled (const FactoryInstallReport& report, const juce::File& root)
{
    const auto installed = report.presetCount - report.failedPaths.size();
    const auto others = "\n\nThe other " + juce::String (installed) + " factory presets were installed. Your own presets are not affected.";
    if (report.failedPaths.size() == 1)
    {
        const auto file = childOf (root, report.failedPaths[0]);
        return "The factory preset \"" + file.getFileNameWithoutExtension() + "\" could not be installed" + whyNotWritten (file)
               + ":\n" + file.getFullPathName() + others;
    }

    juce::StringArray named;
    for (int i = 0; i < juce::jmin (namedFailuresAtMost, report.failedPaths.size()); ++i)
        named.add (report.failedPaths[i]);
    if (report.failedPaths.size() > namedFailuresAtMost)
        named.add ("and " + juce::String (report.failedPaths.size() - namedFailuresAtMost) + " more");
    return juce::String (report.failedPaths.size()) + " factory presets could not be installed in\n" + root.getFullPathName()
           + ":\n" + named.joinIntoString (", ") + others;
}
} // namespace

juce::String describeFactoryInstallFailure (const FactoryInstallReport& report, const juce::File& root)
{
    if (report.rootMade && ! report.failedPaths.isEmpty() && report.failedPaths.size() < report.presetCount)
        return describeSomeNotInstalled (report, root);

    const auto failure = platform::classifyWriteFailure (0, root);
    const auto why = failure == WriteFailure::noPermission ? "there is no permission to write to this folder:\n" + root.getFullPathName()
                   : failure == WriteFailure::diskFull     ? juce::String ("the disk is full.")
                                                           : "this folder could not be written:\n" + root.getFullPathName();
    return "The factory presets could not be installed: " + why + "\n\nYour own presets are not affected.";
}
} // namespace kestrum::presets
