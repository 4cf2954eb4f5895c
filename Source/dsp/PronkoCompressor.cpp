#include "PronkoCompressor.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
namespace
{
constexpr means::Tanh clipMean { 1.8f };
} // namespace

void PronkoCompressor::prepare (double sampleRate, int maxBlock)
{
    clip.prepare (maxBlock);
    detector.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    detector.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maxBlock), 1 });
    updateDetectorTimes (lastSnap);
    detector.reset();
    prepareGain (makeup, sampleRate, maxBlock, 0.023);
    prepareGain (output, sampleRate, maxBlock, 0.023);
}

void PronkoCompressor::reset() noexcept
{
    clip.reset();
    detector.reset();
    makeup.reset();
    output.reset();
}

float PronkoCompressor::thresholdDb (float squash, float snap) noexcept
{
    float t = -10.0f - 3.0f * squash;
    const float s = juce::jlimit (0.0f, 100.0f, snap);
    if (s > 50.0f)
        t -= (s - 50.0f) / 50.0f * 6.0f;
    return t;
}

void PronkoCompressor::detectorTimesMs (float snap, float& attackMs, float& releaseMs) noexcept
{
    const float s = juce::jlimit (0.0f, 100.0f, snap) / 100.0f;
    if (s <= 0.5f)
    {
        attackMs = 1.0f + 4.0f * s;
        releaseMs = 30.0f + 300.0f * s;
    }
    else
    {
        attackMs = 3.0f + 74.0f * (s - 0.5f);
        releaseMs = 180.0f + 640.0f * (s - 0.5f);
    }
}

void PronkoCompressor::updateDetectorTimes (float snap) noexcept
{
    lastSnap = snap;
    float attack = 0.0f, release = 0.0f;
    detectorTimesMs (snap, attack, release);
    detector.setAttackTime (attack);
    detector.setReleaseTime (release);
}

float PronkoCompressor::reductionDb (float d, float threshold) noexcept
{
    const float level = juce::jmax (-100.0f, 20.0f * std::log10 (d + 1.0e-9f));
    const float excess = level - threshold;
    return excess > 0.0f ? 0.8333333f * excess : 0.0f;
}

void PronkoCompressor::process (float* data, int n, const Settings& s) noexcept
{
    compress (data, n, s);
    clip.processMean (data, n, clipMean);
}

void PronkoCompressor::processPair (PronkoCompressor& a, PronkoCompressor& b, float* dataA, float* dataB, int n,
                                    const Settings& s) noexcept
{
    a.compress (dataA, n, s);
    b.compress (dataB, n, s);
    AntialiasedCurvePair::processMean (a.clip, b.clip, dataA, dataB, n, clipMean);
}

void PronkoCompressor::compress (float* data, int n, const Settings& s) noexcept
{
    const float threshold = thresholdDb (s.squash, s.snap);

    for (int i = 0; i < n; ++i)
    {
        const float d = detector.processSample (0, data[i]);
        const float r = reductionDb (d, threshold);
        data[i] *= -r > -100.0f ? decibelsToFactor (-r) : 0.0f;
    }
    detector.snapToZero();

    makeup.setGainLinear (dbToGain (makeupDb (s.squash)));
    output.setGainLinear (dbToGain (s.outputDb - 2.0f));
    applyGain (makeup, data, n);
    applyGain (output, data, n);
}
} // namespace kestrum::amp
