/*
 * Supplies the UI millisecond clock, read from the innermost ScopedManualClock if one exists and
 * otherwise from the platform counter. A generation count is bumped whenever a manual clock is
 * installed or removed.
 */
#include "UiClock.h"

#include "platform/PlatformClock.h"

namespace uiclock
{
namespace
{
ScopedManualClock* manualClock = nullptr;
juce::uint32 clockGeneration = 0;
}

juce::uint32 generation() noexcept
{
    return clockGeneration;
}

Millis now() noexcept
{
    const auto reading = manualClock != nullptr ? manualClock->get() : kestrum::platform::millisecondCounter();
    // 0 is mapped to 1 because UiAnimations treats a start time of 0 as never started.
    return reading == 0 ? 1u : reading;
}

ScopedManualClock::ScopedManualClock (Millis startMs) noexcept
    : current (startMs), previous (manualClock)
{
    manualClock = this;
    ++clockGeneration;
}

ScopedManualClock::~ScopedManualClock()
{
    // Each instance restores the clock it replaced, so nested instances must end in reverse order
    // of creation.
    manualClock = previous;
    ++clockGeneration;
}
} // namespace uiclock
