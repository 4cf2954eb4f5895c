/*
 * Tracks whether the live state still matches the last loaded or saved preset.
 * buildTrackedParameterTable fills a fixed table with each ranged parameter, a hash of its id and
 * a clean normalised value. updateParameterModified and recomputeModifiedMask then set one bit for
 * each parameter that differs from its clean value, and updateUserIRModified compares the user
 * impulse-response state, as text, with its clean text. publishModifiedFlag folds the bits and the
 * IR flag into presetModified and notifies only when that flag flips. setPresetBaseline,
 * setPresetBaselineFromText and loadDefaultPresetFile set new clean values, while restoringState
 * switches tracking off during a whole-state replace.
 */
#include "KestrumAmpAudioProcessor.h"

#include "DiscreteParameterSteps.h"
#include "ParameterDocuments.h"
#include "common/DecimalText.h"
#include "common/SafeXmlParsing.h"
#include "dsp/UserIRState.h"
#include "platform/BoundedFileRead.h"
#include "presets/PresetLocations.h"
#include "presets/SavedDocumentBounds.h"

#include <cmath>

namespace
{
// Normalised values that differ from the clean value by no more than this count as unchanged.
constexpr float modifiedTolerance = 0.000001f;

// The hash of the framework's string type, over Unicode code points.
std::uint32_t hashOfId (const juce::String& id) noexcept
{
    // Used as a cheap first test in findTrackedParameterIndex, where equal hashes still need the
    // full id comparison; the arithmetic wraps modulo 2^32.
    std::uint32_t h = 0;
    for (auto p = id.getCharPointer(); ! p.isEmpty();)
        h = 31u * h + (std::uint32_t) p.getAndAdvance();
    return h;
}

float clampedNormalised (const juce::RangedAudioParameter& p, float realValue)
{
    const auto n = p.convertTo0to1 (realValue);
    // A conversion that yields NaN or infinity is stored as 0.
    return std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;
}

// Sets the value of every parameter entry of the tree whose id is in `values`; returns the values
// the entries held before.
juce::NamedValueSet replaceParamValues (juce::ValueTree& tree, const juce::NamedValueSet& values)
{
    juce::NamedValueSet previous;
    // Children that aren't parameter entries, or that lack an id, are skipped; ids absent from
    // `values` keep their value and don't appear in the result.
    for (auto child : tree)
    {
        const auto name = child.getProperty ("id").toString();
        if (! child.hasType (kestrum::state::paramTag) || name.isEmpty())
            continue;
        const juce::Identifier id { name };
        if (const auto* value = values.getVarPointer (id))
        {
            // The returned set lets a second call put the old values back, as
            // loadDefaultPresetFile does.
            previous.set (id, child.getProperty ("value"));
            child.setProperty ("value", *value, nullptr);
        }
    }
    return previous;
}

juce::String userIRTextFromDocument (const juce::XmlElement& document)
{
    const auto state = AmpCore::parseUserIRState (document, { AmpCore::userIRStateTag });
    juce::String text;
    // Writes the same line layout as getUserIRStateText, so clean and live texts compare as plain
    // strings; a cabinet not on a user IR writes 0, and one that is writes an index of at least 1.
    text << "cab1=" << (state.cab1UseUser ? juce::jmax (1, state.cab1UserIndex) : 0) << "\n";
    text << "cab2=" << (state.cab2UseUser ? juce::jmax (1, state.cab2UserIndex) : 0) << "\n";
    for (const auto& path : state.paths)
        text << "ir=" << path << "\n";
    return text;
}
} // namespace

void KestrumAmpAudioProcessor::buildTrackedParameterTable()
{
    int count = 0;
    for (auto* p : getParameters())
    {
        // Parameters past maxTrackedParameters are left untracked and never show as modified.
        if (count >= maxTrackedParameters)
            break;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Only ranged parameters can be converted to and from real values, and legacy panel ids
        // are left out.
        if (ranged == nullptr || kestrum::state::isLegacyPanelId (ranged->getParameterID()))
            continue;

        auto& entry = trackedParameters[(size_t) count++];
        entry.id = ranged->getParameterID();
        entry.idHash = hashOfId (entry.id);
        entry.parameter = ranged;
        entry.cleanValue.store (ranged->getValue());
    }
    // Unused slots get a clean value of 0, and trackedCount, stored last, bounds every lookup and
    // loop over the table.
    for (int i = count; i < maxTrackedParameters; ++i)
        trackedParameters[(size_t) i].cleanValue.store (0.0f);

    modifiedMask[0] = 0;
    modifiedMask[1] = 0;
    trackedCount = count;
}

int KestrumAmpAudioProcessor::findTrackedParameterIndex (const juce::String& parameterID) const noexcept
{
    // A linear scan over the table that returns -1 for an unknown or untracked id.
    const auto hash = hashOfId (parameterID);
    const int count = trackedCount.load();
    for (int i = 0; i < count; ++i)
        if (trackedParameters[(size_t) i].idHash == hash && trackedParameters[(size_t) i].id == parameterID)
            return i;
    return -1;
}

float KestrumAmpAudioProcessor::getTrackedParameterValue (int index) const noexcept
{
    // An out-of-range index, a missing parameter or a non-finite value all read as 0; other values
    // are clamped to 0..1.
    if (index < 0 || index >= trackedCount.load())
        return 0.0f;
    auto* p = trackedParameters[(size_t) index].parameter;
    if (p == nullptr)
        return 0.0f;
    const auto v = p->getValue();
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

void KestrumAmpAudioProcessor::setParameterModifiedBit (int index, bool modified)
{
    if (index < 0 || index >= trackedCount.load() || index >= maxTrackedParameters)
        return;

    // Index i lives in bit i % 64 of word i / 64, so index 70 is bit 6 of the second word; atomic
    // or/and keeps concurrent changes to other bits intact.
    const auto bit = std::uint64_t { 1 } << (index % 64);
    auto& word = modifiedMask[(size_t) (index / 64)];
    if (modified)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);
    publishModifiedFlag();
}

// Runs on whatever thread changed the parameter, the audio thread included: no lock, no
// allocation and no lookup of a parameter by its id (the table holds the parameter itself).
void KestrumAmpAudioProcessor::updateParameterModified (const juce::String& parameterID)
{
    // While a whole state is being replaced the bits are left alone; loadDefaultPresetFile sets a
    // new baseline afterwards.
    if (restoringState.load())
        return;

    const auto i = findTrackedParameterIndex (parameterID);
    if (i < 0)
        return;

    const auto current = getTrackedParameterValue (i);
    const auto clean = trackedParameters[(size_t) i].cleanValue.load();
    setParameterModifiedBit (i, std::abs (current - clean) > modifiedTolerance);
}

void KestrumAmpAudioProcessor::publishModifiedFlag()
{
    const bool modified = userIRDiffers.load() || modifiedMask[0].load() != 0 || modifiedMask[1].load() != 0;
    // exchange returns the old flag, so listeners hear only of a change from clean to modified or
    // back.
    if (presetModified.exchange (modified) != modified)
        triggerStateChanged();
}

void KestrumAmpAudioProcessor::recomputeModifiedMask()
{
    if (restoringState.load())
        return;

    // Built in locals and then stored whole, so every bit is replaced; the IR check that follows
    // publishes the combined flag.
    std::uint64_t words[2] = { 0, 0 };
    const int count = trackedCount.load();
    for (int i = 0; i < count; ++i)
        if (std::abs (getTrackedParameterValue (i) - trackedParameters[(size_t) i].cleanValue.load()) > modifiedTolerance)
            words[i / 64] |= std::uint64_t { 1 } << (i % 64);

    modifiedMask[0] = words[0];
    modifiedMask[1] = words[1];
    updateUserIRModified();
}

juce::String KestrumAmpAudioProcessor::getUserIRStateText() const
{
    juce::String text;
    text << "cab1=" << getUserIRIndex (1) << "\n";
    text << "cab2=" << getUserIRIndex (2) << "\n";
    for (const auto& path : getUserIRPaths())
        text << "ir=" << path << "\n";
    return text;
}

void KestrumAmpAudioProcessor::updateUserIRModified()
{
    if (restoringState.load())
        return;

    juce::String clean;
    {
        // Only the copy of the clean text is taken under presetLock, and the live text is built
        // after the lock is released.
        const juce::ScopedLock sl (presetLock);
        clean = cleanUserIRStateText;
    }
    userIRDiffers = (getUserIRStateText() != clean);
    publishModifiedFlag();
}

juce::String KestrumAmpAudioProcessor::createCleanSnapshotText()
{
    return createCleanSnapshotText (apvts.copyState());
}

juce::String KestrumAmpAudioProcessor::createCleanSnapshotText (juce::ValueTree state)
{
    // Session-only properties are stripped, and a cabinet index above 0 marks that cabinet as
    // using a user IR; an empty string comes back if the tree can't become XML.
    kestrum::state::stripSessionProperties (state);
    auto xml = state.createXml();
    if (xml == nullptr)
        return {};

    const auto cab1 = getUserIRIndex (1);
    const auto cab2 = getUserIRIndex (2);
    AmpCore::writeUserIRStateElement (*xml, AmpCore::userIRStateTag, getUserIRPaths(), cab1 > 0, cab1, cab2 > 0, cab2);
    return xml->toString();
}

void KestrumAmpAudioProcessor::captureCleanBaseline()
{
    // Stores the live values as clean and clears every bit and flag directly, without notifying;
    // setPresetBaseline notifies after calling it.
    const int count = trackedCount.load();
    for (int i = 0; i < count; ++i)
        trackedParameters[(size_t) i].cleanValue.store (getTrackedParameterValue (i));

    const auto liveIR = getUserIRStateText();
    {
        const juce::ScopedLock sl (presetLock);
        cleanUserIRStateText = liveIR;
    }

    modifiedMask[0] = 0;
    modifiedMask[1] = 0;
    userIRDiffers = false;
    presetModified = false;
}

void KestrumAmpAudioProcessor::setPresetBaseline (const juce::String& presetPath)
{
    // An empty or blank path stands for the default preset.
    auto path = presetPath.trim();
    if (path.isEmpty())
        path = kestrum::presets::defaultPresetId;

    const auto text = createCleanSnapshotText();
    {
        const juce::ScopedLock sl (presetLock);
        currentPresetPath = path;
        cleanSnapshotText = text;
        // An empty snapshot text is kept but marked invalid.
        cleanSnapshotValid = text.isNotEmpty();
    }

    captureCleanBaseline();

    // Notified on every baseline: the path may have changed even when the flag did not.
    triggerStateChanged();
}

bool KestrumAmpAudioProcessor::setPresetBaselineFromText (const juce::String& presetPath, const juce::String& cleanDocumentText)
{
    {
        const juce::ScopedLock sl (presetLock);
        // The path isn't trimmed here; the document is stored and marked valid before
        // applyCleanSnapshot parses it, and a failed parse returns false with the clean values
        // unchanged.
        currentPresetPath = presetPath.isEmpty() ? juce::String (kestrum::presets::defaultPresetId) : presetPath;
        cleanSnapshotText = cleanDocumentText;
        cleanSnapshotValid = true;
    }

    if (! applyCleanSnapshot (cleanDocumentText))
        return false;

    // applyCleanSnapshot cleared the bits, so they are rebuilt here against the new clean values.
    recomputeModifiedMask();
    triggerStateChanged();
    return true;
}

juce::NamedValueSet KestrumAmpAudioProcessor::valuesChangedSinceBaseline() const
{
    juce::NamedValueSet changed;
    const int count = trackedCount.load();
    for (int i = 0; i < count; ++i)
    {
        const auto& entry = trackedParameters[(size_t) i];
        const auto value = getTrackedParameterValue (i);
        // Only parameters that differ are returned, as real rather than normalised values keyed by
        // id, the form a tree's value property holds.
        if (entry.parameter != nullptr && std::abs (value - entry.cleanValue.load()) > modifiedTolerance)
            changed.set (entry.id, (double) entry.parameter->convertFrom0to1 (value));
    }
    return changed;
}

bool KestrumAmpAudioProcessor::applyCleanSnapshot (const juce::String& cleanDocumentText)
{
    const auto xml = kestrum::state::parseXmlSafely (cleanDocumentText.trim(), &kestrum::state::attributesAStateHolds(),
                                                    kestrum::presets::maxParameterDocumentBytes);
    // The root tag must match the state type, ignoring case; otherwise nothing changes and false
    // is returned.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return false;

    const int count = trackedCount.load();
    // Each clean value first takes the live value, so a parameter missing from the document counts
    // as unchanged; entries with unknown ids or empty values are skipped below.
    for (int i = 0; i < count; ++i)
        trackedParameters[(size_t) i].cleanValue.store (getTrackedParameterValue (i));

    for (auto* child : xml->getChildIterator())
    {
        if (! child->hasTagName (kestrum::state::paramTag))
            continue;
        const auto i = findTrackedParameterIndex (child->getStringAttribute ("id"));
        if (i < 0)
            continue;
        const auto text = child->getStringAttribute ("value").trim();
        auto* p = trackedParameters[(size_t) i].parameter;
        if (text.isEmpty() || p == nullptr)
            continue;
        // Document values are real values, converted to 0..1 and clamped before they are stored
        // for comparison.
        trackedParameters[(size_t) i].cleanValue.store (clampedNormalised (*p, (float) kestrum::state::readDecimalText (text)));
    }

    const auto cleanIR = userIRTextFromDocument (*xml);
    {
        const juce::ScopedLock sl (presetLock);
        cleanUserIRStateText = cleanIR;
    }

    // Clears the bits without notifying; setPresetBaselineFromText recomputes and notifies.
    modifiedMask[0] = 0;
    modifiedMask[1] = 0;
    userIRDiffers = false;
    presetModified = false;
    return true;
}

juce::String KestrumAmpAudioProcessor::getCurrentPresetPath() const
{
    const juce::ScopedLock sl (presetLock);
    return currentPresetPath;
}

bool KestrumAmpAudioProcessor::loadDefaultPresetFile()
{
    const auto root = kestrum::presets::getPresetsRootFolder();
    const auto file = kestrum::presets::getFileForPreset (root, kestrum::presets::defaultPresetId);

    const auto bytes = kestrum::platform::readWholeRegularFile (file, kestrum::presets::maxPresetFileBytes);
    // If the read gives nothing or the data doesn't parse, the state is left as it is and false is
    // returned.
    if (! bytes)
        return false;

    juce::ValueTree tree;
    if (! parsePresetData (bytes->getData(), (int) bytes->getSize(), tree))
        return false;

    sanitiseParamElements (tree);

    // What changed since the last baseline (a host setting values right after inserting the
    // plug-in) stays: the preset loads beneath it and shows as modified. The load's own writes are
    // not tracked, so they never count as such changes.
    const auto kept = valuesChangedSinceBaseline();
    const auto presetValues = replaceParamValues (tree, kept);

    // exchange keeps any outer restore flag, so neither the replace nor the snapping of discrete
    // parameters onto their steps is tracked as an edit.
    const auto wasRestoring = restoringState.exchange (true);
    apvts.replaceState (tree);
    kestrum::state::putDiscreteParametersOnTheirSteps (apvts);
    restoringState = wasRestoring;

    // Every dirty flag is raised so that each processing section rebuilds from the new values.
    for (auto* flag : { &generalDirty, &toneDirty, &presenceDepthDirty, &cabinetDirty, &equaliserDirty, &rackDirty })
        flag->exchange (true);
    requestFullRefresh();

    // The baseline document is the loaded state with the preset's own values put back over the
    // kept ones, so the kept values differ from it and show as modified; with nothing kept, or if
    // that document fails to apply, the live state becomes the baseline.
    auto presetState = apvts.copyState();
    replaceParamValues (presetState, presetValues);
    if (kept.isEmpty() || ! setPresetBaselineFromText (kestrum::presets::defaultPresetId, createCleanSnapshotText (presetState)))
        setPresetBaseline (kestrum::presets::defaultPresetId);
    requestAsyncUpdate();
    return true;
}
