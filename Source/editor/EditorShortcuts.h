#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a key press does in the editor. Letters match in either case; a letter held with Ctrl,
// Cmd or Alt is never a shortcut, so the host's own Ctrl+S, Ctrl+C, Ctrl+A ... keep working.
enum class EditorShortcut
{
    none,
    toggleTuner,          // T, always
    toggleChannel,        // M, shortcuts on
    showPedals,           // P, shortcuts on
    toggleAdvancedCard,   // I, always
    showAmps,             // A, shortcuts on
    showCabs,             // C, shortcuts on
    showSfx               // S, shortcuts on
};

EditorShortcut findEditorShortcut (const juce::KeyPress& key, bool shortcutsEnabled) noexcept;

// The "uiShortcutsEnabled" property of a state tree: true when absent.
bool getShortcutsEnabled (const juce::ValueTree& tree);
void setShortcutsEnabled (juce::ValueTree& tree, bool enabled);
