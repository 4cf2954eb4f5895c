#pragma once

#include "AmpDspHelpers.h"
#include "CurveAntialiasing.h"

#include <vector>

namespace kestrum::amp
{
// Fixed x1.6 gain and the master drive curve shared by both channels.
class PreampMaster
{
public:
    PreampMaster() { drive.setCurrentAndTargetValue (1.0f); }

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* data, int n, float master) noexcept;
    // process for two channels at once, their curves paired.
    static void processPair (PreampMaster& a, PreampMaster& b, float* dataA, float* dataB, int n, float master) noexcept;

    static float driveFor (float master) noexcept
    {
        return master <= 5.0f ? 1.0f : 1.0f + (master - 5.0f) * 2.6f / 5.0f;
    }

private:
    // The gain and this block's drives; false when the block is longer than prepared for.
    bool driveRamp (float* data, int n, float master) noexcept;
    means::RampedGainCurve curveMean() const noexcept { return { drives.data() }; }

    Gain fixedGain;
    Ramp drive;
    AntialiasedCurve curve;
    std::vector<float> drives; // the drive ramp per sample of the block
};
} // namespace kestrum::amp
