/*
 * Moves a display's alpha through phases. The starters set a phase and its start time, and
 * advance() works the alpha out from the time since that start, moving on once a phase ends.
 * holdAfterFadeIn carries a flash, or a release made mid-fade, into a hold once full alpha is
 * reached; show, hide and hold clear it.
 */
#include "FadeTimeline.h"

namespace
{
float rampUp (juce::int32 elapsedMs, int lengthMs) noexcept
{
    // The fraction of the fade that is done, from 0 to 1: 40 ms into 100 ms gives 0.4. A zero or
    // negative length counts as finished at once.
    return lengthMs > 0 ? juce::jlimit (0.0f, 1.0f, (float) elapsedMs / (float) lengthMs) : 1.0f;
}
} // namespace

FadeTimeline::FadeTimeline (int fadeIn, int hold, int fadeOut) noexcept
    : fadeInMs (fadeIn), holdMs (hold), fadeOutMs (fadeOut)
{
}

void FadeTimeline::enter (Phase newPhase, uiclock::Millis nowMs) noexcept
{
    phase = newPhase;
    phaseStartMs = nowMs;
}

void FadeTimeline::fadeIn (uiclock::Millis nowMs, int lengthMs) noexcept
{
    runningFadeInMs = lengthMs;
    holdAfterFadeIn = false;
    alpha = 0.0f;
    enter (Phase::fadingIn, nowMs);
}

void FadeTimeline::flash (uiclock::Millis nowMs) noexcept
{
    fadeIn (nowMs);
    // Set after fadeIn, which clears it, so this fade-in ends in holding rather than shown.
    holdAfterFadeIn = true;
}

void FadeTimeline::show() noexcept
{
    holdAfterFadeIn = false;
    alpha = 1.0f;
    phase = Phase::shown;
}

void FadeTimeline::hide() noexcept
{
    holdAfterFadeIn = false;
    alpha = 0.0f;
    phase = Phase::hidden;
}

void FadeTimeline::release (uiclock::Millis nowMs) noexcept
{
    // During a fade-in the hold waits until full alpha; in any other phase it starts now.
    if (phase == Phase::fadingIn)
        holdAfterFadeIn = true;
    else
        hold (nowMs);
}

void FadeTimeline::hold (uiclock::Millis nowMs) noexcept
{
    holdAfterFadeIn = false;
    enter (Phase::holding, nowMs);
}

bool FadeTimeline::advance (uiclock::Millis nowMs) noexcept
{
    const auto elapsed = uiclock::elapsed (nowMs, phaseStartMs);

    switch (phase)
    {
        case Phase::hidden:
        case Phase::shown:
            return false;

        case Phase::fadingIn:
            alpha = rampUp (elapsed, runningFadeInMs);
            // Snaps to 1 within 0.001 so rounding cannot leave the fade just short. The next phase
            // starts at this reading, not at the exact end time.
            if (alpha >= 0.999f)
            {
                alpha = 1.0f;
                enter (holdAfterFadeIn ? Phase::holding : Phase::shown, nowMs);
                holdAfterFadeIn = false;
            }
            return true;

        case Phase::holding:
            // The fade-out starts at this reading; the alpha first changes at the next advance.
            if (elapsed >= holdMs)
                enter (Phase::fadingOut, nowMs);
            return false;

        case Phase::fadingOut:
            // Counts down from 1: 150 ms into a 300 ms fade-out gives 0.5, and a zero-length
            // fade-out goes straight to 0.
            alpha = fadeOutMs > 0 ? 1.0f - rampUp (elapsed, fadeOutMs) : 0.0f;
            if (alpha <= 0.001f)
            {
                alpha = 0.0f;
                phase = Phase::hidden;
            }
            return true;
    }
    return false;
}
