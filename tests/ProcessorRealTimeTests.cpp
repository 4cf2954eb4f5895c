#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

// The audio thread never allocates, frees or locks, whatever the host does between blocks:
// parameters change (including a cabinet selection, which asks for an asynchronous update),
// routings flip and blocks of odd sizes arrive. Runs on its own thread, as a host's audio thread.
TEST (ProcessorRealTime, NoAllocationOrLockWhileParametersRoutingsAndBlockSizesChange)
{
    KestrumAmpAudioProcessor processor;
    const auto set = [&processor] (const char* id, float realValue)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    };

    set ("safeMode", 1.0f);
    set ("unmudOn", 1.0f);
    set ("cabEqBypass", 0.0f);
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    juce::Random rng (3);
    const int sizes[] { 1, 17, 256, 255, 513, 1000, 64, 2048, 3 };

    kestrum::test::RealTimeTally tally;
    std::size_t listenerAllocations = 0;
    const juce::String treble ("ampCh2Treble"), cab2 ("cab2Index"), delayTime ("delayRackTime");
    std::thread audio ([&]
    {
        for (int round = 0; round < 60; ++round)
        {
            // Host-side changes between blocks, as automation would make them.
            set ("monoStereoMode", (float) (round % 2));
            set ("channelSwitch", (float) ((round / 2) % 2));
            set ("ampCh1Bass", rng.nextFloat() * 10.0f);
            set ("ampCh2Presence", rng.nextFloat() * 10.0f);
            set ("eq1k", rng.nextFloat() * 24.0f - 12.0f);
            set ("outputGain", rng.nextFloat() * 12.0f - 6.0f);
            set ("delayRackOn", (float) ((round / 3) % 2));
            set ("reverbRackOn", (float) ((round / 5) % 2));
            set ("chorusRackOn", (float) ((round / 4) % 2));
            set ("tabBypassSfx", (float) ((round / 7) % 2));
            set ("safeMode", (float) ((round / 6) % 2));
            if (round % 10 == 5)
                set ("cab1Index", (float) (1 + round / 10));

            {
                // The parameter listener itself, as host automation reaches it on this thread.
                kestrum::test::ScopedAllocationCounter counter;
                processor.parameterChanged (treble, 0.0f);
                processor.parameterChanged (cab2, 0.0f);
                processor.parameterChanged (delayTime, 0.0f);
                listenerAllocations += counter.allocations() + counter.frees() + counter.locks();
            }

            const int n = sizes[round % (int) std::size (sizes)];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.4f * (rng.nextFloat() - 0.5f));

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
            tally.measure ([&] { processor.processBlock (view, midi); });
        }
    });
    audio.join();

    EXPECT_EQ (tally.allocations, 0u);
    EXPECT_EQ (tally.frees, 0u);
    EXPECT_EQ (tally.locks, 0u);
    EXPECT_EQ (listenerAllocations, 0u);

    processor.releaseResources();
}
