#include "FakeMouse.h"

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
} // namespace kestrum::test
