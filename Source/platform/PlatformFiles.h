#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// Existence and size tests that look at the file system entry itself (a single stat call).
bool isExistingFile (const juce::File& file);      // a regular file
bool isExistingFolder (const juce::File& folder);  // a directory
bool existsAtAll (const juce::File& file);         // anything at that path

// True when the entry at that path is itself a symbolic link (the link is not followed).
bool isSymbolicLink (const juce::File& file);

// The absolute path with every symbolic link, "." and ".." resolved; empty when the path does
// not exist or cannot be resolved.
std::optional<juce::String> resolvedPath (const juce::File& file);

// The size in bytes of a regular file; empty for folders, missing files and anything else.
std::optional<juce::int64> regularFileSize (const juce::File& file);
} // namespace kestrum::platform
