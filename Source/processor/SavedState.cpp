/*
 * Saves and restores the plugin's session chunk as binary XML. getStateInformation copies the
 * parameter tree and turns it into XML. It then adds the user IR state element, a preset document
 * child (current preset path, clean-snapshot flag and normalised snapshot text) and a tuner
 * fast-mode attribute on the root. setStateInformation reverses this: it parses the chunk within
 * size and attribute bounds and rejects any root whose tag differs from the state type. It reads
 * the preset and IR data while the XML is whole, then prunes and replaces the tree, reselects IRs
 * and restores fast mode and the preset baseline. Finally it marks every section dirty.
 */
#include "KestrumAmpAudioProcessor.h"

#include "DiscreteParameterSteps.h"
#include "ParameterDocuments.h"
#include "common/SafeXmlParsing.h"
#include "dsp/UserIRRestoreLoader.h"
#include "dsp/UserIRState.h"
#include "presets/PresetLocations.h"
#include "presets/SavedDocumentBounds.h"

void KestrumAmpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState(); // flushes and copies under the state's lock
    // The copy is stripped, not apvts.state, so the live tree keeps whatever this removes.
    kestrum::state::stripSessionProperties (state);

    auto xml = state.createXml();
    // If the tree cannot become XML, destData is left as it was and nothing is written.
    if (xml == nullptr)
        return;

    // A cabinet index above zero counts as a user IR in use, so each index is passed both as a
    // flag and as the number itself.
    const auto cab1 = getUserIRIndex (1);
    const auto cab2 = getUserIRIndex (2);
    AmpCore::writeUserIRStateElement (*xml, AmpCore::userIRStateTag, getUserIRPaths(), cab1 > 0, cab1, cab2 > 0, cab2);

    juce::String path, clean;
    bool valid = false;
    {
        // presetLock is held only to copy the three values, so path, text and flag are read as one
        // consistent set.
        const juce::ScopedLock sl (presetLock);
        path = currentPresetPath;
        clean = cleanSnapshotText;
        valid = cleanSnapshotValid;
    }

    const auto normalised = kestrum::state::normaliseStateDocumentText (clean, apvts.state.getType().toString());
    // An empty normalised snapshot forces the flag off, so a saved "1" never goes with empty text.
    valid = valid && normalised.isNotEmpty();

    // This child exists only in the XML, not in the apvts tree, and it is written after createXml
    // so it is not part of the parameter copy.
    auto* document = xml->createNewChildElement (kestrum::state::presetDocumentTag);
    document->setAttribute ("currentPresetPath", path);
    document->setAttribute ("cleanSnapshotValid", valid ? "1" : "0");
    document->createNewChildElement (kestrum::state::cleanSnapshotTag)->addTextElement (normalised);

    xml->setAttribute ("tunerFastModeSession", tunerFastModeSession.load() ? "1" : "0");
    copyXmlToBinary (*xml, destData);
}

void KestrumAmpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto stateType = apvts.state.getType().toString();
    std::unique_ptr<juce::XmlElement> xml;
    // The text is parsed only against the attribute list the state allows and only up to
    // maxStateTextBytes. Anything that fails leaves xml null.
    if (const auto text = kestrum::state::unwrapBinaryXmlText (data, sizeInBytes))
        xml = kestrum::state::parseXmlSafely (*text, &kestrum::state::attributesAStateHolds(), kestrum::presets::maxStateTextBytes);

    // A chunk that cannot be used changes nothing, not even the first tick's default preset.
    if (xml == nullptr || xml->getTagName() != stateType)
        return;

    // The rest of the restore runs under stateRestoreLock.
    const juce::ScopedLock restoreGuard (stateRestoreLock);
    stateWasSet = true;

    // These are the defaults when the chunk has no preset document: the default preset id, empty
    // snapshot text and an invalid snapshot.
    juce::String presetPath = kestrum::presets::defaultPresetId;
    juce::String cleanText;
    bool snapshotValid = false;

    {
        const juce::XmlElement* document = nullptr;
        // If several preset documents are present, the last one found wins.
        for (auto* child : xml->getChildIterator())
            if (child->hasTagName (kestrum::state::presetDocumentTag))
                document = child;

        if (document != nullptr)
        {
            // A missing attribute falls back to the default id, and surrounding whitespace is
            // trimmed.
            presetPath = document->getStringAttribute ("currentPresetPath", kestrum::presets::defaultPresetId).trim();
            // An id no preset file can have is damage: dropped as if absent, before the preset bar
            // measures it on every paint.
            if (presetPath.getNumBytesAsUTF8() > (size_t) kestrum::presets::maxPresetIdBytes)
                presetPath = kestrum::presets::defaultPresetId;
            snapshotValid = AmpCore::readUserIRBool (document->getStringAttribute ("cleanSnapshotValid"));
            if (auto* cleanElement = document->getChildByName (kestrum::state::cleanSnapshotTag))
                cleanText = cleanElement->getAllSubText().trim();
        }

        // Normalising runs even with no document, and an empty result clears snapshotValid.
        cleanText = kestrum::state::normaliseStateDocumentText (cleanText, stateType);
        snapshotValid = snapshotValid && cleanText.isNotEmpty();
    }

    // The IR state is read while the XML is still whole, because the next step prunes it to what
    // the parameter list knows.
    const auto irState = AmpCore::parseUserIRState (*xml, { AmpCore::userIRStateTag });

    kestrum::state::dropElementsTheStateDoesNotKnow (*xml, kestrum::state::ParameterList (*this));
    auto tree = juce::ValueTree::fromXml (*xml);
    sanitiseParamElements (tree);

    // The files are read here, before any lock is taken.
    auto loaded = AmpCore::loadUserIRFiles (irState.paths);

    // Slot 0 is unused, so cabinets 1 and 2 index the array directly.
    int userNumber[3] = { 0, 0, 0 };
    for (int cab = 1; cab <= 2; ++cab)
    {
        // A cabinet that saved a user IR whose file did not load gets 0 here. Its index parameter
        // is then reset in the tree rather than kept at the saved value.
        userNumber[cab] = AmpCore::userIRNumberAfterRestore (irState, cab, loaded.loadedPaths);
        if (irState.found && irState.usesUser (cab) && userNumber[cab] == 0)
            resetParamValueInTree (tree, cab == 1 ? "cab1Index" : "cab2Index");
    }

    // restoringState is raised for the replace and IR selection, then put back to its previous
    // value rather than forced to false.
    const auto wasRestoring = restoringState.exchange (true);
    apvts.replaceState (tree);
    // Discrete parameters are snapped to their steps after the tree replacement, so the restored
    // values are the ones snapped.
    kestrum::state::putDiscreteParametersOnTheirSteps (apvts);
    // The restored bank is stored before selection, so selectUserIR below picks from the records
    // just loaded.
    AmpCore::storeUserIRBank (userIRBank, std::move (loaded.irs));
    for (int cab = 1; cab <= 2; ++cab)
    {
        if (userNumber[cab] > 0)
            selectUserIR (cab, userNumber[cab]);
        else
            selectFactoryIR (cab);
    }
    restoringState = wasRestoring;

    // Without the attribute, the current session fast mode is kept.
    if (xml->hasAttribute ("tunerFastModeSession"))
        setTunerFastMode (AmpCore::readUserIRInt (xml->getStringAttribute ("tunerFastModeSession")) != 0);

    // The saved clean text sets the baseline only when it is valid and setPresetBaselineFromText
    // accepts it. Otherwise the baseline comes from the preset path alone.
    if (! (snapshotValid && setPresetBaselineFromText (presetPath, cleanText)))
        setPresetBaseline (presetPath);

    // All six dirty flags are raised and a full refresh is requested, so every section processes
    // the restored values.
    for (auto* flag : { &generalDirty, &toneDirty, &presenceDepthDirty, &cabinetDirty, &equaliserDirty, &rackDirty })
        flag->exchange (true);
    requestFullRefresh();
    requestAsyncUpdate();
}
