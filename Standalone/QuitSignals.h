#pragma once

#include <functional>

namespace juce::kestrum_standalone
{
// Turns SIGINT, SIGTERM and SIGHUP into a call on the message thread (through a self-pipe: the
// handler only writes one byte), so Ctrl-C, a system kill and a closed terminal take the same quit
// path as the window and the processor state is saved. A SIGHUP ignored at start (nohup) stays
// ignored. Installing again replaces the callback, and an empty one takes the signals and ignores
// them; removal restores the defaults.
void installQuitSignalHandlers (std::function<void()> onQuitRequested);
void removeQuitSignalHandlers();
} // namespace juce::kestrum_standalone
