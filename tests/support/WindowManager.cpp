/*
 * ensureWindowManager holds a function-local static Manager, so openbox is started at most once
 * per process and is killed when statics are destroyed at exit. It is started only when openbox
 * exists and no window manager has announced itself. The Manager's constructor opens its own X
 * connection for this check and closes it before returning. ensureWindowManagerForSelectedTests
 * reads Google Test's filter and calls ensureWindowManager at the first selected test in a suite
 * whose name holds Window.
 */
#include "WindowManager.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fnmatch.h>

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
            // With no display, e.g. DISPLAY unset, started stays false, so nothing is killed at
            // exit.
            if (display == nullptr)
                return;
            if (! hasWindowManager (display) && juce::File ("/usr/bin/openbox").existsAsFile()
                && process.start (juce::StringArray { "/usr/bin/openbox", "--sm-disable" }, 0))
            {
                started = true;
                // Polls every 10 ms for at most 500 rounds, about 5 s, then carries on even if no
                // window manager has announced itself.
                for (int i = 0; i < 500 && ! hasWindowManager (display); ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                // Openbox claims the display before it has finished starting; a window mapped in
                // that moment sometimes keeps the 1 x 1 size JUCE creates it with (then 128 x 128,
                // the window's minimum), and a test would see its content shrunk.
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
            }
            XCloseDisplay (display);
        }

        ~Manager()
        {
            // Only a process this Manager started is killed; a window manager that was already
            // running is left alone.
            if (started)
                process.kill();
        }

        static bool hasWindowManager (Display* display)
        {
            // True asks only for an existing atom: None means no client has created it, so no
            // window manager can have set it.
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
            // Counts as announced only when the root window's property holds at least one window;
            // data is freed whatever the status.
            return status == Success && items > 0;
        }

        juce::ChildProcess process;
        bool started = false;
    };
    static Manager manager;
}
} // namespace kestrum::test

namespace kestrum::test
{
void ensureWindowManagerForSelectedTests()
{
    // The positive patterns of the filter ("A.*:B.c-D.*" selects A.* and B.c).
    const std::string filter = ::testing::GTEST_FLAG (filter);
    const auto positive = juce::StringArray::fromTokens (juce::String (filter).upToFirstOccurrenceOf ("-", false, false), ":", {});

    auto* unitTest = ::testing::UnitTest::GetInstance();
    for (int s = 0; s < unitTest->total_test_suite_count(); ++s)
    {
        const auto* suite = unitTest->GetTestSuite (s);
        // Only suites whose name holds Window are checked.
        if (! juce::String (suite->name()).contains ("Window"))
            continue;
        for (int t = 0; t < suite->total_test_count(); ++t)
        {
            const auto name = std::string (suite->name()) + "." + suite->GetTestInfo (t)->name();
            // fnmatch uses shell wildcards, like the filter's * and ?. The first match starts the
            // window manager and ends the scan.
            for (const auto& pattern : positive)
                if (fnmatch (pattern.toRawUTF8(), name.c_str(), 0) == 0)
                    return ensureWindowManager();
        }
    }
}
} // namespace kestrum::test
