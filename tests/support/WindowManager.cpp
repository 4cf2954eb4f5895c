#include "WindowManager.h"

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace kestrum::test
{
void ensureWindowManager()
{
    struct Manager
    {
        Manager()
        {
            auto* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return;
            if (! hasWindowManager (display) && juce::File ("/usr/bin/openbox").existsAsFile()
                && process.start (juce::StringArray { "/usr/bin/openbox", "--sm-disable" }, 0))
            {
                for (int i = 0; i < 500 && ! hasWindowManager (display); ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            XCloseDisplay (display);
        }

        // The window manager is left running: test processes share the display, and one that
        // stopped it on exit would pull it from under another still using it (X then aborts that
        // one with BadAtom). It ends with the display.
        ~Manager() = default;

        static bool hasWindowManager (Display* display)
        {
            const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
            if (check == None)
                return false;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            const auto status = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                                    &format, &items, &remaining, &data);
            if (data != nullptr)
                XFree (data);
            return status == Success && items > 0;
        }

        juce::ChildProcess process;
    };
    static Manager manager;
}
} // namespace kestrum::test
