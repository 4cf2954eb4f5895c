// The float means of the curves against their antiderivative difference in double, from far
// apart to meeting ends, where the float difference of antiderivatives would lose every digit; the
// four-lane forms against the scalar ones; the block form of an oversampled curve against the
// per-sample one.

#include "dsp/CurveAntialiasing.h"
#include "dsp/PowerAmp.h"

#include <functional>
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
    // Each curve as a generic mean; the drive of the gain curve differs between the two host
    // samples of an eight-lane group, as the master's ramp makes it.
    const float drives[] = { 7.0f, 7.5f };
    const auto each = [&] (auto&& visit)
    {
        visit ("tanh", [] (auto a, auto b) { return tanhMean (a, b); });
        visit ("soft rational", [] (auto a, auto b) { return softRationalMean (a, b); });
        visit ("gain curve b 8", [] (auto a, auto b) { return gainCurveMean (a, b, 0.8f); });
        visit ("gain curve b 12", [] (auto a, auto b) { return gainCurveMean (a, b, 12.0f); });
        visit ("gain curve, ramped drive", [&] (auto a, auto b) { return gainCurveMean (a, b, lanesAt (drives, 0, a)); });
        visit ("EL84", [] (auto a, auto b) { return PowerAmp::el84Mean (a, b, 3.0f, false); });
        visit ("EL84 crunch", [] (auto a, auto b) { return PowerAmp::el84Mean (a, b, 5.0f, true); });
        visit ("6973", [] (auto a, auto b) { return PowerAmp::type6973Mean (a, b, 4.0f); });
    };
    const auto pairs = curvePairs (40000);
    each ([&] (const char* name, auto mean)
    {
        for (size_t i = 0; i + 8 <= pairs.size(); i += 8)
        {
            float a[8], b[8], out4[8], out[8];
            for (int k = 0; k < 8; ++k)
                std::tie (a[k], b[k]) = pairs[i + (size_t) k];
            mean (Float8::load (a), Float8::load (b)).store (out);
            mean (Float4::load (a), Float4::load (b)).store (out4);
            for (int k = 0; k < 8; ++k)
            {
                // The scalar form, with the drive of the lane's own host sample.
                const float expected = std::string (name) == "gain curve, ramped drive"
                                           ? gainCurveMean (a[k], b[k], drives[k / 4])
                                           : mean (a[k], b[k]);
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
// across its inner chunks, it must give exactly what the curve inside the per-sample loop gives.
TEST (CurveMeans, BlockFormOfAnOversampledMeanMatchesThePerSampleLoop)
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
        std::vector<float> a ((size_t) blockSize), b ((size_t) blockSize), drives ((size_t) blockSize);
        for (int round = 0; round < 2048 / blockSize + 2; ++round)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                a[(size_t) i] = b[(size_t) i] = 1.5f * std::sin (0.07f * (float) (round * blockSize + i)) + 0.1f * (random.nextFloat() - 0.5f);
                drives[(size_t) i] = 2.0f + (float) ((round * blockSize + i) % 100) * 0.05f;
            }
            const float* d = drives.data();
            block.processMean (a.data(), blockSize, [d] (auto x0, auto x1, int i) { return gainCurveMean (x0, x1, lanesAt (d, i, x0)); });
            reference.process (b.data(), blockSize, [&] (float x, int i)
                               {
                                   const float y = gainCurveMean (previous, x, d[i]);
                                   previous = x;
                                   return compensation.process (y);
                               });
            ASSERT_EQ (std::memcmp (a.data(), b.data(), (size_t) blockSize * sizeof (float)), 0) << "block " << blockSize << ", round " << round;
        }
    }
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
