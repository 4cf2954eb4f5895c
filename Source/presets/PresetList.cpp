/*
 * Builds the preset bar's library from the preset files exactly one folder below a root.
 * scanPresetFiles keeps only ids that lead back to the file they were listed from.
 * buildPresetLibrary splits those ids into pack folders and folderless root entries, sorts each,
 * drops root entries a Factory preset already names, and lays out flatList as the stepping order.
 * repairCurrentPreset and getDisplayName read only that flatList.
 */
#include "PresetList.h"

#include "PresetLocations.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <unordered_set>

namespace Orvane::presets
{
using kestrum::presets::defaultPresetId;
using kestrum::presets::factoryPackName;
using kestrum::presets::userPackName;

bool isNaturallyBefore (const juce::String& a, const juce::String& b)
{
    // Both sides are lowered before the natural compare, so digits compare as numbers and case
    // never decides: "pad 2" sorts before "Pad 10".
    return a.toLowerCase().compareNatural (b.toLowerCase(), false) < 0;
}

namespace
{
void sortById (std::vector<PresetEntry>& entries)
{
    // Stable, so ids equal but for case keep the order the scan gave.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const PresetEntry& a, const PresetEntry& b) { return isNaturallyBefore (a.id, b.id); });
}

// The last "/" segment, or the whole id when it has no "/" or ends with one.
juce::String lastSegment (const juce::String& id)
{
    const auto slash = id.lastIndexOfChar ('/');
    // "Factory/Pad" gives "Pad"; "Pad" and "Pack/" come back whole.
    return slash < 0 || slash == id.length() - 1 ? id : id.substring (slash + 1);
}
} // namespace

PresetEntry PresetLibrary::fallbackEntry()
{
    return { defaultPresetId, "Default", true, false };
}

bool splitPresetPath (const juce::String& id, const juce::String& separator, juce::String& folder, juce::String& name)
{
    if (separator.isEmpty())
        return false;
    const auto p = id.indexOf (separator);
    // The first separator decides the folder and the last decides the name, so "A/B/C" gives "A"
    // and "C"; "/x" (p is 0) and "A/" (p is 1, not below 2 - 1) are refused here.
    if (p <= 0 || p >= id.length() - separator.length())
        return false;
    folder = id.substring (0, p);
    name = id.fromLastOccurrenceOf (separator, false, false);
    return folder.isNotEmpty() && name.isNotEmpty();
}

juce::String presetNameOf (const juce::String& id, const juce::String& separator)
{
    juce::String folder, name;
    return splitPresetPath (id, separator, folder, name) ? name : id;
}

juce::String presetIdForFile (const juce::File& root, const juce::String& folderName, const juce::File& file,
                              const PresetFileForId& fileForId)
{
    const auto fileName = file.getFileName();
    const auto dot = fileName.lastIndexOfChar ('.');
    // dot > 0 keeps a name such as ".orv" whole rather than leaving an empty stem.
    const auto stem = dot > 0 ? fileName.substring (0, dot) : fileName;
    // The stem form is tried first: "Lead.orv" in "Bass" is listed as "Bass/Lead" when that id
    // resolves back to this same file, and only otherwise as "Bass/Lead.orv".
    for (const auto& id : { folderName + "/" + stem, folderName + "/" + fileName })
    {
        const auto named = fileForId ? fileForId (id) : kestrum::presets::getFileForPreset (root, id);
        // An id the resolver refuses yields the empty File and is skipped rather than compared.
        if (named.getFullPathName().isNotEmpty() && named == file)
            return id;
    }
    return {};
}

juce::StringArray scanPresetFiles (const juce::File& root, const juce::String& extension, const PresetFileForId& fileForId)
{
    juce::StringArray ids;
    if (root.getFullPathName().isEmpty() || ! root.isDirectory())
        return ids;

    for (const auto& folder : kestrum::platform::listFolder (root, kestrum::platform::FolderEntries::folders))
    {
        const auto folderName = folder.getFileName().trim();
        if (folderName.isEmpty())
            continue;

        // Only files directly inside each pack folder are looked at; deeper folders are not
        // entered.
        for (const auto& file : kestrum::platform::listFolder (folder, kestrum::platform::FolderEntries::nonFolders))
            if (file.hasFileExtension (extension))
                if (const auto id = presetIdForFile (root, folderName, file, fileForId); id.isNotEmpty())
                    ids.add (id);
    }
    return ids;
}

bool comparePresetEntries (bool defaultFirst, const PresetEntry& a, const PresetEntry& b)
{
    // The default wins only when exactly one of the two is it; otherwise names decide.
    if (defaultFirst && ((a.id == defaultPresetId) != (b.id == defaultPresetId)))
        return a.id == defaultPresetId;
    return isNaturallyBefore (a.name, b.name);
}

PresetLibrary buildPresetLibrary (const juce::File& root, const juce::String& extension, const juce::String& separator,
                                  const std::function<bool (const juce::String&)>& isReadOnly, const PresetFileForId& fileForId)
{
    PresetLibrary library;

    if (root.getFullPathName().isNotEmpty() && root.isDirectory())
    {
        for (const auto& id : scanPresetFiles (root, extension, fileForId))
        {
            juce::String folder, name;
            const auto split = splitPresetPath (id, separator, folder, name);
            PresetEntry entry { id, split ? name : id, isReadOnly != nullptr && isReadOnly (id), false };
            if (split)
                library.folders[folder].push_back (entry);
            else
                library.rootEntries.push_back (entry);
        }
        // erase hands back the next iterator, so the loop advances by itself only when nothing was
        // erased.
        for (auto it = library.folders.begin(); it != library.folders.end();)
            it = it->second.empty() ? library.folders.erase (it) : std::next (it);
    }
    else
    {
        // Missing or non-directory root: the fallback entry is the whole library.
        library.rootEntries.push_back (PresetLibrary::fallbackEntry());
    }

    for (auto& [folder, entries] : library.folders)
    {
        const bool defaultFirst = folder == factoryPackName;
        std::stable_sort (entries.begin(), entries.end(),
                          [defaultFirst] (const PresetEntry& a, const PresetEntry& b) { return comparePresetEntries (defaultFirst, a, b); });
    }
    sortById (library.rootEntries);

    const auto factory = library.folders.find (factoryPackName);
    if (factory != library.folders.end() && ! library.rootEntries.empty())
    {
        // Names in upper case, as the framework compares them ignoring case: a set, for a folder
        // can hold many thousands of files.
        std::unordered_set<juce::String> factoryNames;
        for (const auto& e : factory->second)
            factoryNames.insert (lastSegment (e.id).toUpperCase());
        // A root entry is dropped when its last segment matches that of any Factory entry,
        // ignoring case: root "lead" goes when "Factory/Lead" is listed.
        library.rootEntries.erase (std::remove_if (library.rootEntries.begin(), library.rootEntries.end(),
                                                   [&] (const PresetEntry& e) { return factoryNames.count (lastSegment (e.id).toUpperCase()) > 0; }),
                                   library.rootEntries.end());
    }

    juce::StringArray folderOrder;
    for (const auto& [folder, entries] : library.folders)
        if (folder != userPackName)
            folderOrder.add (folder);
    // Natural order of pack names; User is left out here because it is appended after every other
    // folder.
    std::stable_sort (folderOrder.begin(), folderOrder.end(), isNaturallyBefore);
    if (factory != library.folders.end())
    {
        folderOrder.removeString (factoryPackName);
        // Factory is moved to the front whatever its name sorts as.
        folderOrder.insert (0, factoryPackName);
    }

    std::vector<PresetEntry> readOnlyRoot, writableRoot;
    for (const auto& e : library.rootEntries)
        (e.readOnly ? readOnlyRoot : writableRoot).push_back (e);
    sortById (readOnlyRoot);
    sortById (writableRoot);

    auto append = [&library] (const std::vector<PresetEntry>& entries)
    { library.flatList.insert (library.flatList.end(), entries.begin(), entries.end()); };

    // Read-only root entries always lead flatList, either here or just before Factory, which is
    // first in folderOrder: then Factory, the other packs, User, and writable root entries last.
    if (factory == library.folders.end())
        append (readOnlyRoot);
    for (const auto& folder : folderOrder)
    {
        if (folder == factoryPackName)
            append (readOnlyRoot);
        append (library.folders[folder]);
    }
    if (const auto user = library.folders.find (userPackName); user != library.folders.end())
        append (user->second);
    append (writableRoot);

    // After this flatList is never empty, so repairCurrentPreset always has a first entry to offer
    // for a library built here.
    if (library.flatList.empty())
    {
        library.folders.clear();
        library.rootEntries = { PresetLibrary::fallbackEntry() };
        library.flatList = library.rootEntries;
    }
    return library;
}

juce::String repairCurrentPreset (const PresetLibrary& library, const juce::String& currentId)
{
    // currentId is kept only when an entry has exactly that id, compared with case.
    for (const auto& e : library.flatList)
        if (e.id == currentId)
            return currentId;
    return library.flatList.empty() ? currentId : library.flatList.front().id;
}

juce::String getDisplayName (const juce::String& id, const std::vector<PresetEntry>& flatList, const juce::String& separator)
{
    juce::String folder, name;
    const auto split = splitPresetPath (id, separator, folder, name);
    if (! split)
        name = id;

    int count = 0;
    for (const auto& e : flatList)
    {
        // Names are compared ignoring case, and counting stops at the second match, since two are
        // enough to call the name ambiguous.
        if (presetNameOf (e.id, separator).equalsIgnoreCase (name) && ++count >= 2)
            break;
    }
    if (count >= 2)
        return (split ? folder : juce::String (userPackName)) + juce::String::fromUTF8 (" \xe2\x80\xa2 ") + name;
    return name;
}
} // namespace Orvane::presets
