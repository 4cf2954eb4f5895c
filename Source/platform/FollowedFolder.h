#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::platform
{
// A folder held open, so that where it went can be told after it was moved or renamed: the open
// folder stays the same folder whatever its path becomes. Holding it keeps its volume busy.
class FollowedFolder
{
public:
    explicit FollowedFolder (const juce::File& folder);
    ~FollowedFolder();

    // The folder's path now; File() when it was deleted, could not be opened, or the system
    // cannot tell.
    juce::File currentLocation() const;

    FollowedFolder (const FollowedFolder&) = delete;
    FollowedFolder& operator= (const FollowedFolder&) = delete;

private:
    int fd = -1;
};
} // namespace kestrum::platform
