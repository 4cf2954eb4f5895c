#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum::test
{
// Counts the times a key goes down in a window, the server's repeats of a held key included. The
// framework tells the focused component and each one above it, with their listeners, until one
// claims the change; the dialogs claim none, so the window's own listener hears every press.
class KeyDownsInWindow : private juce::KeyListener
{
public:
    explicit KeyDownsInWindow (juce::Component& anyComponentOfTheWindow)
        : window (*anyComponentOfTheWindow.getTopLevelComponent())
    {
        window.addKeyListener (this);
    }

    ~KeyDownsInWindow() override { window.removeKeyListener (this); }

    // Handles what arrives until the window has heard `count` more presses, for at most five seconds.
    bool waitForMore (int count)
    {
        const auto target = downs + count;
        return runMessageLoopUntil ([&] { return downs >= target; }, 5000);
    }

private:
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        if (isKeyDown)
            ++downs;
        return false;
    }

    juce::Component& window;
    int downs = 0;
};
} // namespace kestrum::test
