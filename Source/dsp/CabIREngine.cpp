#include "CabIREngine.h"

namespace
{
using Convolution = juce::dsp::Convolution;

bool installQueuedLoad (Convolution& convolver, const juce::dsp::ProcessSpec& spec)
{
    convolver.prepare (spec);
    return convolver.getCurrentIRSize() > 0;
}
} // namespace

std::unique_ptr<juce::dsp::Convolution> CabIREngine::makeConvolver (Partitioning partitioning)
{
    if (partitioning == Partitioning::nonUniform)
        return std::make_unique<Convolution> (Convolution::NonUniform { nonUniformHeadSize });
    return std::make_unique<Convolution>();
}

bool CabIREngine::loadFromMemory (Convolution& convolver, const juce::dsp::ProcessSpec& spec, const void* data, size_t size)
{
    // Preparing first sets the rate and block size before the response arrives, so the
    // response is built once, for them.
    convolver.prepare (spec);
    convolver.loadImpulseResponse (data, size, Convolution::Stereo::no, Convolution::Trim::yes, 0,
                                   Convolution::Normalise::yes);
    return installQueuedLoad (convolver, spec);
}

bool CabIREngine::loadFromBuffer (Convolution& convolver, const juce::dsp::ProcessSpec& spec,
                                  juce::AudioBuffer<float>&& samples, double sampleRate, bool trimAndNormalise)
{
    convolver.prepare (spec);
    convolver.loadImpulseResponse (std::move (samples), sampleRate, Convolution::Stereo::no,
                                   trimAndNormalise ? Convolution::Trim::yes : Convolution::Trim::no,
                                   trimAndNormalise ? Convolution::Normalise::yes : Convolution::Normalise::no);
    return installQueuedLoad (convolver, spec);
}
