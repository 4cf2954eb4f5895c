/*
 * Runs the rack's three units on one block in a fixed order: delay first, then the chorus either
 * before or after the reverb. setParameters passes the snapshot to each unit and then records the
 * delay's settings, so the delay compares each call with the one before it.
 */
#include "RackFx.h"

#include "ParameterSnapshot.h"

RackFx::RackFx() = default;
RackFx::~RackFx() = default;

void RackFx::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;
    delay.prepare (spec);
    reverb.prepare (spec);
    chorus.prepare (spec);
    hostTempo = 120.0;
    // Division -1 and sync off stand for settings not yet seen; the next setParameters hands these
    // to the delay.
    previousDelay.division = -1;
    previousDelay.sync = false;
}

void RackFx::reset()
{
    delay.reset();
    reverb.reset();
    chorus.reset();
    hostTempo = 120.0;
}

void RackFx::setParameters (const ParameterSnapshot& snapshot, const juce::dsp::ProcessSpec& spec) noexcept
{
    reverb.setParameters (snapshot, spec.sampleRate);
    chorus.setParameters (snapshot);
    // The delay gets previousDelay before it is overwritten below, so it sees the settings from
    // the previous call, not this one.
    delay.setParameters (snapshot, spec.sampleRate, hostTempo, previousDelay);

    previousDelay.on = snapshot.delayRackOn;
    previousDelay.modMode = snapshot.delayRackModMode;
    previousDelay.stereoMode = snapshot.delayRackStereoMode;
    previousDelay.sync = snapshot.delayRackSync;
    previousDelay.division = snapshot.delayRackDivision;
}

void RackFx::process (const juce::dsp::ProcessContextReplacing<float>& context, const juce::dsp::ProcessSpec& spec,
                      const ParameterSnapshot& snapshot) noexcept
{
    auto& block = context.getOutputBlock();
    const auto rate = spec.sampleRate;

    // A pending pre/post switch takes effect here, before isPost is read, so it never lands
    // mid-block.
    chorus.applyPendingPrePost();

    // Decided before anything runs, so the chorus keeps one place for the whole block.
    const auto chorusRuns = chorus.isActive();
    const auto chorusPost = chorus.isPost();

    if (delay.isActive())
        delay.process (block, rate, snapshot.delayRackModMode, snapshot.delayRackStereoMode);

    if (chorusRuns && ! chorusPost)
        chorus.process (block);

    if (reverb.isActive())
        reverb.process (block, rate);

    if (chorusRuns && chorusPost)
        chorus.process (block);
}

bool RackFx::isActive() const noexcept
{
    return delay.isActive() || reverb.isActive() || chorus.isActive();
}
