#pragma once

#include <juce_dsp/juce_dsp.h>

// JUCE 7's DelayLine keeps maximumDelay + 1 samples, one too few for a third-order Lagrange read
// at its own maximum. Our lines are sized as maximumDelay + 2 samples so every delay up to the
// maximum reads what was written.
template <typename Sample, typename Interpolation>
void setDelayLineMaximum (juce::dsp::DelayLine<Sample, Interpolation>& line, int maximumDelay)
{
    line.setMaximumDelayInSamples (maximumDelay + 1);
}

// The number of samples a line sized by setDelayLineMaximum holds.
constexpr int delayLineSize (int maximumDelay) noexcept { return maximumDelay + 2; }
