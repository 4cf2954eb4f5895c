#include "dsp/RoomReverb.h"

#include <gtest/gtest.h>

#include <vector>

// The short room's reverb stands in for juce::Reverb's mono path and must give its samples bit
// for bit: through settled and gliding settings, a reset, a second preparation, odd block sizes
// and rates down to lines shorter than a run.
TEST (RoomReverb, GivesJucesMonoReverbSamplesBitForBit)
{
    // At low rates the shortest allpass is shorter than a run of 64 samples.
    for (const auto rate : { 2000.0, 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        juce::Reverb reference;
        kestrum::amp::RoomReverb room;
        reference.setSampleRate (rate);
        room.setSampleRate (rate);

        juce::Random random (3);
        std::vector<float> a (700), b (700);

        for (int block = 0; block < 400; ++block)
        {
            if (block % 50 == 0)
            {
                juce::Reverb::Parameters p;
                p.roomSize = random.nextFloat();
                p.damping = random.nextFloat();
                p.wetLevel = random.nextFloat();
                p.dryLevel = block % 100 == 0 ? 0.0f : random.nextFloat();
                p.width = random.nextFloat();
                p.freezeMode = block == 250 ? 1.0f : 0.0f;
                reference.setParameters (p);
                room.setParameters (p);
            }

            if (block == 300)
            {
                reference.reset();
                room.reset();
            }

            if (block == 350)
            {
                reference.setSampleRate (rate);
                room.setSampleRate (rate);
            }

            const auto n = 1 + random.nextInt (700);

            for (int i = 0; i < n; ++i)
                a[(size_t) i] = b[(size_t) i] = random.nextFloat() - 0.5f;

            reference.processMono (a.data(), n);
            room.processMono (b.data(), n);

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << rate << " Hz, block " << block << ", sample " << i;
        }
    }
}
