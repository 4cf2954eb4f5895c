// The amp chain driven directly: the slicing while a tone control ramps or a channel swap waits,
// the room and the power-amp crossfade.

#include "AmpMeasure.h"
#include "AmpRig.h"
#include "dsp/AmpChain.h"
#include "dsp/PowerAmp.h"
#include "dsp/ShortRoom.h"
#include "dsp/ParameterSnapshot.h"

#include <gtest/gtest.h>

using namespace kestrum::test::amp;

namespace
{
constexpr double fs = 48000.0;

struct DirectChain
{
    explicit DirectChain (int block)
    {
        snapshot.cab1On = snapshot.cab2On = false;
        chain.prepare ({ fs, (juce::uint32) block, 1 });
        chain.setParameters (snapshot, fs);
    }

    std::vector<float> run (std::vector<float> x)
    {
        float* channels[] = { x.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, x.size());
        chain.process (juce::dsp::ProcessContextReplacing<float> (block), snapshot);
        return x;
    }

    ParameterSnapshot snapshot;
    AmpChain chain;
};
} // namespace

TEST (AmpChainSlicing, ABlockWhileATonControlRampsEqualsItsSixtyFourSampleSlices)
{
    DirectChain whole (512), sliced (512);
    const auto in = sine (512 * 8, 0.05, 440.0, fs);

    for (int b = 0; b < 8; ++b)
    {
        if (b == 2)
            for (auto* c : { &whole, &sliced })
            {
                c->snapshot.bass = 9.0f;
                c->chain.setParameters (c->snapshot, fs);
            }

        const std::vector<float> block (in.begin() + b * 512, in.begin() + (b + 1) * 512);
        const auto a = whole.run (block);
        if (b <= 2)
        {
            // The block that gives the new target runs whole: the ramp starts inside it.
            sliced.run (block);
            continue;
        }
        std::vector<float> b64;
        for (int s = 0; s < 512; s += 64)
        {
            const auto part = sliced.run (std::vector<float> (block.begin() + s, block.begin() + s + 64));
            b64.insert (b64.end(), part.begin(), part.end());
        }
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a[(size_t) i], b64[(size_t) i]) << "block " << b << " sample " << i;
    }
}

TEST (AmpChainSlicing, NoToneSlicingWhileTheAmpRestsBypassedYetAWaitingChannelSwapSlices)
{
    // A tone ramp left unfinished by the amp bypass must not keep cutting blocks while the amp
    // rests bypassed; a waiting channel swap still does, so it follows its fade-out closely.
    DirectChain c (512);
    const auto in = sine (512 * 40, 0.1, 12000.0, fs);
    int block = 0;
    auto next = [&]
    {
        auto out = c.run (std::vector<float> (in.begin() + block * 512, in.begin() + (block + 1) * 512));
        ++block;
        return out;
    };

    for (int i = 0; i < 4; ++i)
        next();
    c.snapshot.tabBypassAmp = true;
    c.chain.setParameters (c.snapshot, fs);
    next();
    c.snapshot.bass = 10.0f; // its ramp starts while the bypass still fades
    c.chain.setParameters (c.snapshot, fs);
    for (int i = 0; i < 6; ++i)
        next();

    EXPECT_EQ (c.chain.callLength (512, c.snapshot), 512);
    auto ampBack = c.snapshot;
    ampBack.tabBypassAmp = false;
    EXPECT_EQ (c.chain.callLength (512, ampBack), AmpChain::sliceLength);

    c.snapshot.channelSwitch = true;
    c.chain.setParameters (c.snapshot, fs);
    EXPECT_EQ (c.chain.callLength (512, c.snapshot), AmpChain::sliceLength);
    std::vector<float> out;
    for (int i = 0; i < 4; ++i)
    {
        const auto o = next();
        out.insert (out.end(), o.begin(), o.end());
    }
    // Fade-out ends at 1440 samples; the swap comes with the slice at 1472, not the block at 1536.
    for (int i = 1440; i < 1472; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << "sample " << i;
    EXPECT_GT (std::abs (out[1473]) + std::abs (out[1474]), 0.0f);
    EXPECT_EQ (c.chain.callLength (512, c.snapshot), 512);
}

TEST (AmpChainSlicing, AChannelSwitchInLongBlocksRunsAsInSixtyFourSampleBlocks)
{
    // However long the blocks, the swap comes with the first 64-sample slice after the fade-out,
    // so the output is that of 64-sample blocks, bit for bit, instead of a silence to the block end.
    const int switchAt = 8192, total = 4 * 8192;
    std::vector<float> in ((size_t) total);
    for (int i = 0; i < total; ++i)
        in[(size_t) i] = (float) (0.2 * std::sin (2.0 * pi * 110.0 * i / fs) + 0.05 * std::sin (2.0 * pi * 330.0 * i / fs + 1.0)
                                  + 0.02 * std::sin (2.0 * pi * 1210.0 * i / fs));

    const auto render = [&] (int blockSize)
    {
        DirectChain c (blockSize);
        std::vector<float> out;
        for (int start = 0; start < total; start += blockSize)
        {
            if (start == switchAt)
            {
                c.snapshot.channelSwitch = true;
                c.chain.setParameters (c.snapshot, fs);
            }
            const auto o = c.run (std::vector<float> (in.begin() + start, in.begin() + start + blockSize));
            out.insert (out.end(), o.begin(), o.end());
        }
        return out;
    };

    const auto reference = render (64);
    for (const int blockSize : { 128, 512, 1024, 4096, 8192 })
    {
        const auto out = render (blockSize);
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (out[(size_t) i], reference[(size_t) i]) << "block size " << blockSize << ", sample " << i;
    }
}

TEST (AmpShortRoom, SizeFollowsAJumpAtOnceAndAtZeroTheSignalPassesBitIdentical)
{
    kestrum::amp::ShortRoom room;
    room.prepare (fs);
    room.setMix (0.0f);
    EXPECT_NEAR (room.parameters().roomSize, 0.08f, 1.0e-6f);
    room.setMix (1.0f); // one automation jump
    EXPECT_NEAR (room.parameters().roomSize, 0.5f, 1.0e-6f);
    room.setMix (0.5f);
    EXPECT_NEAR (room.parameters().roomSize, std::pow (0.5f, 1.6f) * 0.42f + 0.08f, 1.0e-6f);

    // Back to 0: after the 23 ms ramp the block passes untouched.
    room.setMix (0.0f);
    std::vector<float> scratch (512);
    const auto in = sine (512, 0.3, 997.0, fs);
    for (int b = 0; b < 4; ++b)
    {
        auto x = in;
        room.process (x.data(), scratch.data(), 512, 0.0f);
        if (b < 3)
            continue;
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (x[(size_t) i], in[(size_t) i]);
    }
}

TEST (AmpPowerAmp, TypeSwitchCrossfadesLinearlyOverTwentyFiveMilliseconds)
{
    kestrum::amp::PowerAmp amp;
    const int n = 256;
    amp.prepare (fs, n);
    const int fade = (int) std::floor (0.025 * fs);
    std::vector<float> x (n), copy (n);
    const float level = 0.2f;

    auto block = [&] (bool is6973)
    {
        std::fill (x.begin(), x.end(), level);
        amp.process (x.data(), copy.data(), n, 5.0f, false, is6973);
        return x;
    };
    for (int i = 0; i < 200; ++i)
        block (false); // the "6973" filters settle on the constant
    const double el84 = kestrum::amp::PowerAmp::el84 (level, kestrum::amp::PowerAmp::drive1 (5.0f, false), false);
    EXPECT_NEAR (block (false)[0], el84, 1.0e-6);

    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
    {
        const auto o = block (true);
        out.insert (out.end(), o.begin(), o.end());
    }
    const double other = out.back();
    ASSERT_GT (std::abs (other - el84), 0.01);
    for (int k : { 0, fade / 4, fade / 2, fade - 2 })
        EXPECT_NEAR (out[(size_t) k], el84 + (other - el84) * (k + 1) / fade, 1.0e-4) << "sample " << k;
    // The oversampled curves round in their last bits even on a constant.
    EXPECT_NEAR (out[(size_t) fade], out.back(), 1.0e-6);
}
