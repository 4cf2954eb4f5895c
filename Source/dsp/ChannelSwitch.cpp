/*
 * Keeps which amp channel is running and the fade around a channel change: update() takes a
 * request through fade-out, swap and fade-in, and applyFade() scales the signal by that same ramp.
 */
#include "ChannelSwitch.h"

namespace kestrum::amp
{
ChannelSwitch::ChannelSwitch() { fadeRamp.setCurrentAndTargetValue (1.0f); }

void ChannelSwitch::prepare (double sampleRate) { fadeRamp.reset (sampleRate, 0.030); }

void ChannelSwitch::reset() noexcept
{
    started = false;
    switching = false;
    pending = current;
    fadeRamp.setCurrentAndTargetValue (1.0f);
}

bool ChannelSwitch::update (bool requestedCrunch) noexcept
{
    bool established = false;

    if (! started)
    {
        // The first call takes the request at full level with no fade, and still reports it as
        // established so its voicing gets built.
        current = pending = requestedCrunch;
        fadeRamp.setCurrentAndTargetValue (1.0f);
        switching = false;
        started = true;
        established = true;
    }

    if (! switching && requestedCrunch != current)
    {
        pending = requestedCrunch;
        switching = true;
        fadeRamp.setTargetValue (0.0f);
    }

    // A request back to the running channel mid-fade cancels the swap, and the ramp climbs back
    // from wherever it had reached.
    if (switching && requestedCrunch == current)
    {
        switching = false;
        pending = current;
        fadeRamp.setTargetValue (1.0f);
    }

    // The swap waits until the fade-out has settled at zero, so the new channel comes in from
    // silence.
    if (switching && ! fadeRamp.isSmoothing() && fadeRamp.getCurrentValue() <= 1.0e-4f)
    {
        current = pending;
        switching = false;
        fadeRamp.setTargetValue (1.0f);
        established = true;
    }

    return established;
}

void ChannelSwitch::applyFade (float* data, int n) noexcept
{
    if (! fadeRamp.isSmoothing())
    {
        if (fadeRamp.getTargetValue() <= 0.5f)
            juce::FloatVectorOperations::clear (data, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float f = fadeRamp.getNextValue();
        if (f <= 1.0e-5f)
            data[i] = 0.0f;
        else if (f < 0.9999f)
            data[i] *= f;
    }
}
} // namespace kestrum::amp
