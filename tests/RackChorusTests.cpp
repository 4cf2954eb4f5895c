/*
 * Tests the rack chorus through a rig that keeps a parameter snapshot, hands it to the unit on
 * each update and runs stereo buffers through it block by block, with an optional hook that gets
 * each block's start sample and may change the snapshot and update again. ChorusRig fixes the
 * per-block order the tests depend on: a pending pre/post move is applied first, and the unit
 * processes only while active. modulationRate recovers a voice's LFO rate from the output alone,
 * by tracking the phase of a steady tone and searching for its strongest wobble.
 */
#include "RackTestHelpers.h"
#include "dsp/RackChorus.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>

using namespace kestrum::test::rack;

namespace
{
struct ChorusRig : UnitRig<RackChorus>
{
    RackChorus& chorus = unit;

    // Every test starts with the chorus switched on and placed Pre (false), so only the setting
    // under test changes.
    ChorusRig()
    {
        snap.chorusRackOn = true;
        snap.chorusRackPrePost = false;
    }

    void pushParameters() override { chorus.setParameters (snap); }

    // Pending moves first, then the unit while active, as the rack does.
    void processBlock (juce::dsp::AudioBlock<float> b) override
    {
        chorus.applyPendingPrePost();
        // Skipping inactive units matches the rack: once switch-off has faded, blocks pass
        // untouched, which SwitchOffFadesThenStopsRunning checks sample for sample.
        if (chorus.isActive())
            chorus.process (b);
    }
};

// Frequency of the slow phase wobble a chorus voice puts on a steady tone: the phase against the
// input tone, taken once per tone period, then the strongest component between lo and hi Hz.
double modulationRate (const std::vector<float>& out, double toneHz, int from, double lo, double hi)
{
    // At 48 kHz a 200 Hz tone gives 240 samples, a whole number, so each frame spans exactly one
    // cycle of the tone.
    const auto period = (int) std::lround (rate / toneHz);
    std::vector<double> phase;
    double previous = 0.0;

    for (int start = from; start + period <= (int) out.size(); start += period)
    {
        // Correlating one period with a complex exponential at the tone frequency gives the
        // output's phase against the input tone for that frame.
        std::complex<double> acc;
        for (int i = start; i < start + period; ++i)
            acc += (double) out[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * toneHz * i / rate);

        auto p = std::arg (acc);
        // Unwraps against the previous frame, which starts at 0, so a wobble crossing ±π stays a
        // smooth curve instead of jumping by 2π.
        while (p - previous > juce::MathConstants<double>::pi) { p -= juce::MathConstants<double>::twoPi; }
        while (p - previous < -juce::MathConstants<double>::pi) { p += juce::MathConstants<double>::twoPi; }
        previous = p;
        phase.push_back (p);
    }

    // Removing the mean drops the constant phase offset of the voice's average delay, which would
    // otherwise add power at every trial frequency.
    double mean = 0.0;
    for (auto p : phase) mean += p;
    mean /= (double) phase.size();

    // One phase value per tone period, so the frame rate equals the tone frequency: 200 frames per
    // second in the test.
    const auto frameRate = rate / period;
    double bestHz = lo, bestPower = -1.0;

    // A plain DFT of the phase track in 1 mHz steps: 4.5 to 6.7 Hz is about 2201 trials; the
    // strict comparison keeps the lower frequency on a tie.
    for (double hz = lo; hz <= hi; hz += 0.001)
    {
        std::complex<double> acc;
        for (size_t k = 0; k < phase.size(); ++k)
            acc += (phase[k] - mean) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * (double) k / frameRate);

        if (std::norm (acc) > bestPower)
        {
            bestPower = std::norm (acc);
            bestHz = hz;
        }
    }

    return bestHz;
}
} // namespace

TEST (RackChorus, SwitchOnWaitsDryWhileTheVoicesFill)
{
    ChorusRig rig;
    rig.snap.chorusRackMix = 1.0f;
    auto s = noise (samples (0.2), 0.5f, 21);
    const auto input = s;
    rig.update();
    // 0.039 s is 1872 samples at 48 kHz; for all of them both channels must equal the input
    // exactly.
    EXPECT_EQ (rig.chorus.getSwitchOnWait(), samples (0.039));
    rig.run (s);

    for (int i = 0; i < samples (0.039); ++i)
        ASSERT_TRUE (s.left[(size_t) i] == input.left[(size_t) i] && s.right[(size_t) i] == input.right[(size_t) i]) << i;

    // then the wet share fades in over 20 ms: by 80 ms the output is the chorus, not the input
    double difference = 0.0;
    for (int i = samples (0.08); i < s.size(); ++i)
        difference += std::abs (s.left[(size_t) i] - input.left[(size_t) i]);
    // The mean absolute difference over the tail must exceed 0.05, so the fully wet output is
    // clearly not the input.
    EXPECT_GT (difference / (s.size() - samples (0.08)), 0.05);
}

TEST (RackChorus, TheTwoVoicesRunAtTheirOwnRates)
{
    ChorusRig rig;
    rig.snap.chorusRackMix = 1.0f;
    rig.snap.chorusRackRate = 5.0f;  // voices at 5.5 Hz and 5.7225 Hz
    rig.snap.chorusRackDepth = 0.1f;
    // Eight seconds give about 44 wobble cycles; measuring from 0.5 s skips the switch-on wait and
    // fade.
    auto s = sine (samples (8.0), 0.3f, 200.0);
    rig.update();
    rig.run (s);

    EXPECT_FLOAT_EQ (rig.chorus.getVoiceRate (0), 5.5f);
    EXPECT_FLOAT_EQ (rig.chorus.getVoiceRate (1), 5.7225f);
    EXPECT_NEAR (modulationRate (s.left, 200.0, samples (0.5), 4.5, 6.7), 5.5, 0.03);
    EXPECT_NEAR (modulationRate (s.right, 200.0, samples (0.5), 4.5, 6.7), 5.7225, 0.03);

    // After raising the depth, 0.1 s of silence with an update before every block must bring both
    // voice depths to the new value.
    rig.snap.chorusRackDepth = 1.0f;
    Stereo settle (samples (0.1));
    rig.run (settle, [&] (int) { rig.update(); });
    EXPECT_FLOAT_EQ (rig.chorus.getVoiceDepth (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.chorus.getVoiceDepth (1), 1.0f);
}

TEST (RackChorus, MixZeroGivesTheInputBitForBit)
{
    ChorusRig rig;
    rig.snap.chorusRackMix = 0.0f;
    auto s = noise (samples (1.0), 0.7f, 4);
    const auto input = s;
    rig.update();
    rig.run (s);
    // At mix 0 the unit still runs; its output equals its input bit for bit.
    EXPECT_TRUE (rig.chorus.isActive());

    // after the mix has glided from its prepared 0.5 to 0
    for (int i = samples (0.05); i < s.size(); ++i)
        ASSERT_TRUE (s.left[(size_t) i] == input.left[(size_t) i] && s.right[(size_t) i] == input.right[(size_t) i]) << i;
}

TEST (RackChorus, MonoAndStereoInputsSetTheRightVoiceBlend)
{
    ChorusRig rig;
    auto mono = sine (samples (0.1), 0.3f, 300.0);
    rig.update();
    rig.run (mono);
    EXPECT_FLOAT_EQ (rig.chorus.getBlendTarget(), 0.05f);

    auto stereo = noise (samples (0.1), 0.3f, 8);
    rig.run (stereo);
    EXPECT_FLOAT_EQ (rig.chorus.getBlendTarget(), 0.2f);
    EXPECT_EQ (rig.chorus.getShortDelaySamples(), 22); // 0.45 ms at 48 kHz
}

TEST (RackChorus, NonFiniteInputNeverReachesTheOutputAndTheVoicesRecover)
{
    for (float mix : { 1.0f, 0.5f })
    {
        ChorusRig rig;
        rig.snap.chorusRackMix = mix;
        auto s = noise (samples (1.0), 0.5f, 12);
        const auto burst = samples (0.3);
        for (int i = burst; i < burst + 100; ++i)
        {
            // The left channel alternates NaN and negative infinity while the right gets positive
            // infinity on even samples, for 100 samples from 0.3 s.
            s.left[(size_t) i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
            if (i % 2 == 0)
                s.right[(size_t) i] = std::numeric_limits<float>::infinity();
        }

        rig.update();
        rig.run (s);
        ASSERT_TRUE (allFinite (s)) << mix;
        // the voices keep producing a wet signal after the bad samples have passed
        EXPECT_GT (rms (s.left, samples (0.6), s.size()), 0.1) << mix;
        EXPECT_GT (rms (s.right, samples (0.6), s.size()), 0.1) << mix;
    }
}

TEST (RackChorus, PrePostMoveWaitsForSilenceAndTakesTheLastRequest)
{
    // Applies each (block, post) request by an update at that block and returns the first block at
    // which the hook sees the position flip, or -1; finalPost receives the position at the end.
    const auto blocksUntilMoved = [] (const std::vector<std::pair<int, bool>>& requests, bool& finalPost)
    {
        ChorusRig rig;
        rig.snap.chorusRackMix = 0.6f;
        rig.update(); // switch-on: "Pre" applied at once
        EXPECT_FALSE (rig.chorus.isPost());
        auto warm = noise (samples (0.2), 0.3f, 2);
        rig.run (warm);

        auto s = noise (samples (0.3), 0.3f, 3);
        int block = 0, movedAt = -1;
        // After warm-up the chorus sits at Pre, so any change of isPost marks the deferred move.
        const auto startPost = rig.chorus.isPost();
        rig.run (s, [&] (int)
                 {
                     for (const auto& r : requests)
                         if (r.first == block)
                         {
                             rig.snap.chorusRackPrePost = r.second;
                             rig.update();
                         }

                     if (movedAt < 0 && rig.chorus.isPost() != startPost)
                         movedAt = block;
                     ++block;
                 });
        finalPost = rig.chorus.isPost();
        return movedAt;
    };

    // 35 ms of fade-out is 1680 samples: after 7 blocks of 256 the move runs at the start of the
    // eighth, which the hook sees before the ninth (index 8).
    bool post = false;
    EXPECT_EQ (blocksUntilMoved ({ { 0, true } }, post), 8);
    EXPECT_TRUE (post);

    // Two changes within 35 ms: one move, to the last requested position.
    EXPECT_EQ (blocksUntilMoved ({ { 0, true }, { 2, false }, { 4, true } }, post), 8);
    EXPECT_TRUE (post);
}

TEST (RackChorus, FirstPositionAfterPrepareAppliesAtOnce)
{
    ChorusRig rig;
    rig.snap.chorusRackPrePost = true;
    rig.update();
    EXPECT_TRUE (rig.chorus.isPost());
    EXPECT_FALSE (rig.chorus.isMovePending());
}

TEST (RackChorus, SwitchOffFadesThenStopsRunning)
{
    ChorusRig rig;
    rig.snap.chorusRackMix = 1.0f;
    auto s = noise (samples (0.4), 0.3f, 6);
    const auto input = s;
    rig.update();
    rig.run (s, [&] (int start)
             {
                 // Switches off at block 40 and checks from block 50, leaving ten blocks for the
                 // fade-out before exact pass-through is required.
                 if (start == 40 * blockSize)
                 {
                     rig.snap.chorusRackOn = false;
                     rig.update();
                 }
             });
    EXPECT_FALSE (rig.chorus.isActive());
    for (int i = 50 * blockSize; i < s.size(); ++i)
        ASSERT_EQ (s.left[(size_t) i], input.left[(size_t) i]) << i;
}

TEST (RackChorus, AudioThreadWorkAllocatesNothing)
{
    ChorusRig rig;
    auto s = noise (samples (1.0), 0.5f, 1);
    int block = 0;
    kestrum::test::ScopedAllocationCounter counter;
    rig.update();
    rig.run (s, [&] (int)
             {
                 ++block;
                 // The rate sweeps 0.1 to 3.9 Hz, pre/post flips every 30 blocks and the unit
                 // toggles every 70; the counter covers the updates, processing and reset alike.
                 rig.snap.chorusRackRate = 0.1f + (float) (block % 20) * 0.2f;
                 if (block % 30 == 0) rig.snap.chorusRackPrePost = ! rig.snap.chorusRackPrePost;
                 if (block % 70 == 0) rig.snap.chorusRackOn = ! rig.snap.chorusRackOn;
                 rig.update();
             });
    rig.chorus.reset();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}
