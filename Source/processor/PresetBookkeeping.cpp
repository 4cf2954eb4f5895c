#include "KestrumAmpAudioProcessor.h"

void KestrumAmpAudioProcessor::buildTrackedParameterTable()
{
    trackedCount = 0;
    modifiedMask[0] = 0;
    modifiedMask[1] = 0;
}

void KestrumAmpAudioProcessor::updateParameterModified (const juce::String&)
{
}

void KestrumAmpAudioProcessor::setPresetBaseline (const juce::String& presetPath)
{
    auto path = presetPath.trim();
    if (path.isEmpty())
        path = "Factory/Default";

    {
        const juce::ScopedLock sl (presetLock);
        currentPresetPath = path;
    }

    modifiedMask[0] = 0;
    modifiedMask[1] = 0;
    userIRDiffers = false;
    presetModified = false;
    triggerStateChanged();
}

bool KestrumAmpAudioProcessor::applyCleanSnapshot (const juce::String&)
{
    return false;
}

void KestrumAmpAudioProcessor::updateUserIRModified()
{
}

bool KestrumAmpAudioProcessor::loadDefaultPresetFile()
{
    return false;
}
