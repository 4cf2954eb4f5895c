#pragma once

#include "FactoryPresetInstaller.h"
#include "platform/WriteFailureReason.h"

#include <juce_core/juce_core.h>

namespace kestrum::presets
{
// Why a preset could not be written into folder, for the save failure message; empty when the
// reason is not known, and then another name may help.
juce::String describePresetWriteFailure (platform::WriteFailure failure, const juce::File& folder);

// The one notice given when the factory presets could not all be installed below root: the
// presets that failed by name when others were installed, else what kept the folder from them.
juce::String describeFactoryInstallFailure (const FactoryInstallReport& report, const juce::File& root);
} // namespace kestrum::presets
