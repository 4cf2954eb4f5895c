#include "kit/UiAnimations.h"

#include <gtest/gtest.h>

namespace
{
// Every test starts and ends with empty registries and its own clock.
class UiAnimations : public ::testing::Test
{
protected:
    void SetUp() override { clearAll(); }
    void TearDown() override { clearAll(); }

    static void clearAll()
    {
        hoverFadeRegistry().clear();
        clickFlashRegistry().clear();
        crossFadeRegistry().clear();
    }

    // One editor timer tick: the clock moves, then the registries are ticked.
    void tick (int ms = 16)
    {
        clock.advance (ms);
        tickHoverFades ((float) ms / 1000.0f);
    }

    uiclock::ScopedManualClock clock { 5000 };
};
} // namespace

TEST_F (UiAnimations, HoverMixRisesInTenTicksAndFallsWhenReleased)
{
    juce::Component c;
    setHoverForced (c, true);

    std::vector<float> mixes;
    for (int i = 0; i < 10; ++i)
    {
        tick();
        mixes.push_back (getHoverMix (&c, false));
    }

    EXPECT_NEAR (mixes[0], 0.016f / 0.15f, 1e-4f);
    EXPECT_LT (mixes[8], 1.0f);
    EXPECT_FLOAT_EQ (mixes[9], 1.0f);

    setHoverForced (c, false);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_FLOAT_EQ (getHoverMix (&c, true), 0.0f);
}

TEST_F (UiAnimations, HoverFadesAdvanceOncePerTickOfTimeWhateverTheNumberOfEditors)
{
    juce::Component c;
    setHoverForced (c, true);

    // Three editors tick at the same moment: the mix moves as for one.
    clock.advance (16);
    for (int editor = 0; editor < 3; ++editor)
        tickHoverFades (0.016f);
    EXPECT_NEAR (getHoverMix (&c, false), 0.016f / 0.15f, 1e-4f);

    // Two editors whose 16 ms timers interleave 8 ms apart: together they cover real time only.
    for (int i = 0; i < 4; ++i)
    {
        clock.advance (8);
        tickHoverFades (0.016f);
    }
    EXPECT_NEAR (getHoverMix (&c, false), 0.048f / 0.15f, 1e-4f);

    // After a pause the step is bounded by what the editor passes (its 0.1 s clamp).
    clock.advance (2000);
    tickHoverFades (0.1f);
    EXPECT_NEAR (getHoverMix (&c, false), juce::jmin (1.0f, (0.048f + 0.1f) / 0.15f), 1e-4f);
}

TEST_F (UiAnimations, HoverTargetsAndFallbacks)
{
    juce::Component unregistered;
    EXPECT_EQ (getHoverMix (&unregistered, true), 1.0f);
    EXPECT_EQ (getHoverMix (&unregistered, false), 0.0f);
    EXPECT_EQ (hoverBlendedColour (juce::Colours::black, juce::Colours::white, &unregistered, true), juce::Colours::white);

    // Forced through setHoverForced registers with children included; a later register keeps it.
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    setHoverForced (child, true);
    registerHoverFade (&child, false);
    ASSERT_NE (findHoverEntry (&child), nullptr);
    EXPECT_TRUE (findHoverEntry (&child)->includeChildren);
    EXPECT_EQ (hoverFadeRegistry().size(), 1u);

    // A registered component answers with its mix whatever the fallback says.
    EXPECT_EQ (getHoverMix (&child, true), 0.0f);

    // A disabled parent pulls a forced child down to 0.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (getHoverMix (&child, false), 1.0f);
    parent.setEnabled (false);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ (getHoverMix (&child, true), 0.0f);
}

TEST_F (UiAnimations, DeadComponentsAreDroppedOnTheNextWalk)
{
    auto doomed = std::make_unique<juce::Component>();
    juce::Component survivor;
    registerHoverFade (doomed.get(), false);
    registerHoverFade (&survivor, false);
    triggerClickFlash (doomed.get());
    startColourFade (doomed.get(), juce::Colours::red, juce::Colours::blue, 150);
    doomed.reset();

    tick();
    tickClickFlashes();
    tickCrossFades();

    ASSERT_EQ (hoverFadeRegistry().size(), 1u);
    EXPECT_EQ (hoverFadeRegistry()[0].component.get(), &survivor);
    EXPECT_TRUE (clickFlashRegistry().empty());
    EXPECT_TRUE (crossFadeRegistry().empty());
}

TEST_F (UiAnimations, ClickFlashRisesFallsAndRestarts)
{
    juce::Component c;
    triggerClickFlash (&c);

    const std::pair<int, float> timeline[] = { { 0, 0.0f }, { 25, 0.5f }, { 50, 1.0f }, { 200, 0.5f }, { 350, 0.0f }, { 400, 0.0f } };
    const auto start = clock.get();
    for (auto [ms, alpha] : timeline)
    {
        clock.set (start + (uiclock::Millis) ms);
        EXPECT_NEAR (getClickFlashAlpha (&c), alpha, 1e-5f) << ms << " ms";
    }

    // The finished flash is dropped by the next tick; a running one stays.
    tickClickFlashes();
    EXPECT_EQ (findClickFlashEntry (&c), nullptr);

    triggerClickFlash (&c);
    clock.advance (200);
    tickClickFlashes();
    ASSERT_NE (findClickFlashEntry (&c), nullptr);

    // A second trigger 200 ms in restarts the rise.
    triggerClickFlash (&c);
    EXPECT_EQ (getClickFlashAlpha (&c), 0.0f);
    clock.advance (25);
    EXPECT_NEAR (getClickFlashAlpha (&c), 0.5f, 1e-5f);
    EXPECT_EQ (clickFlashRegistry().size(), 1u);
}

TEST_F (UiAnimations, TimelinesSurviveTheMillisecondCounterWrap)
{
    juce::Component c;
    clock.set (0xFFFFFFFFu - 20u);  // 21 ms before the counter wraps to 0
    triggerClickFlash (&c);
    startTextCrossFade (&c, "+", "-", 150);

    clock.advance (50);  // the reading is now 29
    EXPECT_NEAR (getClickFlashAlpha (&c), 1.0f, 1e-5f);

    clock.advance (25);
    juce::String from, to;
    float progress = -1.0f;
    ASSERT_TRUE (getTextCrossFade (&c, from, to, progress));
    EXPECT_NEAR (progress, 0.5f, 1e-5f);

    // A start taken exactly when the counter reads 0 still runs.
    clock.set (0);
    triggerClickFlash (&c);
    clock.set (25);
    EXPECT_NEAR (getClickFlashAlpha (&c), 0.48f, 0.03f);
}

TEST_F (UiAnimations, CrossFadesReportProgressUntilTheirEnd)
{
    juce::Component c;
    startTextCrossFade (&c, "+", "-", 150);
    clock.advance (75);

    juce::String from, to;
    float progress = -1.0f;
    ASSERT_TRUE (getTextCrossFade (&c, from, to, progress));
    EXPECT_EQ (from, "+");
    EXPECT_EQ (to, "-");
    EXPECT_NEAR (progress, 0.5f, 1e-5f);

    juce::Colour colour = juce::Colours::green;
    EXPECT_TRUE (getColourFade (&c, colour));  // a text fade reports its (transparent) colours too

    clock.advance (75);
    from = "untouched";
    EXPECT_FALSE (getTextCrossFade (&c, from, to, progress));
    EXPECT_EQ (from, "untouched");
    tickCrossFades();
    EXPECT_EQ (findCrossFadeEntry (&c), nullptr);

    // A duration of 0 or less runs for 1 ms.
    startTextCrossFade (&c, "a", "b", 0);
    EXPECT_EQ (findCrossFadeEntry (&c)->durationMs, 1);
    EXPECT_TRUE (getTextCrossFade (&c, from, to, progress));
    clock.advance (1);
    EXPECT_FALSE (getTextCrossFade (&c, from, to, progress));
}

TEST_F (UiAnimations, ColourAndTextFadesReplaceEachOther)
{
    juce::Component c;
    startTextCrossFade (&c, "+", "-", 150);
    startColourFade (&c, juce::Colours::black, juce::Colours::white, 100);
    ASSERT_EQ (crossFadeRegistry().size(), 1u);

    clock.advance (50);
    juce::Colour colour;
    ASSERT_TRUE (getColourFade (&c, colour));
    EXPECT_EQ (colour, juce::Colours::black.interpolatedWith (juce::Colours::white, 0.5f));
    juce::String from, to;
    float progress = 0.0f;
    EXPECT_FALSE (getTextCrossFade (&c, from, to, progress));

    // A text fade over a colour fade keeps the colours, replaces the texts.
    startTextCrossFade (&c, "x", "y", 100);
    EXPECT_EQ (findCrossFadeEntry (&c)->fromColour, juce::Colours::black);
    EXPECT_TRUE (getTextCrossFade (&c, from, to, progress));
    EXPECT_EQ (to, "y");
}

TEST_F (UiAnimations, ForgettingARootRemovesItsSubtreeAndKeepsTheOrderOfOthers)
{
    juce::Component editor, page, knob, other1, other2;
    editor.addAndMakeVisible (page);
    page.addAndMakeVisible (knob);

    for (auto* c : { &other1, &knob, &editor, &other2, &page })
    {
        registerHoverFade (c, false);
        triggerClickFlash (c);
        startColourFade (c, juce::Colours::black, juce::Colours::white, 150);
    }

    forgetUiAnimationsUnder (&editor);

    auto expectOthers = [&] (const auto& registry)
    {
        ASSERT_EQ (registry.size(), 2u);
        EXPECT_EQ (registry[0].component.get(), &other1);
        EXPECT_EQ (registry[1].component.get(), &other2);
    };
    expectOthers (hoverFadeRegistry());
    expectOthers (clickFlashRegistry());
    expectOthers (crossFadeRegistry());
}
