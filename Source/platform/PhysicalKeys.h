#pragma once

#include <optional>

namespace kestrum::platform
{
// Whether the Return key or the keypad's Enter is down on the keyboard itself, as the display
// server holds it; empty where that cannot be asked. The framework's own key state is built from
// the events it reads, and it takes the release that comes with each repeat of a held key for a
// real one whenever the repeat's press has not arrived yet.
std::optional<bool> isReturnKeyPhysicallyDown();
} // namespace kestrum::platform
