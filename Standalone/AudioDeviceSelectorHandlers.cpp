/*
 * Turns the audio settings choices (driver, device, channel, sample rate, buffer size, reset) into
 * AudioDeviceManager setups. Each chooser starts from the manager's current setup, changes one
 * part and hands it to applySetup. applySetup skips an unchanged setup unless the device was
 * closed, opens the device, applies the preferred-setup rules on success, reports any error and
 * calls onRefresh. While updating is true every chooser returns without acting. Choices that
 * should survive a restart are written to the settings before the setup is applied.
 */
#include "AudioDeviceSelectorHandlers.h"

#include "PreferredDeviceSetup.h"

namespace juce::kestrum_standalone
{
namespace
{
// Compares every field applySetup depends on; a difference in any of them means the device is
// opened again.
bool sameSetup (const AudioDeviceManager::AudioDeviceSetup& a, const AudioDeviceManager::AudioDeviceSetup& b)
{
    return a.outputDeviceName == b.outputDeviceName && a.inputDeviceName == b.inputDeviceName
        && a.useDefaultInputChannels == b.useDefaultInputChannels
        && a.useDefaultOutputChannels == b.useDefaultOutputChannels
        && a.inputChannels == b.inputChannels && a.outputChannels == b.outputChannels
        && a.bufferSize == b.bufferSize && a.sampleRate == b.sampleRate;
}

// Restores the previous value rather than false, so a nested scope leaves an outer one's flag set.
struct ScopedFlag
{
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    bool previous;
};
} // namespace

// minInputs is clamped to 0 or more, and maxOutputs below 2 becomes 1.
AudioDeviceSelectorHandlers::AudioDeviceSelectorHandlers (AudioDeviceManager& manager, PropertySet* settingsToUse,
                                                          int minInputs, int maxOutputs)
    : deviceManager (manager),
      settings (settingsToUse),
      minInputChannels (jmax (0, minInputs)),
      maxOutputChannels (maxOutputs < 2 ? 1 : maxOutputs)
{
}

void AudioDeviceSelectorHandlers::showOpenError (const String& error)
{
    if (error.isNotEmpty() && onOpenError)
        onOpenError (error);
}

void AudioDeviceSelectorHandlers::refresh()
{
    if (onRefresh)
        onRefresh();
}

void AudioDeviceSelectorHandlers::applySetup (const AudioDeviceManager::AudioDeviceSetup& newSetup)
{
    // applying stays set through the open, the preferred rules and the refresh.
    const ScopedFlag scope (applying);

    // The same setup on a device its driver closed must still open it again.
    const auto reopen = dropClosedDevice (deviceManager);
    // An unchanged setup on an open device is not reapplied, but the panel is still refreshed.
    if (! reopen && sameSetup (newSetup, deviceManager.getAudioDeviceSetup()))
    {
        refresh();
        return;
    }

    const auto error = deviceManager.setAudioDeviceSetup (newSetup, true);
    // The preferred rules run only after a successful open; the open's own error is shown
    // afterwards.
    if (error.isEmpty())
        applyPreferredSetup();
    showOpenError (error);
    refresh();
}

void AudioDeviceSelectorHandlers::applyPreferredSetup()
{
    // A call made while one is already running does nothing.
    if (applyingPreferred)
        return;
    const ScopedFlag scope (applyingPreferred);
    ignoreUnused (minInputChannels); // every caller passes it; the rules need no minimum
    showOpenError (applyPreferredDeviceSetup (deviceManager, settings, maxOutputChannels));
}

void AudioDeviceSelectorHandlers::sampleRateChosen (int rate)
{
    // Non-positive values are ignored.
    if (updating || rate <= 0)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = rate;
    applySetup (setup);
}

void AudioDeviceSelectorHandlers::bufferSizeChosen (int size)
{
    if (updating || size <= 0)
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = size;
    applySetup (setup);
}

void AudioDeviceSelectorHandlers::deviceChosen (bool isInput, const String& outputComboName, const String& inputComboName)
{
    if (updating)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    // Without a device type, inputs and outputs are treated as separate.
    const auto separate = type == nullptr || type->hasSeparateInputsAndOutputs();

    auto outputName = outputComboName;
    const auto inputName = inputComboName;
    // A driver with one shared device uses the same name for input and output, whichever combo
    // changed. An empty name leaves that side's device as it was.
    if (! separate && isInput)
        outputName = inputName;

    if (outputName.isNotEmpty())
        setup.outputDeviceName = outputName;
    if (! separate)
        setup.inputDeviceName = setup.outputDeviceName;
    else if (inputName.isNotEmpty())
        setup.inputDeviceName = inputName;

    // The side that changed device returns to its default channels; a shared device resets both
    // sides.
    if (! separate)
    {
        setup.useDefaultOutputChannels = true;
        setup.useDefaultInputChannels = true;
    }
    else if (isInput)
    {
        setup.useDefaultInputChannels = true;
    }
    else
    {
        setup.useDefaultOutputChannels = true;
    }

    applySetup (setup);
}

void AudioDeviceSelectorHandlers::driverChosen (const String& typeName)
{
    if (updating || typeName.isEmpty() || typeName == deviceManager.getCurrentAudioDeviceType())
        return;

    // Saves the driver choice and drops the saved setup, so the new driver starts from the
    // preferred rules.
    if (settings != nullptr)
    {
        settings->setValue (settingsKeys::preferredDriverType, typeName);
        settings->removeValue (settingsKeys::audioSetup);
    }

    {
        const ScopedFlag scope (applying);
        deviceManager.setCurrentAudioDeviceType (typeName, true);
        applyPreferredSetup();
    }
    refresh();
}

void AudioDeviceSelectorHandlers::channelToggled (int channelIndex, bool isInput)
{
    if (updating || channelIndex < 0)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();

    // Inputs are exclusive: choosing a channel makes it the only input. Its name is stored when
    // the device reports that many channels.
    if (isInput)
    {
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (channelIndex);

        if (auto* device = deviceManager.getCurrentAudioDevice())
        {
            const auto names = device->getInputChannelNames();
            if (channelIndex < names.size())
                storeLastInputChannel (deviceManager, settings, names[channelIndex]);
        }
        applySetup (setup);
        return;
    }

    setup.useDefaultOutputChannels = false;
    const auto numOn = setup.outputChannels.countNumberOfSetBits();

    // Output toggles keep at least one channel on and add one only below maxOutputChannels.
    // Example: with a limit of 2 and two channels on, turning on a third is ignored.
    if (setup.outputChannels[channelIndex])
    {
        if (numOn <= 1)
            return;
        setup.outputChannels.clearBit (channelIndex);
    }
    else if (maxOutputChannels <= 0 || numOn < maxOutputChannels)
    {
        setup.outputChannels.setBit (channelIndex);
    }
    else
    {
        return;
    }

    storeChosenOutputChannels (deviceManager, settings, setup.outputChannels);
    applySetup (setup);
}

void AudioDeviceSelectorHandlers::resetAudio()
{
    // Removes every saved audio choice before the preferred rules run again.
    if (settings != nullptr)
    {
        settings->removeValue (settingsKeys::audioSetup);
        removeAllLastInputKeys (settings);
        removeAllChosenOutputKeys (settings);
        settings->removeValue (settingsKeys::preferredDriverType);
    }

    // Switches driver type only when findPreferredDeviceType names one.
    if (const auto asio = findPreferredDeviceType (deviceManager); asio.isNotEmpty())
        deviceManager.setCurrentAudioDeviceType (asio, true);

    applyPreferredSetup();
    refresh();
}

AudioDeviceSelectorHandlers::ComboContents AudioDeviceSelectorHandlers::sampleRateItems (AudioIODevice* device)
{
    ComboContents contents;
    contents.textWhenNothingSelected = "No sample rates";
    if (device == nullptr)
        return contents;

    // Rates are rounded, zeros skipped and duplicates dropped; the rounded rate doubles as the
    // item id, so 44100.0 and 44100.4 give one item.
    for (auto rate : device->getAvailableSampleRates())
    {
        const auto rounded = roundToInt (rate);
        if (rounded == 0 || contents.ids.contains (rounded))
            continue;
        contents.texts.add (String (rounded) + " Hz");
        contents.ids.add (rounded);
    }

    const auto current = roundToInt (device->getCurrentSampleRate());
    if (contents.ids.contains (current))
        contents.selectedId = current;
    return contents;
}

AudioDeviceSelectorHandlers::ComboContents AudioDeviceSelectorHandlers::bufferSizeItems (AudioIODevice* device)
{
    ComboContents contents;
    contents.textWhenNothingSelected = "No buffer sizes";
    if (device == nullptr)
        return contents;

    for (auto size : standardBufferSizesOffered (device->getAvailableBufferSizes()))
    {
        contents.texts.add (String (size) + " samples");
        contents.ids.add (size);
    }

    // A current size outside the offered list selects nothing, and the empty combo shows the
    // current size instead.
    const auto current = device->getCurrentBufferSizeSamples();
    if (contents.ids.contains (current))
        contents.selectedId = current;
    else if (current > 0)
        contents.textWhenNothingSelected = "Current driver buffer: " + String (current) + " samples";
    return contents;
}
} // namespace juce::kestrum_standalone
