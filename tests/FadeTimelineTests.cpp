#include "kit/FadeTimeline.h"

#include <gtest/gtest.h>

namespace
{
using Phase = FadeTimeline::Phase;

enum class Act { advance, flash, fadeIn, show, release, hold };

struct Step
{
    int atMs;  // from the start, on a clock that wraps past 2^32 on the way
    Act act;
    Phase phase;
    float alpha;
};

const char* name (Act a)
{
    switch (a)
    {
        case Act::advance: return "advance";
        case Act::flash:   return "flash";
        case Act::fadeIn:  return "fadeIn";
        case Act::show:    return "show";
        case Act::release: return "release";
        case Act::hold:    return "hold";
    }
    return "?";
}
} // namespace

// 50 ms fade-in, 100 ms hold, 100 ms fade-out, ticked at uneven times as a loaded timer would.
TEST (FadeTimeline, PhasesStartAtTheTickThatSeesThePreviousOneEnd)
{
    uiclock::ScopedManualClock clock (0xffffff01u);
    const auto start = clock.get();
    FadeTimeline t (50, 100, 100);

    const Step steps[] = {
        { 0, Act::flash, Phase::fadingIn, 0.0f },
        { 25, Act::advance, Phase::fadingIn, 0.5f },
        { 49, Act::advance, Phase::fadingIn, 0.98f },
        { 60, Act::advance, Phase::holding, 1.0f },    // a late tick: the hold starts here
        { 159, Act::advance, Phase::holding, 1.0f },
        { 160, Act::advance, Phase::fadingOut, 1.0f },
        { 210, Act::advance, Phase::fadingOut, 0.5f },
        // Retriggered during the fade-out: from nothing again.
        { 210, Act::fadeIn, Phase::fadingIn, 0.0f },
        { 235, Act::advance, Phase::fadingIn, 0.5f },
        { 260, Act::advance, Phase::shown, 1.0f },
        { 5000, Act::advance, Phase::shown, 1.0f },
        { 5000, Act::release, Phase::holding, 1.0f },
        { 5100, Act::advance, Phase::fadingOut, 1.0f },
        { 5199, Act::advance, Phase::fadingOut, 0.01f },
        { 5200, Act::advance, Phase::hidden, 0.0f },
        // Released during the fade-in: the fade-in finishes, then the hold.
        { 6000, Act::fadeIn, Phase::fadingIn, 0.0f },
        { 6010, Act::advance, Phase::fadingIn, 0.2f },
        { 6010, Act::release, Phase::fadingIn, 0.2f },
        { 6050, Act::advance, Phase::holding, 1.0f },
        { 6150, Act::advance, Phase::fadingOut, 1.0f },
        // Shown at once during the fade-out, then held straight from a fade-in: the alpha stays
        // where the fade-in left it until the fade-out starts from full.
        { 6200, Act::show, Phase::shown, 1.0f },
        { 7000, Act::fadeIn, Phase::fadingIn, 0.0f },
        { 7010, Act::advance, Phase::fadingIn, 0.2f },
        { 7010, Act::hold, Phase::holding, 0.2f },
        { 7110, Act::advance, Phase::fadingOut, 0.2f },
        { 7160, Act::advance, Phase::fadingOut, 0.5f },
    };

    for (const auto& s : steps)
    {
        clock.set (start + (uiclock::Millis) s.atMs);
        switch (s.act)
        {
            case Act::advance: t.advance (clock.get()); break;
            case Act::flash:   t.flash (clock.get()); break;
            case Act::fadeIn:  t.fadeIn (clock.get()); break;
            case Act::show:    t.show(); break;
            case Act::release: t.release (clock.get()); break;
            case Act::hold:    t.hold (clock.get()); break;
        }
        EXPECT_EQ (t.getPhase(), s.phase) << name (s.act) << " at " << s.atMs;
        EXPECT_NEAR (t.getAlpha(), s.alpha, 1.0e-4f) << name (s.act) << " at " << s.atMs;
    }
}

TEST (FadeTimeline, ZeroLengthsStepThroughOnePhasePerTickAndAFadeInMayBeGivenItsOwnLength)
{
    FadeTimeline instant (0, 0, 0);
    instant.flash (10);
    EXPECT_TRUE (instant.advance (10));
    EXPECT_EQ (instant.getPhase(), Phase::holding);
    EXPECT_FLOAT_EQ (instant.getAlpha(), 1.0f);
    EXPECT_FALSE (instant.advance (10));
    EXPECT_EQ (instant.getPhase(), Phase::fadingOut);
    EXPECT_TRUE (instant.advance (10));
    EXPECT_TRUE (instant.isHidden());
    EXPECT_FLOAT_EQ (instant.getAlpha(), 0.0f);

    FadeTimeline t (50, 100, 100);
    t.fadeIn (1000, 200);
    t.advance (1100);
    EXPECT_NEAR (t.getAlpha(), 0.5f, 1.0e-4f);
    t.fadeIn (2000);
    t.advance (2025);
    EXPECT_NEAR (t.getAlpha(), 0.5f, 1.0e-4f);
}
