/*
 * Reads a folder with opendir and readdir, drops "." and "..", and drops names that
 * checkedSystemText rejects. Each name is joined to the folder path and classified with stat, and
 * kept when its kind matches the request. Only kept entries count toward maxEntries.
 */
#include "FolderListing.h"

#include "SystemText.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kestrum::platform
{
juce::Array<juce::File> listFolder (const juce::File& folder, FolderEntries kind, int maxEntries)
{
    juce::Array<juce::File> entries;
    if (folder.getFullPathName().isEmpty())
        return entries;

    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return entries;

    // Names are joined as text: getChildFile reads a leading "~" as someone's home folder.
    auto base = folder.getFullPathName();
    if (! base.endsWithChar ('/'))
        base << '/';

    // The cap counts kept entries, so many entries of the other kind never use it up.
    while (entries.size() < maxEntries)
    {
        const auto* entry = ::readdir (dir);
        if (entry == nullptr)
            break;
        const auto* raw = entry->d_name;
        if (std::strcmp (raw, ".") == 0 || std::strcmp (raw, "..") == 0)
            continue;

        const auto name = checkedSystemText (raw);
        if (! name.has_value())
            continue;

        const juce::File child (base + *name);
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder. A failed stat, as for a
        // dangling link, counts as not a folder.
        const auto isFolder = ::stat (child.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
        if (isFolder == (kind == FolderEntries::folders))
            entries.add (child);
    }
    ::closedir (dir);
    return entries;
}
} // namespace kestrum::platform
