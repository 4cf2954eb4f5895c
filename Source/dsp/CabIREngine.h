#pragma once

#include "PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// One convolver package, built on the message thread with its impulse response fully installed
// and handed to the audio thread whole.
struct CabIREngine
{
    std::unique_ptr<PartitionedConvolver> convolver;
    bool isUser = false;
    int factoryIndex = 0;
    int userIndex = 0;
    int selectionCounter = 0;
    int bankGeneration = 0;

    // A convolver playing a unit impulse (the dry signal) until a response is loaded.
    static std::unique_ptr<PartitionedConvolver> makeConvolver (const juce::dsp::ProcessSpec&);
    static std::unique_ptr<PartitionedConvolver> makeConvolver();

    // Loads an impulse response (an audio file's first channel, silence trimmed and normalised)
    // resampled to the processing rate. Returns false when the data cannot be read.
    static bool loadFromMemory (PartitionedConvolver&, const juce::dsp::ProcessSpec&, const void* data, size_t size);
    static bool loadFromBuffer (PartitionedConvolver&, const juce::dsp::ProcessSpec&,
                                juce::AudioBuffer<float>&& samples, double sampleRate, bool trimAndNormalise);

    // The response exactly as the convolver plays it.
    static juce::AudioBuffer<float> prepareResponse (const juce::AudioBuffer<float>& samples, double sampleRate,
                                                     double processingRate, bool trimAndNormalise);
};
