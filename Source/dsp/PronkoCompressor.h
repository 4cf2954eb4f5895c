#pragma once

#include "AmpDspHelpers.h"
#include "CurveAntialiasing.h"

namespace kestrum::amp
{
// Hard-knee 6:1 compressor with a peak detector whose times follow "snap", makeup that follows
// "squash", an output level and a tanh soft clip.
class PronkoCompressor
{
public:
    struct Settings
    {
        float squash = 5.0f;
        float snap = 50.0f;
        float outputDb = 0.0f;
    };

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    // Detector times from the snap control.
    void updateDetectorTimes (float snap) noexcept;

    void process (float* data, int n, const Settings& s) noexcept;
    // process for two channels at once, their clips paired.
    static void processPair (PronkoCompressor& a, PronkoCompressor& b, float* dataA, float* dataB, int n,
                             const Settings& s) noexcept;

    static float thresholdDb (float squash, float snap) noexcept;
    static float makeupDb (float squash) noexcept { return 3.0f + 0.9f * squash; }
    static void detectorTimesMs (float snap, float& attackMs, float& releaseMs) noexcept;
    // Gain reduction (dB, >= 0) for a detector level.
    static float reductionDb (float detectorLevel, float thresholdDb) noexcept;

private:
    void compress (float* data, int n, const Settings& s) noexcept;

    juce::dsp::BallisticsFilter<float> detector;
    Gain makeup, output;
    float lastSnap = 50.0f;
    AntialiasedCurve clip;
};
} // namespace kestrum::amp
