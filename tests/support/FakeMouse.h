#pragma once

#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum::test
{
// A real left click through the X server (XTest) at a screen position in physical pixels.
void clickAtScreen (int x, int y);

// The pieces of a real drag through the X server: the pointer to a screen position or moved by
// some pixels from where it is, and the left button pressed or let go.
void movePointerTo (int x, int y);
void movePointerBy (int dx, int dy);
void holdLeftButton (bool down);
// Where the X server has the pointer now, in physical pixels.
juce::Point<int> pointerOnScreen();

// Puts the component's window on top, waits until it is mapped, focused and has stopped moving
// (the window manager places it after it opens), then clicks the component's centre for real;
// no click when the component is deleted while it waits.
void clickOnScreen (juce::Component&);

// Clicks the component for real until done() holds, at most three times: a window another test
// raised at that moment on the shared display can take one click. False when done() never held.
// A click handled late on a loaded machine may delete the component (a dialog closing): it is then
// never clicked again, only waited on.
template <typename Predicate>
bool clickOnScreenUntil (juce::Component& component, Predicate&& done)
{
    const juce::Component::SafePointer<juce::Component> target (&component);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (target == nullptr)
            return runMessageLoopUntil (done, 1500);
        clickOnScreen (*target);
        if (runMessageLoopUntil (done, 1500))
            return true;
    }
    return false;
}
} // namespace kestrum::test
