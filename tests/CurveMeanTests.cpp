// The float means of the curves against their antiderivative difference in double, from far
// apart to meeting ends, where the float difference of antiderivatives would lose every digit; the
// four-lane forms against the scalar ones; the block form of an oversampled curve against the
// per-sample one.

#include "dsp/CurveAntialiasing.h"
#include "dsp/PolynomialTanhClip.h"
#include "dsp/PowerAmp.h"
#include "dsp/TarkoDrive.h"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <iostream>

using namespace kestrum::amp;

namespace
{
double logCosh (double z)
{
    const double a = std::abs (z);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
}

double referenceTanhMean (double u0, double u1)
{
    if (u0 == u1)
        return std::tanh (u0);
    // Close ends: the midpoint series carried far enough for double.
    if (std::abs (u1 - u0) < 1.0e-3)
    {
        const double t = std::tanh (0.5 * (u0 + u1)), s = 1.0 - t * t, h2 = 0.25 * (u1 - u0) * (u1 - u0);
        return t - h2 * t * s / 3.0;
    }
    return (logCosh (u1) - logCosh (u0)) / (u1 - u0);
}

double softRationalIntegral (double z)
{
    const double c = 27.0 + 1.0e-6;
    return z * z / 18.0 + (27.0 - c / 9.0) / 18.0 * std::log (9.0 * z * z + c);
}

double referenceSoftRationalMean (double z0, double z1)
{
    if (std::abs (z1 - z0) < 1.0e-4)
        return (double) softRational ((float) (0.5 * (z0 + z1)));
    return (softRationalIntegral (z1) - softRationalIntegral (z0)) / (z1 - z0);
}

// The drive pedal's clip averaged in double: five-point Gauss-Legendre on spans of 1/256 at most
// (far below the curve's own scale), whole spans from a running sum; past +-3 the curve is +-1
// to double precision.
class ClipReference
{
public:
    ClipReference()
    {
        for (int k = middle; k < knots - 1; ++k)
            integral[(size_t) k + 1] = integral[(size_t) k] + gauss (knot (k), knot (k + 1));
        for (int k = middle; k > 0; --k)
            integral[(size_t) k - 1] = integral[(size_t) k] - gauss (knot (k - 1), knot (k));
    }

    // Mean over [z0, z1].
    double mean (double z0, double z1) const
    {
        if (std::abs (z1 - z0) < span)
            return z0 == z1 ? PolynomialTanhClip::curve (z0) : gauss (z0, z1) / (z1 - z0);
        return (antiderivative (z1) - antiderivative (z0)) / (z1 - z0);
    }

    // Mean over [x0, x1] of the curve of gain * x held within +-1.
    double clampedMean (double x0, double x1, double gain) const
    {
        const auto clamp = [] (double x) { return std::min (1.0, std::max (-1.0, x)); };
        const double c0 = clamp (x0), c1 = clamp (x1);
        if (x0 == x1 || c0 == c1)
            return PolynomialTanhClip::curve (gain * c0);
        const double inside = (c1 - c0) * mean (gain * c0, gain * c1);
        return (inside + (x1 - c1) * PolynomialTanhClip::curve (gain * c1) - (x0 - c0) * PolynomialTanhClip::curve (gain * c0))
               / (x1 - x0);
    }

private:
    static constexpr double reach = 3.0, span = 1.0 / 256.0;
    static constexpr int knots = 6 * 256 + 1, middle = 3 * 256;
    static double knot (int k) { return -reach + k * span; }

    static double gauss (double a, double b)
    {
        const double nodes[] = { 0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640, 0.9061798459386640 };
        const double weights[] = { 0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891, 0.2369268850561891 };
        double sum = 0.0;
        for (int k = 0; k < 5; ++k)
            sum += weights[k] * PolynomialTanhClip::curve (0.5 * (a + b) + 0.5 * (b - a) * nodes[k]);
        return 0.5 * (b - a) * sum;
    }

    double antiderivative (double z) const
    {
        if (z >= reach)
            return integral.back() + (z - reach);
        if (z <= -reach)
            return integral.front() - (z + reach);
        const int k = std::min (knots - 2, (int) std::floor ((z + reach) / span));
        return integral[(size_t) k] + gauss (knot (k), z);
    }

    std::array<double, knots> integral {};
};

// Input pairs such as the oversampled curves meet: levels from 0.01 to 10, steps from equal ends
// to far apart, with some exactly equal.
std::vector<std::pair<float, float>> curvePairs (int count)
{
    std::vector<std::pair<float, float>> pairs;
    juce::Random random (11);
    for (int i = 0; i < count; ++i)
    {
        const float u0 = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 3.0f * random.nextFloat() - 2.0f);
        const float step = i % 17 == 0 ? 0.0f : (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 7.0f * random.nextFloat() - 6.0f);
        pairs.emplace_back (u0, u0 + step);
    }
    return pairs;
}
} // namespace

TEST (CurveMeans, SoftRationalMeanInFloatMatchesTheDoubleAntiderivative)
{
    double largest = 0.0;
    for (auto [z0, z1] : curvePairs (100000))
    {
        const double reference = referenceSoftRationalMean (z0, z1);
        const double error = std::abs ((double) softRationalMean (z0, z1) - reference);
        largest = std::max (largest, error);
        ASSERT_LT (error, 1.5e-6 * std::max (1.0, std::abs (reference))) << "[" << z0 << ", " << z1 << "]";
    }
    std::cout << "largest error of the float rational mean: " << largest << "\n";
    for (float x : { 0.0f, -0.3f, 2.0f })
        EXPECT_EQ (gainCurveMean (x, x, 7.5f), gainCurve (x, 7.5f));
    EXPECT_EQ (gainCurveMean (0.0f, 0.0f, 10.0f), 0.0f);
}

TEST (CurveMeans, FloatLogarithmMatchesTheLibraryOne)
{
    for (float x = 1.0e-30f; x < 1.0e30f; x *= 1.37f)
        ASSERT_NEAR (logOfPositive (x), std::log ((double) x), 2.0e-7 * std::max (1.0, std::abs (std::log ((double) x)))) << x;
    EXPECT_EQ (logOfPositive (1.0f), 0.0f);
}

// Each curve mean in four and in eight lanes gives exactly the scalar form's bits, lane by lane,
// whichever side of its branches each lane falls.
TEST (CurveMeans, FourLaneFormsGiveTheScalarBits)
{
    // Each curve as a generic mean of the ends and the host sample i of the lanes (0 for the
    // vector forms, the lane's own for the scalar one). The drive of the gain curve and the
    // drive pedal's gain differ between the two host samples of an eight-lane group, as their
    // ramps make them.
    const float drives[] = { 7.0f, 7.5f };
    const float gains[] = { 1.0f, 32.0f }, highs[] = { 0.7616f, 1.0f }, lows[] = { -0.537f, -1.0f };
    const auto& clip = PolynomialTanhClip::table();
    const auto each = [&] (auto&& visit)
    {
        visit ("tanh", [] (auto a, auto b, int) { return tanhMean (a, b); });
        visit ("soft rational", [] (auto a, auto b, int) { return softRationalMean (a, b); });
        visit ("gain curve b 8", [] (auto a, auto b, int) { return gainCurveMean (a, b, 0.8f); });
        visit ("gain curve b 12", [] (auto a, auto b, int) { return gainCurveMean (a, b, 12.0f); });
        visit ("gain curve, ramped drive", [&] (auto a, auto b, int i) { return gainCurveMean (a, b, lanesAt (drives, i, a)); });
        visit ("EL84", [] (auto a, auto b, int) { return PowerAmp::el84Mean (a, b, 3.0f, false); });
        visit ("EL84 crunch", [] (auto a, auto b, int) { return PowerAmp::el84Mean (a, b, 5.0f, true); });
        visit ("6973", [] (auto a, auto b, int) { return PowerAmp::type6973Mean (a, b, 4.0f); });
        visit ("polynomial tanh clip", [&] (auto a, auto b, int) { return clip.mean (2.5f * a, 2.5f * b); });
        visit ("drive pedal clip, ramped gain", [&] (auto a, auto b, int i)
               { return clip.clampedMean (a, b, lanesAt (gains, i, a), lanesAt (highs, i, a), lanesAt (lows, i, a)); });
    };
    const auto pairs = curvePairs (40000);
    each ([&] (const char* name, auto mean)
    {
        for (size_t i = 0; i + 8 <= pairs.size(); i += 8)
        {
            float a[8], b[8], out4[8], out[8];
            for (int k = 0; k < 8; ++k)
                std::tie (a[k], b[k]) = pairs[i + (size_t) k];
            mean (Float8::load (a), Float8::load (b), 0).store (out);
            mean (Float4::load (a), Float4::load (b), 0).store (out4);
            for (int k = 0; k < 8; ++k)
            {
                const float expected = mean (a[k], b[k], k / 4);
                ASSERT_EQ (std::memcmp (&out[k], &expected, sizeof (float)), 0)
                    << name << " [" << a[k] << ", " << b[k] << "]: " << out[k] << " vs " << expected;
                if (k < 4)
                {
                    ASSERT_EQ (std::memcmp (&out4[k], &expected, sizeof (float)), 0) << name << " in four lanes";
                }
            }
        }
    });
}

// The block form runs the curve between separate passes up and down; at any block size, and
// across its inner chunks, it must give exactly what the curve inside the per-sample loop gives,
// with a setting that moves every host sample.
TEST (CurveMeans, BlockFormOfAnOversampledMeanMatchesThePerSampleLoop)
{
    const auto& clip = PolynomialTanhClip::table();
    // Each mean with its settings per host sample s: the gain curve's drive, and the drive
    // pedal's gain with the clip's values held past the clamp.
    struct Settings
    {
        std::vector<float> value, high, low;
    };
    const auto gainCurve = [] (auto x0, auto x1, int i, const Settings& s) { return gainCurveMean (x0, x1, lanesAt (s.value.data(), i, x0)); };
    const auto pedalClip = [&clip] (auto x0, auto x1, int i, const Settings& s)
    {
        return clip.clampedMean (x0, x1, lanesAt (s.value.data(), i, x0), lanesAt (s.high.data(), i, x0), lanesAt (s.low.data(), i, x0));
    };
    const auto check = [&] (const char* name, auto&& mean, float first, float increment)
    {
        for (int blockSize : { 1, 37, 64, 65, 200, 513 })
        {
            AntialiasedCurve block;
            OversampledCurve reference;
            AveragingCompensation compensation { 1 };
            block.prepare (blockSize);
            reference.prepare (blockSize);
            float previous = 0.0f;

            juce::Random random (3);
            std::vector<float> a ((size_t) blockSize), b ((size_t) blockSize);
            Settings settings { std::vector<float> ((size_t) blockSize), std::vector<float> ((size_t) blockSize),
                                std::vector<float> ((size_t) blockSize) };
            for (int round = 0; round < 2048 / blockSize + 2; ++round)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto k = (size_t) i;
                    a[k] = b[k] = 1.5f * std::sin (0.07f * (float) (round * blockSize + i)) + 0.1f * (random.nextFloat() - 0.5f);
                    settings.value[k] = first + (float) ((round * blockSize + i) % 100) * increment;
                    settings.high[k] = clip.at (settings.value[k]);
                    settings.low[k] = clip.at (-settings.value[k]);
                }
                block.processMean (a.data(), blockSize, [&] (auto x0, auto x1, int i) { return mean (x0, x1, i, settings); });
                reference.process (b.data(), blockSize, [&] (float x, int i)
                                   {
                                       const float y = mean (previous, x, i, settings);
                                       previous = x;
                                       return compensation.process (y);
                                   });
                ASSERT_EQ (std::memcmp (a.data(), b.data(), (size_t) blockSize * sizeof (float)), 0)
                    << name << ", block " << blockSize << ", round " << round;
            }
        }
    };
    check ("gain curve", gainCurve, 2.0f, 0.05f);
    check ("drive pedal clip", pedalClip, 1.0f, 0.31f);
}

TEST (CurveMeans, TanhMeanInFloatMatchesTheDoubleAntiderivativeFromFarApartToEqualEnds)
{
    double largest = 0.0;
    const float starts[] = { -60.0f, -7.3f, -2.0f, -0.6f, -0.11f, -1.0e-3f, 0.0f, 2.5e-5f, 0.05f, 0.3f, 1.0f, 4.2f, 19.0f };
    const float steps[] = { -40.0f, -3.0f, -0.26f, -0.24f, -0.05f, -1.0e-3f, -1.0e-6f, 0.0f,
                            3.0e-7f, 2.0e-4f, 0.02f, 0.2499f, 0.2501f, 0.7f, 5.0f, 80.0f };
    for (float u0 : starts)
        for (float step : steps)
        {
            const float u1 = u0 + step;
            const double error = std::abs ((double) tanhMean (u0, u1) - referenceTanhMean (u0, u1));
            largest = std::max (largest, error);
            EXPECT_LT (error, 1.0e-6) << "[" << u0 << ", " << u1 << "]";
        }
    // And a sweep of levels and steps such as the oversampled curves meet.
    juce::Random random (7);
    for (int i = 0; i < 100000; ++i)
    {
        const float u0 = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 3.0f * random.nextFloat() - 2.0f);
        const float u1 = u0 + (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 6.0f * random.nextFloat() - 5.0f);
        const double error = std::abs ((double) tanhMean (u0, u1) - referenceTanhMean (u0, u1));
        largest = std::max (largest, error);
        ASSERT_LT (error, 1.0e-6) << "[" << u0 << ", " << u1 << "]";
    }
    std::cout << "largest error of the float tanh mean: " << largest << "\n";

    // Equal ends are the curve itself, and silence through a biased curve cancels exactly.
    for (float u : { -0.2f, 0.0f, 0.045f, 3.0f })
        EXPECT_EQ (tanhMean (u, u), fastTanh (u));
    for (float u : { -80.0f, -1.0e-6f, 1.0e-30f, 0.3f, 9.0f, 100.0f })
        EXPECT_NEAR (fastTanh (u), std::tanh ((double) u), 2.0e-7 * std::abs (std::tanh ((double) u))) << u;
}

// The drive pedal's clip has no closed-form antiderivative: its float mean comes from cubic
// pieces. Against the double mean, over ends from equal to far apart, within and past the clamp,
// at the gains the drive knob reaches.
TEST (CurveMeans, DrivePedalClipMeanInFloatMatchesTheDoubleMean)
{
    const ClipReference reference;
    const auto& clip = PolynomialTanhClip::table();
    double largest = 0.0;
    const auto check = [&] (float x0, float x1, float gain)
    {
        const float high = clip.at (gain), low = clip.at (-gain);
        const double expected = reference.clampedMean (x0, x1, gain);
        const double error = std::abs ((double) clip.clampedMean (x0, x1, gain, high, low) - expected);
        largest = std::max (largest, error);
        return error;
    };

    std::vector<float> gains;
    for (float drive : { 0.0f, 1.0f, 2.5f, 4.5f, 6.0f, 8.0f, 10.0f })
        gains.push_back (TarkoDrive::shapeFor (drive).g0);
    const float starts[] = { -3.0f, -1.2f, -1.0f, -0.7f, -0.2f, -0.02f, -1.0e-3f, 0.0f, 3.0e-5f, 0.05f, 0.31f, 0.9f, 1.0f, 1.5f };
    const float steps[] = { -4.0f, -1.1f, -0.3f, -0.05f, -4.0e-3f, -1.0e-3f, -1.0e-6f, 0.0f, 2.0e-7f,
                            3.0e-5f, 1.0e-4f, 2.0e-3f, 0.01f, 0.1f, 0.5f, 2.0f, 5.0f };
    for (float gain : gains)
        for (float x0 : starts)
            for (float step : steps)
                EXPECT_LT (check (x0, x0 + step, gain), 1.0e-6) << "[" << x0 << ", " << x0 + step << "] at gain " << gain;

    // A sweep of levels and steps such as the oversampled input meets, at gains across the knob.
    juce::Random random (5);
    for (int i = 0; i < 100000; ++i)
    {
        const float gain = gains[(size_t) random.nextInt ((int) gains.size())] * (0.9f + 0.2f * random.nextFloat());
        const float x0 = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 2.5f * random.nextFloat() - 2.0f);
        const float x1 = x0 + (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 6.0f * random.nextFloat() - 5.5f);
        ASSERT_LT (check (x0, x1, gain), 1.0e-6) << "[" << x0 << ", " << x1 << "] at gain " << gain;
    }
    std::cout << "largest error of the float drive pedal clip mean: " << largest << "\n";

    // Silence stays silent; the pieces meet the curve at their knots.
    EXPECT_EQ (clip.clampedMean (0.0f, 0.0f, 13.0f, 1.0f, -1.0f), 0.0f);
    for (float z : { -2.25f, -1.0f, -0.5f, 0.015625f, 0.75f, 2.0f, 40.0f, -40.0f })
        EXPECT_NEAR (clip.at (z), PolynomialTanhClip::curve (z), 6.0e-8) << z;
}

// A settled drive hands the drive pedal's clip one gain for the whole chunk in place of per-sample
// arrays holding it: the means must keep the arrays' bits, in every lane width, within and past
// the clamp, with equal ends and special values.
TEST (CurveMeans, SettledDrivePedalClipGivesTheBitsOfItsHeldArrays)
{
    const auto& clip = PolynomialTanhClip::table();
    constexpr int m = 37; // an odd count, so the eight-, four-lane and single forms all run
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x (4 + 4 * (size_t) m);
    juce::Random random (11);
    for (auto& v : x)
        v = (random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, 3.0f * random.nextFloat() - 2.5f);
    const float specials[] = { 0.0f, -0.0f, 0.0f, 1.0f, 1.0f, -1.0f, 1.0e-40f, inf, -inf, 0.1667f, -0.1667f, 3.0f };
    std::copy (std::begin (specials), std::end (specials), x.begin() + 40);

    for (float drive : { 0.0f, 2.5f, 5.0f, 10.0f })
    {
        const float gain = TarkoDrive::shapeFor (drive).g0;
        const std::vector<float> gains ((size_t) m, gain), highs ((size_t) m, clip.at (gain)), lows ((size_t) m, clip.at (-gain));
        const auto held = clip.meanWith (gains.data(), highs.data(), lows.data());
        const auto settled = clip.settledMeanWith (gain);
        std::vector<float> fromArrays (4 * (size_t) m), fromSettled (4 * (size_t) m);
        meansOfChunk<Float8> (x.data(), fromArrays.data(), m, 0, [&] (auto x0, auto x1, int i) { return meanOf (held, x0, x1, i); });
        meansOfChunk<Float8> (x.data(), fromSettled.data(), m, 0, [&] (auto x0, auto x1, int i) { return meanOf (settled, x0, x1, i); });
        for (size_t j = 0; j < fromArrays.size(); ++j)
        {
            const bool bothNaN = std::isnan (fromArrays[j]) && std::isnan (fromSettled[j]);
            ASSERT_TRUE (bothNaN || std::memcmp (&fromArrays[j], &fromSettled[j], sizeof (float)) == 0)
                << "drive " << drive << " [" << x[3 + j] << ", " << x[4 + j] << "]: " << fromArrays[j] << " vs " << fromSettled[j];
        }
    }
}

// The stateful per-sample parts of an oversampled curve, taken four samples at a time, must give
// what they give one sample after the other: the means with the sample before each, the
// averaging compensation with the two before, across the borders between the groups of four.
TEST (CurveMeans, FourAtATimeStatefulPartsGiveTheSampleBySampleBits)
{
    constexpr int total = 4 * 300;
    juce::Random random (5);
    std::vector<float> in ((size_t) total);
    for (int i = 0; i < total; ++i)
        in[(size_t) i] = 1.4f * std::sin (0.05f * (float) i) + 0.2f * (random.nextFloat() - 0.5f);

    CurveMean meanOne, meanFour;
    AveragingCompensation compensationOne { 2 }, compensationFour { 2 }, runOne { 1 }, runFour { 1 };
    const auto mean = [] (auto x0, auto x1) { return tanhMean (1.5f * (x0 + 0.03f), 1.5f * (x1 + 0.03f)); };
    std::vector<float> one ((size_t) total), four ((size_t) total), runOut ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        one[(size_t) i] = compensationOne.process (meanOne.process (in[(size_t) i], mean));
        runOut[(size_t) i] = runOne.process (in[(size_t) i]);
    }
    for (int i = 0; i < total; i += 4)
        compensationFour.processFour (meanFour.processFour (Float4::load (in.data() + i), mean)).store (four.data() + i);
    auto run = in;
    // Runs of different lengths, each carrying the state to the next.
    for (int start = 0, length = 4; start < total; start += length, length = length % 64 + 4)
        runFour.processRun (run.data() + start, std::min (length, total - start));

    EXPECT_EQ (std::memcmp (one.data(), four.data(), sizeof (float) * (size_t) total), 0);
    EXPECT_EQ (std::memcmp (runOut.data(), run.data(), sizeof (float) * (size_t) total), 0);
}
