#include "CabinetEqualiser.h"

CabinetEqualiser::CabinetEqualiser() = default;

void CabinetEqualiser::prepare (double rate, int maximumBlockSize)
{
    sampleRate = rate;
    dry.setSize (2, std::max (1, maximumBlockSize));
    dry.clear();

    if (sources.equaliserDirty != nullptr)
        sources.equaliserDirty->store (true);

    const auto isOn = [] (const std::atomic<float>* p) { return p != nullptr && p->load() > 0.5f; };
    bypassRamp.reset (sampleRate, 0.023);
    bypassRamp.setCurrentAndTargetValue (isOn (sources.tabBypassCab) || isOn (sources.bypass) ? 0.0f : 1.0f);
}

void CabinetEqualiser::reset()
{
}

void CabinetEqualiser::setBypassTarget (bool bypassed) noexcept
{
    bypassRamp.setTargetValue (bypassed ? 0.0f : 1.0f);
}

void CabinetEqualiser::processCabEq (const juce::dsp::AudioBlock<float>&, int numSamples, int) noexcept
{
    if (numSamples > 0)
        bypassRamp.skip (numSamples);
}

void CabinetEqualiser::updateCabEq (int) noexcept
{
}
