#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
// Amp-channel state machine: a requested change fades the chain out over 30 ms, swaps the
// channel at the start of the next call (a 64-sample slice while a swap waits) and fades back
// in. Every later stage runs the channel held here, not the requested one, so a swap never
// happens mid-signal.
class ChannelSwitch
{
public:
    ChannelSwitch();

    void prepare (double sampleRate);
    void reset() noexcept;

    // Call at the start of every call with the requested channel (true = CRUNCH). Returns true
    // when the current channel was (re)established, so the channel's voicing must be rebuilt.
    bool update (bool requestedCrunch) noexcept;

    // Applies the fade after every other stage.
    void applyFade (float* data, int n) noexcept;

    // True from the call that sees a new request until the swap: the chain then runs short
    // slices, so the swap follows the end of the fade-out closely whatever the block length.
    bool awaitsSwap (bool requestedCrunch) const noexcept { return started && (switching || requestedCrunch != current); }

    bool isCrunch() const noexcept { return current; }
    bool isSwitching() const noexcept { return switching; }
    bool hasStarted() const noexcept { return started; }
    const Ramp& fade() const noexcept { return fadeRamp; }

private:
    bool started = false;
    bool current = false;
    bool switching = false;
    bool pending = false;
    Ramp fadeRamp;
};
} // namespace kestrum::amp
