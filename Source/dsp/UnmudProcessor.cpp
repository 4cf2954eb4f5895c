#include "UnmudProcessor.h"

UnmudProcessor::UnmudProcessor() = default;

void UnmudProcessor::prepare (double rate)
{
    sampleRate = (float) std::max (rate, 1.0);
    prepared = true;
    reset();
}

void UnmudProcessor::reset()
{
    meter = -1000.0f;
}

void UnmudProcessor::process (const juce::dsp::AudioBlock<float>&) noexcept
{
}

bool UnmudProcessor::isActive() const noexcept
{
    return false;
}
