#include "PreampMaster.h"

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
    applyGain (fixedGain, data, n);
    drive.setTargetValue (driveFor (master));
    if (n > (int) drives.size())
        return;
    for (int i = 0; i < n; ++i)
        drives[(size_t) i] = drive.getNextValue();
    const float* b = drives.data();
    curve.processMean (data, n, [b] (auto x0, auto x1, int i) { return gainCurveMean (x0, x1, lanesAt (b, i, x0)); });
}
} // namespace kestrum::amp
