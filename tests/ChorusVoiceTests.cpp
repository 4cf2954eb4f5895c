#include "dsp/ChorusVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <vector>

// The rack chorus's voice stands in for JUCE's chorus at full wet and must give its samples bit
// for bit: with the rate and depth gliding, settled, after a reset, over odd block sizes and with
// the sweep reaching its shortest delay.
TEST (ChorusVoice, GivesJucesFullyWetChorusSamplesBitForBit)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        constexpr int maximumBlock = 512;
        juce::dsp::Chorus<float> reference;
        kestrum::dsp::ChorusVoice voice;
        reference.prepare ({ rate, (juce::uint32) maximumBlock, 1 });
        voice.prepare (rate, maximumBlock);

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
        };

        configure (0.15f, 0.25f, 25.0f, 0.25f);
        reference.reset();
        voice.reset();

        juce::Random random (5);
        std::vector<float> a (maximumBlock), b (maximumBlock);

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
            }

            const auto n = 1 + random.nextInt (maximumBlock);

            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = random.nextFloat() - 0.5f;

            float* channels[] = { a.data() };
            juce::dsp::AudioBlock<float> referenceBlock (channels, 1, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (referenceBlock));
            voice.process (b.data(), n);

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << rate << " Hz, block " << block << ", sample " << i;
        }
    }
}
