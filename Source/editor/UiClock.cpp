/*
 * Reads UI milliseconds from the newest live manual clock, else the platform counter, and never
 * returns zero; manual clocks nest, each restoring the one it replaced when destroyed.
 */
#include "UiClock.h"

#include "platform/PlatformClock.h"

namespace uiclock
{
namespace
{
ScopedManualClock* manualClock = nullptr;
}

Millis now() noexcept
{
    const auto reading = manualClock != nullptr ? manualClock->get() : kestrum::platform::millisecondCounter();
    return reading == 0 ? 1u : reading;
}

ScopedManualClock::ScopedManualClock (Millis startMs) noexcept
    : current (startMs), previous (manualClock)
{
    manualClock = this;
}

ScopedManualClock::~ScopedManualClock()
{
    manualClock = previous;
}
} // namespace uiclock
