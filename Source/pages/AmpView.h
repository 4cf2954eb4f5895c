#pragma once

#include "ImageKnobLookAndFeel.h"
#include "UserClickAwareButton.h"
#include "kit/InteractiveSlider.h"
#include "kit/TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class KestrumAmpAudioProcessor;


// The "amps" page: the active channel's amplifier with nine knobs, the channel button, the power
// switch area (amp bypass) and the advanced card's six toggles. The active channel is read from
// "channelSwitch" each time; paint draws the channel of the last layout, so a repaint that comes
// between a channel change and the editor's relayout never mixes the two channels.
class AmpView : public TabView
{
public:
    explicit AmpView (KestrumAmpAudioProcessor&);
    ~AmpView() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void toggleAdvancedCard();
    void refreshPowerAmpButton();
    void attachChannelControls (bool crunch);

    class AdvancedAmpCard : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    class AmpBypassHotspot : public juce::Component
    {
    public:
        explicit AmpBypassHotspot (KestrumAmpAudioProcessor& p) : processor (p) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        KestrumAmpAudioProcessor& processor;
    };

    enum Toggle { hpf, tight, bright, sag, powerAmp, safe, numToggles };
    static constexpr int numKnobs = 9;

    InteractiveSlider& getKnob (int i) noexcept { return knobs[(size_t) i]; }
    UserClickAwareButton& getToggle (Toggle t) noexcept { return toggles[(size_t) t]; }
    juce::TextButton& getAdvancedButton() noexcept { return advancedButton; }
    juce::TextButton& getChannelButton() noexcept { return channelButton; }
    AmpBypassHotspot& getBypassHotspot() noexcept { return bypassHotspot; }
    AdvancedAmpCard& getCard() noexcept { return card; }
    bool isCrunch() const noexcept;

private:
    void installTextFade (UserClickAwareButton&);

    KestrumAmpAudioProcessor& processor;
    std::atomic<float>* channelValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    bool laidOutCrunch = false;
    juce::Image cleanBackground, crunchBackground, cleanKnob, crunchKnob, crunchSwitch, cleanSwitch, ch1Icon, ch2Icon;

    // Declared before the knobs that draw with them, so they go after those.
    std::unique_ptr<pages::ImageKnobLookAndFeel> cleanLook, crunchLook;
    std::array<InteractiveSlider, numKnobs> knobs;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> knobAttachments;
    std::array<UserClickAwareButton, numToggles> toggles;
    std::array<std::unique_ptr<juce::ButtonParameterAttachment>, numToggles> toggleAttachments;
    AdvancedAmpCard card;
    juce::TextButton advancedButton { "advanced" };
    juce::TextButton channelButton { "A" };
    AmpBypassHotspot bypassHotspot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpView)
};
