#pragma once

#include "ImageKnobLookAndFeel.h"
#include "RackKnobValueOverlay.h"
#include "kit/InteractiveSlider.h"
#include "kit/TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class KestrumAmpAudioProcessor;

// The reverb's high-pass knob: the first half of the travel runs linearly from 20 to 500 Hz, the
// second half covers the rest of the range by the slider's own mapping.
class ReverbHpfSlider : public InteractiveSlider
{
public:
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
};

// The "sfx" page: the delay, reverb and chorus rack units with image knobs and switches, a value
// bubble per knob, and the delay time knob that edits the time or the synced division.
class SFXView : public TabView
{
public:
    explicit SFXView (KestrumAmpAudioProcessor&);
    ~SFXView() override;

    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    void syncDelayTimeKnob();
    void refreshStereoModeButton();
    void tickValueOverlays (uiclock::Millis nowMs);

    using ImageKnobLookAndFeel = pages::ImageKnobLookAndFeel;

    // A switch drawn by one picture over the rack; the inner toggle carries the parameter.
    class ImageToggleButton : public juce::Component, private juce::Button::Listener
    {
    public:
        ImageToggleButton (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::Image image, bool onlyOneState);
        ImageToggleButton (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, juce::Image offImage, juce::Image onImage);
        ~ImageToggleButton() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::ToggleButton& getInnerButton() noexcept { return button; }
        bool hasImage() const noexcept { return image.isValid() || offImage.isValid(); }
        bool inverted = false;
        bool checksEnablement = true;

    private:
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { repaint(); }

        juce::ToggleButton button;
        std::unique_ptr<juce::ButtonParameterAttachment> attachment;
        juce::Image image, offImage;
        bool onlyOneState = true;
        bool twoImages = false;
    };

    enum Knob { delayTime, feedback, modDepth, delayMix, delayLevel, predelay, decay, highPass, lowPass, reverbMix, tail,
                rate, chorusDepth, chorusMix, numKnobs };
    enum Switch { delayPower, sync, modMode, stereoMode, reverbPower, chorusPower, prePost, numSwitches };

    InteractiveSlider& getKnob (Knob k) noexcept { return *knobs[(size_t) k]; }
    ImageToggleButton& getSwitch (Switch s) noexcept { return *switches[(size_t) s]; }
    rackKnobValueOverlay& getOverlay (Knob k) noexcept { return *overlays[(size_t) k]; }
    juce::String valueTextFor (Knob k) const;

private:
    bool isSynced() const;

    KestrumAmpAudioProcessor& processor;
    std::unique_ptr<ImageKnobLookAndFeel> delayLook, reverbLook, chorusLook;
    std::array<std::unique_ptr<InteractiveSlider>, numKnobs> knobs;
    std::array<std::unique_ptr<ImageToggleButton>, numSwitches> switches;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> attachments;
    std::array<std::unique_ptr<rackKnobValueOverlay>, numKnobs> overlays;
    juce::RangedAudioParameter* timeParameter = nullptr;
    juce::AudioParameterChoice* divisionParameter = nullptr;
    bool timeGestureOnDivision = false;
    bool timeGestureActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SFXView)
};
