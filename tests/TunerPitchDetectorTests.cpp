/*
 * Tests the pitch detector's parts one by one: the parabolic vertex helper, the YIN difference
 * computed by FFT against a direct sum, YIN on clean sines, the spectral estimate, and the
 * fast-mode rule that picks between a YIN and a spectral estimate. Each detector is prepared for a
 * 2560-sample window at 48 kHz. window () cuts a generated 0.1 s tone (4800 samples) to that
 * length.
 */
#include "TunerSignals.h"
#include "tuner/TunerPitchDetector.h"

#include <gtest/gtest.h>

using namespace kestrum;

namespace
{
constexpr int windowSize = 2560;
constexpr float rate = 48000.0f;

std::vector<float> window (double f, test::ToneKind kind)
{
    auto tone = test::makeTone (f, rate, 0.1, kind);
    tone.resize ((size_t) windowSize);
    return tone;
}
} // namespace

TEST (TunerPitchDetector, ParabolicOffsetFindsTheTrueVertex)
{
    struct Case { double vertex, curvature; };
    for (const auto c : { Case { 0.3, 1.0 }, Case { -0.3, 1.0 }, Case { 0.45, 2.5 }, Case { 0.0, 1.0 },
                          Case { 0.3, -1.0 }, Case { -0.2, -0.7 } })
    {
        // A parabola with a known vertex, sampled at −1, 0 and 1; the offset must recover it for
        // minima and maxima alike.
        const auto y = [&] (double x) { return c.curvature * (x - c.vertex) * (x - c.vertex) + 5.0; };
        EXPECT_NEAR (TunerPitchDetector::parabolicOffset (y (-1), y (0), y (1)), c.vertex, 1.0e-12)
            << "vertex " << c.vertex << " curvature " << c.curvature;
    }

    EXPECT_EQ (TunerPitchDetector::parabolicOffset (1.0, 1.0, 1.0), 0.0);
    // The points 0, 1, 5 put the vertex at (0 − 5) / (2 × (0 − 2 + 5)) = −5/6, beyond half a
    // sample, so it is clamped to −0.5.
    EXPECT_EQ (TunerPitchDetector::parabolicOffset (0.0, 1.0, 5.0), -0.5); // no vertex nearby: clamped
}

TEST (TunerPitchDetector, FftDifferenceMatchesDirectSumsWithinRounding)
{
    TunerPitchDetector viaFft, direct;
    viaFft.prepare (windowSize);
    direct.prepare (windowSize);
    direct.setDifferenceMethod (TunerPitchDetector::DifferenceMethod::direct);

    for (const auto f : { 41.2, 82.41, 110.0, 196.0, 329.63, 440.0, 880.0 })
        for (const auto kind : { test::ToneKind::harmonic, test::ToneKind::plucked })
            for (const bool fast : { true, false })
            {
                SCOPED_TRACE (testing::Message() << f << " Hz, plucked " << (kind == test::ToneKind::plucked) << ", fast " << fast);
                const auto x = window (f, kind);
                // Both methods get the same limits, so any gap between a and b comes from the
                // difference function.
                const auto maxHz = fast ? 2200.0f : 3000.0f;
                const auto a = viaFft.detectPitchYin (x.data(), windowSize, rate, maxHz, fast, fast);
                const auto b = direct.detectPitchYin (x.data(), windowSize, rate, maxHz, fast, fast);

                ASSERT_GT (b.frequency, 0.0f);
                EXPECT_NEAR (test::centsBetween (a.frequency, b.frequency), 0.0, 0.005);
                EXPECT_NEAR (a.confidence, b.confidence, 1.0e-4);

                double energy = 0.0;
                for (auto v : x)
                    energy += (double) v * v;

                const auto& da = viaFft.getYinDifference();
                const auto& db = direct.getYinDifference();
                double worst = 0.0;
                // Compares lags up to 48000 / 41 ≈ 1170, periods down to 41 Hz. The worst gap is
                // scaled by the window's energy, since the squared-difference values grow with it.
                for (size_t lag = 1; lag <= (size_t) (rate / 41.0f) && lag < da.size(); ++lag)
                    worst = std::max (worst, std::abs (da[lag] - db[lag]));
                EXPECT_LT (worst / energy, 1.0e-5);
            }
}

TEST (TunerPitchDetector, YinReadsCleanTonesDownTo41Hz)
{
    TunerPitchDetector detector;
    detector.prepare (windowSize);

    for (const auto f : { 41.2, 55.0, 82.41, 146.83, 246.94, 440.0, 1046.5 })
    {
        // 41.2 Hz has a period of about 1165 samples, so the window holds just over two periods.
        const auto x = test::makeSine (f, rate, (double) windowSize / rate, 0.5f);
        const auto e = detector.detectPitchYin (x.data(), windowSize, rate, 3000.0f, false, false);
        EXPECT_NEAR (test::centsBetween (e.frequency, f), 0.0, 0.5) << f;
        EXPECT_GT (e.confidence, 0.95f) << f;
    }

    // Below the lowest examined lag's pitch nothing is found.
    const auto tooLow = test::makeSine (35.0, rate, (double) windowSize / rate, 0.5f);
    // 35 Hz needs a lag of about 1371 samples; the test only requires that the result not round to
    // 35.
    EXPECT_NE (std::lround (detector.detectPitchYin (tooLow.data(), windowSize, rate, 3000.0f, false, false).frequency), 35);
}

TEST (TunerPitchDetector, SpectralEstimateFindsTheFundamental)
{
    TunerPitchDetector detector;
    detector.prepare (windowSize);

    for (const auto f : { 98.0, 130.81, 196.0, 246.94, 329.63 })
    {
        const auto x = window (f, test::ToneKind::harmonic);
        const auto e = detector.checkSpectrumOctave (x.data(), windowSize, rate, 2600.0f, 620.0f, 700.0f);
        // The spectral estimate only has to land within 25 cents, much coarser than the 0.5 cents
        // asked of YIN.
        EXPECT_NEAR (test::centsBetween (e.frequency, f), 0.0, 25.0) << f;
        EXPECT_GT (e.confidence, 0.32f) << f;
    }

    // A peak below the search range lands on its lower edge: no estimate.
    const auto low = test::makeSine (55.0, rate, 0.1, 0.5f);
    const auto e = detector.checkSpectrumOctave (low.data(), windowSize, rate, 2600.0f, 620.0f, 700.0f);
    EXPECT_EQ (e.frequency, 0.0f);
    EXPECT_EQ (e.confidence, 0.0f);
}

TEST (TunerPitchDetector, FastModeChoiceRules)
{
    struct Case { PitchEstimate yin, spectral; float expectedFrequency; const char* why; };
    // The cases mark the rule's edges. A spectral confidence of 0.40 rather than 0.30 decides
    // whether a weak YIN is replaced. 221 Hz is ≈ 7.9 cents from 220, 223 Hz ≈ 23.4 and 231 Hz ≈
    // 84. 180 Hz falls outside the band, and an octave gap keeps YIN.
    const Case cases[] = {
        { { 400.0f, 0.45f }, { 200.0f, 0.40f }, 200.0f, "weak YIN takes a valid spectral estimate" },
        { { 400.0f, 0.45f }, { 200.0f, 0.30f }, 400.0f, "weak YIN keeps itself when the spectrum is not valid" },
        { { 220.0f, 0.90f }, { 0.0f, 0.0f }, 220.0f, "no spectral estimate" },
        { { 220.0f, 0.60f }, { 221.0f, 0.75f }, 221.0f, "close and clearly more confident" },
        { { 220.0f, 0.60f }, { 221.0f, 0.69f }, 220.0f, "close but not confident enough" },
        { { 220.0f, 0.60f }, { 223.0f, 0.85f }, 223.0f, "23 cents apart, both in band, YIN unsure" },
        { { 220.0f, 0.60f }, { 223.0f, 0.80f }, 220.0f, "23 cents apart, spectrum not confident enough" },
        { { 220.0f, 0.70f }, { 223.0f, 0.95f }, 220.0f, "YIN confident enough" },
        { { 180.0f, 0.60f }, { 182.5f, 0.95f }, 180.0f, "outside the band" },
        { { 220.0f, 0.60f }, { 231.0f, 0.90f }, 220.0f, "too far apart (84 cents)" },
        { { 400.0f, 0.60f }, { 200.0f, 0.95f }, 400.0f, "octave apart" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TunerPitchDetector::chooseFastModeEstimate (c.yin, c.spectral).frequency, c.expectedFrequency) << c.why;
}
