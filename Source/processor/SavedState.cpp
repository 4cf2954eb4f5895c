#include "KestrumAmpAudioProcessor.h"

void KestrumAmpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
    {
        xml->setAttribute ("tunerFastModeSession", tunerFastModeSession.load() ? "1" : "0");
        copyXmlToBinary (*xml, destData);
    }
}

void KestrumAmpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock restoreGuard (stateRestoreLock);
    stateWasSet = true;

    if (auto xml = getXmlFromBinary (data, sizeInBytes); xml != nullptr && xml->hasTagName (apvts.state.getType()))
    {
        const auto wasRestoring = restoringState.exchange (true);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
        restoringState = wasRestoring;

        if (xml->hasAttribute ("tunerFastModeSession"))
            setTunerFastMode (xml->getIntAttribute ("tunerFastModeSession") != 0);
    }

    setPresetBaseline ("Factory/Default");

    for (auto* flag : { &generalDirty, &toneDirty, &presenceDepthDirty, &cabinetDirty, &equaliserDirty, &rackDirty })
        flag->exchange (true);
    requestFullRefresh();
    requestAsyncUpdate();
}
