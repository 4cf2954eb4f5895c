/*
 * Thin forwards to the framework's Time counters, so timing code reads each clock through one
 * place.
 */
#include "PlatformClock.h"

namespace kestrum::platform
{
juce::uint32 millisecondCounter() noexcept { return juce::Time::getMillisecondCounter(); }
juce::int64 highResolutionTicks() noexcept { return juce::Time::getHighResolutionTicks(); }
juce::int64 highResolutionTicksPerSecond() noexcept { return juce::Time::getHighResolutionTicksPerSecond(); }
} // namespace kestrum::platform
