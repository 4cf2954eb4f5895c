#pragma once

#include "common/SafeXmlParsing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Helpers that put a document of the parameter state (saved state, preset files, clean
// snapshots) into one canonical form before it is applied or compared.
namespace kestrum::state
{
inline constexpr const char* parameterStateType = "KestrumAmpParameters";
inline constexpr const char* presetDocumentTag = "KestrumPresetDocument";
inline constexpr const char* cleanSnapshotTag = "cleanSnapshot";
inline constexpr const char* paramTag = "PARAM";

// The ranged parameters of a processor in parameter order, with a lookup by id.
class ParameterList
{
public:
    explicit ParameterList (const juce::AudioProcessor& processor);

    juce::RangedAudioParameter* find (const juce::String& id) const;
    const std::vector<juce::RangedAudioParameter*>& inOrder() const noexcept { return parameters; }

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    std::unordered_map<juce::String, juce::RangedAudioParameter*> byId;
};

bool isEmbeddedDocumentTag (const juce::String& text);
bool isLegacyPanelId (const juce::String& id);
bool isTransientProperty (const juce::Identifier& name);

// Removes, at every depth, each child tree whose type is an embedded document.
void stripEmbeddedDocuments (juce::ValueTree& tree);

// Removes the three transient properties of the tree itself, then every embedded document.
void stripSessionProperties (juce::ValueTree& tree);

// The "value" text of a preset file: snapped, with 0 to 4 decimals after the range's step,
// without trailing zeros, never "-0" or empty.
juce::String formatParamValueText (const juce::RangedAudioParameter& parameter, float value);

// Children with an "id" first, stably sorted by natural case-insensitive order; the rest after.
void sortParamChildrenById (juce::ValueTree& tree);

// Drops bad, unknown, legacy and duplicate entries (the last one of an id wins), snaps values
// into range, adds missing parameters with their defaults, then sorts.
void sanitiseParamElements (const ParameterList& parameters, juce::ValueTree& tree);

// Sanitises and keeps exactly one user impulse-response element (the last, else a default one)
// after the parameter entries.
void normaliseParameterTree (const ParameterList& parameters, juce::ValueTree& tree);

juce::ValueTree makeDefaultUserIRStateTree();

// Keeps only the attributes the program reads: the root's (preset format, session and interface
// properties; a preset-format value longer than any build writes is dropped), a parameter
// entry's id and value, those of the user impulse-response element, and its entries' paths; elements it does not read stay, without attributes. A document read
// from outside loses the rest before its tree is built: the framework adds each attribute to a
// saved document with a search, so thousands of them made every later save take seconds.
void dropAttributesTheStateDoesNotKnow (juce::XmlElement& root);

// Every attribute name a state, a preset or a clean snapshot holds that the program reads: a
// reader hands the framework no other.
const XmlAttributeNames& attributesAStateHolds();

// Keeps only what the parameter state holds: the root's known attributes and the parameter entries
// the sanitiser keeps (the last of each id that names a parameter and holds a value), each with
// only its known attributes and without children of its own. A restore drops everything else
// before it builds the tree, so an oversized document is not carried into every later save.
void dropElementsTheStateDoesNotKnow (juce::XmlElement& root, const ParameterList& parameters);

// Drops from a preset, before its tree is built, what the tree would not keep: the parameter
// entries the sanitiser drops, impulse-response elements but the last one at the top, embedded
// documents at every depth, and the attributes the program does not read. The tree takes each
// element's name for good and removes a child with a search, so all of them would cost time
// growing with their square.
void dropWhatAPresetTreeDoesNotKeep (juce::XmlElement& root, const ParameterList& parameters);

// The canonical text of a document with that root tag, without the attributes the program does
// not read, or "" when the text is no such document or is larger than any the program makes
// (kestrum::presets::maxParameterDocumentBytes, and maxNestedSnapshotBytes once escaped as a
// state's text).
juce::String normaliseStateDocumentText (const juce::String& text, const juce::String& rootTag);

// Gives the first child with that id the start of the parameter's range as its real value.
void resetParamValueInTree (const ParameterList& parameters, juce::ValueTree& tree, const juce::String& id);
} // namespace kestrum::state
