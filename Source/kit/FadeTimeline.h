#pragma once

#include "UiClock.h"

// The alpha of a transient display (a knob's value text, a value bubble, a status line): a fade-in
// from nothing, a stay at full alpha (until released, or a fixed hold), a fade-out. Each phase
// starts at the advance() that sees the previous one end, as a timer-driven animation does; a fade
// counts as done once its alpha is within 0.001 of its end. Readings come from uiclock. Message
// thread only.
class FadeTimeline
{
public:
    enum class Phase
    {
        hidden,    // alpha 0
        fadingIn,  // alpha rising over the fade-in
        shown,     // kept until release() or hold()
        holding,   // hold time running
        fadingOut  // alpha falling from 1 over the fade-out
    };

    FadeTimeline (int fadeInMs, int holdMs, int fadeOutMs) noexcept;

    // Fades in from nothing and stays shown; lengthMs overrides the fade-in time for this once.
    void fadeIn (uiclock::Millis nowMs) noexcept { fadeIn (nowMs, fadeInMs); }
    void fadeIn (uiclock::Millis nowMs, int lengthMs) noexcept;
    // Fades in, holds and fades out with no further call.
    void flash (uiclock::Millis nowMs) noexcept;
    // Full alpha at once, shown.
    void show() noexcept;
    // Alpha 0, hidden.
    void hide() noexcept;
    // The hold starts now; a running fade-in finishes first and the hold starts at full alpha.
    void release (uiclock::Millis nowMs) noexcept;
    // The hold starts now whatever runs; the alpha stays where it is until the fade-out.
    void hold (uiclock::Millis nowMs) noexcept;

    // Moves on to nowMs. Returns true when a fade ran (the alpha may have changed).
    bool advance (uiclock::Millis nowMs) noexcept;

    Phase getPhase() const noexcept { return phase; }
    bool isHidden() const noexcept { return phase == Phase::hidden; }
    float getAlpha() const noexcept { return alpha; }

private:
    void enter (Phase newPhase, uiclock::Millis nowMs) noexcept;

    int fadeInMs, holdMs, fadeOutMs;
    int runningFadeInMs = 0;
    bool holdAfterFadeIn = false;
    Phase phase = Phase::hidden;
    float alpha = 0.0f;
    uiclock::Millis phaseStartMs = 0;
};
