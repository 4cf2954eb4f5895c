#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button that knows whether the click it is sending comes from the user (a mouse release,
// a key or triggerClick) rather than from a parameter attachment following the host, which
// clicks its button too.
class UserClickAwareButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;
    bool isUserClick() const noexcept { return userClick; }
    void mouseUp (const juce::MouseEvent&) override;
    void handleCommandMessage (int commandId) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    bool userClick = false;
};
