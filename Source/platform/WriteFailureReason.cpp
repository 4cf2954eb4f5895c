#include "WriteFailureReason.h"

#include <cerrno>

namespace kestrum::platform
{
namespace
{
// A volume with less free than this cannot take the next buffered write either.
constexpr juce::int64 nearlyFullBytes = 64 * 1024;

juce::File nearestExistingFolder (juce::File folder)
{
    while (folder.getFullPathName().isNotEmpty() && ! folder.isDirectory())
    {
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}
} // namespace

WriteFailure classifyWriteFailure (int errorNumber, const juce::File& folder, juce::int64 bytesStillToWrite)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return WriteFailure::diskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return WriteFailure::noPermission;
        default:
            break;
    }

    const auto existing = nearestExistingFolder (folder);
    if (existing.getFullPathName().isEmpty())
        return WriteFailure::other;
    if (! existing.hasWriteAccess())
        return WriteFailure::noPermission;
    if (existing.getBytesFreeOnVolume() < nearlyFullBytes + juce::jmax<juce::int64> (0, bytesStillToWrite))
        return WriteFailure::diskFull;
    return WriteFailure::other;
}
} // namespace kestrum::platform
