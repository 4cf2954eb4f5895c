/*
 * Holds the expected shape of every parameter a host sees, one row each, in the order the host
 * must list them. Each row gives the group, the id, the displayed name, a kind code, the raw range
 * with its step and default, whether the host may automate it, and the texts expected at three
 * points of the range. The array's declared size must match the rows listed: a shorter list would
 * leave trailing rows value-initialised, with null strings and zero numbers.
 */
#pragma once

#include <array>

namespace kestrum::test
{
// The parameter contract as a host must see it, in host order. Texts are those at the default,
// at the start and at the end of the range (nullptr: not checked here).
struct ParameterRow
{
    // Rows of one group sit together, and the groups run General, Amps, Delay, Reverb, Chorus,
    // Pedals, Cabs, EQ, Advanced; the row order is the host order, so a new row's position
    // matters.
    const char* group;
    // Ids need not follow the displayed texts: ampCh1PowerAmp6L6 shows "EL84" and "6973". No id
    // repeats in the table.
    const char* id;
    // Written exactly as the host must show it, case included: "Tarko Drive" sits beside "TARKO
    // Level". The name can also differ from the id, as with ampCh2Bloom named "CRUNCH Gain 2".
    const char* name;
    // Every 'b' row spans 0 to 1 with a step of 1 and a default of 0 or 1. The 'c' rows hold index
    // ranges, for example delayRackDivision from 0 to 13 with a default of 5, shown as "1/4". Only
    // cab1Index and cab2Index use 'i'.
    char kind;  // 'f' float, 'b' bool, 'c' choice, 'i' int
    // These are raw values, and the texts need not echo them. delayRackTime runs from 20 to 2000
    // with a step of 1 and shows its default of 250 as "250 ms". reverbRackDecay runs from 0 to 1,
    // yet shows its default of 0.5 as "4.00 s". Several float rows, such as the amp knobs and
    // chorusRackRate, carry an interval of 0. The cab index rows give an end of -1, below their
    // start of 1.
    float start, end, interval, defaultValue;
    // False only for cab1Index, cab2Index and the three Advanced filter rows; every other row is
    // true.
    bool automatable;
    // Texts can repeat across points. gateThreshold's default of 0 and its end both read "OFF",
    // while its start reads "-100.0 dB". Texts can also run against the value: cabEqBypass's
    // default of 1 reads "Off", and its start of 0 reads "On".
    const char* defaultText;
    // The text at the range's start value, as the parameter formats it.
    const char* startText;
    // Null in the two cab index rows, whose end is given as -1, so no end text is expected there.
    const char* endText;
};

// clang-format off
inline const std::array<ParameterRow, 102> parameterTable {{
    { "General", "inputGain", "Input", 'f', -30, 30, 0.01f, 0, true, "0.0 dB", "-30.0 dB", "30.0 dB" },
    { "General", "outputGain", "Output", 'f', -30, 30, 0.1f, 0, true, "0.0 dB", "-30.0 dB", "30.0 dB" },
    { "General", "gateThreshold", "Gate", 'f', -100, 0, 0.1f, 0, true, "OFF", "-100.0 dB", "OFF" },
    { "General", "tabBypassPedals", "Pedals Bypass", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "General", "tabBypassAmp", "Amps Bypass", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "General", "tabBypassCab", "Cabs Bypass", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "General", "tabBypassSfx", "Racks Bypass", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },

    { "Amps", "channelSwitch", "Amp Selected", 'b', 0, 1, 1, 0, true, "CLEAN", "CLEAN", "CRUNCH" },
    { "Amps", "ampCh1Vol1", "CLEAN Vol1", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Vol2", "CLEAN Vol2", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Bass", "CLEAN Bass", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Mid", "CLEAN Mid", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Treble", "CLEAN Treble", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Master", "CLEAN Master", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Presence", "CLEAN Presence", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Depth", "CLEAN Depth", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh1Output", "CLEAN Output", 'f', -30, 30, 0.1f, 0, true, "0.0 dB", "-30.0 dB", "30.0 dB" },
    { "Amps", "ampCh1Bright", "CLEAN Bright", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh1HPF", "CLEAN HPF", 'b', 0, 1, 1, 1, true, "On", "Off", "On" },
    { "Amps", "ampCh1SagOn", "CLEAN SAG", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh1Djent", "CLEAN Tight", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh2Gain", "CRUNCH Gain 1", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Bloom", "CRUNCH Gain 2", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Bass", "CRUNCH Bass", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Mid", "CRUNCH Mid", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Treble", "CRUNCH Treble", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Master", "CRUNCH Master", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Presence", "CRUNCH Presence", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Depth", "CRUNCH Depth", 'f', 0, 10, 0, 5, true, "50 %", "0 %", "100 %" },
    { "Amps", "ampCh2Output", "CRUNCH Output", 'f', -30, 30, 0.1f, 0, true, "0.0 dB", "-30.0 dB", "30.0 dB" },
    { "Amps", "ampCh2Bright", "CRUNCH Bright", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh2HPF", "CRUNCH HPF", 'b', 0, 1, 1, 1, true, "On", "Off", "On" },
    { "Amps", "ampCh2SagOn", "CRUNCH SAG", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh2Djent", "CRUNCH Tight", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Amps", "ampCh1PowerAmp6L6", "CLEAN Power Amp", 'b', 0, 1, 1, 0, true, "EL84", "EL84", "6973" },
    { "Amps", "ampCh2PowerAmp6L6", "CRUNCH Power Amp", 'b', 0, 1, 1, 0, true, "EL84", "EL84", "6973" },

    { "Delay", "delayRackSync", "TRELL Delay Sync", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Delay", "delayRackTime", "TRELL Delay Time", 'f', 20, 2000, 1, 250, true, "250 ms", "20 ms", "2000 ms" },
    { "Delay", "delayRackFeedback", "TRELL Delay Feedback", 'f', 0.01f, 1.5f, 0.001f, 0.5f, true, "50 %", "1 %", "150 %" },
    { "Delay", "delayRackModMode", "TRELL Delay Modulation Type", 'b', 0, 1, 1, 0, true, "Chorus", "Chorus", "Vibrato" },
    { "Delay", "delayRackModDepth", "TRELL Delay Modulation Depth", 'f', 0, 1, 0.01f, 0.5f, true, "50 %", "0 %", "100 %" },
    { "Delay", "delayRackStereoMode", "TRELL Delay Mono or Stereo", 'b', 0, 1, 1, 1, true, "Stereo", "Mono", "Stereo" },
    { "Delay", "delayRackMix", "TRELL Delay Mix", 'f', 0, 1, 0.01f, 0.25f, true, "25 %", "0 %", "100 %" },
    { "Delay", "delayRackLevel", "TRELL Delay Level", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "Delay", "delayRackOn", "TRELL Delay Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Delay", "delayRackDivision", "TRELL Delay Division", 'c', 0, 13, 1, 5, true, "1/4", "1/1", "1/32" },

    { "Reverb", "reverbRackPredelay", "KORR Reverb Predelay", 'f', 0, 200, 1, 22, true, "22 ms", "0 ms", "200 ms" },
    { "Reverb", "reverbRackDecay", "KORR Reverb Decay", 'f', 0, 1, 0.01f, 0.5f, true, "4.00 s", "0.10 s", "10.00 s" },
    { "Reverb", "reverbRackTail", "KORR Reverb Tail", 'f', 0, 1, 0.01f, 0, true, "0 %", "0 %", "100 %" },
    { "Reverb", "reverbRackHpf", "KORR Reverb HPF", 'f', 20, 20000, 1, 50, true, "50 Hz", "20 Hz", "20.00 kHz" },
    { "Reverb", "reverbRackLpf", "KORR Reverb LPF", 'f', 20, 20000, 1, 6000, true, "6.00 kHz", "20 Hz", "20.00 kHz" },
    { "Reverb", "reverbRackMix", "KORR Reverb Mix", 'f', 0, 1, 0.01f, 0.25f, true, "25 %", "0 %", "100 %" },
    { "Reverb", "reverbRackOn", "KORR Reverb Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },

    { "Chorus", "chorusRackRate", "VESK Chorus Rate", 'f', 0.1f, 5, 0, 0.15f, true, "0.15 Hz", "0.10 Hz", "5.00 Hz" },
    { "Chorus", "chorusRackDepth", "VESK Chorus Depth", 'f', 0, 1, 0.01f, 0.25f, true, "25 %", "0 %", "100 %" },
    { "Chorus", "chorusRackMix", "VESK Chorus Mix", 'f', 0, 1, 0.01f, 0.5f, true, "50 %", "0 %", "100 %" },
    { "Chorus", "chorusRackPrePost", "VESK Chorus Pre or Post", 'b', 0, 1, 1, 1, true, "Post", "Pre", "Post" },
    { "Chorus", "chorusRackOn", "VESK Chorus Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },

    { "Pedals", "pronkPedalSensitivity", "PRONKO Squash", 'f', 0, 10, 0.01f, 5, true, "50 %", "0 %", "100 %" },
    { "Pedals", "pronkPedalSnap", "PRONKO Snap", 'f', 0, 100, 0.1f, 50, true, "50 %", "0 %", "100 %" },
    { "Pedals", "pronkPedalOutput", "PRONKO Level", 'f', -16, 16, 0.1f, 0, true, "0.0", "-16.0", "16.0" },
    { "Pedals", "pronkPedalOn", "PRONKO Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Pedals", "vantoriPedalDrive", "VANTORI Drive", 'f', 0, 10, 0.01f, 5, true, "50 %", "0 %", "100 %" },
    { "Pedals", "vantoriPedalTone", "VANTORI Tone", 'f', 0, 10, 0.01f, 5, true, "50 %", "0 %", "100 %" },
    { "Pedals", "vantoriPedalBite", "VANTORI Bite", 'f', 0, 10, 0.01f, 5, true, "50 %", "0 %", "100 %" },
    { "Pedals", "vantoriPedalLevel", "VANTORI Level", 'f', -12, 12, 0.1f, 0, true, "0.0", "-12.0", "12.0" },
    { "Pedals", "vantoriPedalOn", "VANTORI Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Pedals", "tarkoPedalDrive", "Tarko Drive", 'f', 0, 10, 0.01f, 5, true, "50 %", "0 %", "100 %" },
    { "Pedals", "tarkoPedalLevel", "TARKO Level", 'f', -12, 12, 0.1f, 0, true, "0.0", "-12.0", "12.0" },
    { "Pedals", "tarkoPedalType", "TARKO Mode", 'b', 0, 1, 1, 0, true, "UREI", "UREI", "ORV" },
    { "Pedals", "tarkoPedalOn", "TARKO Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },

    { "Cabs", "cab1Index", "Cab 1", 'i', 1, -1, 1, 1, false, "1", "1", nullptr },
    { "Cabs", "cab2Index", "Cab 2", 'i', 1, -1, 1, 7, false, "7", "1", nullptr },
    { "Cabs", "cab1On", "Cab 1 Power", 'b', 0, 1, 1, 1, true, "On", "Off", "On" },
    { "Cabs", "cab1PhaseFlip", "Cab 1 Phase", 'b', 0, 1, 1, 0, true, "Normal", "Normal", "Flip" },
    { "Cabs", "cab1Vol", "Cab 1 Level", 'f', -60, 10, 0.1f, 0, true, "0.0", "-60.0", "10.0" },
    { "Cabs", "cab1Delay", "Cab 1 Delay", 'f', 0, 2, 0.001f, 0, true, "0.000", "0.000", "2.000" },
    { "Cabs", "cab2On", "Cab 2 Power", 'b', 0, 1, 1, 1, true, "On", "Off", "On" },
    { "Cabs", "cab2PhaseFlip", "Cab 2 Phase", 'b', 0, 1, 1, 0, true, "Normal", "Normal", "Flip" },
    { "Cabs", "cab2Vol", "Cab 2 Level", 'f', -60, 10, 0.1f, 0, true, "0.0", "-60.0", "10.0" },
    { "Cabs", "cab2Delay", "Cab 2 Delay", 'f', 0, 2, 0.001f, 0, true, "0.000", "0.000", "2.000" },
    { "Cabs", "cabBlend", "Cab XY Blender", 'f', 0, 1, 0.01f, 0, true, "0.00", "0.00", "1.00" },
    { "Cabs", "shortRoomMix", "Room Level", 'f', 0, 1, 0.01f, 0, true, "0.00", "0.00", "1.00" },
    { "Cabs", "cabBypass", "Bypass Cabs", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },

    { "EQ", "unmudOn", "UNMUD Power", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "EQ", "unmudThresh", "UNMUD Threshold", 'f', -24, 0, 0.1f, -6, true, "-6.0 dB", "-24.0 dB", "0.0 dB" },
    { "EQ", "cabEqHPF", "EQ HPF", 'f', 20, 400, 1, 80, true, "80 Hz", "20 Hz", "400 Hz" },
    { "EQ", "cabEqLPF", "EQ LPF", 'f', 1000, 20000, 1, 9000, true, "9.00 kHz", "1.00 kHz", "20.00 kHz" },
    { "EQ", "eq60", "EQ 60 Hz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq125", "EQ 125 Hz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq250", "EQ 250 Hz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq500", "EQ 500 Hz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq1k", "EQ 1 kHz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq2k", "EQ 2 kHz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq4k", "EQ 4 kHz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "eq8k", "EQ 8 kHz", 'f', -12, 12, 0.1f, 0, true, "0.0 dB", "-12.0 dB", "12.0 dB" },
    { "EQ", "cabEqBypass", "EQ Power", 'b', 0, 1, 1, 1, true, "Off", "On", "Off" },

    { "Advanced", "safeMode", "Limiter", 'b', 0, 1, 1, 0, true, "Off", "Off", "On" },
    { "Advanced", "hpfInputNew", "Input Hi-pass", 'f', 10, 1000, 1, 140, false, "140", "10", "1000" },
    { "Advanced", "preampLowPassFreq", "Preamp Low-pass", 'f', 1000, 20000, 1, 5500, false, "5500", "1000", "20000" },
    { "Advanced", "preampHighPassFreq", "Preamp Hi-pass", 'f', 10, 1000, 1, 130, false, "130", "10", "1000" },
    { "Advanced", "monoStereoMode", "MO / ST", 'c', 0, 1, 1, 0, true, "MO", "MO", "ST" },
}};
// clang-format on
} // namespace kestrum::test
