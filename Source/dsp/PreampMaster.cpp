/*
 * Applies a fixed 1.6 gain and then a drive curve whose drive for each sample comes from a ramp
 * toward driveFor (master). driveRamp fills the drives array that curveMean hands to the curve, so
 * it must run before the curve in each block.
 */
#include "PreampMaster.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
void PreampMaster::prepare (double sampleRate, int maxBlock)
{
    prepareGain (fixedGain, sampleRate, maxBlock, 0.0);
    fixedGain.setGainLinear (1.6f);
    drive.reset (sampleRate, 0.023);
    curve.prepare (maxBlock);
    drives.assign ((size_t) juce::jmax (1, maxBlock), 1.0f);
}

void PreampMaster::reset() noexcept
{
    fixedGain.reset();
    curve.reset();
    drive.setCurrentAndTargetValue (1.0f);
}

void PreampMaster::process (float* data, int n, float master) noexcept
{
    // A block longer than prepared for gets the gain but skips the curve.
    if (driveRamp (data, n, master))
        curve.processMean (data, n, curveMean());
}

void PreampMaster::processPair (PreampMaster& a, PreampMaster& b, float* dataA, float* dataB, int n, float master) noexcept
{
    const bool runA = a.driveRamp (dataA, n, master), runB = b.driveRamp (dataB, n, master);
    AntialiasedCurvePair::processMeanWhere (runA, runB, a.curve, b.curve, dataA, dataB, n, a.curveMean(), b.curveMean());
}

bool PreampMaster::driveRamp (float* data, int n, float master) noexcept
{
    applyGain (fixedGain, data, n);
    // The drive is 1 up to master 5 and rises to 1 + 5 * 2.6 / 5 = 3.6 at master 10.
    drive.setTargetValue (driveFor (master));
    if (n > (int) drives.size())
        return false;
    for (int i = 0; i < n; ++i)
        drives[(size_t) i] = drive.getNextValue();
    return true;
}
} // namespace kestrum::amp
