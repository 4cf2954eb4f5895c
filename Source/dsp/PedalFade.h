#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
// On/off crossfade of one pedal: at rest off the pedal is skipped, at rest on it runs without a
// dry copy, in between its output is blended with the dry block.
class PedalFade
{
public:
    void prepare (double sampleRate) { ramp.reset (sampleRate, 0.023); }
    void reset() noexcept { ramp.setCurrentAndTargetValue (0.0f); }

    template <typename Processor>
    void run (bool on, float* data, float* dry, int n, Processor&& processBlock) noexcept
    {
        if (! begin (on, data, dry, n))
            return;
        processBlock (data, n);
        end (data, dry, n);
    }

    // run in two halves, for callers that process several channels' pedals together: begin says
    // whether the pedal runs this block; if so, end follows its processing.
    bool begin (bool on, const float* data, float* dry, int n) noexcept
    {
        ramp.setTargetValue (on ? 1.0f : 0.0f);

        if (isAtRestOff (ramp))
            return false;

        if (! isAtRestOn (ramp))
            copySamples (dry, data, n);
        return true;
    }

    void end (float* data, const float* dry, int n) noexcept
    {
        if (! isAtRestOn (ramp))
            for (int i = 0; i < n; ++i)
                data[i] = dry[i] + (data[i] - dry[i]) * ramp.getNextValue();
    }

    const Ramp& level() const noexcept { return ramp; }

private:
    Ramp ramp;
};
} // namespace kestrum::amp
