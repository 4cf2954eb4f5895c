/*
 * Runs channel 0 through the amp model in fixed order: input filter and gate, the pronko, vantori
 * and tarko pedals each through its fade, the clean or crunch preamp with its tone stack, master,
 * power amp, sag, post-amp, two cabinets with room, and voicing. prepare sizes every stage and
 * scratch buffer for the largest block; until a block fits and the rate is positive, process
 * writes silence. setParameters takes each snapshot, follows rate changes, snaps ramps on first
 * use and refreshes filter designs. process cuts long blocks into slices while a channel swap or
 * tone ramp is pending.
 */
#include "AmpChain.h"

#include "ParameterSnapshot.h"

using namespace kestrum::amp;

AmpChain::AmpChain() = default;
AmpChain::~AmpChain() = default;

void AmpChain::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    currentSampleRate = newSpec.sampleRate;
    const double rate = currentSampleRate;
    // At least 1, so a zero maximumBlockSize still gives buffers of one sample.
    const int maxBlock = (int) juce::jmax ((juce::uint32) 1, newSpec.maximumBlockSize);

    channel.prepare (rate);
    input.prepare (rate, maxBlock);
    gate.prepare (rate);
    pronkoFade.prepare (rate);
    vantoriFade.prepare (rate);
    tarkoFade.prepare (rate);
    pronko.prepare (rate, maxBlock);
    vantori.prepare (rate, maxBlock);
    tarko.prepare (rate, maxBlock);
    // The bypass ramp lasts 0.023 s, 1104 samples at 48 kHz.
    ampBypass.reset (rate, 0.023);
    toneRamps.prepare (rate);
    volumeShelf.reset();
    clean.prepare (rate, maxBlock);
    crunch.prepare (rate, maxBlock);
    master.prepare (rate, maxBlock);
    powerAmp.prepare (rate, maxBlock);
    sag.prepare (rate, maxBlock);
    postAmp.prepare (rate, maxBlock);
    cabinets.prepare (rate, maxBlock);
    room.prepare (rate);
    voicing.prepare (rate);

    // Every scratch buffer is one channel of maxBlock samples; isReadyFor compares each block with
    // pedalDry's length.
    for (auto* b : { &pedalDry, &alternative, &bypassDry, &cab1Buffer, &cab2Buffer, &roomBuffer })
    {
        b->setSize (1, maxBlock);
        b->clear();
    }

    rebuildFixedFilters();
    invalidateAllCaches();
    // The filters were just rebuilt for this rate, so a rebuild flagged earlier by setParameters
    // is cleared.
    rebuildFixed = false;

    cab1.configure (newSpec);
    cab2.configure (newSpec);
}

void AmpChain::rebuildFixedFilters() noexcept
{
    const double rate = currentSampleRate;
    // Rebuilt only from prepare, or from updateStages after setParameters has seen a new rate.
    volumeShelf.setHighShelf (rate, 2200.0f, 0.707f, powerOfTen (0.6));
    vantori.buildFixedFilters (rate);
    tarko.buildFixedFilters (rate);
    clean.buildFixedFilters (rate);
    crunch.buildFixedFilters (rate);
    powerAmp.buildFixedFilters (rate);
    postAmp.buildFixedFilters (rate);
    voicing.buildFixedFilters (rate);
}

void AmpChain::invalidateAllCaches() noexcept
{
    // Marks the designs that depend on rate or settings stale so their next update recomputes
    // them.
    input.invalidateCaches();
    vantori.invalidateCaches();
    clean.invalidateToneCaches();
    crunch.invalidateToneCaches();
    crunch.invalidateDesignCaches();
    postAmp.invalidatePresenceDepthCaches();
    postAmp.invalidateCrunchCaches();
    voicing.invalidateCaches();
}

void AmpChain::setParameters (const ParameterSnapshot& s, double sampleRate) noexcept
{
    // A new positive rate is adopted without reallocating: caches are dropped now and the fixed
    // filters rebuilt in updateStages; a rate of 0 or less keeps the current one.
    if (sampleRate > 0.0 && sampleRate != currentSampleRate)
    {
        currentSampleRate = sampleRate;
        rebuildFixed = true;
        invalidateAllCaches();
    }

    // Until some positive rate is known, no design is updated.
    if (currentSampleRate <= 0.0)
        return;

    gate.setTimeConstants (currentSampleRate);

    gate.setInitialThreshold (s.gateThreshold);
    toneRamps.snapOnFirstUse ({ s.bass, s.mid, s.treble, s.presence, s.depth });
    // The first snapshot after a reset sets the bypass ramp outright, so it starts at the tab's
    // state instead of sliding from its default.
    if (! ampBypassUsed)
    {
        ampBypassUsed = true;
        ampBypass.setCurrentAndTargetValue (s.tabBypassAmp ? 0.0f : 1.0f);
    }
    cabinets.setInitialBypass (s.cabBypass);

    updateStages (s);

    room.setMix (s.shortRoomMix);
    cabinets.setLevels (s.cab1Vol, s.cab2Vol);
}

void AmpChain::updateStages (const ParameterSnapshot& s) noexcept
{
    // The rebuild deferred from a rate change seen in setParameters.
    if (rebuildFixed)
    {
        rebuildFixed = false;
        rebuildFixedFilters();
    }

    const double rate = currentSampleRate;
    input.updateDesigns (rate, s.hpfInputNew);
    pronko.updateDetectorTimes (s.pronkPedalSnap);
    vantori.updateDesigns (rate, s.vantoriPedalTone, s.vantoriPedalBite);
    crunch.updateDesigns (rate, s.preampHighPassFreq, s.preampLowPassFreq);
    voicing.updateChannelPeak (channel.isCrunch(), rate);
}

bool AmpChain::isAmpSkippedAtRest (const ParameterSnapshot& s) const noexcept
{
    // True only once the bypass ramp has settled at 0; while it moves the amp still runs for the
    // cross-fade.
    return s.tabBypassAmp && ! ampBypass.isSmoothing() && ampBypass.getTargetValue() <= 0.5f;
}

bool AmpChain::isReadyFor (int n) const noexcept
{
    // A block longer than the prepared maximum is refused, so no scratch buffer is overrun.
    return currentSampleRate > 0.0 && n <= pedalDry.getNumSamples();
}

int AmpChain::callLength (int n, const ParameterSnapshot& s) const noexcept
{
    // Blocks no longer than sliceLength are never cut.
    if (n <= sliceLength)
        return n;
    // While a channel swap waits, slice so the swap follows the end of the fade-out within one
    // slice: a whole long block would sit silent after the fade. While a tone control ramps,
    // design the tone filters per slice; not while the amp rests bypassed: nothing hears the tone
    // stack then, and its ramps do not advance.
    const bool slices = channel.awaitsSwap (s.channelSwitch) || (toneRamps.anyRamping() && ! isAmpSkippedAtRest (s));
    return slices ? sliceLength : n;
}

void AmpChain::process (const juce::dsp::ProcessContextReplacing<float>& context, const ParameterSnapshot& s) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    auto& block = context.getOutputBlock();
    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    float* data = block.getChannelPointer (0);
    const int n = (int) block.getNumSamples();

    if (! isReadyFor (n))
    {
        juce::FloatVectorOperations::clear (data, n);
        return;
    }

    const int slice = callLength (n, s);
    // The last slice takes what remains: if slice were 32, a 100-sample block would run 32, 32, 32
    // and 4.
    for (int offset = 0; offset < n; offset += slice)
        processSlice (data + offset, juce::jmin (slice, n - offset), s);
}

void AmpChain::processSlice (float* data, int n, const ParameterSnapshot& s) noexcept
{
    // The channel is read at the start of each slice, so a whole slice runs on one channel.
    const bool isCrunch = startSlice (s);
    processInputs (data, n, s, isCrunch);

    // pedalDry is shared scratch, passed to each pedal fade in turn and later to the power amp, so
    // each use overwrites the last.
    float* dry = pedalDry.getWritePointer (0);
    pronkoFade.run (s.pronkPedalOn, data, dry, n, [this, &s] (float* d, int m) { pronko.process (d, m, pronkoSettings (s)); });
    vantoriFade.run (s.vantoriPedalOn, data, dry, n, [this, &s] (float* d, int m) { vantori.process (d, m, vantoriSettings (s)); });
    processTarko (data, n, s);

    // False when the amp rests bypassed, leaving the pedal output as the slice's signal.
    if (startAmp (data, n, s))
    {
        processAmp (data, n, s, isCrunch);
        finishAmp (data, n);
    }

    // The channel fade covers the whole slice, bypassed amp included.
    channel.applyFade (data, n);
}

bool AmpChain::startSlice (const ParameterSnapshot& s) noexcept
{
    // The peak is retuned only when update reports a change of channel.
    if (channel.update (s.channelSwitch))
        voicing.setChannelPeak (channel.isCrunch(), currentSampleRate);
    return channel.isCrunch();
}

void AmpChain::processInputs (float* data, int n, const ParameterSnapshot& s, bool isCrunch) noexcept
{
    input.process (data, n, s.inputGain, isCrunch, s.hpf);
    gate.process (data, n, s.gateThreshold, isCrunch, currentSampleRate);
}

void AmpChain::processTarko (float* data, int n, const ParameterSnapshot& s) noexcept
{
    tarkoFade.run (s.tarkoPedalOn, data, pedalDry.getWritePointer (0), n, [this, &s] (float* d, int m)
                   { tarko.process (d, m, tarkoSettings (s)); });
}

bool AmpChain::startAmp (float* data, int n, const ParameterSnapshot& s) noexcept
{
    // The target follows the tab on every slice; the ramp moves only through getNextValue in
    // finishAmp.
    ampBypass.setTargetValue (s.tabBypassAmp ? 0.0f : 1.0f);
    const bool bypassMoving = ampBypass.isSmoothing();
    if (! bypassMoving && ampBypass.getTargetValue() <= 0.5f)
        return false;
    // The dry signal is kept only while the ramp moves, the only time finishAmp reads it.
    if (bypassMoving)
        copySamples (bypassDry.getWritePointer (0), data, n);
    return true;
}

void AmpChain::finishAmp (float* data, int n) noexcept
{
    if (! ampBypass.isSmoothing())
        return;
    const float* bypassCopy = bypassDry.getReadPointer (0);
    // Per sample, dry + (wet − dry) · g: with g 0.25, dry 0.4 and wet 0.8 the output is 0.5.
    for (int i = 0; i < n; ++i)
        data[i] = bypassCopy[i] + (data[i] - bypassCopy[i]) * ampBypass.getNextValue();
}

// Each settings helper gathers the snapshot fields its stage reads, in the order of that stage's
// Settings.
TarkoDrive::Settings AmpChain::tarkoSettings (const ParameterSnapshot& s) noexcept
{
    return { s.tarkoPedalDrive, s.tarkoPedalLevel, s.tarkoPedalType };
}

PronkoCompressor::Settings AmpChain::pronkoSettings (const ParameterSnapshot& s) noexcept
{
    return { s.pronkPedalSensitivity, s.pronkPedalSnap, s.pronkPedalOutput };
}

VantoriOverdrive::Settings AmpChain::vantoriSettings (const ParameterSnapshot& s) noexcept
{
    return { s.vantoriPedalDrive, s.vantoriPedalTone, s.vantoriPedalBite, s.vantoriPedalLevel };
}

CleanPreamp::Settings AmpChain::cleanSettings (const ParameterSnapshot& s) noexcept
{
    return { s.gain1, s.gain2, s.bright };
}

CrunchPreamp::Settings AmpChain::crunchSettings (const ParameterSnapshot& s) noexcept
{
    return { s.gain1, s.gain2, s.tight, s.preampHighPassFreq, s.preampLowPassFreq };
}

ToneValues AmpChain::takeTone (const ParameterSnapshot& s, int n) noexcept
{
    return toneRamps.take ({ s.bass, s.mid, s.treble, s.presence, s.depth }, n);
}

void AmpChain::processAmp (float* data, int n, const ParameterSnapshot& s, bool isCrunch) noexcept
{
    const double rate = currentSampleRate;
    float* dry = pedalDry.getWritePointer (0);
    float* alt = alternative.getWritePointer (0);

    // Taken once per slice with its length; the same values feed the preamp and the post-amp
    // stage.
    const auto tone = takeTone (s, n);

    // Only the crunch preamp is given the alternative scratch buffer.
    if (isCrunch)
        crunch.processPreamp (data, alt, n, volumeShelf, crunchSettings (s), tone, rate);
    else
        clean.processPreamp (data, n, volumeShelf, cleanSettings (s), tone, rate);

    master.process (data, n, s.master);
    processPostMaster (data, n, isCrunch);
    powerAmp.process (data, dry, n, s.master, isCrunch, s.powerAmp6973);
    processAfterPowerAmp (data, n, s, isCrunch, tone);
}

void AmpChain::processPostMaster (float* data, int n, bool isCrunch) noexcept
{
    if (isCrunch)
        crunch.processPostMaster (data, n);
    else
        clean.processPostMaster (data, n);
}

void AmpChain::processAfterPowerAmp (float* data, int n, const ParameterSnapshot& s, bool isCrunch,
                                     const ToneValues& tone) noexcept
{
    sag.process (data, n, s.sagAmount);
    postAmp.process (data, n, isCrunch, tone, s.ampCh1Output, s.ampCh2Output, currentSampleRate);
    processCabinetsAndRoom (data, n, s);
    voicing.process (data, n);
}

void AmpChain::processCabinetsAndRoom (float* data, int n, const ParameterSnapshot& s) noexcept
{
    // Index 0 holds cabinet 1's settings and index 1 cabinet 2's.
    CabinetMix::Settings cab;
    cab.on[0] = s.cab1On;
    cab.on[1] = s.cab2On;
    cab.delayMs[0] = s.cab1Delay;
    cab.delayMs[1] = s.cab2Delay;
    cab.phaseFlip[0] = s.cab1PhaseFlip;
    cab.phaseFlip[1] = s.cab2PhaseFlip;
    cab.blend = s.cabBlend;
    cab.bypass = s.cabBypass;
    cabinets.process (data, cab1Buffer.getWritePointer (0), cab2Buffer.getWritePointer (0), n, cab, cab1, cab2);

    room.process (data, roomBuffer.getWritePointer (0), n, s.shortRoomMix);
}

// Clears signal state only; buffer sizes and fixed filter designs, which depend only on the rate,
// are kept.
void AmpChain::reset()
{
    // Processing state
    input.reset();
    gate.reset();
    pronko.reset();
    vantori.reset();
    tarko.reset();
    volumeShelf.reset();
    clean.reset();
    crunch.reset();
    master.reset();
    powerAmp.reset();
    sag.reset();
    postAmp.reset();
    cabinets.reset();
    room.reset();
    voicing.reset();

    pronkoFade.reset();
    vantoriFade.reset();
    tarkoFade.reset();
    // Fully active until the cleared ampBypassUsed lets the next setParameters snap the ramp to
    // the tab.
    ampBypass.setCurrentAndTargetValue (1.0f);

    // Ramps snapped on their next first use
    gate.clearFirstUse();
    ampBypassUsed = false;
    cabinets.clearFirstUse();
    clean.clearFirstUse();
    crunch.clearFirstUse();
    channel.reset();

    // A subset of invalidateAllCaches: the vantori, crunch design, post-amp crunch and voicing
    // caches stay as they are.
    input.invalidateCaches();
    clean.invalidateToneCaches();
    crunch.invalidateToneCaches();
    postAmp.invalidatePresenceDepthCaches();

    cab1.reset();
    cab2.reset();
}

void AmpChain::setFactoryIRIndices (int cab1Index, int cab2Index)
{
    // Clamped before storing, so getRequestedFactoryIndex only returns indices clampFactoryIndex
    // allows.
    const int a = CabIRSlot::clampFactoryIndex (cab1Index);
    const int b = CabIRSlot::clampFactoryIndex (cab2Index);
    requestedFactoryIndex[0].store (a);
    requestedFactoryIndex[1].store (b);
    cab1.setFactoryIndex (a);
    cab2.setFactoryIndex (b);
}

int AmpChain::getRequestedFactoryIndex (int cabinet) const noexcept
{
    // Cabinet 2 reads the second entry; any other number reads cabinet 1's.
    return requestedFactoryIndex[cabinet == 2 ? 1 : 0].load();
}

void AmpChain::setUserIRBankSource (AmpCore::UserIRBank* bank)
{
    cab1.setBankSource (bank);
    cab2.setBankSource (bank);
}

void AmpChain::prepareCabSlots (int cab1Index, int cab2Index)
{
    cab1.prepare (cab1Index);
    cab2.prepare (cab2Index);
}

void AmpChain::serviceCabSlots()
{
    // Each slot handles its pending requests in turn, cab1 first.
    cab1.processPendingRequests();
    cab2.processPendingRequests();
}

int AmpChain::getUserIRIndex (int cabinet) const noexcept
{
    // Any number but 2 reads cab1.
    return cabinet == 2 ? cab2.getUserIndex() : cab1.getUserIndex();
}

void AmpChain::selectFactoryIR (int cabinet)
{
    getCabSlot (cabinet).selectFactory();
}

void AmpChain::selectUserIR (int cabinet, int userIndex)
{
    getCabSlot (cabinet).selectUser (userIndex);
}
