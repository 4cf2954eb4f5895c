#include "editor/ModalDialogs.h"
#include "kit/EmbeddedFonts.h"
#include "kit/UiClock.h"
#include "presetbar/PresetDialogs.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using kestrum::test::mouseEventAt;
using kestrum::test::runTimerTicks;
using kestrum::test::runMessageLoopUntil;

// Both dialogs' buttons swing their hover mix over 150 ms of the animation clock, and only of it:
// while that clock stands still the mix does too, however much real time passes.
TEST (DialogButtonHover, MixFollowsTheAnimationClockInOneHundredFiftyMilliseconds)
{
    OrvDialogButton editorButton ("OK", makeMontserratMediumFont (16.0f));
    Orvane::presets::DialogButton presetButton ("Cancel");

    struct Case
    {
        const char* name;
        juce::Component& button; // where the mouse handlers are public
        std::function<float()> mix;
    };
    const Case cases[] = {
        { "editor dialog", editorButton, [&] { return editorButton.getHoverMix(); } },
        { "preset dialog", presetButton, [&] { return presetButton.getHoverMix(); } },
    };

    struct Step
    {
        const char* event;
        juce::uint32 atMs;
        float mix;
    };
    const Step steps[] = {
        { "enter", 0, 0.0f }, { nullptr, 75, 0.5f }, { nullptr, 150, 1.0f },
        { "exit", 150, 1.0f }, { nullptr, 225, 0.5f }, { nullptr, 300, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        uiclock::ScopedManualClock clock { 5000 };
        c.button.setSize (128, 32);

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.atMs);
            clock.set (5000 + step.atMs);
            if (step.event != nullptr)
            {
                const auto event = mouseEventAt (c.button, { 10.0f, 10.0f });
                if (juce::String (step.event) == "enter")
                    c.button.mouseEnter (event);
                else
                    c.button.mouseExit (event);
            }
            EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (c.mix() - step.mix) < 1.0e-4f; }, 3000)) << c.mix();

            if (step.atMs == 75)
            {
                // While the clock stands, the fade's own ticks must not move the mix.
                ASSERT_TRUE (runTimerTicks (4));
                EXPECT_NEAR (c.mix(), 0.5f, 1.0e-4f);
            }
        }
    }
}
