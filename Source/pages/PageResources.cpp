/*
 * Helpers the pages share: they look up embedded resources by name, decode images, bind controls
 * to parameters, and write parameters inside change gestures. An unknown name or id yields an
 * empty result: null data, an invalid image, a null attachment or false.
 */
#include "PageResources.h"

#include "common/EmbeddedResources.h"

namespace pages
{
juce::Image loadImage (const char* resourceName)
{
    const auto data = resourceData (resourceName);
    // An unknown name gives an invalid image, which the pages test with isValid before drawing.
    if (data.data == nullptr)
        return {};
    return juce::ImageCache::getFromMemory (data.data, (int) data.size);
}

ResourceData resourceData (const char* resourceName)
{
    int size = 0;
    const auto* data = kestrum::resources::getNamedResource (resourceName, size);
    // A size of zero or less is treated like an unknown name, so data is null whenever size is 0.
    if (data == nullptr || size <= 0)
        return {};
    return { data, (size_t) size };
}

std::unique_ptr<juce::SliderParameterAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& state, const char* parameterId, juce::Slider& slider)
{
    // The attachment uses the state's undo manager, so its changes join the state's undo history
    // when one is set.
    if (auto* parameter = state.getParameter (parameterId))
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);
    return {};
}

std::unique_ptr<juce::ButtonParameterAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& state, const char* parameterId, juce::Button& button)
{
    if (auto* parameter = state.getParameter (parameterId))
        return std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, state.undoManager);
    return {};
}

bool toggleBoolParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (parameterId));
    if (parameter == nullptr)
        return false;
    flipParameterAsGesture (*parameter);
    return true;
}

void setParameterWithGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, float plainValue)
{
    // The plain value goes through the parameter's own range to its normalised value before the
    // gesture.
    if (auto* parameter = state.getParameter (parameterId))
        setParameterAsGesture (*parameter, parameter->convertTo0to1 (plainValue));
}

bool isOn (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    auto* value = state.getRawParameterValue (parameterId);
    // Above 0.5 reads as on; a missing parameter reads as off.
    return value != nullptr && value->load() > 0.5f;
}
} // namespace pages
