/*
 * Maps the parameter ids the editor watches to its reactions and collects raised reactions as bits
 * of one atomic word. The table below is the only source: watchedParameterIds lists its ids in
 * table order, reactionFor looks one up, and raise sets that reaction's bit. takeAll then clears
 * the word on the message thread.
 */
#include "ParameterReactionFlags.h"

#include <iterator>

namespace
{
struct WatchedId
{
    const char* id;
    ParameterReaction reaction;
};

// Several ids share a reaction and so a bit. The table order is the order the ids are listed in.
constexpr WatchedId watched[] = {
    { "monoStereoMode", ParameterReaction::monoStereo },
    { "channelSwitch", ParameterReaction::channel },
    { "ampCh1PowerAmp6L6", ParameterReaction::powerAmpCaption },
    { "ampCh2PowerAmp6L6", ParameterReaction::powerAmpCaption },
    { "chorusRackPrePost", ParameterReaction::chorusPosition },
    { "tabBypassPedals", ParameterReaction::tabBypass },
    { "tabBypassAmp", ParameterReaction::tabBypassAmp },
    { "tabBypassCab", ParameterReaction::tabBypass },
    { "tabBypassSfx", ParameterReaction::tabBypass },
    { "cabEqBypass", ParameterReaction::cabinetEq },
    { "unmudOn", ParameterReaction::cabinetEq },
    { "delayRackStereoMode", ParameterReaction::delayStereoMode },
    { "delayRackSync", ParameterReaction::delayTime },
    { "tarkoPedalType", ParameterReaction::pedalType },
    { "delayRackTime", ParameterReaction::delayTime },
    { "delayRackDivision", ParameterReaction::delayTime },
};
} // namespace

const juce::StringArray& ParameterReactionFlags::watchedParameterIds()
{
    // Built on the first call. Later calls hand back the same array and allocate nothing.
    static const juce::StringArray ids = []
    {
        juce::StringArray result;
        for (const auto& w : watched)
            result.add (w.id);
        return result;
    }();
    return ids;
}

ParameterReaction ParameterReactionFlags::reactionFor (const juce::String& parameterID) noexcept
{
    // Linear scan with string comparison; the first match wins.
    for (const auto& w : watched)
        if (parameterID == w.id)
            return w.reaction;
    return ParameterReaction::count;
}

bool ParameterReactionFlags::raise (const juce::String& parameterID) noexcept
{
    const auto reaction = reactionFor (parameterID);
    if (reaction == ParameterReaction::count)
        return false;
    // fetch_or keeps raises from different threads from overwriting each other. A bit already set
    // stays set until takeAll.
    pending.fetch_or (bit (reaction), std::memory_order_acq_rel);
    return true;
}
