/*
 * Mouse release, key press and command message each raise userClick only while the base handler
 * runs, so click callbacks fired from them see isUserClick() true.
 */
#include "UserClickAwareButton.h"

void UserClickAwareButton::mouseUp (const juce::MouseEvent& e)
{
    const juce::ScopedValueSetter<bool> set (userClick, true);
    juce::TextButton::mouseUp (e);
}

// Button::triggerClick arrives here as a posted command message.
void UserClickAwareButton::handleCommandMessage (int commandId)
{
    const juce::ScopedValueSetter<bool> set (userClick, true);
    juce::TextButton::handleCommandMessage (commandId);
}

bool UserClickAwareButton::keyPressed (const juce::KeyPress& key)
{
    const juce::ScopedValueSetter<bool> set (userClick, true);
    return juce::TextButton::keyPressed (key);
}
