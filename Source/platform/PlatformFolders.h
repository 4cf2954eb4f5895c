#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// The per-user application-data folder ($XDG_CONFIG_HOME, else $HOME/.config).
// Empty when no absolute home folder can be found: callers then fail rather than fall back to a
// path relative to the working directory. A path that is not well-formed UTF-8 is not used, and an
// XDG_CONFIG_HOME of such bytes is not replaced by $HOME/.config; nor is one too long to open.
std::optional<juce::File> userApplicationDataFolder();

// The user's documents folder (XDG documents folder, else $HOME/Documents); empty as above.
std::optional<juce::File> userDocumentsFolder();
} // namespace kestrum::platform
