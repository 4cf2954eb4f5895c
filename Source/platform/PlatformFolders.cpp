#include "PlatformFolders.h"

#include <cstdlib>

namespace kestrum::platform
{
namespace
{
std::optional<juce::File> absoluteFolderFromEnv (const char* name)
{
    const char* value = std::getenv (name);
    if (value == nullptr || *value == 0)
        return std::nullopt;

    const auto path = juce::String::fromUTF8 (value);
    if (! juce::File::isAbsolutePath (path))
        return std::nullopt;

    return juce::File (path);
}

std::optional<juce::File> homeFolder()
{
    auto home = absoluteFolderFromEnv ("HOME");
    if (! home || ! home->isDirectory())
        return std::nullopt;
    return home;
}

// Reads one entry of the user-dirs file (lines like XDG_DOCUMENTS_DIR="$HOME/Docs").
std::optional<juce::File> xdgUserDir (const juce::File& home, const juce::String& key)
{
    auto configHome = absoluteFolderFromEnv ("XDG_CONFIG_HOME").value_or (home.getChildFile (".config"));
    auto file = configHome.getChildFile ("user-dirs.dirs");
    if (! file.existsAsFile())
        return std::nullopt;

    juce::StringArray lines;
    file.readLines (lines);
    for (auto line : lines)
    {
        line = line.trim();
        if (! line.startsWith (key + "="))
            continue;
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        value = value.replace ("$HOME", home.getFullPathName());
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);
    }
    return std::nullopt;
}
} // namespace

std::optional<juce::File> userApplicationDataFolder()
{
    if (auto config = absoluteFolderFromEnv ("XDG_CONFIG_HOME"))
        return config;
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
