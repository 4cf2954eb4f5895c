#pragma once

#include "presets/PresetList.h"

#include <functional>
#include <map>
#include <vector>

namespace Orvane::presets
{
struct PopupRow
{
    enum Kind
    {
        folderHeader = 0,
        preset = 1,
        separator = 2,
        save = 3,
        deleteCurrent = 4,
        selectUserIRs = 5,
        reloadDefaultIRs = 6
    };

    int kind = preset;
    juce::String key;   // preset id, or folder name of a header
    juce::String text;
    bool isCurrent = false;
    bool readOnly = false;
};

// The label of a menu entry: its name, or "<folder> • <name>" when another entry has that name.
juce::String popupLabel (const PresetEntry& entry, const std::map<juce::String, int>& nameCounts, const juce::String& separator);

// The menu's rows: the factory group, every other pack folder, the user group, then the actions.
std::vector<PopupRow> buildPopupRows (const PresetLibrary& library, const juce::String& currentId, const juce::String& separator,
                                      bool withSelectUserIRs, bool withReloadDefaultIRs);

// The rows shown: presets of collapsed folders left out (a folder missing from the map is open).
std::vector<PopupRow> visiblePopupRows (const std::vector<PopupRow>& rows, const std::map<juce::String, bool>& folderExpanded);

// The menu's height for that many visible rows.
int popupHeightFor (int visibleRowCount, int rowHeight, int maxVisibleRows);
} // namespace Orvane::presets
