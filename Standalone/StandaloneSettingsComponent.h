#pragma once

#include "OrvStandalonePluginHolder.h"
#include "StandaloneLook.h"
#include "StyledAudioDeviceSelector.h"
#include "kit/DialogLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
// The "Audio Settings" card: header, the device panel, and a footer with the input mute toggle,
// RESET AUDIO and CLOSE. Built anew each time the card opens.
class StandaloneSettingsComponent : public Component, private Value::Listener
{
public:
    StandaloneSettingsComponent (OrvStandalonePluginHolder& holder, AudioDeviceManager& manager,
                                 int minInputChannels, int maxOutputChannels);
    ~StandaloneSettingsComponent() override;

    std::function<void()> onClose;

    void paint (Graphics&) override;
    void resized() override;
    void childBoundsChanged (Component*) override;

    StyledAudioDeviceSelector& getSelector() { return selector; }
    TextButton* getMuteButton() { return muteButton.isVisible() ? &muteButton : nullptr; }
    TextButton& getResetButton() { return resetButton; }
    TextButton& getCloseButton() { return closeButton; }
    Label& getMakerLabel() { return makerLabel; }
    Label& getTitleLabel() { return titleLabel; }

private:
    void valueChanged (Value&) override { updateMuteButton(); }
    void updateMuteButton();
    void fitToSelector();

    OrvStandalonePluginHolder& holder;
    Value muteValue;
    SettingsLookAndFeel lookAndFeel;
    // The header keeps its own fonts; the card's look draws every label in one font.
    Orvane::presets::OrvGlobalLNF headerLook;
    StyledAudioDeviceSelector selector;
    Label makerLabel, titleLabel;
    TextButton muteButton, resetButton { "RESET AUDIO" }, closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsComponent)
};

// The full-window layer under the card: dims the window, closes the card on Escape or on a click
// beside it, and keeps Tab among the card's controls.
class StandaloneSettingsHost : public Component, public DialogLayer
{
public:
    explicit StandaloneSettingsHost (std::unique_ptr<StandaloneSettingsComponent> card);
    ~StandaloneSettingsHost() override;

    std::function<void()> onDismiss;

    StandaloneSettingsComponent& getCard() { return *card; }

    void paint (Graphics&) override;
    void resized() override;
    bool keyPressed (const KeyPress&) override;
    void mouseUp (const MouseEvent&) override;
    void focusDialog() override { grabKeyboardFocus(); }

private:
    std::unique_ptr<StandaloneSettingsComponent> card;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettingsHost)
};

// Wraps the card in its host; dismissing calls closeInContent on the content, if it still exists.
std::unique_ptr<StandaloneSettingsHost> makeSettingsHost (std::unique_ptr<StandaloneSettingsComponent> card,
                                                          Component::SafePointer<Component> content,
                                                          std::function<void (Component&)> closeInContent);
} // namespace juce::kestrum_standalone
