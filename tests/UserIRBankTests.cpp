/*
 * Tests the user IR bank: it starts as an empty list at generation zero, and each store replaces
 * the whole list and raises the generation by one. A list taken from get() before a later store
 * still reads its own records afterwards. A reader thread that loops over get() while another
 * thread stores only ever sees complete lists.
 */
#include "dsp/UserIRBank.h"

#include <gtest/gtest.h>

#include <thread>

using AmpCore::UserIRBank;

namespace
{
// Builds a one-channel IR whose first sample is value and the rest zero, so tests can tell IRs
// apart by name and first sample.
UserIRBank::IR makeIR (const juce::String& name, int length, float value)
{
    UserIRBank::IR ir;
    ir.samples.setSize (1, length);
    ir.samples.clear();
    ir.samples.setSample (0, 0, value);
    ir.sampleRate = 48000.0;
    ir.name = name;
    ir.path = "/irs/" + name + ".wav";
    return ir;
}
} // namespace

TEST (UserIRBank, StartsEmptyAndEveryStoreBumpsTheGeneration)
{
    UserIRBank bank;
    ASSERT_NE (bank.get(), nullptr);
    EXPECT_TRUE (bank.get()->empty());
    EXPECT_EQ (bank.getGeneration(), 0u);

    std::vector<UserIRBank::IR> two;
    two.push_back (makeIR ("a", 8, 1.0f));
    two.push_back (makeIR ("b", 16, 0.5f));
    AmpCore::storeUserIRBank (bank, std::move (two));
    EXPECT_EQ (bank.getGeneration(), 1u);
    ASSERT_EQ (bank.size(), 2);
    EXPECT_EQ ((*bank.get())[1].name, "b");
    EXPECT_EQ ((*bank.get())[1].samples.getNumSamples(), 16);

    // An empty store still counts as a store: the generation goes from 1 to 2 and the size drops
    // to 0.
    AmpCore::storeUserIRBank (bank, {});
    EXPECT_EQ (bank.getGeneration(), 2u);
    EXPECT_EQ (bank.size(), 0);
}

TEST (UserIRBank, AHeldListOutlivesTheStoreThatReplacesIt)
{
    UserIRBank bank;
    std::vector<UserIRBank::IR> first;
    first.push_back (makeIR ("old", 4, 0.25f));
    AmpCore::storeUserIRBank (bank, std::move (first));

    // held is taken before the second store, so the checks below show it still reads the old
    // record after the bank moves on.
    const auto held = bank.get();
    std::vector<UserIRBank::IR> second;
    second.push_back (makeIR ("new", 4, 0.75f));
    AmpCore::storeUserIRBank (bank, std::move (second));

    ASSERT_EQ (held->size(), 1u);
    EXPECT_EQ ((*held)[0].name, "old");
    EXPECT_FLOAT_EQ ((*held)[0].samples.getSample (0, 0), 0.25f);
    EXPECT_EQ ((*bank.get())[0].name, "new");
}

TEST (UserIRBank, ReadersOnAnotherThreadAlwaysSeeAWholeList)
{
    UserIRBank bank;
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto list = bank.get();
            // Every stored list holds n records all named after n.
            for (const auto& ir : *list)
                if (ir.name != juce::String ((int) list->size()))
                    ++badReads;
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        // n cycles from 1 to 5; for example, round 7 gives n = 3, which is three IRs all named
        // "3", so a list mixed from two stores would show a name that does not match its size.
        const int n = 1 + round % 5;
        std::vector<UserIRBank::IR> irs;
        for (int i = 0; i < n; ++i)
            irs.push_back (makeIR (juce::String (n), 4, 1.0f));
        AmpCore::storeUserIRBank (bank, std::move (irs));
    }
    stop = true;
    reader.join();
    EXPECT_EQ (badReads.load(), 0);
    // Each of the 200 rounds stores exactly once, so the generation ends at 200.
    EXPECT_EQ (bank.getGeneration(), 200u);
}
