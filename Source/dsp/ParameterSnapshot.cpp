/*
 * Takes a per-block copy of every bound parameter, with plain fields that the channel engines and
 * the rack can read. Each parameter has a slot whose position in the Slot enum matches its id's
 * position in boundParameterIds. bindParameters caches each id's raw atomic once, in that slot.
 * refresh then resets the fields to their defaults, keeping the cached pointers, and loads every
 * slot into its field. It skips null pointers and non-finite values, so those fields keep their
 * defaults.
 */
#include "ParameterSnapshot.h"

#include <cmath>

namespace
{
// The position of each slot must match its id's position in boundParameterIds. Each channel 1 and
// channel 2 pair sits next to each other, so adding 1 picks channel 2. For example, pCh1Bass is
// slot 10 ("ampCh1Bass") and slot 11 is "ampCh2Bass". In the same way, channel 2's gain1 and gain2
// come from "ampCh2Gain" and "ampCh2Bloom".
enum Slot
{
    pInputGain,
    pOutputGain,
    pChannelSwitch,
    pGateThreshold,
    pCh1PowerAmp,
    pCh2PowerAmp,
    pCh1Vol1, pCh2Gain,
    pCh1Vol2, pCh2Bloom,
    pCh1Bass, pCh2Bass,
    pCh1Mid, pCh2Mid,
    pCh1Treble, pCh2Treble,
    pCh1Master, pCh2Master,
    pCh1Presence, pCh2Presence,
    pCh1Depth, pCh2Depth,
    pCh1Bright, pCh2Bright,
    pCh1HPF, pCh2HPF,
    pCh1Djent, pCh2Djent,
    pHpfInputNew,
    pPreampLowPassFreq,
    pPreampHighPassFreq,
    pPronkSensitivity,
    pPronkSnap,
    pPronkOutput,
    pPronkOn,
    pVantoriLevel,
    pVantoriDrive,
    pVantoriTone,
    pVantoriBite,
    pVantoriOn,
    pTarkoDrive,
    pTarkoLevel,
    pTarkoType,
    pTarkoOn,
    pSafeMode,
    pCab1Index,
    pCab1On,
    pCab1Vol,
    pCab1PhaseFlip,
    pCab1Delay,
    pCab2Index,
    pCab2On,
    pCab2Vol,
    pCab2PhaseFlip,
    pCab2Delay,
    pCabBlend,
    pCabBypass,
    pShortRoomMix,
    pDelayOn,
    pDelaySync,
    pDelayTime,
    pDelayFeedback,
    pDelayLevel,
    pDelayMix,
    pDelayModDepth,
    pDelayModMode,
    pDelayStereoMode,
    pDelayDivision,
    pReverbOn,
    pReverbPredelay,
    pReverbDecay,
    pReverbMix,
    pReverbHpf,
    pReverbLpf,
    pReverbTail,
    pChorusOn,
    pChorusRate,
    pChorusDepth,
    pChorusMix,
    pChorusPrePost,
    pMonoStereoMode,
    pTabBypassPedals,
    pTabBypassAmp,
    pTabBypassCab,
    pTabBypassSfx,
    numSlots
};

// Stops the build if the enum and the pointer table differ in length.
static_assert (numSlots == ParameterSnapshot::numBoundParameters);
} // namespace

const std::array<const char*, ParameterSnapshot::numBoundParameters>& ParameterSnapshot::boundParameterIds()
{
    // A function-local static, so the table is built once, on first use.
    static const std::array<const char*, numBoundParameters> ids {
        "inputGain", "outputGain", "channelSwitch", "gateThreshold", "ampCh1PowerAmp6L6", "ampCh2PowerAmp6L6",
        "ampCh1Vol1", "ampCh2Gain", "ampCh1Vol2", "ampCh2Bloom", "ampCh1Bass", "ampCh2Bass", "ampCh1Mid", "ampCh2Mid",
        "ampCh1Treble", "ampCh2Treble", "ampCh1Master", "ampCh2Master", "ampCh1Presence", "ampCh2Presence",
        "ampCh1Depth", "ampCh2Depth", "ampCh1Bright", "ampCh2Bright", "ampCh1HPF", "ampCh2HPF", "ampCh1Djent", "ampCh2Djent",
        "hpfInputNew", "preampLowPassFreq", "preampHighPassFreq", "pronkPedalSensitivity", "pronkPedalSnap",
        "pronkPedalOutput", "pronkPedalOn", "vantoriPedalLevel", "vantoriPedalDrive", "vantoriPedalTone",
        "vantoriPedalBite", "vantoriPedalOn", "tarkoPedalDrive", "tarkoPedalLevel", "tarkoPedalType", "tarkoPedalOn",
        "safeMode", "cab1Index", "cab1On", "cab1Vol", "cab1PhaseFlip", "cab1Delay", "cab2Index", "cab2On", "cab2Vol",
        "cab2PhaseFlip", "cab2Delay", "cabBlend", "cabBypass", "shortRoomMix", "delayRackOn", "delayRackSync",
        "delayRackTime", "delayRackFeedback", "delayRackLevel", "delayRackMix", "delayRackModDepth", "delayRackModMode",
        "delayRackStereoMode", "delayRackDivision", "reverbRackOn", "reverbRackPredelay", "reverbRackDecay",
        "reverbRackMix", "reverbRackHpf", "reverbRackLpf", "reverbRackTail", "chorusRackOn", "chorusRackRate",
        "chorusRackDepth", "chorusRackMix", "chorusRackPrePost", "monoStereoMode", "tabBypassPedals", "tabBypassAmp",
        "tabBypassCab", "tabBypassSfx"
    };
    return ids;
}

void ParameterSnapshot::bindParameters (juce::AudioProcessorValueTreeState& apvts)
{
    // refresh calls this on every block, so after the first lookup this early return keeps binding
    // cheap.
    if (bound)
        return;

    const auto& ids = boundParameterIds();
    // JUCE returns nullptr for an id that has no parameter. That slot stays null, and refresh
    // leaves its field at the default.
    for (size_t i = 0; i < ids.size(); ++i)
        parameterPointers[i] = apvts.getRawParameterValue (ids[i]);

    bound = true;
}

void ParameterSnapshot::resetValuesToDefaults()
{
    // Assigning a default-constructed snapshot also clears the pointer table and the bound flag,
    // so both are saved here and restored after. Fields that refresh never reads, such as
    // tempoBpm, hostPlaying, sagAmount and ampCh1Output, return to their defaults on every reset.
    auto pointers = parameterPointers;
    const auto wasBound = bound;
    *this = ParameterSnapshot();
    parameterPointers = pointers;
    bound = wasBound;
}

void ParameterSnapshot::refresh (juce::AudioProcessorValueTreeState& apvts)
{
    // Resetting first means a field whose slot is null or holds a non-finite value gets its
    // default, not the previous block's value.
    resetValuesToDefaults();
    bindParameters (apvts);

    const auto& p = parameterPointers;

    const auto readFloat = [&p] (int slot, float& field)
    {
        if (auto* ptr = p[(size_t) slot])
        {
            // Each load is relaxed and independent of the others. A host change made during
            // refresh can therefore leave a snapshot that mixes older and newer values.
            const auto v = ptr->load (std::memory_order_relaxed);
            if (std::isfinite (v))
                field = v;
        }
    };
    const auto readBool = [&p] (int slot, bool& field)
    {
        if (auto* ptr = p[(size_t) slot])
        {
            const auto v = ptr->load (std::memory_order_relaxed);
            // Values above 0.5 count as on: 0.6 gives true, and 0.5 or 0.4 gives false.
            if (std::isfinite (v))
                field = v > 0.5f;
        }
    };
    const auto readInt = [&p] (int slot, int& field)
    {
        if (auto* ptr = p[(size_t) slot])
        {
            const auto v = ptr->load (std::memory_order_relaxed);
            if (std::isfinite (v))
                field = (int) std::nearbyint (v);
        }
    };

    readFloat (pInputGain, inputGain);
    readFloat (pOutputGain, outputGain);
    readBool (pChannelSwitch, channelSwitch);
    readFloat (pGateThreshold, gateThreshold);

    // Needs channelSwitch from the load just above. With channelSwitch on, ch is 1, so pCh1Treble
    // + 1 reads "ampCh2Treble".
    const int ch = channelSwitch ? 1 : 0;
    // powerAmp6973 takes the active channel's "PowerAmp6L6" parameter. Any value above 0.5 sets
    // it.
    readBool (pCh1PowerAmp + ch, powerAmp6973);
    readFloat (pCh1Vol1 + ch, gain1);
    readFloat (pCh1Vol2 + ch, gain2);
    readFloat (pCh1Bass + ch, bass);
    readFloat (pCh1Mid + ch, mid);
    readFloat (pCh1Treble + ch, treble);
    readFloat (pCh1Master + ch, master);
    readFloat (pCh1Presence + ch, presence);
    readFloat (pCh1Depth + ch, depth);
    readBool (pCh1Bright + ch, bright);
    readBool (pCh1HPF + ch, hpf);
    readBool (pCh1Djent + ch, tight);

    // From here on, each slot maps straight to one field, with no dependence on the channel.
    readFloat (pHpfInputNew, hpfInputNew);
    readFloat (pPreampLowPassFreq, preampLowPassFreq);
    readFloat (pPreampHighPassFreq, preampHighPassFreq);
    readFloat (pPronkSensitivity, pronkPedalSensitivity);
    readFloat (pPronkSnap, pronkPedalSnap);
    readFloat (pPronkOutput, pronkPedalOutput);
    readBool (pPronkOn, pronkPedalOn);
    readFloat (pVantoriLevel, vantoriPedalLevel);
    readFloat (pVantoriDrive, vantoriPedalDrive);
    readFloat (pVantoriTone, vantoriPedalTone);
    readFloat (pVantoriBite, vantoriPedalBite);
    readBool (pVantoriOn, vantoriPedalOn);
    readFloat (pTarkoDrive, tarkoPedalDrive);
    readFloat (pTarkoLevel, tarkoPedalLevel);
    readBool (pTarkoType, tarkoPedalType);
    readBool (pTarkoOn, tarkoPedalOn);
    readBool (pSafeMode, safeMode);
    // The cabinet index is rounded to a whole number but is not range-checked here.
    readInt (pCab1Index, cab1Index);
    readBool (pCab1On, cab1On);
    readFloat (pCab1Vol, cab1Vol);
    readBool (pCab1PhaseFlip, cab1PhaseFlip);
    readFloat (pCab1Delay, cab1Delay);
    readInt (pCab2Index, cab2Index);
    readBool (pCab2On, cab2On);
    readFloat (pCab2Vol, cab2Vol);
    readBool (pCab2PhaseFlip, cab2PhaseFlip);
    readFloat (pCab2Delay, cab2Delay);
    readFloat (pCabBlend, cabBlend);
    readBool (pCabBypass, cabBypass);
    readFloat (pShortRoomMix, shortRoomMix);
    readBool (pDelayOn, delayRackOn);
    readBool (pDelaySync, delayRackSync);
    readFloat (pDelayTime, delayRackTime);
    readFloat (pDelayFeedback, delayRackFeedback);
    readFloat (pDelayLevel, delayRackLevel);
    readFloat (pDelayMix, delayRackMix);
    readFloat (pDelayModDepth, delayRackModDepth);
    readBool (pDelayModMode, delayRackModMode);
    readBool (pDelayStereoMode, delayRackStereoMode);
    // delayRackDivision is also a rounded index with no range check.
    readInt (pDelayDivision, delayRackDivision);
    readBool (pReverbOn, reverbRackOn);
    readFloat (pReverbPredelay, reverbRackPredelay);
    readFloat (pReverbDecay, reverbRackDecay);
    readFloat (pReverbMix, reverbRackMix);
    readFloat (pReverbHpf, reverbRackHpf);
    readFloat (pReverbLpf, reverbRackLpf);
    readFloat (pReverbTail, reverbRackTail);
    readBool (pChorusOn, chorusRackOn);
    readFloat (pChorusRate, chorusRackRate);
    readFloat (pChorusDepth, chorusRackDepth);
    readFloat (pChorusMix, chorusRackMix);
    readBool (pChorusPrePost, chorusRackPrePost);
    readBool (pMonoStereoMode, monoStereoMode);
    readBool (pTabBypassPedals, tabBypassPedals);
    readBool (pTabBypassAmp, tabBypassAmp);
    readBool (pTabBypassCab, tabBypassCab);
    readBool (pTabBypassSfx, tabBypassSfx);
}
