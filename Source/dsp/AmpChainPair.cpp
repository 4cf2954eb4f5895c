/*
 * Runs two AmpChain objects through one block in step, on one ParameterSnapshot, so each chain
 * gives what its own process would give. processPair cuts the block into slices and hands each to
 * processSlicePair. That walks the stages in the single-chain order: inputs and gate, the three
 * pedals, the amp, the channel fade. Wherever both chains take the same branch (same channel, both
 * pedals or both amps running), the paired stage functions run; otherwise each chain runs its own
 * stage. Each chain keeps its own state and scratch buffers, and the snapshot is only read.
 */
#include "AmpChain.h"

#include "ParameterSnapshot.h"

// Two chains in step: every stage runs per chain in the order its own process would run it, and
// each oversampled curve and the main filter cascades run paired with the other chain's, so their
// filters share registers.

using namespace kestrum::amp;

namespace
{
// PedalFade::run for both chains, the pedal paired where both run.
template <typename Stage, typename Settings>
void runPedalPair (PedalFade& fadeL, PedalFade& fadeR, Stage& stageL, Stage& stageR, bool on, float* left,
                   float* dryL, float* right, float* dryR, int n, const Settings& settings) noexcept
{
    // Both fades are started before any pedal work, because the paired pedal call can only run
    // once both chains' run flags are known.
    const bool runL = fadeL.begin (on, left, dryL, n), runR = fadeR.begin (on, right, dryR, n);
    // Pairing needs both chains running this pedal, since a paired call advances both pedals'
    // states; a chain whose fade reports no run leaves its pedal untouched.
    if (runL && runR)
        Stage::processPair (stageL, stageR, left, right, n, settings);
    else if (runL)
        stageL.process (left, n, settings);
    else if (runR)
        stageR.process (right, n, settings);
    // The end calls come after the pedal has processed, mirroring the begin calls, and only for
    // chains whose begin reported a run.
    if (runL)
        fadeL.end (left, dryL, n);
    if (runR)
        fadeR.end (right, dryR, n);
}
} // namespace

void AmpChain::processPair (AmpChain& left, AmpChain& right, const juce::dsp::ProcessContextReplacing<float>& leftContext,
                            const juce::dsp::ProcessContextReplacing<float>& rightContext, const ParameterSnapshot& s) noexcept
{
    // Flushes denormals for this call, covering the single-chain fallback as well as the paired
    // path.
    juce::ScopedNoDenormals noDenormals;

    auto& blockL = leftContext.getOutputBlock();
    auto& blockR = rightContext.getOutputBlock();
    const int n = (int) blockL.getNumSamples();
    // Lockstep needs equal block lengths, a channel on each side, both chains ready for n samples,
    // equal sample rates and equal call lengths. Equal call lengths matter because the slice loop
    // below uses the left chain's length for both; with unequal lengths the chains would cut the
    // block at different places.
    const bool inStep = blockL.getNumChannels() > 0 && blockR.getNumChannels() > 0 && n > 0
                        && (int) blockR.getNumSamples() == n && left.isReadyFor (n) && right.isReadyFor (n)
                        && left.currentSampleRate == right.currentSampleRate
                        && left.callLength (n, s) == right.callLength (n, s);
    // On any mismatch each chain processes its whole block alone, which gives the same result,
    // just without the paired filters.
    if (! inStep)
    {
        left.process (leftContext, s);
        right.process (rightContext, s);
        return;
    }

    float* dataL = blockL.getChannelPointer (0);
    float* dataR = blockR.getChannelPointer (0);
    // Example: for n = 200 with a ramp active, callLength gives 64, so slices of 64, 64, 64 and 8
    // run; with no ramp it gives n and one slice covers the block.
    const int slice = left.callLength (n, s);
    for (int offset = 0; offset < n; offset += slice)
        processSlicePair (left, right, dataL + offset, dataR + offset, juce::jmin (slice, n - offset), s);
}

void AmpChain::processSlicePair (AmpChain& left, AmpChain& right, float* dataL, float* dataR, int n,
                                 const ParameterSnapshot& s) noexcept
{
    // startSlice reports each chain's channel for this slice (true = CRUNCH); the two may differ
    // while one chain is still switching.
    const bool crunchL = left.startSlice (s), crunchR = right.startSlice (s);
    processInputsPair (left, right, dataL, dataR, n, s, crunchL, crunchR);

    // Each chain's pedalDry buffer is reused in turn by the three pedals' fades and later by the
    // clean preamp and power amp.
    float* dryL = left.pedalDry.getWritePointer (0);
    float* dryR = right.pedalDry.getWritePointer (0);
    // Pedal order is fixed as pronko, vantori, tarko, matching the single-chain path; changing it
    // here alone would make the pair sound different from process.
    runPedalPair (left.pronkoFade, right.pronkoFade, left.pronko, right.pronko, s.pronkPedalOn, dataL, dryL, dataR,
                  dryR, n, pronkoSettings (s));
    runPedalPair (left.vantoriFade, right.vantoriFade, left.vantori, right.vantori, s.vantoriPedalOn, dataL, dryL,
                  dataR, dryR, n, vantoriSettings (s));
    runPedalPair (left.tarkoFade, right.tarkoFade, left.tarko, right.tarko, s.tarkoPedalOn, dataL, dryL, dataR, dryR,
                  n, tarkoSettings (s));

    // startAmp reports whether the amp runs in this slice for that chain; the amp is paired only
    // when both run and share a channel.
    const bool ampL = left.startAmp (dataL, n, s), ampR = right.startAmp (dataR, n, s);
    if (ampL && ampR && crunchL == crunchR)
        processAmpPair (left, right, dataL, dataR, n, s, crunchL);
    else
    {
        if (ampL)
            left.processAmp (dataL, n, s, crunchL);
        if (ampR)
            right.processAmp (dataR, n, s, crunchR);
    }
    // finishAmp runs for each chain whose startAmp returned true, whichever way its amp was
    // processed.
    if (ampL)
        left.finishAmp (dataL, n);
    if (ampR)
        right.finishAmp (dataR, n);

    // The channel switch fade is the last step of a slice, for both chains.
    left.channel.applyFade (dataL, n);
    right.channel.applyFade (dataR, n);
}

void AmpChain::processInputsPair (AmpChain& left, AmpChain& right, float* dataL, float* dataR, int n,
                                  const ParameterSnapshot& s, bool crunchL, bool crunchR) noexcept
{
    // The input stage is paired only when both chains are on the same channel, since the channel
    // is one shared argument of processPair.
    if (crunchL == crunchR)
        InputStage::processPair (left.input, right.input, dataL, dataR, n, s.inputGain, crunchL, s.hpf);
    else
    {
        left.input.process (dataL, n, s.inputGain, crunchL, s.hpf);
        right.input.process (dataR, n, s.inputGain, crunchR, s.hpf);
    }
    // The noise gate always runs per chain, each at its own sample rate.
    left.gate.process (dataL, n, s.gateThreshold, crunchL, left.currentSampleRate);
    right.gate.process (dataR, n, s.gateThreshold, crunchR, right.currentSampleRate);
}

void AmpChain::processAmpPair (AmpChain& left, AmpChain& right, float* dataL, float* dataR, int n,
                               const ParameterSnapshot& s, bool isCrunch) noexcept
{
    // The left rate stands for both: processPair only reaches this path when the two chains' rates
    // are equal.
    const double rate = left.currentSampleRate;
    float* dryL = left.pedalDry.getWritePointer (0);
    float* dryR = right.pedalDry.getWritePointer (0);

    // Each chain takes its own tone values, advancing its own tone ramps by n samples.
    const auto toneL = left.takeTone (s, n), toneR = right.takeTone (s, n);

    // The crunch preamp gets each chain's alternative buffer, while the clean preamp gets the
    // pedal dry buffer as its second scratch.
    if (isCrunch)
        CrunchPreamp::processPreampPair (left.crunch, right.crunch,
                                         { dataL, left.alternative.getWritePointer (0), left.volumeShelf, toneL },
                                         { dataR, right.alternative.getWritePointer (0), right.volumeShelf, toneR }, n,
                                         crunchSettings (s), rate);
    else
        CleanPreamp::processPreampPair (left.clean, right.clean, { dataL, dryL, left.volumeShelf, toneL },
                                        { dataR, dryR, right.volumeShelf, toneR }, n, cleanSettings (s), rate);

    PreampMaster::processPair (left.master, right.master, dataL, dataR, n, s.master);
    processPostMasterPair (left, right, dataL, dataR, n, isCrunch);
    // The power amp also takes the pedalDry buffers, which by now hold no pedal data the chain
    // still needs.
    PowerAmp::processPair (left.powerAmp, right.powerAmp, dataL, dryL, dataR, dryR, n, s.master, isCrunch,
                           s.powerAmp6973);
    processAfterPowerAmpPair (left, right, dataL, dataR, n, s, isCrunch, toneL, toneR);
}

void AmpChain::processPostMasterPair (AmpChain& left, AmpChain& right, float* dataL, float* dataR, int n,
                                      bool isCrunch) noexcept
{
    if (isCrunch)
        CrunchPreamp::processPostMasterPair (left.crunch, right.crunch, dataL, dataR, n);
    else
        CleanPreamp::processPostMasterPair (left.clean, right.clean, dataL, dataR, n);
}

void AmpChain::processAfterPowerAmpPair (AmpChain& left, AmpChain& right, float* dataL, float* dataR, int n,
                                         const ParameterSnapshot& s, bool isCrunch, const ToneValues& toneL,
                                         const ToneValues& toneR) noexcept
{
    PowerSag::processPair (left.sag, right.sag, dataL, dataR, n, s.sagAmount);
    PostAmpVoicing::processPair (left.postAmp, right.postAmp, dataL, dataR, n, isCrunch, toneL, toneR, s.ampCh1Output,
                                 s.ampCh2Output, left.currentSampleRate);
    // Cabinets and room run per chain, not paired, each on its own cabinet slots and scratch
    // buffers.
    left.processCabinetsAndRoom (dataL, n, s);
    right.processCabinetsAndRoom (dataR, n, s);
    // Voicing filters are the last stage of the amp path and run paired.
    VoicingFilters::processPair (left.voicing, right.voicing, dataL, dataR, n);
}
