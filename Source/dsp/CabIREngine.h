#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// One convolver package, built on the message thread with its impulse response fully installed
// and handed to the audio thread whole.
struct CabIREngine
{
    std::unique_ptr<juce::dsp::Convolution> convolver;
    bool isUser = false;
    int factoryIndex = 0;
    int userIndex = 0;
    int selectionCounter = 0;
    int bankGeneration = 0;

    // How the convolver partitions its impulse response; both run without latency. Uniform is as
    // fast or faster for the shipped responses (bench/CabinetStageBench.cpp) and spreads its work
    // evenly over the blocks, where a non-uniform tail computes in bursts.
    enum class Partitioning { uniform, nonUniform };
    static constexpr Partitioning defaultPartitioning = Partitioning::uniform;
    static constexpr int nonUniformHeadSize = 2048;

    static std::unique_ptr<juce::dsp::Convolution> makeConvolver (Partitioning = defaultPartitioning);

    // Loads an impulse response into a convolver and returns only once the convolver plays it.
    // The convolver queues every load for its background thread and would otherwise crossfade
    // from its previous response (a unit impulse: the dry signal) when the audio thread picks
    // the new one up. Preparing again runs the queued load on this thread and installs the
    // result directly, so the convolver never plays anything but the loaded response.
    // Returns false when the convolver reports no response afterwards.
    static bool loadFromMemory (juce::dsp::Convolution&, const juce::dsp::ProcessSpec&, const void* data, size_t size);
    static bool loadFromBuffer (juce::dsp::Convolution&, const juce::dsp::ProcessSpec&,
                                juce::AudioBuffer<float>&& samples, double sampleRate, bool trimAndNormalise);
};
