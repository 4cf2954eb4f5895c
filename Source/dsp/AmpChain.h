#pragma once

#include "CabIRSlot.h"
#include "UserIRBank.h"
#include "dsp/CabinetMix.h"
#include "dsp/ChannelSwitch.h"
#include "dsp/CleanPreamp.h"
#include "dsp/CrunchPreamp.h"
#include "dsp/InputStage.h"
#include "dsp/NoiseGate.h"
#include "dsp/PedalFade.h"
#include "dsp/PostAmpVoicing.h"
#include "dsp/PowerAmp.h"
#include "dsp/PreampMaster.h"
#include "dsp/PronkoCompressor.h"
#include "dsp/ShortRoom.h"
#include "dsp/TarkoDrive.h"
#include "dsp/ToneRamps.h"
#include "dsp/VantoriOverdrive.h"
#include "dsp/VoicingFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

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
    // Two chains on the same snapshot, each giving exactly what its own process gives, with their
    // oversampled curves and their main filter cascades run paired. Where the chains' states lead
    // them different ways, the parts concerned run one chain after the other.
    static void processPair (AmpChain& left, AmpChain& right, const juce::dsp::ProcessContextReplacing<float>& leftContext,
                             const juce::dsp::ProcessContextReplacing<float>& rightContext,
                             const ParameterSnapshot& snapshot) noexcept;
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

    // The clamped built-in indices last requested for the two cabinets (1-based).
    int getRequestedFactoryIndex (int cabinet) const noexcept;

    // Sub-block length used while a tone control ramps or a channel swap waits.
    static constexpr int sliceLength = 64;

    // The length of the calls a block of n samples runs as: n, or sliceLength.
    int callLength (int n, const ParameterSnapshot& snapshot) const noexcept;

private:
    bool isReadyFor (int n) const noexcept;
    void processSlice (float* data, int n, const ParameterSnapshot& snapshot) noexcept;
    // The parts of a slice: channel (true = CRUNCH), inputs, the drive pedal, the amp's bypass
    // around processAmp.
    bool startSlice (const ParameterSnapshot& snapshot) noexcept;
    void processInputs (float* data, int n, const ParameterSnapshot& snapshot, bool crunch) noexcept;
    static void processInputsPair (AmpChain& left, AmpChain& right, float* leftData, float* rightData, int n,
                                   const ParameterSnapshot& snapshot, bool leftCrunch, bool rightCrunch) noexcept;
    void processTarko (float* data, int n, const ParameterSnapshot& snapshot) noexcept;
    bool startAmp (float* data, int n, const ParameterSnapshot& snapshot) noexcept;
    void finishAmp (float* data, int n) noexcept;
    void processAmp (float* data, int n, const ParameterSnapshot& snapshot, bool crunch) noexcept;
    // The parts of processAmp around its curve stages.
    kestrum::amp::ToneValues takeTone (const ParameterSnapshot& snapshot, int n) noexcept;
    void processPostMaster (float* data, int n, bool crunch) noexcept;
    void processAfterPowerAmp (float* data, int n, const ParameterSnapshot& snapshot, bool crunch,
                               const kestrum::amp::ToneValues& tone) noexcept;
    void processCabinetsAndRoom (float* data, int n, const ParameterSnapshot& snapshot) noexcept;
    static void processPostMasterPair (AmpChain& left, AmpChain& right, float* leftData, float* rightData, int n,
                                       bool crunch) noexcept;
    static void processAfterPowerAmpPair (AmpChain& left, AmpChain& right, float* leftData, float* rightData, int n,
                                          const ParameterSnapshot& snapshot, bool crunch,
                                          const kestrum::amp::ToneValues& leftTone,
                                          const kestrum::amp::ToneValues& rightTone) noexcept;
    static void processSlicePair (AmpChain& left, AmpChain& right, float* leftData, float* rightData, int n,
                                  const ParameterSnapshot& snapshot) noexcept;
    static void processAmpPair (AmpChain& left, AmpChain& right, float* leftData, float* rightData, int n,
                                const ParameterSnapshot& snapshot, bool crunch) noexcept;
    static kestrum::amp::PronkoCompressor::Settings pronkoSettings (const ParameterSnapshot& snapshot) noexcept;
    static kestrum::amp::VantoriOverdrive::Settings vantoriSettings (const ParameterSnapshot& snapshot) noexcept;
    static kestrum::amp::TarkoDrive::Settings tarkoSettings (const ParameterSnapshot& snapshot) noexcept;
    static kestrum::amp::CleanPreamp::Settings cleanSettings (const ParameterSnapshot& snapshot) noexcept;
    static kestrum::amp::CrunchPreamp::Settings crunchSettings (const ParameterSnapshot& snapshot) noexcept;
    void updateStages (const ParameterSnapshot& snapshot) noexcept;
    void rebuildFixedFilters() noexcept;
    void invalidateAllCaches() noexcept;
    bool isAmpSkippedAtRest (const ParameterSnapshot& snapshot) const noexcept;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
    double currentSampleRate = 0.0;
    bool rebuildFixed = false;

    kestrum::amp::ChannelSwitch channel;
    kestrum::amp::InputStage input;
    kestrum::amp::NoiseGate gate;

    kestrum::amp::PedalFade pronkoFade, vantoriFade, tarkoFade;
    kestrum::amp::PronkoCompressor pronko;
    kestrum::amp::VantoriOverdrive vantori;
    kestrum::amp::TarkoDrive tarko;

    kestrum::amp::Ramp ampBypass;
    bool ampBypassUsed = false;

    kestrum::amp::ToneRamps toneRamps;
    kestrum::amp::Biquad volumeShelf;
    kestrum::amp::CleanPreamp clean;
    kestrum::amp::CrunchPreamp crunch;
    kestrum::amp::PreampMaster master;
    kestrum::amp::PowerAmp powerAmp;
    kestrum::amp::PowerSag sag;
    kestrum::amp::PostAmpVoicing postAmp;

    kestrum::amp::CabinetMix cabinets;
    kestrum::amp::ShortRoom room;
    kestrum::amp::VoicingFilters voicing;

    // Scratch: pedal dry copy, alternative path, amp-bypass dry copy, one per cabinet, room.
    juce::AudioBuffer<float> pedalDry, alternative, bypassDry, cab1Buffer, cab2Buffer, roomBuffer;

    CabIRSlot cab1, cab2;
    // Written by the parameter listener and the audio thread, read by the message thread.
    std::array<std::atomic<int>, 2> requestedFactoryIndex { { 1, 1 } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpChain)
};
