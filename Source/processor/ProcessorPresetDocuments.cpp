/*
 * Reads and writes preset documents for the processor, handing each tree to the shared
 * parameter-document functions together with a ParameterList of this processor's parameters.
 * createPresetText writes a normalised, id-sorted copy of a state with each known parameter's
 * value text reformatted. parsePresetData reads binary or text XML into a tree of the state's own
 * type.
 */
#include "KestrumAmpAudioProcessor.h"

#include "ParameterDocuments.h"
#include "common/DecimalText.h"
#include "common/SafeXmlParsing.h"
#include "presets/SavedDocumentBounds.h"

void KestrumAmpAudioProcessor::sanitiseParamElements (juce::ValueTree& tree) const
{
    kestrum::state::sanitiseParamElements (kestrum::state::ParameterList (*this), tree);
}

void KestrumAmpAudioProcessor::normaliseParameterTree (juce::ValueTree& tree) const
{
    kestrum::state::normaliseParameterTree (kestrum::state::ParameterList (*this), tree);
}

void KestrumAmpAudioProcessor::resetParamValueInTree (juce::ValueTree& tree, const juce::String& parameterID) const
{
    kestrum::state::resetParamValueInTree (kestrum::state::ParameterList (*this), tree, parameterID);
}

juce::String KestrumAmpAudioProcessor::createPresetText (juce::ValueTree state) const
{
    if (! state.isValid())
        return {};

    const kestrum::state::ParameterList parameters (*this);
    state = state.createCopy(); // never touch the caller's tree
    kestrum::state::normaliseParameterTree (parameters, state);
    state.setProperty ("presetSchemaVersion", 2, nullptr);
    state.setProperty ("productVersion", "1.3.23", nullptr);
    kestrum::state::sortParamChildrenById (state);

    auto xml = state.createXml();
    if (xml == nullptr)
        return {};

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (kestrum::state::paramTag))
            continue;
        auto* parameter = parameters.find (child->getStringAttribute ("id"));
        if (parameter == nullptr)
            continue;
        const auto text = child->getStringAttribute ("value").trim();
        // An empty value is written as 0; entries whose id the list doesn't know keep their text
        // as it is.
        const auto value = text.isEmpty() ? 0.0f : (float) kestrum::state::readDecimalText (text);
        child->setAttribute ("value", kestrum::state::formatParamValueText (*parameter, value));
    }
    return xml->toString();
}

bool KestrumAmpAudioProcessor::parsePresetData (const void* data, int sizeInBytes, juce::ValueTree& tree) const
{
    // The output is cleared first, so every failure leaves an invalid tree.
    tree = {};
    if (data == nullptr || sizeInBytes < 1)
        return false;

    const auto xml = kestrum::state::parseBinaryOrTextXml (data, sizeInBytes, true, &kestrum::state::attributesAStateHolds(),
                                                          kestrum::presets::maxParameterDocumentBytes);
    const auto stateType = apvts.state.getType();
    // Fails on null or empty data, on unreadable XML, or on a root tag that isn't the state type
    // in any letter case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return false;
    kestrum::state::dropWhatAPresetTreeDoesNotKeep (*xml, kestrum::state::ParameterList (*this));

    // A root tag in other letter case is accepted, but the tree takes the state's own type, or
    // the next saved state would carry a root that no restore accepts.
    juce::ValueTree parsed (stateType);
    parsed.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    tree = parsed;
    // The rebuilt tree goes through the same normalising as a saved preset's tree before it is
    // returned.
    normaliseParameterTree (tree);
    return tree.isValid();
}
