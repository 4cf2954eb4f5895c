#include "WriteFailureReason.h"

#include "PlatformFiles.h"

#include <cerrno>

namespace kestrum::platform
{
namespace
{
// A volume with less free than this cannot take the next buffered write either.
constexpr juce::int64 nearlyFullBytes = 64 * 1024;
} // namespace

WriteFailure classifyWriteFailure (int errorNumber, const juce::File& folder, juce::int64 bytesStillToWrite)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return WriteFailure::diskFull;
        case EROFS:
            return WriteFailure::readOnlyDisk;
        case EACCES:
        case EPERM:
            return WriteFailure::noPermission;
        default:
            break;
    }

    const auto existing = nearestExistingFolder (folder);
    if (existing.getFullPathName().isEmpty())
        return WriteFailure::other;
    // Asked of the system rather than of the mode bits: root may write anything except on a
    // read-only volume.
    if (const auto error = createFilesError (existing); error != 0)
        return error == EROFS ? WriteFailure::readOnlyDisk : WriteFailure::noPermission;
    if (existing.getBytesFreeOnVolume() < nearlyFullBytes + juce::jmax<juce::int64> (0, bytesStillToWrite))
        return WriteFailure::diskFull;
    return WriteFailure::other;
}

juce::String describeReadOnlyDisk (const juce::File& folder)
{
    return folder.getFullPathName() + " is on a read-only disk";
}
} // namespace kestrum::platform
