#pragma once

#include <optional>

namespace kestrum::platform
{
// Whether the Return key or the keypad's Enter is down on the keyboard itself, as the display
// server holds it; empty where that cannot be asked. The framework's own key state is built from
// the events it reads, and it takes the release that comes with each repeat of a held key for a
// real one whenever the repeat's press has not arrived yet.
std::optional<bool> isReturnKeyPhysicallyDown();

// Asks the display server to repeat a held key with presses alone, as it can: then no window of
// ours reads a repeat's release, which the framework takes for the key coming up whenever the
// repeat's press has not arrived with it. False where it cannot.
bool askForKeyRepeatsWithoutReleases();
} // namespace kestrum::platform
