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
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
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
    clickAtScreen (juce::roundToInt ((float) centre.x * scale), juce::roundToInt ((float) centre.y * scale));
}
} // namespace kestrum::test
