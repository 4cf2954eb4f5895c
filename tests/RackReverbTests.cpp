/*
 * Tests the reverb unit on its own: predelay timing, the dry wait after switch-on, and bit-exact
 * pass-through at zero mix or once switched off and faded. It also covers how energy and the two
 * cores' decay settings follow the decay and tail knobs, recovery of a core whose output turns
 * non-finite, NaN input, and allocation-free processing. ReverbRig wraps the unit in the shared
 * UnitRig. Its snapshot starts with the reverb on, fully wet, with no predelay and the filters
 * wide open. Tests change snap fields and call update, which reaches setParameters through the
 * pushParameters override.
 */
#include "RackTestHelpers.h"
#include "dsp/RackReverb.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace kestrum::test::rack;

namespace
{
struct ReverbRig : UnitRig<RackReverb>
{
    // Alias so tests can write rig.reverb rather than the rig's generic unit member.
    RackReverb& reverb = unit;

    ReverbRig()
    {
        snap.reverbRackOn = true;
        snap.reverbRackMix = 1.0f;
        snap.reverbRackPredelay = 0.0f;
        snap.reverbRackHpf = 20.0f;
        snap.reverbRackLpf = 20000.0f;
    }

    void pushParameters() override { reverb.setParameters (snap, rate); }

    // Skips the unit entirely once it reports inactive, so a faded unit never touches the block
    // through the rig.
    void processBlock (juce::dsp::AudioBlock<float> b) override
    {
        if (reverb.isActive())
            reverb.process (b, rate);
    }
};

// Returns the first index at or after from where either channel's magnitude exceeds threshold, or
// -1 when none does.
int firstAbove (const Stereo& s, int from, float threshold)
{
    for (int i = from; i < s.size(); ++i)
        if (std::abs (s.left[(size_t) i]) > threshold || std::abs (s.right[(size_t) i]) > threshold)
            return i;
    return -1;
}

// Energy of the reverb of an impulse between `from` and `to` seconds after it.
double tailEnergy (float decay, float tailAmount, double from, double to)
{
    ReverbRig rig;
    rig.snap.reverbRackDecay = decay;
    rig.snap.reverbRackTail = tailAmount;
    // The impulse sits 0.2 s in, past the switch-on wait. The buffer ends to seconds after the
    // impulse, so energy is summed from from to to seconds after it, e.g. 0.3 to 1.5 s.
    const auto impulse = samples (0.2);
    Stereo s (impulse + samples (to));
    s.left[(size_t) impulse] = s.right[(size_t) impulse] = 1.0f;
    rig.run (s, [&] (int) { rig.update(); }); // the rack re-reads its parameters every block while active
    return energy (s, impulse + samples (from), s.size());
}
} // namespace

TEST (RackReverb, PredelayShiftsTheOnset)
{
    const auto onsetAfterImpulse = [] (float predelayMs)
    {
        ReverbRig rig;
        rig.snap.reverbRackPredelay = predelayMs;
        const auto impulse = samples (0.3); // after the switch-on wait of up to 200 ms
        Stereo s (impulse + samples (0.25));
        s.left[(size_t) impulse] = s.right[(size_t) impulse] = 1.0f;
        rig.run (s, [&] (int) { rig.update(); });
        // Searching starts one sample after the impulse, so the result is the gap to the first
        // audible reflection.
        return firstAbove (s, impulse + 1, 1.0e-6f) - impulse;
    };

    const auto base = onsetAfterImpulse (0.0f);
    ASSERT_GT (base, 0);
    ASSERT_LT (base, samples (0.02)); // early reflections start within a few ms

    // Each predelay must move the onset by its length in samples within two, e.g. 50 ms shifts it
    // by 50 * rate / 1000 samples relative to the zero-predelay base.
    for (float p : { 22.0f, 50.0f, 150.0f, 200.0f })
        EXPECT_NEAR (onsetAfterImpulse (p) - base, p * rate / 1000.0, 2.0) << p;
}

TEST (RackReverb, SwitchOnWaitsThePredelayWithTheBlockDry)
{
    struct Case { float predelayMs; int dryBlocks; };
    // the wait is counted in whole blocks: ceil (predelay / block)
    const Case cases[] = { { 0.0f, 0 }, { 10.0f, 2 }, { 100.0f, 19 } };

    for (const auto& c : cases)
    {
        ReverbRig rig;
        rig.snap.reverbRackPredelay = c.predelayMs;
        rig.snap.reverbRackMix = 0.5f;
        auto s = noise (samples (0.5), 0.5f, 17);
        const auto input = s;
        rig.update();
        rig.run (s);

        // Every sample of the dry blocks must equal the input exactly; the last sample of the
        // following block must differ, showing the wet signal has arrived by then.
        for (int i = 0; i < c.dryBlocks * blockSize; ++i)
            ASSERT_EQ (s.left[(size_t) i], input.left[(size_t) i]) << c.predelayMs << " " << i;

        EXPECT_NE (s.left[(size_t) (c.dryBlocks * blockSize + blockSize - 1)], input.left[(size_t) (c.dryBlocks * blockSize + blockSize - 1)])
            << c.predelayMs;
    }
}

TEST (RackReverb, MixZeroAndSwitchedOffAreBitIdentical)
{
    {
        ReverbRig rig;
        // Zero mix with a full tail: the unit stays active yet must still leave both channels
        // bit-identical.
        rig.snap.reverbRackMix = 0.0f;
        rig.snap.reverbRackTail = 1.0f;
        auto s = noise (samples (1.0), 0.8f, 5);
        const auto input = s;
        rig.run (s, [&] (int) { rig.update(); });
        EXPECT_TRUE (rig.reverb.isActive());
        EXPECT_EQ (s.left, input.left);
        EXPECT_EQ (s.right, input.right);
    }
    {
        // Switched off after ringing: once it has faded, the unit leaves the block alone.
        ReverbRig rig;
        rig.snap.reverbRackTail = 0.5f;
        auto s = noise (samples (1.5), 0.5f, 6);
        const auto input = s;
        const auto offAt = 100 * blockSize;
        rig.run (s, [&] (int start)
                 {
                     // On for the first 100 blocks, off afterwards; from 0.2 s after the switch,
                     // every sample must match the input.
                     rig.snap.reverbRackOn = start < offAt;
                     rig.update();
                 });
        EXPECT_FALSE (rig.reverb.isActive());
        for (int i = offAt + samples (0.2); i < s.size(); ++i)
            ASSERT_TRUE (s.left[(size_t) i] == input.left[(size_t) i] && s.right[(size_t) i] == input.right[(size_t) i]) << i;

        // and a unit that is off processes a block as a pass-through even when asked to
        auto x = noise (blockSize, 0.5f, 7);
        const auto copy = x;
        runBlocks (x, [&] (juce::dsp::AudioBlock<float> b) { rig.reverb.process (b, rate); });
        EXPECT_EQ (x.left, copy.left);
        EXPECT_EQ (x.right, copy.right);
    }
}

TEST (RackReverb, EnergyGrowsWithDecayAndTail)
{
    // Tail off, so only decay varies: each step up in decay must raise the energy 0.3 to 1.5 s
    // after the impulse by at least 20 %, then 5 %.
    const auto d2 = tailEnergy (0.2f, 0.0f, 0.3, 1.5);
    const auto d5 = tailEnergy (0.5f, 0.0f, 0.3, 1.5);
    const auto d9 = tailEnergy (0.9f, 0.0f, 0.3, 1.5);
    EXPECT_GT (d5, d2 * 1.2);
    EXPECT_GT (d9, d5 * 1.05);

    // The tail core joins with its send and return growing as powers of the tail knob.
    const auto t5 = tailEnergy (0.5f, 0.5f, 0.3, 1.5);
    const auto t7 = tailEnergy (0.5f, 0.75f, 0.3, 1.5);
    const auto t10 = tailEnergy (0.5f, 1.0f, 0.3, 1.5);
    // Adding the tail core at 0.5 must add at least 1 % over decay alone; 0.75 and 1.0 must add 5
    // % and then 30 % more.
    EXPECT_GT (t5, d5 * 1.01);
    EXPECT_GT (t7, t5 * 1.05);
    EXPECT_GT (t10, t7 * 1.3);
}

TEST (RackReverb, CoreRecordsFollowDecayAndTail)
{
    // Decay times are points on the cores' decay curves; the loop gains are capped separately.
    struct Case { float decay, tailAmount; float bodySeconds, bodyMaxFeedback, tailSeconds; };
    // At decay 0 the body decays in 25 ms with a loop-gain cap of 0.015; from 0.3 upwards the cap
    // is 0.85, and decay 0.5 and 1.0 give 4 s and 10 s. The tail time is 1.2 s plus 4.8 s times a
    // factor that reaches 1 at full tail, giving 6 s.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.025f, 0.015f, 1.2f },
        { 0.05f, 0.25f, 0.190284f, 0.0176129f, 1.2f + 4.8f * 0.143587f }, // below 0.1 the knob bends down
        { 0.3f, 0.0f, 2.293055f, 0.85f, 1.2f },
        { 0.5f, 0.5f, 4.0f, 0.85f, 1.2f + 4.8f * 0.378929f },
        { 1.0f, 1.0f, 10.0f, 0.85f, 6.0f },
    };

    for (const auto& c : cases)
    {
        ReverbRig rig;
        rig.snap.reverbRackDecay = c.decay;
        rig.snap.reverbRackTail = c.tailAmount;
        Stereo s (samples (0.3)); // ramps settle
        rig.run (s, [&] (int) { rig.update(); });

        // Body time is checked to 0.1 % of itself, its cap to 1e-5, and the tail time to within 2
        // ms.
        EXPECT_NEAR (rig.reverb.getBodyCore().getDecaySeconds(), c.bodySeconds, 1.0e-3f * c.bodySeconds) << c.decay;
        EXPECT_NEAR (rig.reverb.getBodyParameters().maxFeedback, c.bodyMaxFeedback, 1.0e-5f) << c.decay;
        EXPECT_NEAR (rig.reverb.getTailCore().getDecaySeconds(), c.tailSeconds, 2.0e-3f) << c.tailAmount;
    }
}

TEST (RackReverb, NonFiniteCoreOutputSilencesThatCoreForItsHold)
{
    ReverbRig rig;
    rig.snap.reverbRackTail = 0.0f;
    auto s = noise (samples (2.0), 0.3f, 23);
    // The body core is forced non-finite at block 60, with tail 0 so the wet signal comes from the
    // body alone.
    const auto faultBlock = 60;
    const auto faultAt = faultBlock * blockSize;
    rig.run (s, [&] (int start)
             {
                 rig.update();
                 if (start == faultAt)
                     rig.reverb.simulateNonFiniteOutputForTesting (RackReverb::Core::body);
             });

    ASSERT_TRUE (allFinite (s));
    // Exactly one recovery started and one non-finite block counted for the single injected fault.
    EXPECT_EQ (rig.reverb.getRecoveriesStarted(), 1);
    EXPECT_EQ (rig.reverb.getNonFiniteBlocks(), 1);

    // With the tail off the wet output is the body alone: silent for 0.9 s, then back over 120 ms.
    const auto window = [&] (double fromSeconds, double toSeconds)
    { return rms (s.left, faultAt + samples (fromSeconds), faultAt + samples (toSeconds)); };
    const auto before = rms (s.left, faultAt - samples (0.3), faultAt);
    EXPECT_GT (before, 0.02);
    // Measured from the fault: below a thousandth of the earlier RMS from 20 ms to 880 ms, and
    // back above 30 % of it between 1.05 and 1.3 s.
    EXPECT_LT (window (0.02, 0.88), before * 1.0e-3);
    EXPECT_GT (window (0.9 + 0.15, 0.9 + 0.4), before * 0.3);
}

TEST (RackReverb, OneCoreRecoversWhileTheOtherKeepsSounding)
{
    ReverbRig rig;
    rig.snap.reverbRackTail = 1.0f;
    auto s = noise (samples (1.5), 0.3f, 24);
    const auto faultAt = 60 * blockSize;
    rig.run (s, [&] (int start)
             {
                 rig.update();
                 if (start == faultAt)
                     rig.reverb.simulateNonFiniteOutputForTesting (RackReverb::Core::body);
                 if (start == faultAt + 20 * blockSize) // inside the hold: only counted
                     rig.reverb.simulateNonFiniteOutputForTesting (RackReverb::Core::body);
             });

    EXPECT_EQ (rig.reverb.getRecoveriesStarted(), 1);
    EXPECT_EQ (rig.reverb.getNonFiniteBlocksDuringHold(), 1);
    EXPECT_GT (rms (s.left, faultAt + samples (0.1), faultAt + samples (0.8)), 0.01); // the tail core
}

TEST (RackReverb, BadInputStaysOutOfTheOutput)
{
    ReverbRig rig;
    rig.snap.reverbRackMix = 0.5f;
    auto s = noise (samples (1.0), 0.5f, 31);
    // Fifty NaN samples on the left channel 0.3 s in; the output must stay finite without this
    // being counted as a core recovery.
    for (int i = samples (0.3); i < samples (0.3) + 50; ++i)
        s.left[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
    rig.run (s, [&] (int) { rig.update(); });
    EXPECT_TRUE (allFinite (s));
    EXPECT_EQ (rig.reverb.getRecoveriesStarted(), 0);
}

TEST (RackReverb, AudioThreadWorkAllocatesNothing)
{
    ReverbRig rig;
    auto s = noise (samples (1.5), 0.5f, 2);
    int block = 0;
    kestrum::test::ScopedAllocationCounter counter;
    rig.run (s, [&] (int)
             {
                 ++block;
                 // Per-block sweeps: predelay steps through 0 to 160 ms every 20 blocks, high-pass
                 // 20 to 310 Hz, decay 0 to 1 in tenths and tail 0 to 1 in sixths. The switch also
                 // toggles every 100 blocks, and a tail-core fault is forced at block 150, all
                 // inside the counted scope.
                 rig.snap.reverbRackPredelay = (float) ((block / 20) % 5) * 40.0f;
                 rig.snap.reverbRackHpf = 20.0f + (float) (block % 30) * 10.0f;
                 rig.snap.reverbRackDecay = (float) (block % 11) / 10.0f;
                 rig.snap.reverbRackTail = (float) (block % 7) / 6.0f;
                 if (block % 100 == 0) rig.snap.reverbRackOn = ! rig.snap.reverbRackOn;
                 if (block == 150) rig.reverb.simulateNonFiniteOutputForTesting (RackReverb::Core::tail);
                 rig.update();
             });
    // reset is counted as well, so it must not allocate, free or lock.
    rig.reverb.reset();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}
