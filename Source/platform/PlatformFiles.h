#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// Existence and size tests that look at the file system entry itself (a single stat call).
bool isExistingFile (const juce::File& file);      // a regular file
bool isExistingFolder (const juce::File& folder);  // a directory
bool existsAtAll (const juce::File& file);         // anything at that path

// The size in bytes of a regular file; empty for folders, missing files and anything else.
std::optional<juce::int64> regularFileSize (const juce::File& file);
} // namespace kestrum::platform
