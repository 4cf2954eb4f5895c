#include "TarkoDrive.h"

#include <algorithm>

namespace kestrum::amp
{
namespace
{
// Mean of tanh (cp s) for s > 0 and tanh (cn s) below over [s0, s1]. Across zero it is the
// length-weighted mean of the two sides, so each side keeps its own accuracy.
float asymmetricTanhMean (float s0, float s1, float cp, float cn) noexcept
{
    if (s0 > 0.0f && s1 > 0.0f)
        return tanhMean (cp * s0, cp * s1);
    if (s0 <= 0.0f && s1 <= 0.0f)
        return tanhMean (cn * s0, cn * s1);
    const float up = s0 > 0.0f ? s0 : s1, down = s0 > 0.0f ? s1 : s0;
    return (up * tanhMean (0.0f, cp * up) - down * tanhMean (cn * down, 0.0f)) / (up - down);
}
// One oversampled step of a slew limiter in continuous time (rate r per step) following the input
// along the straight line x0 -> x1 from output y0. A limiter stepped only at the samples turns on
// the sample grid, and that timing error aliases; here the turn falls where the input meets the
// output. The output path is at most two straight pieces, the corner at time t (0..1) and value c.
struct SlewStep
{
    float end, cornerTime, corner;
};

SlewStep slewStep (float x0, float x1, float y0, float r) noexcept
{
    const float e0 = x0 - y0, v0 = x1 - x0;
    if (e0 == 0.0f)
        return { std::abs (v0) <= r ? x1 : y0 + std::copysign (r, v0), 1.0f, 0.0f };
    // Mirrored so the output starts below the input and rises at the full rate.
    const float sign = e0 > 0.0f ? 1.0f : -1.0f;
    const float e = sign * e0, v = sign * v0, y = sign * y0;
    if (v >= r || e >= r - v)
        return { sign * (y + r), 1.0f, 0.0f };
    const float t = e / (r - v);
    const float c = y + r * t;
    const float end = v >= -r ? sign * x1 : sign * (c - r * (1.0f - t));
    return { end, t, sign * c };
}
} // namespace

void TarkoDrive::prepare (double sampleRate, int maxBlock)
{
    PolynomialTanhClip::table();
    shapes.resize ((size_t) juce::jmax (1, maxBlock));
    mode1Scratch.resize ((size_t) juce::jmax (1, maxBlock));
    for (auto* v : { &mode0Gain, &mode0High, &mode0Low })
        v->resize ((size_t) juce::jmax (1, maxBlock));
    mode0Clip.prepare (maxBlock);
    mode1Oversampled.prepare (maxBlock);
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
    clearModeFilters (false);
    clearModeFilters (true);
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
        slew = previousFiltered = 0.0f;
        mode1Oversampled.reset();
        mode1Compensation.reset();
    }
    else
    {
        m0HighPass.reset();
        m0Peak.reset();
        mode0Clip.reset();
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

void TarkoDrive::runMode0 (float* data, int n) noexcept
{
    // Local copies keep the filter states in registers over the loop.
    auto highPass = m0HighPass;
    auto peak = m0Peak;
    for (int i = 0; i < n; ++i)
        data[i] = peak.processSample (highPass.processSample (data[i]));
    m0HighPass = highPass;
    m0Peak = peak;

    const auto& clip = PolynomialTanhClip::table();
    float gain = 0.0f, high = 0.0f, low = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float g0 = shapes[(size_t) i].g0;
        // The drive ramp settles, so the held values mostly carry over from the sample before.
        if (i == 0 || g0 != gain)
        {
            gain = g0;
            high = clip.at (g0);
            low = clip.at (-g0);
        }
        mode0Gain[(size_t) i] = gain;
        mode0High[(size_t) i] = high;
        mode0Low[(size_t) i] = low;
    }
    const float* g = mode0Gain.data();
    const float* h = mode0High.data();
    const float* l = mode0Low.data();
    mode0Clip.processMean (data, n, [&clip, g, h, l] (auto x0, auto x1, int i)
                           { return clip.clampedMean (x0, x1, lanesAt (g, i, x0), lanesAt (h, i, x0), lanesAt (l, i, x0)); });
    for (int i = 0; i < n; ++i)
        data[i] *= mode0Trim;
}

void TarkoDrive::runMode1 (float* data, int n) noexcept
{
    Biquad::processCascade<3> ({ &m1LowShelf, &m1Peak1500, &m1Peak5000 }, data, n);
    const DriveShape* shape = shapes.data();
    // The slew limit holds its rate in time: a quarter of the host-rate step per oversampled one.
    // The clip is averaged over the limiter's exact path within each step.
    mode1Oversampled.process (data, n, [this, shape] (float y, int i)
                              {
                                  const auto& s = shape[i];
                                  const float step = 0.125f / (20.0f * s.amount * s.k + 1.0f);
                                  const float c = (7.0f * s.amount + 1.0f) * s.k;
                                  const auto path = slewStep (previousFiltered, y, slew, step);
                                  float clip = asymmetricTanhMean (slew, path.end, c, 0.7f * c);
                                  if (path.cornerTime < 1.0f)
                                      clip = path.cornerTime * asymmetricTanhMean (slew, path.corner, c, 0.7f * c)
                                             + (1.0f - path.cornerTime) * asymmetricTanhMean (path.corner, path.end, c, 0.7f * c);
                                  slew = path.end;
                                  // The direct part is averaged like the clip, so the two stay in phase.
                                  const float w = clip * s.amount / (0.4f * s.amount * s.k + 1.0f)
                                                  + (1.0f - s.amount) * 0.5f * (previousFiltered + y);
                                  previousFiltered = y;
                                  return mode1Compensation.process (w);
                              });
    for (int i = 0; i < n; ++i)
        data[i] = m1OutputPeak.processSample (data[i]) * mode1Trim;
}

void TarkoDrive::processSlice (float* data, int n) noexcept
{
    // A settled drive gives every sample the same shape: worked out once.
    if (driveRamp.isSmoothing())
        for (int i = 0; i < n; ++i)
            shapes[(size_t) i] = shapeFor (driveRamp.getNextValue());
    else
        std::fill_n (shapes.begin(), n, shapeFor (driveRamp.getTargetValue()));

    if (! switching)
    {
        if (currentModeIs1)
            runMode1 (data, n);
        else
            runMode0 (data, n);
        return;
    }

    float* other = mode1Scratch.data();
    copySamples (other, data, n);
    runMode0 (data, n);
    runMode1 (other, n);
    for (int i = 0; i < n; ++i)
    {
        const float rFrom = switchedFrom ? other[i] : data[i];
        const float rTo = switchedTo ? other[i] : data[i];
        data[i] = rFrom + (rTo - rFrom) * fadeRamp.getNextValue();
    }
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

    const int capacity = (int) shapes.size();
    if (capacity == 0)
        return;
    for (int offset = 0; offset < n; offset += capacity)
        processSlice (data + offset, juce::jmin (capacity, n - offset));

    if (switching && ! fadeRamp.isSmoothing())
    {
        switching = false;
        currentModeIs1 = switchedTo;
        fadeRamp.setCurrentAndTargetValue (1.0f);
    }

    // The level knob rarely moves: its power of ten is worked out only when it does.
    if (! (s.levelDb == levelDb))
    {
        levelDb = s.levelDb;
        levelGain = dbToGain (levelDb);
    }
    level.setGainLinear (levelGain);
    applyGain (level, data, n);
}
} // namespace kestrum::amp
