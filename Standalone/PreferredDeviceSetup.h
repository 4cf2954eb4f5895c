#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace juce::kestrum_standalone
{
// The program's preferred device shape: the user's driver type (else an "ASIO" one), a valid output
// and input device, a standard buffer size where possible, at most the wanted outputs and exactly one
// input channel, remembered per device. Outputs are the ones the user chose for the device, else
// the first ones. Returns "" or the device manager's error for a refused setup.
String applyPreferredDeviceSetup (AudioDeviceManager& manager, PropertySet* settings, int wantedOutputChannels);

// Name of the first device type containing "ASIO" that has at least one device; "" when none.
String findPreferredDeviceType (AudioDeviceManager& manager);

// True when the type lists at least one input or output device after a scan. A type that cannot
// reach its server (JACK without jackd) lists none and must not be chosen: it would leave the
// program silent.
bool deviceTypeHasDevices (AudioIODeviceType& type);

// A driver can close its device by itself and leave it current (JACK when its server stops): the
// device manager then takes an unchanged setup as applied and never opens it again. When the
// current device is closed this deletes it, keeping the setup, and lets the type scan its devices
// again, so the next apply builds a new device. True when it did.
bool dropClosedDevice (AudioDeviceManager& manager);

const Array<int>& standardBufferSizes();
Array<int> standardBufferSizesOffered (const Array<int>& deviceSizes);
int chooseBufferSize (int preferred, int current, const Array<int>& deviceSizes);

String makeLastInputKey (AudioDeviceManager& manager, PropertySet* settings);
void storeLastInputChannel (AudioDeviceManager& manager, PropertySet* settings, const String& channelName);
String recallLastInputChannel (AudioDeviceManager& manager, PropertySet* settings);
void removeAllLastInputKeys (PropertySet* settings);

// The outputs the user ticked in the settings card, remembered per device; without a choice a
// device plays on its first outputs.
String makeChosenOutputsKey (AudioDeviceManager& manager, PropertySet* settings);
void storeChosenOutputChannels (AudioDeviceManager& manager, PropertySet* settings, const BigInteger& outputs);
BigInteger recallChosenOutputChannels (AudioDeviceManager& manager, PropertySet* settings);
void removeAllChosenOutputKeys (PropertySet* settings);

namespace settingsKeys
{
    inline constexpr const char* audioSetup = "audioSetup";
    inline constexpr const char* shouldMuteInput = "shouldMuteInput";
    inline constexpr const char* filterState = "filterState";
    inline constexpr const char* lastStateFile = "lastStateFile";
    inline constexpr const char* recordingsFolderPath = "recordingsFolderPath";
    inline constexpr const char* recordingsFolderPrompted = "recordingsFolderPrompted";
    inline constexpr const char* preferredDriverType = "kestrumStandalonePreferredDriverType";
    inline constexpr const char* lastInputPrefix = "kestrumStandaloneLastInput_";
    inline constexpr const char* chosenOutputsPrefix = "kestrumStandaloneChosenOutputs_";
}
} // namespace juce::kestrum_standalone
