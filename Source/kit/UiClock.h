#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The one millisecond clock of the editor's animations. Readings wrap at 2^32 (about 49.7 days);
// elapsed times are taken as the wrapped difference read back as a signed 32-bit count, so a fade
// started just before the wrap still ends on time. A stored start of 0 means "nothing runs", so
// the clock never hands out 0.
namespace uiclock
{
using Millis = juce::uint32;

// The current reading (never 0).
Millis now() noexcept;

// now - start as a signed count of milliseconds, correct across the counter's wrap.
inline juce::int32 elapsed (Millis nowMs, Millis startMs) noexcept
{
    return static_cast<juce::int32> (static_cast<juce::uint32> (nowMs - startMs));
}

// Changes whenever the clock is replaced, so that stored readings of another clock can be told
// apart.
juce::uint32 generation() noexcept;

// A reading kept for later together with the clock it came from: against another clock it
// measures nothing.
struct Reading
{
    Millis ms = 0; // 0: none taken
    juce::uint32 clock = 0;

    static Reading take (Millis nowMs = now()) noexcept { return { nowMs, generation() }; }

    // Milliseconds since the reading; none when no reading was taken or the clock was replaced since.
    std::optional<juce::int32> elapsedSince (Millis nowMs = now()) const noexcept
    {
        if (ms == 0 || clock != generation())
            return std::nullopt;
        return elapsed (nowMs, ms);
    }
};

// Replaces the clock while alive (tests drive animations through it). Not nestable across threads;
// message thread only, like everything that reads the clock.
class ScopedManualClock
{
public:
    explicit ScopedManualClock (Millis startMs = 1000) noexcept;
    ~ScopedManualClock();

    void set (Millis ms) noexcept { current = ms; }
    void advance (juce::int64 ms) noexcept { current = static_cast<Millis> (static_cast<juce::int64> (current) + ms); }
    Millis get() const noexcept { return current; }

private:
    Millis current;
    ScopedManualClock* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedManualClock)
};
} // namespace uiclock
