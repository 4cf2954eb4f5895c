#include "PreampMaster.h"

namespace kestrum::amp
{
void PreampMaster::prepare (double sampleRate, int maxBlock)
{
    prepareGain (fixedGain, sampleRate, maxBlock, 0.0);
    fixedGain.setGainLinear (1.6f);
    drive.reset (sampleRate, 0.023);
}

void PreampMaster::reset() noexcept
{
    fixedGain.reset();
    drive.setCurrentAndTargetValue (1.0f);
}

void PreampMaster::process (float* data, int n, float master) noexcept
{
    applyGain (fixedGain, data, n);
    drive.setTargetValue (driveFor (master));
    for (int i = 0; i < n; ++i)
        data[i] = gainCurve (data[i], drive.getNextValue());
}
} // namespace kestrum::amp
