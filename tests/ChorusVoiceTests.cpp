#include "dsp/ChorusVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <vector>

// The rack chorus's voice stands in for JUCE's chorus at full wet: with the rate and depth gliding,
// settled, after a reset, over odd block sizes and with the sweep reaching its shortest delay, it
// gives its samples to within what its cheaper LFO sine allows, and the same bits however the
// audio is split into blocks.
TEST (ChorusVoice, GivesJucesFullyWetChorusSamplesAndTheSameBitsInAnyBlocks)
{
    // The LFO's sine is within 3e-7 of the library's; the sweep (at most 20 ms times half the
    // depth) turns that into at most 3e-6 ms of delay. The interpolated output moves by that delay
    // times the largest step between neighbouring line samples (the noise's 1 plus the feedback's
    // share, under 1.5), and the feedback carries each error on at under 0.3 a sample.
    const auto tolerance = [] (double rate)
    { return (float) (20.0 * 0.5 * 3.0e-7 * rate / 1000.0 * 1.5 / (1.0 - 0.3)); };

    for (const auto rate : { 44100.0, 48000.0 })
    {
        constexpr int maximumBlock = 512;
        juce::dsp::Chorus<float> reference;
        kestrum::dsp::ChorusVoice voice, split;
        reference.prepare ({ rate, (juce::uint32) maximumBlock, 1 });
        voice.prepare (rate, maximumBlock);
        split.prepare (rate, maximumBlock);

        const auto configure = [&] (float hz, float depth, float centreMs, float feedback)
        {
            reference.setRate (hz);
            reference.setDepth (depth);
            reference.setCentreDelay (centreMs);
            reference.setFeedback (feedback);
            reference.setMix (1.0f);
            voice.setRate (hz);
            voice.setDepth (depth);
            voice.setCentreDelay (centreMs);
            voice.setFeedback (feedback);
            split.setRate (hz);
            split.setDepth (depth);
            split.setCentreDelay (centreMs);
            split.setFeedback (feedback);
        };

        configure (0.15f, 0.25f, 25.0f, 0.25f);
        reference.reset();
        voice.reset();
        split.reset();

        juce::Random random (5);
        std::vector<float> a (maximumBlock), b (maximumBlock), c (maximumBlock);

        for (int block = 0; block < 600; ++block)
        {
            if (block % 40 == 0)
            {
                // Every other change centres the sweep at 1 to 2 ms, so deep settings press it against its 1 ms floor.
                const auto centre = (block % 80 == 40 ? 1.0f : 25.0f) + random.nextFloat();
                configure (0.02f + 9.0f * random.nextFloat(), random.nextFloat(), centre, 0.25f + 0.05f * random.nextFloat());
            }

            if (block == 300)
            {
                reference.reset();
                voice.reset();
                split.reset();
            }

            const auto n = 1 + random.nextInt (maximumBlock);

            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = c[(size_t) i] = random.nextFloat() - 0.5f;

            float* channels[] = { a.data() };
            juce::dsp::AudioBlock<float> referenceBlock (channels, 1, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
            voice.process (b.data(), n);
            const auto first = n / 3;
            split.process (c.data(), first);
            split.process (c.data() + first, n - first);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (a[(size_t) i], b[(size_t) i], tolerance (rate)) << rate << " Hz, block " << block << ", sample " << i;
                ASSERT_EQ (b[(size_t) i], c[(size_t) i]) << rate << " Hz, block " << block << ", sample " << i;
            }
        }
    }
}
