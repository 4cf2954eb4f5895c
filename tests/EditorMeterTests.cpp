/*
 * Tests the level meter's ballistics and drawing. The Meter helper keeps the displayed level and
 * hold between calls and feeds each result back into smoothMeterLevel. It covers the fast rise
 * with a snap to full scale, a seven-tick peak hold, then a per-tick fall of 0.9626 to exactly
 * zero, and bad input read as silence. The drawing tests sample single pixels of an 8 by 88 image.
 */
#include "editor/LevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct Meter
{
    float display = 0.0f, hold = 0.0f;
    // The result becomes the next display value, so each call continues from the previous one.
    float tick (float dt, float level) { return display = smoothMeterLevel (dt, display, level, hold); }
};

juce::Image drawMeter (float level)
{
    juce::Image image (juce::Image::ARGB, 8, 88, true);
    juce::Graphics g (image);
    drawLevelMeter (g, { 0, 0, 8, 88 }, level);
    return image;
}
} // namespace

TEST (MeterBallistics, RisesFastAndSnapsToFullScaleOnTheSixteenthTick)
{
    Meter m;
    // The first three 16 ms ticks toward 1.0 reach these levels, within 1e-4.
    const float expected[] = { 0.3297f, 0.5507f, 0.6988f };
    for (auto e : expected)
        EXPECT_NEAR (m.tick (0.016f, 1.0f), e, 1.0e-4f);

    for (int tick = 4; tick < 16; ++tick)
        EXPECT_LT (m.tick (0.016f, 1.0f), 1.0f) << "tick " << tick;
    // Ticks 4 to 15 stay below 1, and the sixteenth lands on exactly 1.0.
    EXPECT_EQ (m.tick (0.016f, 1.0f), 1.0f);
}

TEST (MeterBallistics, HoldsThePeakForSevenTicksThenFallsToExactlyZero)
{
    Meter m { 1.0f, 0.1f };
    for (int tick = 1; tick <= 7; ++tick)
        EXPECT_EQ (m.tick (0.016f, 0.0f), 1.0f) << "tick " << tick;

    auto previous = m.display;
    int tick = 7;
    // The 400-tick cap ends the loop if the meter never reaches zero, rather than hanging.
    while (m.display > 0.0f && tick < 400)
    {
        ++tick;
        m.tick (0.016f, 0.0f);
        if (m.display > 0.0f)
        {
            // The ratio is checked only while the level is above zero, because the last step snaps
            // to exactly 0.
            EXPECT_NEAR (m.display / previous, 0.9626f, 1.0e-4f) << "tick " << tick;
        }
        previous = m.display;
    }
    // After the seven held ticks, 163 falling ticks end at zero on tick 171.
    EXPECT_EQ (tick, 171);
}

TEST (MeterBallistics, ShortTicksAreRiseLimitedAndBadInputReadsAsSilence)
{
    Meter fast;
    // A 1 ms tick rises only to 0.024.
    EXPECT_NEAR (fast.tick (0.001f, 1.0f), 0.024f, 1.0e-6f);

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f };
    for (auto level : bad)
    {
        Meter m;
        // NaN, infinity and a negative level all give 0, whether used as input or as the starting
        // display value.
        EXPECT_EQ (m.tick (0.016f, level), 0.0f);
        Meter fromBad { level, 0.0f };
        EXPECT_EQ (fromBad.tick (0.016f, 0.0f), 0.0f);
    }
}

TEST (MeterDrawing, FillsFromTheBottomWithARedTopOnlyWhenFull)
{
    const auto empty = drawMeter (0.0f);
    EXPECT_EQ (empty.getPixelAt (4, 44), juce::Colour (0xff2d2d2d));

    // 0.005 of 88 px is 0.44 px: nothing; 0.01 is 0.88 px: a fill at the bottom row.
    EXPECT_EQ (drawMeter (0.005f).getPixelAt (4, 87), drawMeter (0.0f).getPixelAt (4, 87));
    EXPECT_NE (drawMeter (0.01f).getPixelAt (4, 87), drawMeter (0.0f).getPixelAt (4, 87));

    const auto half = drawMeter (0.5f);
    EXPECT_EQ (half.getPixelAt (4, 30), juce::Colour (0xff2d2d2d));  // above the fill
    EXPECT_GT (half.getPixelAt (4, 70).getBrightness(), 0.5f);        // white part of the gradient

    const auto full = drawMeter (1.0f);
    const auto top = full.getPixelAt (4, 4);
    // A full meter's top is red (0xc0, 0x1c) and opaque, while lower down it is white.
    EXPECT_EQ (top.getRed(), 0xc0);
    EXPECT_EQ (top.getGreen(), 0x1c);
    EXPECT_EQ (top.getAlpha(), 0xff);
    EXPECT_EQ (full.getPixelAt (4, 60), juce::Colours::white);

    // A NaN level draws as an empty meter.
    EXPECT_EQ (drawMeter (std::numeric_limits<float>::quiet_NaN()).getPixelAt (4, 87), empty.getPixelAt (4, 87));
}
