/*
 * Adds a mono room reverb to a signal at a smoothed mix level, skipping the reverb while that
 * level rests at 0.
 */
#include "ShortRoom.h"

namespace kestrum::amp
{
void ShortRoom::prepare (double sampleRate)
{
    mixRamp.reset (sampleRate, 0.023);
    reverb.setSampleRate (sampleRate);
}

void ShortRoom::setMix (float mix) noexcept
{
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    if (! used)
    {
        used = true;
        mixRamp.setCurrentAndTargetValue (m);
    }
    else
        mixRamp.setTargetValue (m);

    juce::Reverb::Parameters p;
    // The size follows the target mix: mix 1 gives 0.5, mix 0 gives 0.08. Wet 1 and dry 0 make the
    // reverb return only its tail.
    p.roomSize = roomSizeFor (mixRamp.getTargetValue());
    p.damping = 0.5f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);
}

void ShortRoom::process (float* data, float* room, int n, float mix) noexcept
{
    mixRamp.setTargetValue (juce::jlimit (0.0f, 1.0f, mix));
    // Skips once the ramp has settled at or below 1e-6; the reverb's stored samples then stay as
    // they were.
    if (! (mixRamp.isSmoothing() || mixRamp.getTargetValue() > 1.0e-6f))
        return;

    copySamples (room, data, n);
    reverb.processMono (room, n);
    for (int i = 0; i < n; ++i)
        data[i] += mixRamp.getNextValue() * room[i];
}
} // namespace kestrum::amp
