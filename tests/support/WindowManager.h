#pragma once

namespace kestrum::test
{
// Starts openbox on the test display once per process (when present) and waits until it has
// announced itself, so JUCE finds the window manager's atoms it asks for; a bare Xvfb lacks them
// and X aborts the process with BadAtom. Call before the first window opens. Stopped at exit.
void ensureWindowManager();

// The same, from main() before JUCE opens the display, when the test filter selects a test of a
// suite whose name holds "Window" (those open real windows).
void ensureWindowManagerForSelectedTests();
} // namespace kestrum::test
