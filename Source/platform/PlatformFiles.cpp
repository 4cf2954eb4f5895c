#include "PlatformFiles.h"

#include "SystemText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::platform
{
namespace
{
bool statPath (const juce::File& file, struct stat& info)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;
    return ::stat (path.toRawUTF8(), &info) == 0;
}

// The user file permissions are checked as: the effective one, unless the file-system identity
// was set apart from it. An invalid id changes nothing and returns the current one.
uid_t fileSystemUser()
{
    return (uid_t) ::setfsuid ((uid_t) -1);
}
} // namespace

std::optional<juce::File> fileForStoredPath (const juce::String& path)
{
    if (! path.startsWithChar ('/') || path.getNumBytesAsUTF8() > (size_t) maxPathBytes)
        return std::nullopt;
    return juce::File (path);
}

bool isExistingFile (const juce::File& file)
{
    struct stat info {};
    return statPath (file, info) && S_ISREG (info.st_mode);
}

bool isExistingFolder (const juce::File& folder)
{
    struct stat info {};
    return statPath (folder, info) && S_ISDIR (info.st_mode);
}

bool existsAtAll (const juce::File& file)
{
    struct stat info {};
    return statPath (file, info);
}

bool isSymbolicLink (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    return path.isNotEmpty() && ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

namespace
{
// A path the system resolved or a link's text, and whether its bytes were left out for not being
// well-formed UTF-8.
struct SystemPath
{
    std::optional<juce::String> text;
    bool notUTF8 = false;
};

SystemPath checked (const char* bytes)
{
    SystemPath path;
    path.text = checkedSystemText (bytes);
    path.notUTF8 = ! path.text.has_value();
    return path;
}

SystemPath realPathOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};
    char resolved[PATH_MAX] {};
    if (::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};
    return checked (resolved);
}

// A name inside a folder, joined as text: the framework reads a leading "~" as a home folder.
juce::File entryIn (const juce::String& folder, const juce::String& name)
{
    return juce::File (folder).getChildFile ("./" + name);
}

struct FollowedLinks
{
    std::optional<juce::File> destination;
    bool notUTF8 = false;
};

FollowedLinks followLinks (const juce::File& link)
{
    // As many links as the system itself follows before it calls the chain a loop.
    constexpr int maxLinks = 40;
    auto current = link;
    for (int followed = 0; followed <= maxLinks; ++followed)
    {
        if (! isSymbolicLink (current))
            return { followed > 0 ? std::optional<juce::File> (current) : std::nullopt, false };

        char text[PATH_MAX] {};
        const auto length = ::readlink (current.getFullPathName().toRawUTF8(), text, sizeof (text));
        if (length <= 0 || length >= (ssize_t) sizeof (text))
            return {};
        const auto pointsAt = checked (text);
        if (! pointsAt.text.has_value())
            return { std::nullopt, true };
        // Only "/" starts an absolute target: the framework would read a leading "~" as a home folder.
        if (pointsAt.text->startsWithChar ('/'))
        {
            current = juce::File (*pointsAt.text);
            continue;
        }
        // Relative to the folder the link is in, as the system reads it.
        const auto folder = realPathOf (current.getParentDirectory());
        if (! folder.text.has_value())
            return { std::nullopt, folder.notUTF8 };
        current = entryIn (*folder.text, *pointsAt.text);
    }
    return {};
}
} // namespace

std::optional<juce::String> resolvedPath (const juce::File& file)
{
    return realPathOf (file).text;
}

std::optional<juce::File> resolvedEntryPath (const juce::File& file)
{
    const auto name = file.getFileName();
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    const auto folder = realPathOf (file.getParentDirectory());
    if (! folder.text.has_value())
        return {};
    return entryIn (*folder.text, name);
}

std::optional<juce::File> linkDestination (const juce::File& link)
{
    return followLinks (link).destination;
}

bool leadsToNameNotUTF8 (const juce::File& link)
{
    return followLinks (link).notUTF8 || realPathOf (link).notUTF8;
}

int lookUpError (const juce::File& file)
{
    struct stat info {};
    if (file.getFullPathName().isEmpty())
        return ENOENT;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? 0 : errno;
}

int readFileError (const juce::File& file)
{
    // Checked with the effective identity, as opening the file would be.
    return ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int createFilesError (const juce::File& folder)
{
    // Checked with the effective identity, as opening a file there would be.
    return ::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

EntryKind entryKindAt (const juce::File& file)
{
    struct stat info {};
    if (! statPath (file, info))
        return isSymbolicLink (file) ? EntryKind::danglingLink : EntryKind::nothing;
    if (S_ISDIR (info.st_mode))
        return EntryKind::folder;
    if (S_ISREG (info.st_mode))
        return EntryKind::regularFile;
    if (S_ISFIFO (info.st_mode))
        return EntryKind::namedPipe;
    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return EntryKind::device;
    return EntryKind::other;
}

int writeFileError (const juce::File& file)
{
    // Checked with the effective identity, as opening the file would be.
    return ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool isHeldBySticky (const juce::File& file)
{
    struct stat entry {}, folder {};
    const auto path = file.getFullPathName();
    if (path.isEmpty() || ::lstat (path.toRawUTF8(), &entry) != 0 || ! statPath (file.getParentDirectory(), folder))
        return false;
    const auto user = fileSystemUser();
    return (folder.st_mode & S_ISVTX) != 0 && user != 0 && entry.st_uid != user && folder.st_uid != user;
}

juce::File nearestExistingFolder (juce::File folder)
{
    while (folder.getFullPathName().isNotEmpty() && ! isExistingFolder (folder))
    {
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

std::optional<juce::int64> regularFileSize (const juce::File& file)
{
    struct stat info {};
    if (! statPath (file, info) || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return static_cast<juce::int64> (info.st_size);
}
} // namespace kestrum::platform
