/*
 * Builds the preset menu as a flat list of rows and filters that list for collapsed folders.
 * buildPopupRows counts each entry's last id segment without regard to case, and popupLabel uses
 * those counts to prefix clashing names with their folder. Groups come in a fixed order: factory,
 * then the other packs sorted naturally, then user, followed by the action rows. visiblePopupRows
 * walks the rows once, letting each folder header decide whether the preset rows after it show.
 * popupHeightFor sizes the menu from the visible count.
 */
#include "PopupRows.h"

#include "presets/PresetLocations.h"

#include <algorithm>

namespace Orvane::presets
{
using kestrum::presets::defaultPresetId;
using kestrum::presets::factoryPackName;
using kestrum::presets::userPackName;

// The name is the id's text after its last separator, or the whole id when no separator is given
// or the id contains none. Counts are keyed by the lower-case name, so "Clean" and "clean" clash.
juce::String popupLabel (const PresetEntry& entry, const std::map<juce::String, int>& nameCounts, const juce::String& separator)
{
    const auto name = separator.isNotEmpty() && entry.id.contains (separator) ? entry.id.fromLastOccurrenceOf (separator, false, false)
                                                                              : entry.id;
    const auto it = nameCounts.find (name.toLowerCase());
    // A name missing from the counts, or counted once, shows bare.
    if (it == nameCounts.end() || it->second < 2)
        return name;

    // The prefix is the id's text before its first separator. When the id has no separator or
    // starts with one, the entry's read-only flag picks the factory or user pack name instead.
    // Example: with separator "/", "Rock/Lead", whose "lead" count is 2, shows "Rock", the joining
    // text, then "Lead".
    const auto first = separator.isEmpty() ? -1 : entry.id.indexOf (separator);
    const auto prefix = first > 0 ? entry.id.substring (0, first) : juce::String (entry.readOnly ? factoryPackName : userPackName);
    return prefix + juce::String::fromUTF8 (" \xe2\x80\xa2 ") + name;
}

std::vector<PopupRow> buildPopupRows (const PresetLibrary& library, const juce::String& currentId, const juce::String& separator,
                                      bool withSelectUserIRs, bool withReloadDefaultIRs)
{
    // Names are taken exactly as popupLabel takes them, so counts and labels agree. The count runs
    // over the whole flat list, so names clash across folders too.
    std::map<juce::String, int> counts;
    for (const auto& e : library.flatList)
    {
        const auto name = separator.isNotEmpty() && e.id.contains (separator) ? e.id.fromLastOccurrenceOf (separator, false, false) : e.id;
        ++counts[name.toLowerCase()];
    }

    struct Labelled
    {
        PresetEntry entry;
        juce::String label;
    };
    // Labels each entry once, then sorts by label in natural order; the stable sort keeps list
    // order for equal labels. With defaultFirst, the entry whose id is the default preset id goes
    // before every other entry.
    auto labelled = [&] (const std::vector<PresetEntry>& entries, bool defaultFirst)
    {
        std::vector<Labelled> result;
        for (const auto& e : entries)
            result.push_back ({ e, popupLabel (e, counts, separator) });
        std::stable_sort (result.begin(), result.end(), [defaultFirst] (const Labelled& a, const Labelled& b)
        {
            if (defaultFirst && ((a.entry.id == defaultPresetId) != (b.entry.id == defaultPresetId)))
                return a.entry.id == defaultPresetId;
            return isNaturallyBefore (a.label, b.label);
        });
        return result;
    };

    // Root entries are split by their read-only flag: read-only ones lead the factory group,
    // writable ones follow the user folder's entries.
    std::vector<PresetEntry> readOnlyRoot, writableRoot;
    for (const auto& e : library.rootEntries)
        (e.readOnly ? readOnlyRoot : writableRoot).push_back (e);

    std::vector<PopupRow> rows;
    // A header's key is the folder name that visiblePopupRows looks up; only its shown text is
    // upper-cased.
    auto header = [&rows] (const juce::String& folder) { rows.push_back ({ PopupRow::folderHeader, folder, folder.toUpperCase(), false, false }); };
    // A row is marked current by exact id equality with currentId.
    auto presets = [&rows, &currentId] (const std::vector<Labelled>& entries)
    {
        for (const auto& l : entries)
            rows.push_back ({ PopupRow::preset, l.entry.id, l.label, l.entry.id == currentId, l.entry.readOnly });
    };

    const auto factory = library.folders.find (factoryPackName);
    // The factory header appears only when a factory folder or a read-only root entry exists. Its
    // root entries come before the folder's, and each list is sorted on its own.
    if (factory != library.folders.end() || ! readOnlyRoot.empty())
    {
        header (factoryPackName);
        presets (labelled (readOnlyRoot, true));
        if (factory != library.folders.end())
            presets (labelled (factory->second, true));
    }

    // Other folders are shown in natural order, not in the map's own key order.
    juce::StringArray others;
    for (const auto& [folder, entries] : library.folders)
        if (folder != factoryPackName && folder != userPackName)
            others.add (folder);
    std::stable_sort (others.begin(), others.end(), isNaturallyBefore);
    for (const auto& folder : others)
    {
        header (folder);
        presets (labelled (library.folders.at (folder), false));
    }

    // The user header is always emitted, even when there are no user presets.
    header (userPackName);
    if (const auto user = library.folders.find (userPackName); user != library.folders.end())
        presets (labelled (user->second, false));
    presets (labelled (writableRoot, false));

    // The separator and the save and delete rows always close the menu; the two IR rows are added
    // only when asked for.
    rows.push_back ({ PopupRow::separator, {}, {}, false, false });
    rows.push_back ({ PopupRow::save, {}, "Save Preset", false, false });
    rows.push_back ({ PopupRow::deleteCurrent, {}, "Delete Current Preset", false, false });
    if (withSelectUserIRs)
        rows.push_back ({ PopupRow::selectUserIRs, {}, "Select User IRs", false, false });
    if (withReloadDefaultIRs)
        rows.push_back ({ PopupRow::reloadDefaultIRs, {}, "Reload Default IRs", false, false });
    return rows;
}

std::vector<PopupRow> visiblePopupRows (const std::vector<PopupRow>& rows, const std::map<juce::String, bool>& folderExpanded)
{
    std::vector<PopupRow> visible;
    // Rows before the first header count as open. Each header resets the state from the map, and
    // only preset rows are ever hidden, so the separator and action rows after a collapsed folder
    // still show.
    bool expanded = true;
    for (const auto& row : rows)
    {
        if (row.kind == PopupRow::folderHeader)
        {
            const auto it = folderExpanded.find (row.key);
            expanded = it == folderExpanded.end() || it->second;
            visible.push_back (row);
        }
        else if (row.kind != PopupRow::preset || expanded)
        {
            visible.push_back (row);
        }
    }
    return visible;
}

int popupHeightFor (int visibleRowCount, int rowHeight, int maxVisibleRows)
{
    // The row count is capped at maxVisibleRows, and a fixed 8 is added. Example: 30 rows of 20
    // with a cap of 12 gives 20 × 12 + 8 = 248.
    return rowHeight * juce::jmin (maxVisibleRows, visibleRowCount) + 8;
}
} // namespace Orvane::presets
