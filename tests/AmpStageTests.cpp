/*
 * Checks the amp-stage formulas and two small fade state machines directly, without the processor.
 * The formula tests call the static helpers of the gain curve, the preamp master, the compressor
 * and the two-mode pedal, and compare them with tabulated values or a double-precision reference.
 * The switch tests feed a TarkoDrive pedal or a ChannelSwitch block by block at 48 kHz, with a
 * continuous sine or a buffer of ones. After each step they check the fade state, including a
 * reversal made before the fade has finished.
 */
#include "dsp/AmpDspHelpers.h"
#include "dsp/ChannelSwitch.h"
#include "dsp/PreampMaster.h"
#include "dsp/PronkoCompressor.h"
#include "dsp/TarkoDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kestrum::amp;

TEST (AmpStageFormulas, GainCurveMapsZeroToZeroAndMasterDriveSpansOneToThreePointSix)
{
    // Every drive value tried, including the 1 to 3.6 range the master spans, must map a zero
    // input to exactly zero.
    for (float b : { 0.8f, 1.0f, 1.2f, 2.3f, 3.6f })
        EXPECT_EQ (gainCurve (0.0f, b), 0.0f) << "b = " << b;

    // The table fits a drive of 1 up to master 5 that then rises linearly to 3.6 at master 10. For
    // example, master 7.5 gives 1 + 2.5 × 2.6 / 5 = 2.3.
    const struct { float master, drive; } cases[] = { { 0.0f, 1.0f }, { 5.0f, 1.0f }, { 7.5f, 2.3f }, { 10.0f, 3.6f } };
    for (const auto& c : cases)
        EXPECT_NEAR (PreampMaster::driveFor (c.master), c.drive, 1.0e-5f) << "master " << c.master;
}

TEST (AmpStageFormulas, CompressorThresholdMakeupAndDetectorTimes)
{
    // In this table the makeup follows 3 + 0.9 × squash dB: squash 0 gives 3, squash 5 gives 7.5
    // and squash 10 gives 12.
    const struct { float squash, snap, threshold, makeup, attack, release; } cases[] = {
        { 5.0f, 50.0f, -25.0f, 7.5f, 3.0f, 180.0f },
        { 5.0f, 100.0f, -31.0f, 7.5f, 40.0f, 500.0f },
        { 0.0f, 0.0f, -10.0f, 3.0f, 1.0f, 30.0f },
        { 10.0f, 75.0f, -43.0f, 12.0f, 21.5f, 340.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (PronkoCompressor::thresholdDb (c.squash, c.snap), c.threshold, 1.0e-4f);
        EXPECT_NEAR (PronkoCompressor::makeupDb (c.squash), c.makeup, 1.0e-4f);
        float attack = 0, release = 0;
        PronkoCompressor::detectorTimesMs (c.snap, attack, release);
        EXPECT_NEAR (attack, c.attack, 1.0e-4f) << "snap " << c.snap;
        EXPECT_NEAR (release, c.release, 1.0e-3f) << "snap " << c.snap;
    }
    // 12 dB above the threshold: 10 dB of reduction (6:1).
    EXPECT_NEAR (PronkoCompressor::reductionDb (decibelsToFactor (-25.0f + 12.0f), -25.0f), 10.0f, 1.0e-3f);
    // A zero detector level must give exactly zero reduction and not a non-finite value.
    EXPECT_EQ (PronkoCompressor::reductionDb (0.0f, -25.0f), 0.0f);
}

// The reduction comes from an inline logarithm: it must follow 6:1 of 20 log10 d to float
// precision from far below every threshold to far above the loudest input.
TEST (AmpStageFormulas, CompressorReductionFollowsTheDecibelLevelToFloatPrecision)
{
    // The 0.37 dB step keeps the sweep points off round decibel values across the whole range from
    // -140 to +40 dB.
    for (float threshold : { -10.0f, -25.0f, -46.0f })
        for (double levelDb = -140.0; levelDb <= 40.0; levelDb += 0.37)
        {
            const double d = std::pow (10.0, levelDb / 20.0);
            // The level is rounded to float first, as reductionDb receives it, and it is floored
            // at -100 dB. So the -140 dB end expects a level of -100 dB and no reduction.
            const double level = std::max (-100.0, 20.0 * std::log10 ((double) (float) d + 1.0e-9));
            // At 6:1, five sixths of the overshoot is removed: 12 dB over the threshold gives 12 ×
            // 5 / 6 = 10 dB.
            const double expected = std::max (0.0, (level - threshold) * 5.0 / 6.0);
            EXPECT_NEAR (PronkoCompressor::reductionDb ((float) d, threshold), expected, 2.0e-5)
                << "level " << levelDb << " dB, threshold " << threshold;
        }
}

TEST (AmpStageFormulas, DriveShapeOfTheTwoModePedal)
{
    // Once amount has reached 1, g0 is 13 × k: at drive 10 that is 13 × 2.4856 ≈ 32.31.
    const struct { float drive, amount, k, g0; } cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f },
        { 4.5f, 1.0f, 1.0f, 13.0f },
        { 10.0f, 1.0f, 2.4856f, 13.0f * 2.4856f },
    };
    for (const auto& c : cases)
    {
        const auto s = TarkoDrive::shapeFor (c.drive);
        EXPECT_NEAR (s.amount, c.amount, 1.0e-5f) << "drive " << c.drive;
        EXPECT_NEAR (s.k, c.k, 1.0e-3f) << "drive " << c.drive;
        EXPECT_NEAR (s.g0, c.g0, 1.0e-2f) << "drive " << c.drive;
    }
}

namespace
{
constexpr double rate = 48000.0;

// Because the phase is counted from start, consecutive calls join into one unbroken tone.
std::vector<float> sine (int n, float amplitude, double hz, int start = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (start + i) / rate);
    return v;
}
} // namespace

TEST (TarkoModeSwitch, CrossfadesOverThirtyMillisecondsAndReturnsAtOnceWhenFlippedBackEarly)
{
    TarkoDrive pedal;
    pedal.prepare (rate, 64);
    pedal.reset();

    // floor (0.030 × 48000) = 1440 samples.
    const int fadeLength = (int) std::floor (0.030 * rate); // 1440
    int processed = 0;
    // Each call continues the sine where the last one stopped, and the third parameter picks mode
    // 1.
    auto run = [&] (bool mode1, int n)
    {
        auto x = sine (n, 0.1f, 440.0, processed);
        pedal.process (x.data(), n, { 5.0f, 0.0f, mode1 });
        processed += n;
    };

    run (false, 64);
    ASSERT_FALSE (pedal.isSwitching());

    // Full switch: still switching one block before the fade length, settled on mode 1 after it.
    int done = 0;
    // 1440 = 22 × 64 + 32, so the loop runs 22 blocks and the final run covers the last 32
    // samples, ending exactly on the fade length.
    while (done + 64 < fadeLength)
    {
        run (true, 64);
        done += 64;
        EXPECT_TRUE (pedal.isSwitching()) << "after " << done;
    }
    run (true, fadeLength - done);
    EXPECT_FALSE (pedal.isSwitching());
    EXPECT_TRUE (pedal.currentMode());

    // Flip to mode 0 and back before the fade reaches 0.5: settles on mode 1 without a new fade.
    run (false, 64);
    ASSERT_TRUE (pedal.isSwitching());
    // The flip back must land before the fade is halfway, so the pedal can return to mode 1 rather
    // than start a new crossfade.
    ASSERT_LT (pedal.modeFade().getCurrentValue(), 0.5f);
    run (true, 64);
    EXPECT_FALSE (pedal.isSwitching());
    EXPECT_TRUE (pedal.currentMode());
    EXPECT_EQ (pedal.modeFade().getCurrentValue(), 1.0f);
}

TEST (ChannelSwitchStateMachine, SwitchBackDuringTheFadeOutReturnsWithoutASwap)
{
    ChannelSwitch sw;
    sw.prepare (rate);
    std::vector<float> ones (256, 1.0f);

    // Only this first update returns true. Later calls return false while they start or reverse a
    // fade.
    EXPECT_TRUE (sw.update (false)); // first call establishes CLEAN
    sw.applyFade (ones.data(), 256);
    EXPECT_EQ (ones[255], 1.0f);

    EXPECT_FALSE (sw.update (true));
    EXPECT_TRUE (sw.isSwitching());
    std::fill (ones.begin(), ones.end(), 1.0f);
    sw.applyFade (ones.data(), 256);
    const float reached = ones[255];
    // The fade-out is linear over 1440 samples, so after 256 samples of ones the gain is 1 − 256 /
    // 1440 ≈ 0.8222.
    EXPECT_NEAR (reached, 1.0f - 256.0f / 1440.0f, 1.0e-4f);

    EXPECT_FALSE (sw.update (false));
    EXPECT_FALSE (sw.isSwitching());
    EXPECT_FALSE (sw.isCrunch());
    std::fill (ones.begin(), ones.end(), 1.0f);
    sw.applyFade (ones.data(), 256);
    // The first step is the remaining gap divided by 1440, so the way back starts from the gain
    // reached and takes a full fade length.
    EXPECT_NEAR (ones[0], reached + (1.0f - reached) / 1440.0f, 1.0e-4f); // ramps back up from where it was
}
