#include "FakeMouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace kestrum::test
{
void clickAtScreenPoint (int x, int y)
{
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}
} // namespace kestrum::test
