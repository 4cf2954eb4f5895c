#pragma once

#include "FactoryPresetInstaller.h"
#include "platform/WriteFailureReason.h"

#include <juce_core/juce_core.h>

namespace kestrum::presets
{
// Why a preset could not be written into folder, for the save failure message; empty when the
// reason is not known, and then another name may help.
juce::String describePresetWriteFailure (platform::WriteFailure failure, const juce::File& folder);

// Why a preset file that is there cannot be written over: it is read-only to this user.
juce::String describeReadOnlyPresetFile (const juce::File& file);

// Why a preset is not saved in folder: it leads into the shipped presets, where the save would be
// undone at the next start.
juce::String describeFolderLeadingIntoShippedPresets (const juce::File& folder);

// Why folder could not be made, from the error number mkdir left: what stands in its way or in
// the way of a folder above it, else no permission or a full disk where the nearest existing
// folder is; empty when not known.
juce::String describeFolderNotMade (const juce::File& folder, int errorNumber);

// Why there is no presets folder at all.
juce::String describeUnknownPresetsFolder();

// The one notice given when the factory presets could not all be installed below root: the
// presets that failed by name when others were installed, else what kept the folder from them.
juce::String describeFactoryInstallFailure (const FactoryInstallReport& report, const juce::File& root);
} // namespace kestrum::presets
