/*
 * Tests the ParameterReactionFlags lookup table and its signalling across threads. It checks which
 * parameter IDs are watched and which ParameterReaction each one maps to. It also checks that
 * raising flags from another thread folds repeats into one bit per reaction, without allocating or
 * locking. takeAll returns the collected bits and clears them.
 */
#include "editor/ParameterReactionFlags.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using Flags = ParameterReactionFlags;

TEST (ParameterReactionFlags, WatchesSixteenIdsThatAllExistAndMapEachToItsReaction)
{
    const auto& ids = Flags::watchedParameterIds();
    EXPECT_EQ (ids.size(), 16);

    struct Case
    {
        const char* id;
        ParameterReaction reaction;
    };
    // ParameterReaction::count is the answer for any ID that is not watched, including inputGain
    // and the empty string.
    const Case cases[] = {
        { "channelSwitch", ParameterReaction::channel },
        { "ampCh2PowerAmp6L6", ParameterReaction::powerAmpCaption },
        { "tabBypassAmp", ParameterReaction::tabBypassAmp },
        { "tabBypassCab", ParameterReaction::tabBypass },
        { "unmudOn", ParameterReaction::cabinetEq },
        { "delayRackDivision", ParameterReaction::delayTime },
        { "monoStereoMode", ParameterReaction::monoStereo },
        { "inputGain", ParameterReaction::count },
        { "", ParameterReaction::count },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Flags::reactionFor (c.id), c.reaction) << c.id;

    // Every watched ID must name a real parameter of the processor, so renaming one in the layout
    // fails here.
    KestrumAmpAudioProcessor processor;
    for (const auto& id : ids)
        EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
}

TEST (ParameterReactionFlags, ManyChangesFromAnotherThreadCollapseIntoOneReactionEachWithoutAllocating)
{
    Flags flags;
    kestrum::test::RealTimeTally tally;
    // inputGain is unwatched and raises nothing. delayRackTime and delayRackDivision share the
    // delayTime reaction, and tabBypassSfx maps to tabBypass.
    const juce::String automated[] = { "delayRackTime", "delayRackDivision", "tabBypassSfx", "inputGain" };

    std::thread audio ([&]
    {
        for (int i = 0; i < 1000; ++i)
            tally.measure ([&] { flags.raise (automated[i % 4]); });
    });
    // Joining before takeAll makes every raise from the audio thread visible to this one.
    audio.join();

    EXPECT_EQ (tally.allocations, 0u);
    EXPECT_EQ (tally.locks, 0u);
    // Only two bits remain after 1000 raises, and a second takeAll returns 0 because the first one
    // cleared them.
    EXPECT_EQ (flags.takeAll(), Flags::bit (ParameterReaction::delayTime) | Flags::bit (ParameterReaction::tabBypass));
    EXPECT_EQ (flags.takeAll(), 0u);
}
