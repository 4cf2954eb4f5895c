#include "TarkoDrive.h"

#include "AntialiasedCurvePair.h"

#include <algorithm>

namespace kestrum::amp
{
namespace
{
// Mean of tanh (cp s) for s > 0 and tanh (cn s) below over [s0, s1]. Across zero it is the
// length-weighted mean of the two sides, so each side keeps its own accuracy. A template over
// float and Float8 with the same bits; a NaN end counts as on neither side, as in a plain branch.
template <typename T>
T asymmetricTanhMean (T s0, T s1, T cp, T cn) noexcept
{
    const T zero (0.0f);
    const auto side = [zero] (T s) { return select (s > zero, T (1.0f), select (s == s, T (-1.0f), T (5.0f))); };
    return choose (
        abs (side (s0) + side (s1)) == T (2.0f),
        [&]
        {
            const T c = select (s0 > zero, cp, cn);
            return tanhMean (c * s0, c * s1);
        },
        [&]
        {
            const auto upFirst = s0 > zero;
            const T up = select (upFirst, s0, s1), down = select (upFirst, s1, s0);
            return (up * tanhMean (zero, cp * up) - down * tanhMean (cn * down, zero)) / (up - down);
        });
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

void TarkoDrive::shapeMode0Input (float* data, int n) noexcept
{
    // Local copies keep the filter states in registers over the loop.
    auto highPass = m0HighPass;
    auto peak = m0Peak;
    for (int i = 0; i < n; ++i)
        data[i] = peak.processSample (highPass.processSample (data[i]));
    m0HighPass = highPass;
    m0Peak = peak;
    holdMode0Shapes (n);
}

void TarkoDrive::holdMode0Shapes (int n) noexcept
{
    const auto& clip = PolynomialTanhClip::table();
    if (shapesSettled)
    {
        // The held values are worked out only when the settled drive moves.
        const float g0 = settledShape.g0;
        if (mode0Settled.shapes == nullptr || ! (g0 == mode0Settled.gain))
            mode0Settled = clip.settledMeanWith (g0);
        return;
    }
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
}

template <typename Fn>
void TarkoDrive::withMode0Mean (Fn&& fn) const noexcept
{
    if (shapesSettled)
        fn (mode0Settled);
    else
        fn (PolynomialTanhClip::table().meanWith (mode0Gain.data(), mode0High.data(), mode0Low.data()));
}

void TarkoDrive::trimMode0 (float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] *= mode0Trim;
}

void TarkoDrive::filterMode1Input (float* data, int n) noexcept
{
    Biquad::processCascade<3> ({ &m1LowShelf, &m1Peak1500, &m1Peak5000 }, data, n);
}

void TarkoDrive::filterMode1Output (float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = m1OutputPeak.processSample (data[i]) * mode1Trim;
}

void TarkoDrive::slewAndClip (int m, int start) noexcept
{
    auto& c = mode1Chunk;
    c.input[3] = previousFiltered;
    c.path[3] = slew;
    // The slew limit holds its rate in time: a quarter of the host-rate step per oversampled one.
    float y = slew;
    for (int i = 0; i < m; ++i)
    {
        const auto& s = shapes[(size_t) (start + i)];
        const float step = 0.125f / (20.0f * s.amount * s.k + 1.0f);
        const float curve = (7.0f * s.amount + 1.0f) * s.k;
        c.up[i] = curve;
        c.down[i] = 0.7f * curve;
        c.wet[i] = s.amount;
        c.divisor[i] = 0.4f * s.amount * s.k + 1.0f;
        c.dry[i] = (1.0f - s.amount) * 0.5f;
        for (int k = 4 * i; k < 4 * i + 4; ++k)
        {
            const auto p = slewStep (c.input[k + 3], c.input[k + 4], y, step);
            c.corner[k] = p.corner;
            c.cornerTime[k] = p.cornerTime;
            c.path[k + 4] = y = p.end;
        }
    }
    slew = y;
    previousFiltered = c.input[4 * m + 3];

    // The clip is averaged over the limiter's exact path within each step, the direct part over
    // the input's, so the two stay in phase.
    const auto mean = [&c] (auto lanes, int i)
    {
        using T = decltype (lanes);
        const int k = 4 * i;
        const T from = T::load (c.path + 3 + k), to = T::load (c.path + 4 + k), corner = T::load (c.corner + k);
        const T time = T::load (c.cornerTime + k);
        const T x0 = T::load (c.input + 3 + k), x1 = T::load (c.input + 4 + k);
        const T cp = lanesAt (c.up, i, x0), cn = lanesAt (c.down, i, x0);
        const auto turns = time < T (1.0f);
        const T first = asymmetricTanhMean (from, select (turns, corner, to), cp, cn);
        const T clip = choose (
            turns, [&] { return time * first + (1.0f - time) * asymmetricTanhMean (corner, to, cp, cn); }, [&] { return first; });
        return clip * lanesAt (c.wet, i, x0) / lanesAt (c.divisor, i, x0) + lanesAt (c.dry, i, x0) * (x0 + x1);
    };
    // Two host samples at a time, so two groups' dependent chains run side by side.
    int i = 0;
    for (; i + 1 < m; i += 2)
        mean (Float8(), i).store (c.output + 4 * i);
    if (i < m)
        mean (Float4(), i).store (c.output + 4 * i);
}

void TarkoDrive::runMode1 (float* data, int n) noexcept
{
    filterMode1Input (data, n);
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        mode1Oversampled.upsample (data + start, mode1Chunk.input + 4, m, [] (float x) { return x; });
        slewAndClip (m, start);
        mode1Oversampled.downsample (mode1Chunk.output, data + start, m, [this] (float v) { return compensateMode1 (v); });
    }
    mode1Oversampled.flushDenormals();
    filterMode1Output (data, n);
}


void TarkoDrive::runMode1Pair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n) noexcept
{
    a.filterMode1Input (dataA, n);
    b.filterMode1Input (dataB, n);
    const auto same = [] (float x) { return x; };
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        OversampledCurvePair::upsample (a.mode1Oversampled, b.mode1Oversampled, dataA + start, dataB + start,
                                        a.mode1Chunk.input + 4, b.mode1Chunk.input + 4, m, same, same);
        a.slewAndClip (m, start);
        b.slewAndClip (m, start);
        OversampledCurvePair::downsample (
            a.mode1Oversampled, b.mode1Oversampled, a.mode1Chunk.output, b.mode1Chunk.output, dataA + start,
            dataB + start, m, [&a] (float v) { return a.compensateMode1 (v); }, [&b] (float v) { return b.compensateMode1 (v); });
    }
    a.mode1Oversampled.flushDenormals();
    b.mode1Oversampled.flushDenormals();
    a.filterMode1Output (dataA, n);
    b.filterMode1Output (dataB, n);
}

void TarkoDrive::startSlice (float* data, int n) noexcept
{
    // A settled drive gives every sample the same shape: worked out once.
    shapesSettled = ! driveRamp.isSmoothing();
    if (! shapesSettled)
        for (int i = 0; i < n; ++i)
            shapes[(size_t) i] = shapeFor (driveRamp.getNextValue());
    else
    {
        settledShape = shapeFor (driveRamp.getTargetValue());
        // Mode 1 reads the shapes sample by sample; mode 0 takes the settled one as it is.
        if (runsMode1())
            std::fill_n (shapes.begin(), n, settledShape);
    }
    if (switching)
        copySamples (mode1Scratch.data(), data, n);
}

void TarkoDrive::finishSlice (float* data, int n) noexcept
{
    if (! switching)
        return;
    const float* other = mode1Scratch.data();
    for (int i = 0; i < n; ++i)
    {
        const float rFrom = switchedFrom ? other[i] : data[i];
        const float rTo = switchedTo ? other[i] : data[i];
        data[i] = rFrom + (rTo - rFrom) * fadeRamp.getNextValue();
    }
}

void TarkoDrive::processSlice (float* data, int n) noexcept
{
    startSlice (data, n);
    if (runsMode0())
    {
        shapeMode0Input (data, n);
        withMode0Mean ([this, data, n] (const auto& mean) { mode0Clip.processMean (data, n, mean); });
        trimMode0 (data, n);
    }
    if (runsMode1())
        runMode1 (mode1Input (data), n);
    finishSlice (data, n);
}

void TarkoDrive::processSlicePair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n) noexcept
{
    a.startSlice (dataA, n);
    b.startSlice (dataB, n);

    const bool mode0A = a.runsMode0(), mode0B = b.runsMode0();
    if (mode0A && mode0B)
    {
        // Both chains' filters in one loop, so their recursions overlap; the same bits as each on its own.
        auto highPassA = a.m0HighPass, peakA = a.m0Peak, highPassB = b.m0HighPass, peakB = b.m0Peak;
        for (int i = 0; i < n; ++i)
        {
            dataA[i] = peakA.processSample (highPassA.processSample (dataA[i]));
            dataB[i] = peakB.processSample (highPassB.processSample (dataB[i]));
        }
        a.m0HighPass = highPassA;
        a.m0Peak = peakA;
        b.m0HighPass = highPassB;
        b.m0Peak = peakB;
        a.holdMode0Shapes (n);
        b.holdMode0Shapes (n);
    }
    else if (mode0A)
        a.shapeMode0Input (dataA, n);
    else if (mode0B)
        b.shapeMode0Input (dataB, n);
    a.withMode0Mean ([&] (const auto& meanA)
                     {
                         b.withMode0Mean ([&] (const auto& meanB)
                                          { AntialiasedCurvePair::processMeanWhere (mode0A, mode0B, a.mode0Clip, b.mode0Clip,
                                                                                    dataA, dataB, n, meanA, meanB); });
                     });
    if (mode0A)
        a.trimMode0 (dataA, n);
    if (mode0B)
        b.trimMode0 (dataB, n);

    const bool mode1A = a.runsMode1(), mode1B = b.runsMode1();
    if (mode1A && mode1B)
        runMode1Pair (a, b, a.mode1Input (dataA), b.mode1Input (dataB), n);
    else if (mode1A)
        a.runMode1 (a.mode1Input (dataA), n);
    else if (mode1B)
        b.runMode1 (b.mode1Input (dataB), n);

    a.finishSlice (dataA, n);
    b.finishSlice (dataB, n);
}

bool TarkoDrive::startBlock (const Settings& s) noexcept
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

    return ! shapes.empty();
}

void TarkoDrive::finishBlock (float* data, int n, const Settings& s) noexcept
{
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

void TarkoDrive::process (float* data, int n, const Settings& s) noexcept
{
    if (! startBlock (s))
        return;
    const int capacity = (int) shapes.size();
    for (int offset = 0; offset < n; offset += capacity)
        processSlice (data + offset, juce::jmin (capacity, n - offset));
    finishBlock (data, n, s);
}

void TarkoDrive::processPair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n,
                              const Settings& s) noexcept
{
    // Pedals prepared for different block sizes slice differently: each runs on its own.
    if (a.shapes.size() != b.shapes.size())
    {
        a.process (dataA, n, s);
        b.process (dataB, n, s);
        return;
    }
    const bool runA = a.startBlock (s), runB = b.startBlock (s);
    if (! (runA && runB))
        return;
    const int capacity = (int) a.shapes.size();
    for (int offset = 0; offset < n; offset += capacity)
        processSlicePair (a, b, dataA + offset, dataB + offset, juce::jmin (capacity, n - offset));
    a.finishBlock (dataA, n, s);
    b.finishBlock (dataB, n, s);
}
} // namespace kestrum::amp
