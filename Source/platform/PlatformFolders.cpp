#include "PlatformFolders.h"

#include "BoundedFileRead.h"
#include "PlatformFiles.h"
#include "SystemText.h"
#include "common/SafeXmlParsing.h"

#include <cstdlib>

namespace kestrum::platform
{
namespace
{
// Set but unusable is unknown too: XDG_CONFIG_HOME's bytes that cannot be used are never replaced
// by a guess elsewhere. Relative or empty counts as unset, as the XDG rules say.
enum class EnvPath { unset, usable, unusable };

EnvPath readEnvPath (const char* name, std::optional<juce::File>& folder)
{
    folder.reset();
    const char* value = std::getenv (name);
    if (value == nullptr || *value == 0)
        return EnvPath::unset;

    // Relative or absolute is told by the first byte alone, also where the bytes after it fail. A
    // leading "~" is relative too: the framework would look the home folder up again, and a HOME
    // of "~" would never end. The framework's paths step over bytes by their lead byte, so on
    // bytes that are not UTF-8 it cannot even find a parent folder: such a path is unusable.
    if (value[0] != '/')
        return EnvPath::unset;
    const auto path = checkedSystemText (value);
    if (! path.has_value())
        return EnvPath::unusable;
    folder = fileForStoredPath (*path);
    return folder.has_value() ? EnvPath::usable : EnvPath::unusable;
}

std::optional<juce::File> absoluteFolderFromEnv (const char* name)
{
    std::optional<juce::File> folder;
    readEnvPath (name, folder);
    return folder;
}

std::optional<juce::File> homeFolder()
{
    auto home = absoluteFolderFromEnv ("HOME");
    if (! home || ! home->isDirectory())
        return std::nullopt;
    return home;
}

// The user-dirs file is a few lines; far more is none.
constexpr juce::int64 maxUserDirsFileBytes = 64 * 1024;

// Reads one entry of the user-dirs file (lines like XDG_DOCUMENTS_DIR="$HOME/Docs").
std::optional<juce::File> xdgUserDir (const juce::File& home, const juce::String& key)
{
    std::optional<juce::File> config;
    if (readEnvPath ("XDG_CONFIG_HOME", config) == EnvPath::unusable)
        return std::nullopt;
    const auto file = config.value_or (home.getChildFile (".config")).getChildFile ("user-dirs.dirs");
    // Read bounded and without blocking (a FIFO there would hang the start), and only as UTF-8
    // the framework's strings can hold.
    const auto bytes = readWholeRegularFile (file, maxUserDirsFileBytes);
    if (! bytes.has_value())
        return std::nullopt;
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes->getData()), (int) bytes->getSize());
    if (! state::isWellFormedUTF8 (text))
        return std::nullopt;

    juce::StringArray lines;
    lines.addLines (text);
    for (auto line : lines)
    {
        line = line.trim();
        if (! line.startsWith (key + "="))
            continue;
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        value = value.replace ("$HOME", home.getFullPathName());
        // Only an absolute path the system can open: a leading "~" is none, and the framework
        // would look the home folder up again.
        if (auto folder = fileForStoredPath (value))
            return folder;
    }
    return std::nullopt;
}
} // namespace

std::optional<juce::File> userApplicationDataFolder()
{
    std::optional<juce::File> config;
    switch (readEnvPath ("XDG_CONFIG_HOME", config))
    {
        case EnvPath::usable:   return config;
        case EnvPath::unusable: return std::nullopt;
        case EnvPath::unset:    break;
    }
    if (auto home = homeFolder())
        return home->getChildFile (".config");
    return std::nullopt;
}

std::optional<juce::File> userDocumentsFolder()
{
    auto home = homeFolder();
    if (! home)
        return std::nullopt;
    if (auto docs = xdgUserDir (*home, "XDG_DOCUMENTS_DIR"))
        return docs;
    return home->getChildFile ("Documents");
}
} // namespace kestrum::platform
