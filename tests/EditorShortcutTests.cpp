/*
 * Checks findEditorShortcut, which turns a key press and the shortcut switch into an
 * EditorShortcut, and the get and set functions that keep that switch on a ValueTree. 't' and 'i'
 * work whatever the switch says. The tab and channel letters work only while it is on. Letter case
 * and shift make no difference, while any ctrl, command or alt press is always left to the host.
 */
#include "editor/EditorShortcuts.h"

#include <gtest/gtest.h>

TEST (EditorShortcuts, LettersInEitherCaseFollowTheShortcutSwitch)
{
    struct Case
    {
        char letter;
        EditorShortcut whenOn, whenOff;
    };
    const Case cases[] = {
        { 't', EditorShortcut::toggleTuner, EditorShortcut::toggleTuner },
        { 'i', EditorShortcut::toggleAdvancedCard, EditorShortcut::toggleAdvancedCard },
        { 'm', EditorShortcut::toggleChannel, EditorShortcut::none },
        { 'p', EditorShortcut::showPedals, EditorShortcut::none },
        { 'a', EditorShortcut::showAmps, EditorShortcut::none },
        { 'c', EditorShortcut::showCabs, EditorShortcut::none },
        { 's', EditorShortcut::showSfx, EditorShortcut::none },
        { 'x', EditorShortcut::none, EditorShortcut::none },
        { '1', EditorShortcut::none, EditorShortcut::none },
    };

    // Each letter is tried as its lowercase and uppercase code, with and without shift, which
    // makes four presses per case. For '1', toUpperCase returns the same code.
    for (const auto& c : cases)
        for (auto code : { (int) c.letter, (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) c.letter) })
            for (auto shift : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier) })
            {
                const juce::KeyPress key (code, shift, 0);
                EXPECT_EQ (findEditorShortcut (key, true), c.whenOn) << (char) code;
                EXPECT_EQ (findEditorShortcut (key, false), c.whenOff) << (char) code;
            }
}

TEST (EditorShortcuts, LettersHeldWithCtrlCmdOrAltStayWithTheHost)
{
    // The ctrl plus shift entry shows that adding shift does not turn a held ctrl back into a
    // shortcut.
    const int modifiers[] = { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::commandModifier,
                              juce::ModifierKeys::altModifier,
                              juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier };
    for (auto mods : modifiers)
        for (auto letter : { 's', 'c', 'a', 'p', 't', 'm', 'i', 'S', 'T' })
            for (auto enabled : { true, false })
                EXPECT_EQ (findEditorShortcut (juce::KeyPress (letter, juce::ModifierKeys (mods), 0), enabled), EditorShortcut::none)
                    << letter << " with modifiers " << mods;
}

TEST (EditorShortcuts, TheSwitchLivesOnTheStateTreeAndDefaultsOn)
{
    // A new tree has no uiShortcutsEnabled property, so the switch reads as on.
    juce::ValueTree tree ("KestrumAmpParameters");
    EXPECT_TRUE (getShortcutsEnabled (tree));
    setShortcutsEnabled (tree, false);
    EXPECT_FALSE (getShortcutsEnabled (tree));
    // The property is stored as false; otherwise the default argument true would have been
    // returned.
    EXPECT_FALSE ((bool) tree.getProperty ("uiShortcutsEnabled", true));
    setShortcutsEnabled (tree, true);
    EXPECT_TRUE (getShortcutsEnabled (tree));
}
