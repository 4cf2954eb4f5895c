#include "AmpChain.h"

#include "processor/ParameterSnapshot.h"

namespace
{
float decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}
} // namespace

AmpChain::AmpChain()
{
    inputGain.setGainLinear (1.0f);
}
AmpChain::~AmpChain() = default;

void AmpChain::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    currentSampleRate = newSpec.sampleRate;
    inputGain.setRampDurationSeconds (0.023);
    inputGain.prepare (newSpec);
    cab1.configure (newSpec);
    cab2.configure (newSpec);
}

void AmpChain::setParameters (const ParameterSnapshot& snapshot, double sampleRate) noexcept
{
    currentSampleRate = sampleRate;
    inputGain.setGainLinear (decibelsToGain (snapshot.inputGain));
}

void AmpChain::process (const juce::dsp::ProcessContextReplacing<float>& context, const ParameterSnapshot&) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    inputGain.process (context);
}

void AmpChain::reset()
{
    inputGain.reset();
    cab1.reset();
    cab2.reset();
}

void AmpChain::setFactoryIRIndices (int cab1Index, int cab2Index)
{
    cab1.setFactoryIndex (cab1Index);
    cab2.setFactoryIndex (cab2Index);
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
    cab1.processPendingRequests();
    cab2.processPendingRequests();
}

int AmpChain::getUserIRIndex (int cabinet) const noexcept
{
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
