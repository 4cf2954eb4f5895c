#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// Text the system hands over (a link's target, a resolved path, an environment value) as a
// String, or nothing when its bytes up to the terminating zero are not well-formed UTF-8: the
// framework's strings trust their bytes, and a copy sized for fewer of them overruns its buffer.
std::optional<juce::String> checkedSystemText (const char* text);
} // namespace kestrum::platform
