#include "PlatformFiles.h"

#include <sys/stat.h>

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
} // namespace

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

std::optional<juce::int64> regularFileSize (const juce::File& file)
{
    struct stat info {};
    if (! statPath (file, info) || ! S_ISREG (info.st_mode))
        return std::nullopt;
    return static_cast<juce::int64> (info.st_size);
}
} // namespace kestrum::platform
