#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::platform
{
// Milliseconds since some fixed moment, wrapping at 2^32; used for UI animation timing.
// Elapsed times are signed differences of two readings.
juce::uint32 millisecondCounter() noexcept;

// High-resolution counter and its tick rate, for timing the tuner.
juce::int64 highResolutionTicks() noexcept;
juce::int64 highResolutionTicksPerSecond() noexcept;
} // namespace kestrum::platform
