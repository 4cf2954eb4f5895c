#pragma once

#include "ImageKnobLookAndFeel.h"
#include "kit/InteractiveSlider.h"
#include "kit/TabView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class KestrumAmpAudioProcessor;

// The "pedals" page: three pedals with image knobs, LEDs that follow their footswitches, invisible
// footswitch areas and the TARKO's two-way mode switch.
class PedalsView : public TabView
{
public:
    explicit PedalsView (KestrumAmpAudioProcessor&);
    ~PedalsView() override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    using ImageKnobLookAndFeel = pages::ImageKnobLookAndFeel;

    // Lit while its footswitch is on; a click on it toggles the pedal like the footswitch.
    class LedImage : public juce::Component, private juce::Button::Listener
    {
    public:
        LedImage (juce::Button& followed, juce::Image image);
        ~LedImage() override;
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { repaint(); }

        juce::Button& button;
        juce::Image image;
    };

    // Flips a boolean parameter in one gesture on a click; draws nothing.
    class InvisibleSwitch : public juce::Component
    {
    public:
        InvisibleSwitch (juce::AudioProcessorValueTreeState& state, juce::String parameterId);
        void mouseDown (const juce::MouseEvent&) override;

    private:
        juce::AudioProcessorValueTreeState& state;
        juce::String parameterId;
    };

    static std::unique_ptr<LedImage> makeLedImage (juce::Button&, juce::Image);

    // For tests and the editor.
    enum Pedal { pronk, vantori, tarko };
    juce::ToggleButton& getFootswitch (Pedal p) noexcept { return footswitches[(size_t) p]; }
    LedImage* getLed (Pedal p) noexcept { return leds[(size_t) p].get(); }
    InvisibleSwitch& getModeSwitch() noexcept { return *modeSwitch; }
    InteractiveSlider& getKnob (int index) noexcept { return knobs[(size_t) index]; }
    static constexpr int numKnobs = 9;

private:
    KestrumAmpAudioProcessor& processor;
    std::array<juce::Image, 3> ledImages, pressedImages;
    juce::Image modeImage;
    std::array<std::unique_ptr<ImageKnobLookAndFeel>, 3> knobLooks;

    // PRONKO sensitivity, output, snap; VANTORI drive, level, tone, bite; TARKO drive, level.
    std::array<InteractiveSlider, numKnobs> knobs;
    std::array<juce::ToggleButton, 3> footswitches;
    std::array<std::unique_ptr<LedImage>, 3> leds;
    std::unique_ptr<InvisibleSwitch> modeSwitch;

    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numKnobs> knobAttachments;
    std::array<std::unique_ptr<juce::ButtonParameterAttachment>, 3> footswitchAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalsView)
};
