#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::platform
{
enum class WriteFailure
{
    none,
    diskFull,
    noPermission,
    readOnlyDisk,
    other
};

// Why a write into folder failed, from the error number the failing call left (0 when it left
// none, as a short write does) and from the folder's volume: no space (or less free than the
// bytes still to write), a volume mounted read-only, no permission, or something else.
WriteFailure classifyWriteFailure (int errorNumber, const juce::File& folder, juce::int64 bytesStillToWrite = 0);

// How every message words a folder on a read-only disk: "<folder> is on a read-only disk".
juce::String describeReadOnlyDisk (const juce::File& folder);
} // namespace kestrum::platform
