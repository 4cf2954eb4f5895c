#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/MasterKnobLookAndFeel.h"
#include "kit/ParameterGestures.h"

#include <memory>

namespace pages
{
// Knob sweep of the page knobs that set one: the editor's +-135 degrees about the top.
constexpr float knobStartAngle = MasterKnobLookAndFeel::startAngle;
constexpr float knobEndAngle = MasterKnobLookAndFeel::endAngle;

// An embedded picture by resource name, decoded once through JUCE's image cache; invalid when
// the name is unknown.
juce::Image loadImage (const char* resourceName);

// Data of an embedded resource for a TabView background (null and 0 when unknown).
struct ResourceData
{
    const void* data = nullptr;
    size_t size = 0;
};
ResourceData resourceData (const char* resourceName);

// Null when the state has no parameter of that id, so a missing parameter leaves a control unbound.
std::unique_ptr<juce::SliderParameterAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState&, const char* parameterId, juce::Slider&);
std::unique_ptr<juce::ButtonParameterAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState&, const char* parameterId, juce::Button&);

// Flips a boolean parameter inside one change gesture; false when there is no such parameter.
bool toggleBoolParameter (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);

// Writes a parameter's plain value inside one change gesture.
void setParameterWithGesture (juce::AudioProcessorValueTreeState&, const juce::String& parameterId, float plainValue);

// True when the parameter's raw value reads as on; false when it is missing.
bool isOn (juce::AudioProcessorValueTreeState&, const juce::String& parameterId);
} // namespace pages
