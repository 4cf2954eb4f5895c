/*
 * Drives real pointer input through the X server (XTest) for GUI tests: moves, button presses and
 * a read-back of the pointer position. clickAtScreen keeps its own display connection, while the
 * other functions share pointerDisplay's. clickOnScreen raises and focuses the component's window,
 * waits for its bounds to hold still, then clicks the centre converted to physical pixels.
 */
#include "FakeMouse.h"

#include "FakeKeyboard.h"
#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kestrum::test
{
void clickAtScreen (int x, int y)
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    // Button 1 is the left button.
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

namespace
{
Display* pointerDisplay()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void movePointerTo (int x, int y)
{
    if (auto* display = pointerDisplay())
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XFlush (display);
    }
}

void movePointerBy (int dx, int dy)
{
    if (auto* display = pointerDisplay())
    {
        XTestFakeRelativeMotionEvent (display, dx, dy, CurrentTime);
        XFlush (display);
    }
}

void holdLeftButton (bool down)
{
    if (auto* display = pointerDisplay())
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    }
}

juce::Point<int> pointerOnScreen()
{
    auto* display = pointerDisplay();
    if (display == nullptr)
        return {};
    Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Positions are relative to the root window; a failed query leaves them at 0.
    XQueryPointer (display, DefaultRootWindow (display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return { x, y };
}

void clickOnScreen (juce::Component& component)
{
    // Other tests may open windows on the same display at the same time: stay above them.
    if (auto* top = component.getTopLevelComponent(); top != nullptr && top->getPeer() != nullptr)
    {
        top->setAlwaysOnTop (true);
        top->toFront (true);
        focusWindow (top->getWindowHandle());
    }

    // The message loop below may delete the component (a late click closing its dialog): then
    // there is nothing left to click.
    const juce::Component::SafePointer<juce::Component> target (&component);
    auto last = component.getScreenBounds();
    // Needs three unchanged checks in a row, about 90 ms of stillness, but gives up after 100
    // tries (about three seconds) and clicks the last bounds seen.
    for (int settled = 0, tries = 0; settled < 3 && tries < 100; ++tries)
    {
        runMessageLoopFor (30); // fixed on purpose: stillness is seen only over time
        if (target == nullptr)
            return;
        const auto now = target->getScreenBounds();
        settled = now == last ? settled + 1 : 0;
        last = now;
    }
    const auto centre = last.getCentre();
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    // Component bounds are logical; the click is in physical pixels, so a centre of (200, 150) at
    // scale 1.5 clicks (300, 225).
    clickAtScreen (juce::roundToInt ((float) centre.x * scale), juce::roundToInt ((float) centre.y * scale));
}
} // namespace kestrum::test
