#pragma once

#include "AmpDspHelpers.h"
#include "CurveAntialiasing.h"
#include "PolynomialTanhClip.h"

#include <limits>
#include <vector>

namespace kestrum::amp
{
// Two-mode drive pedal. Mode 0: low-end shaping into a polynomial tanh clip. Mode 1: shelved and
// peaked input into a slew limiter and an asymmetric tanh, with filters that follow the drive.
// Changing the mode crossfades the two modes' outputs over 30 ms. Each mode's nonlinear part (the
// clip, and in mode 1 the slew limiter ahead of it) runs oversampled through its antiderivative.
class TarkoDrive
{
public:
    struct Settings
    {
        float drive = 0.0f;
        float levelDb = 0.0f;
        bool mode1 = false;
    };

    struct DriveShape
    {
        float amount, k, g0;
    };

    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    // Clears every filter, settles on the requested mode with the drive ramp snapped and
    // rebuilds the mode-1 filters for that drive.
    void reset() noexcept;

    void process (float* data, int n, const Settings& s) noexcept;
    // process for two pedals given the same settings (the two chains of the dual routing), each
    // with its own state and the same bits as on its own; their oversampled filters run paired.
    static void processPair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n,
                             const Settings& s) noexcept;

    static DriveShape shapeFor (float drive) noexcept;

    bool currentMode() const noexcept { return currentModeIs1; }
    bool isSwitching() const noexcept { return switching; }
    const Ramp& modeFade() const noexcept { return fadeRamp; }

private:
    // The parts of process around its slices: false when unprepared.
    bool startBlock (const Settings& s) noexcept;
    void finishBlock (float* data, int n, const Settings& s) noexcept;
    void processSlice (float* data, int n) noexcept;
    static void processSlicePair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n) noexcept;
    // A slice: the drive shapes and, while switching, mode 1's copy of the input; then each mode
    // that runs (mode 1 on mode1Input), then the crossfade.
    void startSlice (float* data, int n) noexcept;
    bool runsMode0() const noexcept { return switching || ! currentModeIs1; }
    bool runsMode1() const noexcept { return switching || currentModeIs1; }
    float* mode1Input (float* data) noexcept { return switching ? mode1Scratch.data() : data; }
    void finishSlice (float* data, int n) noexcept;
    // Mode 0 around its clip.
    // The filters ahead of the clip, then the values the clip holds (shapeMode0Input does both).
    void shapeMode0Input (float* data, int n) noexcept;
    void holdMode0Shapes (int n) noexcept;
    // fn (mean) with the clip's mean for the slice holdMode0Shapes prepared.
    template <typename Fn>
    void withMode0Mean (Fn&& fn) const noexcept;
    void trimMode0 (float* data, int n) noexcept;
    // Mode 1 around its slew limiter and clip.
    void filterMode1Input (float* data, int n) noexcept;
    void filterMode1Output (float* data, int n) noexcept;
    void runMode1 (float* data, int n) noexcept;
    static void runMode1Pair (TarkoDrive& a, TarkoDrive& b, float* dataA, float* dataB, int n) noexcept;
    // Mode 1's oversampled part for one chunk of m host samples from start, between the filters
    // up and down: the slew limiter's path serially, then the clip's means eight at a time.
    void slewAndClip (int m, int start) noexcept;
    float compensateMode1 (float v) noexcept { return mode1Compensation.process (v); }
    void clearModeFilters (bool mode1) noexcept;
    void rebuildMode1Filters (float drive) noexcept;

    double rate = 0.0;
    float driveValue = 0.0f;
    bool requestedModeIs1 = false;
    bool currentModeIs1 = false;
    bool switching = false;
    bool switchedFrom = false;
    bool switchedTo = false;

    Ramp fadeRamp, driveRamp;

    Biquad m0HighPass, m0Peak;
    Biquad m1LowShelf, m1Peak1500, m1Peak5000, m1OutputPeak;
    float slew = 0.0f, previousFiltered = 0.0f;
    // Mode 0's clip is tanh of a polynomial of the input held within +-1, times g0.
    AntialiasedCurve mode0Clip;
    OversampledCurve mode1Oversampled;
    AveragingCompensation mode1Compensation { 1 };
    std::vector<DriveShape> shapes; // per host sample, filled for mode 0 only while the drive moves
    bool shapesSettled = false;     // every shape of the slice settledShape
    DriveShape settledShape {};
    // Per host sample for mode 0: g0 and the clip's values held past +-1; or, with the drive
    // settled, those of settledShape once.
    std::vector<float> mode0Gain, mode0High, mode0Low;
    means::SettledPolynomialTanh mode0Settled;
    std::vector<float> mode1Scratch;
    // One chunk of mode 1 at the oversampled rate; [3] holds the value before the chunk.
    static constexpr int chunk = 64;
    struct Mode1Chunk
    {
        alignas (16) float input[4 + 4 * chunk];  // after the filters up
        alignas (16) float path[4 + 4 * chunk];   // the limiter's output at each step's end
        alignas (16) float corner[4 * chunk], cornerTime[4 * chunk];
        alignas (16) float output[4 * chunk];
        // Per host sample: the clip's two slopes, its weight and divisor, the direct part's weight.
        float up[chunk], down[chunk], wet[chunk], divisor[chunk], dry[chunk];
    } mode1Chunk;
    float lastMode1Drive = DesignCache::neverBuilt;

    Gain level;
    float levelDb = std::numeric_limits<float>::quiet_NaN(), levelGain = 0.0f;
    const float mode0Trim = powerOfTen (-0.25);
    const float mode1Trim = powerOfTen (0.025);
};
} // namespace kestrum::amp
