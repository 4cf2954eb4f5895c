#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace juce::kestrum_standalone
{
// What the audio device panel does with each user action, apart from how it looks: every change
// becomes a device setup applied to the device manager as the user's choice, after which the
// preferred device rules apply again, so the panel never leaves more outputs than allowed or more
// than one input.
class AudioDeviceSelectorHandlers
{
public:
    AudioDeviceSelectorHandlers (AudioDeviceManager& manager, PropertySet* settings,
                                 int minInputChannels, int maxOutputChannels);

    // The panel shows a non-empty error in its alert, and refills itself on refresh.
    std::function<void (const String&)> onOpenError;
    std::function<void()> onRefresh;

    // Set by the panel while it refills its controls: the handlers do nothing meanwhile.
    bool updating = false;
    // True while a setup is being applied: the panel ignores the manager's change broadcasts.
    bool isApplying() const noexcept { return applying; }

    void applySetup (const AudioDeviceManager::AudioDeviceSetup& newSetup);
    void applyPreferredSetup();
    void sampleRateChosen (int rate);
    void bufferSizeChosen (int size);
    void deviceChosen (bool isInput, const String& outputName, const String& inputName);
    void driverChosen (const String& typeName);
    void channelToggled (int channelIndex, bool isInput);
    void resetAudio();

    int getMaxOutputChannels() const noexcept { return maxOutputChannels; }

    // Items of the sample-rate and buffer-size combo boxes for a device (none without one).
    struct ComboContents
    {
        StringArray texts;
        Array<int> ids;
        int selectedId = 0;               // 0: nothing selected
        String textWhenNothingSelected;
    };
    static ComboContents sampleRateItems (AudioIODevice* device);
    static ComboContents bufferSizeItems (AudioIODevice* device);

private:
    void showOpenError (const String& error);
    void refresh();

    AudioDeviceManager& deviceManager;
    PropertySet* settings;
    int minInputChannels;
    int maxOutputChannels;
    bool applying = false;
    bool applyingPreferred = false;
};
} // namespace juce::kestrum_standalone
