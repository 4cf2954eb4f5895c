/*
 * Checks the effects rack as a whole. An idle rack must leave audio bit-identical. With all units
 * on, its output must exactly match the delay, chorus and reverb units driven by hand, with the
 * chorus either before or after the reverb. Switched-off units must fade and stop on their own
 * while the others keep running. Block processing must not allocate, free or lock. Each test
 * prepares the rack with the shared stereo spec and, per block, pushes a parameter snapshot
 * through setParameters before calling process.
 */
#include "RackTestHelpers.h"
#include "dsp/RackFx.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace kestrum::test::rack;

namespace
{
// Two channels at the helpers' rate and block size; every prepare and setParameters call in this
// file uses this one spec.
const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };

// Drives the rack block by block, pushing parameters first. Processing happens only while some
// unit is switched on or the rack still reports itself active, so tails and fades can finish after
// every switch goes off. beforeBlock is handed to runBlocks as its per-block hook, letting a test
// change the snapshot between blocks.
void runRack (RackFx& rack, ParameterSnapshot& snap, Stereo& s, const std::function<void (int)>& beforeBlock = {})
{
    runBlocks (s, [&] (juce::dsp::AudioBlock<float> b)
               {
                   rack.setParameters (snap, spec);
                   // Cleared after each push, so a playback start set by a test reaches the rack
                   // for exactly one block.
                   snap.playbackStarted = false;
                   if (snap.delayRackOn || snap.reverbRackOn || snap.chorusRackOn || rack.isActive())
                       rack.process (juce::dsp::ProcessContextReplacing<float> (b), spec, snap);
               },
               beforeBlock);
}

// Snapshot with all three units on at moderate settings; chorusPost true runs the chorus after the
// reverb, false before it.
ParameterSnapshot allOn (bool chorusPost)
{
    ParameterSnapshot s;
    s.delayRackOn = s.reverbRackOn = s.chorusRackOn = true;
    s.delayRackMix = 0.4f;
    s.delayRackTime = 90.0f;
    s.reverbRackMix = 0.5f;
    s.reverbRackTail = 0.4f;
    s.chorusRackMix = 0.8f;
    s.chorusRackDepth = 0.6f;
    s.chorusRackRate = 1.3f;
    s.chorusRackPrePost = chorusPost;
    return s;
}
} // namespace

TEST (RackFx, IdleRackLeavesTheBlockUntouched)
{
    RackFx rack;
    rack.prepare (spec);
    ParameterSnapshot snap; // every unit off
    auto s = noise (samples (0.3), 0.5f, 1);
    const auto input = s;
    // Pushed once only: with every unit off the rack must report inactive, and process, called
    // regardless, must leave every sample equal to the input.
    rack.setParameters (snap, spec);
    EXPECT_FALSE (rack.isActive());
    runBlocks (s, [&] (juce::dsp::AudioBlock<float> b) { rack.process (juce::dsp::ProcessContextReplacing<float> (b), spec, snap); });
    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
}

TEST (RackFx, RunsDelayThenChorusBeforeOrAfterTheReverb)
{
    std::array<Stereo, 2> outputs;

    // One pass per chorus placement, each with a fresh rack and fresh units so no state carries
    // over between passes.
    for (const bool post : { false, true })
    {
        RackFx rack;
        rack.prepare (spec);
        auto snap = allOn (post);
        auto viaRack = noise (samples (0.8), 0.4f, 2);
        runRack (rack, snap, viaRack);

        // The same units, driven by hand in the intended order.
        RackDelay delay;
        RackReverb reverb;
        RackChorus chorus;
        delay.prepare (spec);
        reverb.prepare (spec);
        chorus.prepare (spec);
        auto manualSnap = allOn (post);
        double tempo = 120.0;
        RackDelay::PreviousValues previous;
        // -1 is outside the division range (0 to numDivisions - 1), so the first block's previous
        // values cannot match the snapshot's division.
        previous.division = -1;
        auto byHand = noise (samples (0.8), 0.4f, 2);
        runBlocks (byHand, [&] (juce::dsp::AudioBlock<float> b)
                   {
                       // Parameters go to reverb, chorus, then delay, and previous is updated only
                       // after the delay has compared against it. Because the outputs are compared
                       // for exact equality, the rack has to follow the same per-block sequence.
                       reverb.setParameters (manualSnap, rate);
                       chorus.setParameters (manualSnap);
                       delay.setParameters (manualSnap, rate, tempo, previous);
                       previous = { true, manualSnap.delayRackModMode, manualSnap.delayRackStereoMode, manualSnap.delayRackSync, manualSnap.delayRackDivision };
                       chorus.applyPendingPrePost();
                       delay.process (b, rate, manualSnap.delayRackModMode, manualSnap.delayRackStereoMode);
                       if (! post) chorus.process (b);
                       reverb.process (b, rate);
                       if (post) chorus.process (b);
                   });

        // Exact float equality: any difference in unit order, parameter timing or smoothing fails
        // the test.
        EXPECT_EQ (viaRack.left, byHand.left) << post;
        EXPECT_EQ (viaRack.right, byHand.right) << post;
        outputs[post ? 1 : 0] = viaRack;
    }

    // Guards against both placements producing the same signal, which would make the order check
    // above meaningless.
    EXPECT_NE (outputs[0].left, outputs[1].left); // the two orders really differ
}

TEST (RackFx, SwitchedOffUnitsFadeAndDropOutWhileOthersGoOn)
{
    RackFx rack;
    rack.prepare (spec);
    auto snap = allOn (true);
    auto s = noise (samples (1.6), 0.3f, 3);
    // The delay switches off 60 blocks in and the others at 120; the check 20 blocks after
    // delayOff requires the delay to have stopped while reverb and chorus are still active.
    const auto delayOff = 60 * blockSize, othersOff = 120 * blockSize;
    bool delayStoppedWhileOthersRan = false;

    runRack (rack, snap, s, [&] (int start)
             {
                 if (start == delayOff)
                     snap.delayRackOn = false;
                 if (start == othersOff)
                     snap.reverbRackOn = snap.chorusRackOn = false;
                 if (start == delayOff + 20 * blockSize)
                 {
                     EXPECT_TRUE (rack.getDelay().isActive() == false);
                     delayStoppedWhileOthersRan = rack.getReverb().isActive() && rack.getChorus().isActive();
                 }
             });

    EXPECT_TRUE (delayStoppedWhileOthersRan);
    EXPECT_FALSE (rack.isActive()); // the reverb has rung out by the end
    EXPECT_TRUE (allFinite (s));
}

TEST (RackFx, AudioThreadWorkAllocatesNothing)
{
    RackFx rack;
    rack.prepare (spec);
    auto snap = allOn (false);
    auto s = noise (samples (1.5), 0.5f, 4);
    int block = 0;

    kestrum::test::ScopedAllocationCounter counter;
    runRack (rack, snap, s, [&] (int)
             {
                 ++block;
                 // Periods of 45, 60, 80 and 100 blocks exercise chorus placement changes, delay
                 // and reverb switch fades and a playback start, all inside the counted run.
                 if (block % 45 == 0) snap.chorusRackPrePost = ! snap.chorusRackPrePost;
                 if (block % 60 == 0) snap.delayRackOn = ! snap.delayRackOn;
                 if (block % 80 == 0) snap.reverbRackOn = ! snap.reverbRackOn;
                 if (block % 100 == 0) snap.playbackStarted = true;
             });
    // reset runs while the counter is still in scope, so it must not allocate, free or lock
    // either.
    rack.reset();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);
}
