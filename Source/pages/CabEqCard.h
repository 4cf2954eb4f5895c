#pragma once

#include "kit/InteractiveSlider.h"
#include "kit/KnobValueLabel.h"
#include "kit/UiClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class KestrumAmpAudioProcessor;

// The cabinet equaliser's eleven invisible vertical sliders (high-pass, eight bells, low-pass,
// unmud threshold) with image thumbs that fade between black (stage off) and colour (stage on).
// Touching a slider of a stage that is off turns that stage on in one gesture.
class CabEqCard : public juce::Component
{
public:
    static constexpr int numControls = 11;
    static constexpr int unmudIndex = 10;

    explicit CabEqCard (KestrumAmpAudioProcessor&);
    ~CabEqCard() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    void tick (uiclock::Millis nowMs);
    void setEqEnabled (bool on);
    void setUnmudEnabled (bool on);
    void enableForControl (int index);

    float getEqLevel() const noexcept { return eqLevel; }
    float getUnmudLevel() const noexcept { return unmudLevel; }
    InteractiveSlider& getSlider (int i) noexcept { return *sliders[(size_t) i]; }
    juce::Label& getCaption (int i) noexcept { return *captions[(size_t) i]; }
    juce::Rectangle<float> thumbBounds (int i) const;

private:
    void applyCaptionAlpha (int index, float level);

    KestrumAmpAudioProcessor& processor;
    std::array<std::unique_ptr<InteractiveSlider>, numControls> sliders;
    std::array<std::unique_ptr<juce::Label>, numControls> captions;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numControls> attachments;
    std::array<std::unique_ptr<KnobValueLabel>, numControls> valueLabels;
    juce::Image blackThumb, greenThumb, redThumb;
    bool eqEnabled = true, unmudEnabled = true;
    float eqLevel = 1.0f, unmudLevel = 1.0f;
    uiclock::Millis lastTickMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabEqCard)
};
