#include "EditorShortcuts.h"

EditorShortcut findEditorShortcut (const juce::KeyPress& key, bool shortcutsEnabled) noexcept
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return EditorShortcut::none;

    // Upper-casing makes 't' and 'T' match the same case.
    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
    {
        case 'T': return EditorShortcut::toggleTuner;
        case 'I': return EditorShortcut::toggleAdvancedCard;
        default: break;
    }

    // Worked example: with shortcuts off, 'c' misses the first switch and returns none here.
    if (! shortcutsEnabled)
        return EditorShortcut::none;

    switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()))
    {
        case 'M': return EditorShortcut::toggleChannel;
        case 'P': return EditorShortcut::showPedals;
        case 'A': return EditorShortcut::showAmps;
        case 'C': return EditorShortcut::showCabs;
        case 'S': return EditorShortcut::showSfx;
        default: return EditorShortcut::none;
    }
}

namespace
{
const juce::Identifier shortcutsProperty { "uiShortcutsEnabled" };
}

bool getShortcutsEnabled (const juce::ValueTree& tree)
{
    // The var is cast to bool when present. An absent property counts as on.
    return tree.hasProperty (shortcutsProperty) ? (bool) tree.getProperty (shortcutsProperty) : true;
}

void setShortcutsEnabled (juce::ValueTree& tree, bool enabled)
{
    tree.setProperty (shortcutsProperty, enabled, nullptr);
}
