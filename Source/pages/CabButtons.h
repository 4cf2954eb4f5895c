#pragma once

#include "UserClickAwareButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The cabinet page's small buttons and looks.

// Power button of one cabinet: "ON" in white, or "OFF" in red when the cabinet is off.
class OnOffButton : public UserClickAwareButton
{
public:
    OnOffButton (juce::AudioProcessorValueTreeState&, juce::String parameterId);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
};

// Phase button of one cabinet: "PH", red while the phase is inverted.
class PhaseFlipButton : public juce::TextButton
{
public:
    PhaseFlipButton (juce::AudioProcessorValueTreeState&, juce::String parameterId);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::AudioProcessorValueTreeState& state;
    juce::String parameterId;
};

// The look set on the whole cabinet page: fonts only.
class CabViewLNF : public juce::LookAndFeel_V4
{
public:
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
};

// The blend and room sliders: a thin track, an optional white fill, a white thumb with soft shadows.
class XYSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};
