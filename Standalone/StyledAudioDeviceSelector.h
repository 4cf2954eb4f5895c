#pragma once

#include "AudioDeviceSelectorHandlers.h"
#include "StandaloneLook.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
// Seven-segment input level, shaped by a cube root so quiet guitars still light a segment; empty
// while no device runs.
class StandaloneInputLevelMeter : public Component, private Timer
{
public:
    explicit StandaloneInputLevelMeter (AudioDeviceManager& manager);
    void paint (Graphics&) override;

private:
    void timerCallback() override;
    AudioDeviceManager& deviceManager;
    AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float level = 0.0f;
};

// The settings card's audio device panel: driver, rate, buffer size, devices, channel grids, TEST
// and the input meter. What each action does lives in AudioDeviceSelectorHandlers.
class StyledAudioDeviceSelector : public Component, private ChangeListener
{
public:
    StyledAudioDeviceSelector (AudioDeviceManager& manager, int minInputChannels, int maxOutputChannels,
                               SettingsLookAndFeel* lookAndFeel, PropertySet* settings);
    ~StyledAudioDeviceSelector() override;

    class ChannelGridContent : public Component
    {
    public:
        ChannelGridContent (LookAndFeel* look, bool isInput, std::function<void (int, bool)> onChannelToggled);
        void setChannelNames (const StringArray& names);
        void setSelection (const BigInteger& mask);
        int getNumToggles() const { return toggles.size(); }
        ToggleButton& getToggle (int i) { return *toggles[i]; }
        void resized() override;

    private:
        LookAndFeel* look;
        bool isInput;
        std::function<void (int, bool)> onChannelToggled;
        OwnedArray<ToggleButton> toggles;
    };

    void refreshAll();
    void resetAudio() { handlers.resetAudio(); }

    void paint (Graphics&) override;
    void resized() override;

    // Children, for the layout table and the card.
    ComboBox& getDriverBox() { return driverBox; }
    ComboBox& getSampleRateBox() { return sampleRateBox; }
    ComboBox& getBufferSizeBox() { return bufferSizeBox; }
    ComboBox& getOutputDeviceBox() { return outputDeviceBox; }
    ComboBox& getInputDeviceBox() { return inputDeviceBox; }
    TextButton& getTestButton() { return testButton; }
    Component& getInputMeter() { return inputMeter; }
    Viewport& getOutputViewport() { return outputChannelsViewport; }
    Viewport& getInputViewport() { return inputChannelsViewport; }
    ChannelGridContent& getOutputGrid() { return outputChannelGrid; }
    ChannelGridContent& getInputGrid() { return inputChannelGrid; }
    int getRefreshCount() const noexcept { return refreshCount; }

    // Everything a refresh shows, as text: a change broadcast that leaves it unchanged is an echo
    // of our own apply and refreshes nothing (JUCE delivers the broadcast after the guard is gone).
    static String deviceStateSignature (AudioDeviceManager& manager);

private:
    void changeListenerCallback (ChangeBroadcaster*) override;
    void showOpenError (const String& error);
    void deviceComboChanged (bool isInput);
    void fillDeviceBox (ComboBox& box, bool isInput);
    static void fillCombo (ComboBox& box, const AudioDeviceSelectorHandlers::ComboContents& contents);

    AudioDeviceManager& deviceManager;
    AudioDeviceSelectorHandlers handlers;
    SettingsLookAndFeel* lookAndFeel;
    Label sampleRateLabel, bufferSizeLabel, outputLabel, outputChannelsLabel, inputLabel, inputChannelLabel;
    ComboBox sampleRateBox, bufferSizeBox, outputDeviceBox, inputDeviceBox, driverBox;
    TextButton testButton { "TEST" };
    StandaloneInputLevelMeter inputMeter;
    Viewport outputChannelsViewport, inputChannelsViewport;
    ChannelGridContent outputChannelGrid, inputChannelGrid;
    Component::SafePointer<AlertWindow> openErrorBox;
    bool updating = false;
    String lastRefreshedState;
    int refreshCount = 0;
    Rectangle<int> channelAreas[2];

    JUCE_DECLARE_NON_COPYABLE (StyledAudioDeviceSelector)
};
} // namespace juce::kestrum_standalone
