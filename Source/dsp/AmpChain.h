#pragma once

#include "CabIRSlot.h"
#include "UserIRBank.h"

#include <juce_dsp/juce_dsp.h>

struct ParameterSnapshot;

// The per-channel amplifier engine: input stages, pedals, preamp, power amp, two cabinet slots,
// room and voicing, on one mono channel.
class AmpChain
{
public:
    AmpChain();
    ~AmpChain();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void setParameters (const ParameterSnapshot& snapshot, double sampleRate) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const ParameterSnapshot& snapshot) noexcept;
    void reset();

    // Cabinet slots.
    void setFactoryIRIndices (int cab1Index, int cab2Index);
    void setUserIRBankSource (AmpCore::UserIRBank* bank);
    void prepareCabSlots (int cab1Index, int cab2Index);
    void serviceCabSlots();
    int getUserIRIndex (int cabinet) const noexcept;
    void selectFactoryIR (int cabinet);
    void selectUserIR (int cabinet, int userIndex);

    CabIRSlot& getCabSlot (int cabinet) noexcept { return cabinet == 2 ? cab2 : cab1; }

private:
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    double currentSampleRate = 0.0;
    juce::dsp::Gain<float> inputGain;
    CabIRSlot cab1, cab2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpChain)
};
