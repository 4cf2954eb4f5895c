#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
// Downward gate on a power detector with hold; threshold 0 dB means off. The knob works
// inverted: the open level is -100 - threshold dB, the close level 6 dB below that.
class NoiseGate
{
public:
    void prepare (double sampleRate);
    void reset() noexcept;

    // Hold length and the detector and attack coefficients for the sample rate in use.
    void setTimeConstants (double sampleRate) noexcept;
    // Snaps the enable ramp the first time it gets a target.
    void setInitialThreshold (float thresholdDb) noexcept;
    void clearFirstUse() noexcept { enableUsed = false; }

    void process (float* data, int n, float thresholdDb, bool crunch, double sampleRate) noexcept;

    float gain() const noexcept { return gateGain; }
    bool isOpen() const noexcept { return open; }
    const Ramp& enable() const noexcept { return enableRamp; }

    static bool isEnabledFor (float thresholdDb) noexcept { return thresholdDb < -0.05f; }

private:
    float detector = 0.0f;
    float gateGain = 1.0f;
    float gainTarget = 1.0f;
    int hold = 0;
    bool open = true;

    Ramp enableRamp;
    bool enableUsed = false;

    float detectorCoeff = 0.0f;
    float attackCoeff = 0.0f;
    int holdLength = 0;
};
} // namespace kestrum::amp
