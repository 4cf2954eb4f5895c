#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// The editor's reactions to parameter changes. Parameter listeners may run on the audio thread,
// so a change only raises a bit here (no allocation, no lock); the editor's timer takes the bits
// on the message thread and applies each reaction once, however many changes arrived.
enum class ParameterReaction : std::uint32_t
{
    channel,              // channelSwitch
    powerAmpCaption,      // ampCh1PowerAmp6L6, ampCh2PowerAmp6L6
    chorusPosition,       // chorusRackPrePost
    tabBypass,            // tabBypassPedals, tabBypassCab, tabBypassSfx
    tabBypassAmp,         // tabBypassAmp: tab marks and the amp page's layout
    cabinetEq,            // cabEqBypass, unmudOn
    delayStereoMode,      // delayRackStereoMode
    monoStereo,           // monoStereoMode
    delayTime,            // delayRackSync, delayRackTime, delayRackDivision
    pedalType,            // tarkoPedalType
    count
};

class ParameterReactionFlags
{
public:
    // The ids the editor listens to, in the order it registers them.
    static const juce::StringArray& watchedParameterIds();

    // The reaction for a parameter id, or count when the id needs none. Allocates nothing.
    static ParameterReaction reactionFor (const juce::String& parameterID) noexcept;

    // Any thread: raises the id's reaction bit; false when the id needs none.
    bool raise (const juce::String& parameterID) noexcept;

    // Message thread: the raised bits, cleared in the same step.
    std::uint32_t takeAll() noexcept { return pending.exchange (0, std::memory_order_acq_rel); }

    static constexpr std::uint32_t bit (ParameterReaction r) noexcept { return 1u << (std::uint32_t) r; }

private:
    std::atomic<std::uint32_t> pending { 0 };
};
