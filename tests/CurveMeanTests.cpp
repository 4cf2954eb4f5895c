// The float means of the tanh curves against their antiderivative difference in double, from far
// apart to meeting ends, where the float difference of antiderivatives would lose every digit.

#include "dsp/CurveAntialiasing.h"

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
} // namespace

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
