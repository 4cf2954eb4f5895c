#pragma once

#include "AmpDspHelpers.h"
#include "TwiceAntialiasedCurve.h"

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
    // The detector and its gain reduction, then makeup and output, for one chain or two (b null for one).
    static void compress (PronkoCompressor& a, PronkoCompressor* b, float* dataA, float* dataB, int n,
                          const Settings& s) noexcept;

    // The peak detector: a one-pole follower of |x| with the attack constant while |x| is above it,
    // the release constant otherwise; constants exp (-2 pi 1000 / (rate ms)), 0 below 1 us.
    float detector = 0.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;
    double rate = 44100.0;
    Gain makeup, output;
    float lastSnap = 50.0f;
    TwiceAntialiasedCurve clip;
};
} // namespace kestrum::amp
