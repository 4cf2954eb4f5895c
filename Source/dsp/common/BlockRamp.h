#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrum::dsp
{
// A smoothed value's first and last sample within one block; the stages interpolate between them
// instead of stepping the smoother once per sample.
struct BlockRamp
{
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float first = 0.0f, last = 0.0f;

    // Takes the block's span from the smoother and moves it to the block's end.
    static BlockRamp advance (Smoother& smoother, int numSamples) noexcept
    {
        BlockRamp ramp;
        ramp.first = smoother.getNextValue();
        ramp.last = numSamples > 1 ? smoother.skip (numSamples - 1) : ramp.first;
        return ramp;
    }

    // Position 0..1 of sample i in a block of n samples.
    static float position (int i, int n) noexcept { return n > 1 ? (float) i / (float) (n - 1) : 0.0f; }

    float at (float t) const noexcept { return first + (last - first) * t; }

    // A still ramp gives at (0) at every position, down to the sign of a zero, so loops may take
    // that value once.
    bool isStill() const noexcept { return first == last; }
    float at (int i, int n) const noexcept { return at (position (i, n)); }
    float mean() const noexcept { return 0.5f * (first + last); }
};
} // namespace kestrum::dsp
