// The real processor stays free of allocation, frees and locks on its audio thread while every
// amp-chain control moves.

#include "AmpRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrum::test::amp;

TEST (AmpChainRealTime, NoAllocationFreeOrLockWhileEverythingMoves)
{
    AmpRig rig;
    rig.set ("shortRoomMix", 0.3f);
    juce::Random rng (3);
    juce::AudioBuffer<float> buffer (2, AmpRig::blockSize);
    juce::MidiBuffer midi;

    const char* switches[] = { "channelSwitch", "pronkPedalOn", "vantoriPedalOn", "tarkoPedalOn", "tarkoPedalType",
                               "tabBypassAmp", "tabBypassCab", "tabBypassPedals", "cab1On", "cab2On", "cab1PhaseFlip",
                               "cab2PhaseFlip", "cabBypass", "ampCh1Bright", "ampCh2Djent", "ampCh1HPF", "ampCh2HPF",
                               "ampCh1SagOn", "ampCh2SagOn", "ampCh1PowerAmp6L6", "ampCh2PowerAmp6L6" };
    const char* knobs[] = { "ampCh1Bass", "ampCh1Mid", "ampCh1Treble", "ampCh1Presence", "ampCh1Depth", "ampCh1Master",
                            "ampCh1Vol1", "ampCh1Vol2", "ampCh2Bass", "ampCh2Mid", "ampCh2Treble", "ampCh2Presence",
                            "ampCh2Depth", "ampCh2Master", "ampCh2Gain", "ampCh2Bloom", "vantoriPedalTone",
                            "vantoriPedalBite", "vantoriPedalDrive", "tarkoPedalDrive", "pronkPedalSnap",
                            "pronkPedalSensitivity", "gateThreshold", "inputGain", "cab1Delay", "cab2Delay", "cab1Vol",
                            "cabBlend", "shortRoomMix", "hpfInputNew", "preampLowPassFreq", "preampHighPassFreq",
                            "ampCh1Output", "ampCh2Output" };

    // Full, tiny, odd and single-sample lengths; b % 7 cycles them, so over 300 blocks each size
    // recurs about 43 times.
    const int sizes[] = { 512, 64, 100, 333, 1, 512, 65 };
    kestrum::test::RealTimeTally tally;

    // Off the message thread, as a host's audio thread would be.
    std::thread audio ([&]
    {
    // Each of the 300 blocks is preceded by four switch flips and four knob moves chosen at
    // random.
    for (int b = 0; b < 300; ++b)
    {
        for (int k = 0; k < 4; ++k)
        {
            auto* p = rig.get().apvts.getParameter (switches[rng.nextInt ((int) std::size (switches))]);
            // A value above 0.5 goes to 0 and anything else to 1, so every pick changes the
            // switch's state.
            p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
            auto* q = rig.get().apvts.getParameter (knobs[rng.nextInt ((int) std::size (knobs))]);
            q->setValueNotifyingHost (rng.nextFloat());
        }
        const int n = sizes[b % (int) std::size (sizes)];
        // This runs outside the measured call, so any allocation setSize makes here is not
        // counted.
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.4f * (rng.nextFloat() - 0.5f));

        // Only processBlock runs inside the tally; parameter writes and buffer filling above are
        // excluded from the counts.
        tally.measure ([&] { rig.get().processBlock (buffer, midi); });
    }
    });
    // Joining first means the tally is read only after the audio thread has stopped writing it.
    audio.join();
    EXPECT_EQ (tally.allocations, 0u);
    EXPECT_EQ (tally.frees, 0u);
    EXPECT_EQ (tally.locks, 0u);
}
