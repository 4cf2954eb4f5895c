#pragma once

#include "AmpDspHelpers.h"
#include "RoomReverb.h"

namespace kestrum::amp
{
// Short mono room added to the cabinet signal; it does not run while its level rests at 0.
class ShortRoom
{
public:
    void prepare (double sampleRate);
    void reset() noexcept { reverb.reset(); }
    void clearFirstUse() noexcept { used = false; }

    // Parameter update: target (snapped on first use), then the reverb's settings. The size
    // follows the target, so one jump of the control takes effect at once.
    void setMix (float mix) noexcept;

    // room: scratch of n samples.
    void process (float* data, float* room, int n, float mix) noexcept;

    static float roomSizeFor (float r) noexcept { return std::pow (r, 1.6f) * 0.42f + 0.08f; }

    const Ramp& level() const noexcept { return mixRamp; }
    juce::Reverb::Parameters parameters() const noexcept { return reverb.getParameters(); }

private:
    Ramp mixRamp;
    bool used = false;
    RoomReverb reverb;
};
} // namespace kestrum::amp
