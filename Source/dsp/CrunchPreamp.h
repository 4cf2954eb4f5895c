#pragma once

#include "CurveAntialiasing.h"
#include "PreampChannel.h"
#include "ToneRamps.h"

#include <vector>

namespace kestrum::amp
{
// CRUNCH channel: tight switch, a level-dependent asymmetric tube stage, preamp band limits, a
// drive into a rational clip, gain 2 into tanh, and a peaking tone stack after the master.
class CrunchPreamp
{
public:
    struct Settings
    {
        float gain1 = 5.0f, gain2 = 5.0f;
        bool tight = false;
        float highPassHz = 130.0f, lowPassHz = 5500.0f;
    };

    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    // Anti-alias, preamp high-pass and low-pass designs (parameter update).
    void updateDesigns (double sampleRate, float highPassHz, float lowPassHz) noexcept;
    void invalidateToneCaches() noexcept;
    void invalidateDesignCaches() noexcept;
    void clearFirstUse() noexcept { amountUsed = false; }
    void reset() noexcept;

    void processPreamp (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s,
                        const ToneValues& tone, double sampleRate) noexcept;
    // processPreamp for two channels at once, their curves paired; each has its own scratch, shelf and tone.
    static void processPreampPair (CrunchPreamp& a, CrunchPreamp& b, const PreampChannel& inA,
                                   const PreampChannel& inB, int n, const Settings& s, double sampleRate) noexcept;
    // Bass, mid and treble peaks after the master.
    void processPostMaster (float* data, int n) noexcept;
    static void processPostMasterPair (CrunchPreamp& a, CrunchPreamp& b, float* dataA, float* dataB, int n) noexcept;

    static float bassDb (float b) noexcept { return 2.0f * b - 10.0f; }
    static float midDb (float m) noexcept { return m > 5.0f ? 3.0f * (m - 5.0f) : 1.5f * m - 7.5f; }
    static float trebleDb (float t) noexcept { return juce::jlimit (-12.0f, 12.0f, 3.0f * (t - 5.0f)); }
    static float antiAliasHz (double sampleRate) noexcept { return (float) juce::jmin (0.45 * sampleRate, 10000.0); }
    static float lowPassLimitHz (float hz, double sampleRate) noexcept
    {
        return hz < 10.0f ? 10.0f : (float) juce::jmin ((double) hz, juce::jmin (18000.0, 0.45 * sampleRate));
    }

private:
    // The parts around the curves: up to the tube (false when the block is longer than prepared
    // for), from the tube to the rational clip, from there to gain 2's curve.
    bool tubeInput (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s, const ToneValues& tone,
                    double sampleRate) noexcept;
    void tubeOutput (float* data, int n, const Settings& s) noexcept;
    void intoGain2 (float* data, int n, const Settings& s) noexcept;
    void curvesSingly (float* data, int n, const Settings& s) noexcept;

    // The tube's grid and plate curves over the four oversampled inputs v of host sample i, in place.
    auto tubeCurve (const Settings& s) noexcept
    {
        const float plateGain = 1.0f + 0.021f * s.gain1;
        return [this, biases = tubeBias.data(), plateGain] (float* v, int i)
        {
            const auto& bias = biases[i];
            // The biases enter the curves, not their inputs: silence stays exactly silent.
            const Float4 u1 (bias.u1), u4 (bias.u4);
            const Float4 u2 = tubeGrid.processFour (Float4::load (v), [u1] (Float4 v0, Float4 v1)
                                                    { return tanhMean (1.5f * (v0 + u1), 1.5f * (v1 + u1)); });
            const Float4 u5 = tubePlate.processFour ((u2 - Float4 (bias.u3)) * Float4 (plateGain), [u4] (Float4 v0, Float4 v1)
                                                     { return tanhMean (2.0f * (v0 + u4), 2.0f * (v1 + u4)); });
            tubeCompensation.processFour (u5 - Float4 (bias.u6)).store (v);
        };
    }
    void updateToneFilters (const ToneValues& tone, double sampleRate) noexcept;

    Ramp tightMix, amount;
    bool amountUsed = false;
    Biquad tightPeak, bass, mid, treble;
    Biquad antiAlias, peak1200, preampHighPass, preampLowPass, outputHighPass;
    juce::dsp::BallisticsFilter<float> detector;
    float w = 0.0f;
    Gain drive, gain2;
    // The tube stage's bias, envelope mix and direct path, per sample of the block.
    struct TubeBias
    {
        float u1 = 0, u3 = 0, u4 = 0, u6 = 0, t = 0, w = 0;
    };
    std::vector<TubeBias> tubeBias;
    OversampledCurve tube;
    CurveMean tubeGrid, tubePlate;
    AveragingCompensation tubeCompensation { 2 };
    AntialiasedCurve rationalClip, gain2Curve;
    DesignCache cacheBass, cacheMid, cacheTreble, cacheHighPass, cacheLowPass, cacheAntiAlias;
};
} // namespace kestrum::amp
