#include "FollowedFolder.h"

#include "SystemText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace kestrum::platform
{
FollowedFolder::FollowedFolder (const juce::File& folder)
{
#if defined(__linux__)
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    if (folder.getFullPathName().isNotEmpty())
        fd = ::open (folder.getFullPathName().toRawUTF8(), flags);
}

FollowedFolder::~FollowedFolder()
{
    if (fd >= 0)
        ::close (fd);
}

namespace
{
// The path names the very folder held open, not another one made at its old place.
bool namesSameFolder (int fd, const juce::File& folder)
{
    struct stat held {}, named {};
    return ::fstat (fd, &held) == 0 && ::stat (folder.getFullPathName().toRawUTF8(), &named) == 0
           && S_ISDIR (named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

juce::File pathOf (int fd)
{
#if defined(__linux__)
    char path[PATH_MAX + 1] {};
    const auto link = "/proc/self/fd/" + juce::String (fd);
    const auto length = ::readlink (link.toRawUTF8(), path, PATH_MAX);
    if (length <= 0)
        return {};
    // A folder moved to a name that is not UTF-8 cannot be named here.
    const auto text = checkedSystemText (path);
    // The link of a deleted folder is its last path with this mark.
    if (! text.has_value() || text->endsWith (" (deleted)") || ! text->startsWithChar ('/'))
        return {};
    return juce::File (*text);
#elif defined(__APPLE__)
    char path[PATH_MAX + 1] {};
    if (::fcntl (fd, F_GETPATH, path) == -1)
        return {};
    const auto text = checkedSystemText (path);
    return text.has_value() ? juce::File (*text) : juce::File();
#else
    juce::ignoreUnused (fd);
    return {};
#endif
}
} // namespace

juce::File FollowedFolder::currentLocation() const
{
    if (fd < 0)
        return {};
    const auto folder = pathOf (fd);
    return folder.getFullPathName().isNotEmpty() && namesSameFolder (fd, folder) ? folder : juce::File();
}
} // namespace kestrum::platform
