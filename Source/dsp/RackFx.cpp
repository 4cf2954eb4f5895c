#include "RackFx.h"

#include "processor/ParameterSnapshot.h"

RackFx::RackFx() = default;
RackFx::~RackFx() = default;

void RackFx::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maximumBlockSize = (int) spec.maximumBlockSize;
    hostTempo = 120.0;
}

void RackFx::reset()
{
    hostTempo = 120.0;
}

void RackFx::setParameters (const ParameterSnapshot&, const juce::dsp::ProcessSpec&) noexcept
{
}

void RackFx::process (const juce::dsp::ProcessContextReplacing<float>&, const juce::dsp::ProcessSpec&,
                      const ParameterSnapshot&) noexcept
{
}

bool RackFx::isActive() const noexcept
{
    return false;
}
