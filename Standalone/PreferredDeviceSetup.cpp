#include "PreferredDeviceSetup.h"

#include "StoredXmlValue.h"
#include "common/SafeXmlParsing.h"

namespace juce::kestrum_standalone
{
namespace
{
String defaultDeviceName (AudioIODeviceType& type, bool forInput)
{
    const auto names = type.getDeviceNames (forInput);
    if (names.isEmpty())
        return {};
    const auto index = type.getDefaultDeviceIndex (forInput);
    return isPositiveAndBelow (index, names.size()) ? names[index] : names[0];
}

int countBits (const BigInteger& bits) { return bits.countNumberOfSetBits(); }

// The lowest set bit of a mask that has exactly one bit set below the limit; -1 otherwise.
int singleChannelBelow (const BigInteger& bits, int limit)
{
    if (countBits (bits) != 1)
        return -1;
    const auto index = bits.findNextSetBit (0);
    return index < limit ? index : -1;
}

int rememberedChannelIndex (AudioDeviceManager& manager, PropertySet* settings, const StringArray& inputNames)
{
    const auto remembered = recallLastInputChannel (manager, settings);
    return remembered.isEmpty() ? -1 : inputNames.indexOf (remembered);
}

// A key for the current type and device: the setup's device on the given side, else the open
// device, else the setup's device on the other side.
String perDeviceKey (AudioDeviceManager& manager, const String& prefix, bool inputSide)
{
    const auto setup = manager.getAudioDeviceSetup();
    auto deviceName = inputSide ? setup.inputDeviceName : setup.outputDeviceName;
    if (deviceName.isEmpty())
        deviceName = manager.getCurrentAudioDevice() != nullptr ? manager.getCurrentAudioDevice()->getName()
                                                                : (inputSide ? setup.outputDeviceName : setup.inputDeviceName);

    const auto text = manager.getCurrentAudioDeviceType() + "|" + deviceName;

    std::uint64_t hash = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (std::uint64_t) p.getAndAdvance();

    String hex;
    do
    {
        hex = String::charToString ("0123456789abcdef"[hash & 15u]) + hex;
        hash >>= 4;
    } while (hash != 0);

    return prefix + hex;
}

void removeKeysStartingWith (PropertySet* settings, const char* prefix)
{
    if (settings == nullptr)
        return;

    const auto keys = settings->getAllProperties().getAllKeys();
    for (auto& key : keys)
        if (key.startsWith (prefix))
            settings->removeValue (key);
}
} // namespace

bool deviceTypeHasDevices (AudioIODeviceType& type)
{
    type.scanForDevices();
    return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
}

bool dropClosedDevice (AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || device->isOpen())
        return false;

    manager.closeAudioDevice();
    if (auto* type = manager.getCurrentDeviceTypeObject())
        type->scanForDevices();
    return true;
}

String findPreferredDeviceType (AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type != nullptr && type->getTypeName().contains ("ASIO") && deviceTypeHasDevices (*type))
            return type->getTypeName();
    return {};
}

const Array<int>& standardBufferSizes()
{
    static const Array<int> sizes { 16, 32, 64, 128, 256, 512, 1024, 2048 };
    return sizes;
}

Array<int> standardBufferSizesOffered (const Array<int>& deviceSizes)
{
    Array<int> offered;
    for (auto size : standardBufferSizes())
        if (deviceSizes.contains (size))
            offered.add (size);
    return offered;
}

int chooseBufferSize (int preferred, int current, const Array<int>& deviceSizes)
{
    const auto standard = standardBufferSizesOffered (deviceSizes);

    if (current > 0 && deviceSizes.contains (current))
        return current;
    if (standard.contains (preferred))
        return preferred;
    if (preferred > 0 && deviceSizes.contains (preferred))
        return preferred;
    if (standard.contains (128))
        return 128;
    if (! standard.isEmpty())
        return standard.getFirst();
    return current > 0 ? current : preferred;
}

String makeLastInputKey (AudioDeviceManager& manager, PropertySet* settings)
{
    return settings != nullptr ? perDeviceKey (manager, settingsKeys::lastInputPrefix, true) : String();
}

void storeLastInputChannel (AudioDeviceManager& manager, PropertySet* settings, const String& channelName)
{
    const auto key = makeLastInputKey (manager, settings);
    if (key.isNotEmpty())
        settings->setValue (key, channelName);
}

String recallLastInputChannel (AudioDeviceManager& manager, PropertySet* settings)
{
    const auto key = makeLastInputKey (manager, settings);
    return key.isEmpty() ? String() : settings->getValue (key);
}

void removeAllLastInputKeys (PropertySet* settings)
{
    removeKeysStartingWith (settings, settingsKeys::lastInputPrefix);
}

String makeChosenOutputsKey (AudioDeviceManager& manager, PropertySet* settings)
{
    return settings != nullptr ? perDeviceKey (manager, settingsKeys::chosenOutputsPrefix, false) : String();
}

void storeChosenOutputChannels (AudioDeviceManager& manager, PropertySet* settings, const BigInteger& outputs)
{
    const auto key = makeChosenOutputsKey (manager, settings);
    if (key.isNotEmpty())
        settings->setValue (key, outputs.toString (2));
}

BigInteger recallChosenOutputChannels (AudioDeviceManager& manager, PropertySet* settings)
{
    BigInteger outputs;
    // A mask longer than any device's is none of ours, and would take long to parse.
    if (const auto key = makeChosenOutputsKey (manager, settings); key.isNotEmpty())
        if (const auto mask = settings->getValue (key); mask.length() <= maxDeviceSetupNumberChars)
            outputs.parseString (mask, 2);
    return outputs;
}

void removeAllChosenOutputKeys (PropertySet* settings)
{
    removeKeysStartingWith (settings, settingsKeys::chosenOutputsPrefix);
}

namespace
{
// Driver type: the user's stored choice when it still exists and reaches devices, else ASIO.
void selectPreferredDeviceType (AudioDeviceManager& manager, PropertySet* settings)
{
    const auto stored = settings != nullptr ? settings->getValue (settingsKeys::preferredDriverType) : String();
    auto target = findPreferredDeviceType (manager);

    if (stored.isNotEmpty())
        for (auto* type : manager.getAvailableDeviceTypes())
            if (type != nullptr && type->getTypeName() == stored && deviceTypeHasDevices (*type))
                target = stored;

    if (target.isNotEmpty() && (manager.getCurrentDeviceTypeObject() == nullptr
                                || manager.getCurrentAudioDeviceType() != target))
    {
        if (settings != nullptr)
            settings->removeValue (settingsKeys::audioSetup);
        manager.setCurrentAudioDeviceType (target, true);
    }
}

// Some drivers report as active only the channels they see connected, and right after an open
// that view can still lag what was asked for (JACK shows a port connected a cycle late), and the
// device manager copies it into its setup. Every setup applied here therefore keeps the channel
// masks it asked for instead of reading them back, or a passing view would become the setup and
// switch those outputs off for good.
String applyKeepingChannelMasks (AudioDeviceManager& manager, AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto error = manager.setAudioDeviceSetup (setup, true);
    if (error.isEmpty())
    {
        const auto actual = manager.getAudioDeviceSetup();
        setup.sampleRate = actual.sampleRate;
        setup.bufferSize = actual.bufferSize;
    }
    return error;
}

// Devices: names the type no longer lists fall back to its defaults. A dropped device is opened
// again even when the names stay.
String settleDeviceNames (AudioDeviceManager& manager, AudioIODeviceType& type, AudioDeviceManager::AudioDeviceSetup& setup,
                          bool reopen)
{
    type.scanForDevices();
    const auto before = setup;

    if (setup.outputDeviceName.isEmpty() || ! type.getDeviceNames (false).contains (setup.outputDeviceName))
        setup.outputDeviceName = defaultDeviceName (type, false);

    if (type.hasSeparateInputsAndOutputs())
    {
        if (setup.inputDeviceName.isEmpty() || ! type.getDeviceNames (true).contains (setup.inputDeviceName))
            setup.inputDeviceName = defaultDeviceName (type, true);
    }
    else if (setup.inputDeviceName != setup.outputDeviceName)
    {
        setup.inputDeviceName = setup.outputDeviceName;
    }

    const auto named = setup.outputDeviceName.isNotEmpty() || setup.inputDeviceName.isNotEmpty();
    if (setup.outputDeviceName != before.outputDeviceName || setup.inputDeviceName != before.inputDeviceName
        || (reopen && named))
        return applyKeepingChannelMasks (manager, setup);
    return {};
}

// Buffer size: the current one while the device offers it, else the preferred or a standard one.
String settleBufferSize (AudioDeviceManager& manager, AudioIODevice& device, AudioDeviceManager::AudioDeviceSetup& setup)
{
    const auto size = chooseBufferSize (setup.bufferSize, device.getCurrentBufferSizeSamples(),
                                        device.getAvailableBufferSizes());
    if (size == setup.bufferSize)
        return {};
    setup.bufferSize = size;
    return applyKeepingChannelMasks (manager, setup);
}

// Settings written before outputs were remembered per device hold the user's outputs only in the
// saved device state: while this device has no choice of its own, that state's outputs become it,
// when they are two or more. A single output there can be a driver's passing view (one JACK port
// of two) that was saved by mistake, and is not taken over.
void seedChosenOutputsFromSavedState (AudioDeviceManager& manager, PropertySet* settings)
{
    const auto key = makeChosenOutputsKey (manager, settings);
    if (key.isEmpty() || settings->containsKey (key))
        return;

    const auto saved = kestrum::state::parseXmlSafely (settings->getValue (settingsKeys::audioSetup));
    if (saved == nullptr || ! saved->hasTagName ("DEVICESETUP")
        || saved->getStringAttribute ("deviceType") != manager.getCurrentAudioDeviceType()
        || saved->getStringAttribute ("audioOutputDeviceName") != manager.getAudioDeviceSetup().outputDeviceName)
        return;

    BigInteger outputs;
    outputs.parseString (saved->getStringAttribute ("audioDeviceOutChans"), 2);
    if (outputs.countNumberOfSetBits() >= 2)
        storeChosenOutputChannels (manager, settings, outputs);
}

// Output channels: the ones the user chose in the card for this device, else the first ones.
// Never the setup's own, which after an open can be a driver's passing view (one JACK port of
// two) and would otherwise stay, be saved and come back after a restart.
void chooseOutputChannels (AudioDeviceManager& manager, PropertySet* settings, AudioDeviceManager::AudioDeviceSetup& setup,
                           int numOutputs, int wantedOutputChannels)
{
    setup.outputChannels.clear();
    if (numOutputs > 0)
    {
        const auto wanted = jmax (1, wantedOutputChannels);
        seedChosenOutputsFromSavedState (manager, settings);
        const auto chosen = recallChosenOutputChannels (manager, settings);
        for (int bit = chosen.findNextSetBit (0), n = 0; bit >= 0 && bit < numOutputs && n < wanted;
             bit = chosen.findNextSetBit (bit + 1), ++n)
            setup.outputChannels.setBit (bit);

        if (setup.outputChannels.isZero())
            setup.outputChannels.setRange (0, jmin (wanted, numOutputs), true);
    }
    setup.useDefaultOutputChannels = false;
}

// Input channel: exactly one, remembered per device.
void chooseInputChannel (AudioDeviceManager& manager, PropertySet* settings, AudioDeviceManager::AudioDeviceSetup& setup,
                         AudioIODevice& device)
{
    const auto inputNames = device.getInputChannelNames();
    const auto numInputs = inputNames.size();
    setup.useDefaultInputChannels = false;
    if (numInputs <= 0)
    {
        setup.inputChannels.clear();
        return;
    }

    setup.inputChannels.setRange (numInputs, jmax (0, setup.inputChannels.getHighestBit() + 1 - numInputs), false);

    auto chosen = singleChannelBelow (device.getActiveInputChannels(), numInputs);
    if (chosen < 0)
        chosen = singleChannelBelow (setup.inputChannels, numInputs);
    if (chosen < 0)
        chosen = rememberedChannelIndex (manager, settings, inputNames);
    if (chosen < 0)
        chosen = 0;

    setup.inputChannels.clear();
    setup.inputChannels.setBit (chosen);
    storeLastInputChannel (manager, settings, inputNames[chosen]);
}

bool channelChoiceDiffers (const AudioDeviceManager::AudioDeviceSetup& a, const AudioDeviceManager::AudioDeviceSetup& b)
{
    return a.outputChannels != b.outputChannels || a.inputChannels != b.inputChannels
        || a.useDefaultOutputChannels != b.useDefaultOutputChannels
        || a.useDefaultInputChannels != b.useDefaultInputChannels;
}

// The driver may still report another input set than asked for: insist on one channel.
String insistOnOneInputChannel (AudioDeviceManager& manager, PropertySet* settings, AudioDeviceManager::AudioDeviceSetup& setup)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    const auto inputNames = device->getInputChannelNames();
    if (inputNames.isEmpty() || singleChannelBelow (device->getActiveInputChannels(), inputNames.size()) >= 0)
        return {};

    auto channel = rememberedChannelIndex (manager, settings, inputNames);
    if (channel < 0)
        channel = 0;
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setBit (channel);
    storeLastInputChannel (manager, settings, inputNames[channel]);
    return manager.setAudioDeviceSetup (setup, true);
}
} // namespace

String applyPreferredDeviceSetup (AudioDeviceManager& manager, PropertySet* settings, int wantedOutputChannels)
{
    selectPreferredDeviceType (manager, settings);

    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};

    const auto reopen = dropClosedDevice (manager);
    auto setup = manager.getAudioDeviceSetup();
    if (auto error = settleDeviceNames (manager, *type, setup, reopen); error.isNotEmpty())
        return error;

    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    if (auto error = settleBufferSize (manager, *device, setup); error.isNotEmpty())
        return error;

    device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    const auto before = setup;
    chooseOutputChannels (manager, settings, setup, device->getOutputChannelNames().size(), wantedOutputChannels);
    chooseInputChannel (manager, settings, setup, *device);

    if (channelChoiceDiffers (setup, before))
        if (auto error = applyKeepingChannelMasks (manager, setup); error.isNotEmpty())
            return error;

    return insistOnOneInputChannel (manager, settings, setup);
}
} // namespace juce::kestrum_standalone
