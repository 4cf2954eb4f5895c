#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Every value the channel engines and the rack read in a block, copied on the audio thread from
// the parameters' raw values. The amp fields come from the active channel (CRUNCH when
// `channelSwitch` is on).
struct ParameterSnapshot
{
    ParameterSnapshot() = default;

    // Fills the pointer table once; later calls do nothing.
    void bindParameters (juce::AudioProcessorValueTreeState& apvts);

    // Resets every field to its default, then copies every field that has a pointer and a finite
    // value.
    void refresh (juce::AudioProcessorValueTreeState& apvts);

    float inputGain = 0.0f;
    float gain1 = 5.0f;
    float gain2 = 5.0f;
    float bass = 5.0f;
    float mid = 5.0f;
    float treble = 5.0f;
    float master = 5.0f;
    float sagAmount = 0.0f;
    float presence = 5.0f;
    float depth = 5.0f;
    float outputGain = 0.0f;
    float gateThreshold = 0.0f;
    bool bright = false;
    bool channelSwitch = false;
    bool hpf = true;
    bool powerAmp6973 = false;
    bool tight = false;
    float hpfInputNew = 140.0f;
    float preampLowPassFreq = 5500.0f;
    float preampHighPassFreq = 130.0f;
    float ampCh1Output = 0.0f;
    float ampCh2Output = 0.0f;
    float pronkPedalSensitivity = 5.0f;
    float pronkPedalSnap = 50.0f;
    float pronkPedalOutput = 0.0f;
    bool pronkPedalOn = false;
    float vantoriPedalLevel = 0.0f;
    float vantoriPedalDrive = 5.0f;
    float vantoriPedalTone = 5.0f;
    float vantoriPedalBite = 5.0f;
    bool vantoriPedalOn = false;
    float tarkoPedalDrive = 0.0f;
    float tarkoPedalLevel = 0.0f;
    bool tarkoPedalType = false;
    bool tarkoPedalOn = false;
    bool safeMode = false;
    int cab1Index = 1;
    int cab2Index = 7;
    bool cab1On = true;
    bool cab2On = true;
    float cab1Vol = 0.0f;
    float cab2Vol = 0.0f;
    bool cab1PhaseFlip = false;
    bool cab2PhaseFlip = false;
    float cab1Delay = 0.0f;
    float cab2Delay = 0.0f;
    float cabBlend = 0.0f;
    bool cabBypass = false;
    float shortRoomMix = 0.0f;
    bool delayRackOn = false;
    bool reverbRackOn = false;
    bool chorusRackOn = false;
    float delayRackTime = 250.0f;
    float delayRackFeedback = 0.3f;
    float delayRackLevel = 0.0f;
    float delayRackMix = 0.25f;
    float delayRackModDepth = 0.5f;
    bool delayRackModMode = false;
    bool delayRackStereoMode = true;
    float reverbRackPredelay = 20.0f;
    float reverbRackDecay = 0.5f;
    float reverbRackMix = 0.25f;
    float reverbRackHpf = 100.0f;
    float reverbRackLpf = 6000.0f;
    float reverbRackTail = 0.0f;
    float chorusRackRate = 0.15f;
    float chorusRackDepth = 0.25f;
    float chorusRackMix = 0.5f;
    bool chorusRackPrePost = true;
    bool delayRackSync = false;
    int delayRackDivision = 5;
    float tempoBpm = 120.0f;
    bool hostPlaying = false;
    bool playbackStarted = false;
    bool monoStereoMode = false;
    bool tabBypassPedals = false;
    bool tabBypassCab = false;
    bool tabBypassSfx = false;
    bool tabBypassAmp = false;
    bool bound = false;

    static constexpr int numBoundParameters = 85;
    // The ids of the pointer table, in table order.
    static const std::array<const char*, numBoundParameters>& boundParameterIds();

    std::array<std::atomic<float>*, numBoundParameters> parameterPointers {};

private:
    void resetValuesToDefaults();
};
