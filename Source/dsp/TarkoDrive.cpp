#include "TarkoDrive.h"

namespace kestrum::amp
{
void TarkoDrive::prepare (double sampleRate, int maxBlock)
{
    rate = sampleRate;
    fadeRamp.reset (sampleRate, 0.030);
    driveRamp.reset (sampleRate, 0.030);
    prepareGain (level, sampleRate, maxBlock, 0.0);
    for (auto* f : { &m0HighPass, &m0Peak, &m1LowShelf, &m1Peak1500, &m1Peak5000, &m1OutputPeak })
        f->reset();
    buildFixedFilters (sampleRate);
    lastMode1Drive = DesignCache::neverBuilt;
}

void TarkoDrive::buildFixedFilters (double sampleRate) noexcept
{
    rate = sampleRate;
    m0HighPass.setHighPass (sampleRate, 15.0f, 1.0f);
    m0Peak.setPeak (sampleRate, 45.0f, 0.1f, dbToGain (5.0f));
    m1Peak1500.setPeak (sampleRate, 1500.0f, 0.707f, dbToGain (2.0f));
    // A new rate needs the drive-following filters designed again.
    lastMode1Drive = DesignCache::neverBuilt;
}

void TarkoDrive::reset() noexcept
{
    for (auto* f : { &m0HighPass, &m0Peak, &m1LowShelf, &m1Peak1500, &m1Peak5000, &m1OutputPeak })
        f->reset();
    slew = 0.0f;
    currentModeIs1 = requestedModeIs1;
    switching = false;
    fadeRamp.setCurrentAndTargetValue (1.0f);
    driveRamp.setCurrentAndTargetValue (driveRamp.getTargetValue());
    level.reset();
    rebuildMode1Filters (driveRamp.getCurrentValue());
}

TarkoDrive::DriveShape TarkoDrive::shapeFor (float v) noexcept
{
    const float d = juce::jlimit (0.0f, 1.0f, v / 10.0f);
    const float u = d / 0.45f;
    const float a = juce::jlimit (0.0f, 1.0f, u);
    const float e = juce::jmax (u - 1.0f, 0.0f);
    const float k = 1.0f + 1.1f * e * std::sqrt (e);
    const float amount = a < 0.5f ? 0.5f * a : 0.25f + 1.5f * (a - 0.5f);
    return { amount, k, (1.0f + 12.0f * amount) * k };
}

void TarkoDrive::clearModeFilters (bool mode1) noexcept
{
    if (mode1)
    {
        m1LowShelf.reset();
        m1Peak1500.reset();
        m1Peak5000.reset();
        m1OutputPeak.reset();
        slew = 0.0f;
    }
    else
    {
        m0HighPass.reset();
        m0Peak.reset();
    }
}

void TarkoDrive::rebuildMode1Filters (float v) noexcept
{
    if (rate <= 0.0)
        return;
    if (! std::isfinite (v))
        v = 0.0f;
    const float d = juce::jlimit (0.0f, 1.0f, v / 10.0f);
    m1OutputPeak.setPeak (rate, 5000.0f, 0.3f, dbToGain (3.0f * d));
    m1Peak5000.setPeak (rate, 5000.0f, 0.707f, dbToGain (3.0f * d + 2.0f));
    m1LowShelf.setLowShelf (rate, 90.0f, 0.3f, dbToGain (6.0f * d));
    lastMode1Drive = v;
}

float TarkoDrive::processMode0 (float x, const DriveShape& shape) noexcept
{
    const float y = m0Peak.processSample (m0HighPass.processSample (x));
    const float z = juce::jlimit (-1.0f, 1.0f, y) * shape.g0;
    const float z2 = z * z;
    const float z3 = z2 * z;
    const float z5 = z3 * z2;
    return std::tanh (z + 0.2f * z2 - 0.6f * z3 + 0.4f * z5) * mode0Trim;
}

float TarkoDrive::processMode1 (float x, const DriveShape& shape) noexcept
{
    const float y = m1Peak5000.processSample (m1Peak1500.processSample (m1LowShelf.processSample (x)));
    const float step = 0.5f / (20.0f * shape.amount * shape.k + 1.0f);
    slew = juce::jlimit (slew - step, slew + step, y);
    float h = (7.0f * shape.amount + 1.0f) * shape.k * slew;
    if (slew <= 0.0f)
        h *= 0.7f;
    const float w = std::tanh (h) * shape.amount / (0.4f * shape.amount * shape.k + 1.0f) + (1.0f - shape.amount) * y;
    return m1OutputPeak.processSample (w) * mode1Trim;
}

void TarkoDrive::process (float* data, int n, const Settings& s) noexcept
{
    driveValue = std::isfinite (s.drive) ? juce::jlimit (0.0f, 10.0f, s.drive) : 0.0f;
    const bool m = s.mode1;
    requestedModeIs1 = m;

    if (switching && m != switchedTo)
    {
        currentModeIs1 = fadeRamp.getCurrentValue() >= 0.5f ? switchedTo : switchedFrom;
        switching = false;
        fadeRamp.setCurrentAndTargetValue (1.0f);
    }

    if (! switching && m != currentModeIs1)
    {
        switchedFrom = currentModeIs1;
        switchedTo = m;
        fadeRamp.setCurrentAndTargetValue (0.0f);
        fadeRamp.setTargetValue (1.0f);
        switching = true;
        clearModeFilters (m);
    }

    driveRamp.setTargetValue (driveValue);

    const bool mode1Running = m || (switching && (switchedFrom || switchedTo));
    if (mode1Running && std::abs (driveRamp.getCurrentValue() - lastMode1Drive) > 0.01f)
        rebuildMode1Filters (driveRamp.getCurrentValue());

    for (int i = 0; i < n; ++i)
    {
        const auto shape = shapeFor (driveRamp.getNextValue());
        const float x = data[i];

        if (! switching)
        {
            data[i] = currentModeIs1 ? processMode1 (x, shape) : processMode0 (x, shape);
        }
        else
        {
            const float r0 = processMode0 (x, shape);
            const float r1 = processMode1 (x, shape);
            const float rFrom = switchedFrom ? r1 : r0;
            const float rTo = switchedTo ? r1 : r0;
            data[i] = rFrom + (rTo - rFrom) * fadeRamp.getNextValue();
        }
    }

    if (switching && ! fadeRamp.isSmoothing())
    {
        switching = false;
        currentModeIs1 = switchedTo;
        fadeRamp.setCurrentAndTargetValue (1.0f);
    }

    level.setGainLinear (dbToGain (s.levelDb));
    applyGain (level, data, n);
}
} // namespace kestrum::amp
