#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace kestrum::platform
{
enum class FolderEntries
{
    folders,    // what is a folder, or a link to one
    nonFolders, // everything else, links that lead nowhere included
};

// The entries of a folder of the kind asked for, hidden ones included, in no set order: the first
// maxEntries found. A name that is not well-formed UTF-8 is left out: the framework's own listing
// copies such a name into a buffer sized for fewer bytes.
juce::Array<juce::File> listFolder (const juce::File& folder, FolderEntries kind,
                                    int maxEntries = std::numeric_limits<int>::max());
} // namespace kestrum::platform
