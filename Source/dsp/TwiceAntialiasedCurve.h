#pragma once

#include "OversampledCurvePair.h"

#include <type_traits>

// A fixed curve antialiased at twice the host rate: one steep polyphase IIR half-band stage each
// way (the first stage of the four-times design) and the curve's mean over each oversampled step.
// For curves that clip gently enough that the harmonics past twice the rate stay small; half the
// filter sections and half the means of AntialiasedCurve.
namespace kestrum::amp
{
class TwiceAntialiasedCurve
{
public:
    void prepare (int)
    {
        OversampledCurve::designOuter (stage);
        reset();
    }

    void reset() noexcept
    {
        stage.reset();
        compensation.reset();
        previous = 0.0f;
    }

    // mean: one of the curves named in CurveMeanKinds.h whose parameters hold for the whole block
    // (the oversampled steps are taken four at a time whatever host sample they fall in).
    template <typename Mean>
    void processMean (float* data, int n, const Mean& mean) noexcept
    {
        static_assert (isFixed<Mean>);
        alignas (16) float x[4 + 2 * chunk];
        alignas (16) float y[2 * chunk];
        x[3] = previous;
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            auto s = stage;
            for (int i = 0; i < m; ++i)
                up (s, data[start + i], x + 4 + 2 * i);
            meansOf (x, y, m, mean);
            compensation.processRun (y, 2 * m);
            for (int i = 0; i < m; ++i)
                data[start + i] = down (s, y + 2 * i);
            stage = s;
        }
        previous = x[3];
        stage.flushDenormals();
    }

    // processMean for two channels, their filters run paired; each gives the bits it would alone.
    template <typename Mean>
    static void processMean (TwiceAntialiasedCurve& a, TwiceAntialiasedCurve& b, float* dataA, float* dataB, int n,
                             const Mean& mean) noexcept
    {
        static_assert (isFixed<Mean>);
        // Two spare places past each run: the pairs of samples move four floats at a time.
        alignas (16) float xa[6 + 2 * chunk], xb[6 + 2 * chunk];
        alignas (16) float ya[2 + 2 * chunk], yb[2 + 2 * chunk];
        xa[3] = a.previous;
        xb[3] = b.previous;
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            {
                AllpassLanes<Stage::numUpDirect, Stage::numUpDelayed> lanes (a.stage.upDirect, a.stage.upDelayed,
                                                                             b.stage.upDirect, b.stage.upDelayed);
                static_assert (Stage::numUpDirect == Stage::numUpDelayed + 1);
                for (int i = 0; i < m; ++i)
                {
                    // [a direct, -, b direct, -] and the delayed paths' [-, a delayed, -, b delayed].
                    Float4 delayed;
                    const Float4 direct = lanes.runOpen (Float4::of (dataA[start + i], dataA[start + i], dataB[start + i],
                                                                     dataB[start + i]),
                                                         delayed);
                    // [a0, a1, b0, b1]; the places after each pair are written over next.
                    const Float4 g = shuffle<0, 2, 1, 3> (direct, delayed);
                    const Float4 f = shuffle<0, 2, 1, 3> (g, g);
                    f.store (xa + 4 + 2 * i);
                    shuffle<2, 3, 2, 3> (f, f).store (xb + 4 + 2 * i);
                }
                lanes.store (a.stage.upDirect, a.stage.upDelayed, b.stage.upDirect, b.stage.upDelayed);
            }
            meansOf (xa, ya, m, mean);
            meansOf (xb, yb, m, mean);
            a.compensation.processRun (ya, 2 * m);
            b.compensation.processRun (yb, 2 * m);
            // The last pair's load reaches two places past the run: defined, though unused.
            ya[2 * m] = ya[2 * m + 1] = yb[2 * m] = yb[2 * m + 1] = 0.0f;
            {
                AllpassLanes<Stage::numDownDirect, Stage::numDownDelayed> lanes (a.stage.downDirect, a.stage.downDelayed,
                                                                                 b.stage.downDirect, b.stage.downDelayed);
                Float4 delay = Float4::of (a.stage.downDelay, b.stage.downDelay, 0.0f, 0.0f);
                for (int i = 0; i < m; ++i)
                {
                    const Float4 r = lanes.run (shuffle<0, 1, 0, 1> (Float4::load (ya + 2 * i), Float4::load (yb + 2 * i)));
                    alignas (16) float out[4];
                    ((delay + shuffle<0, 2, 0, 2> (r, r)) * 0.5f).store (out);
                    delay = shuffle<1, 3, 1, 3> (r, r);
                    dataA[start + i] = out[0];
                    dataB[start + i] = out[1];
                }
                lanes.store (a.stage.downDirect, a.stage.downDelayed, b.stage.downDirect, b.stage.downDelayed);
                alignas (16) float delays[4];
                delay.store (delays);
                a.stage.downDelay = delays[0];
                b.stage.downDelay = delays[1];
            }
        }
        a.previous = xa[3];
        b.previous = xb[3];
        a.stage.flushDenormals();
        b.stage.flushDenormals();
    }

private:
    template <typename Mean>
    static constexpr bool isFixed = std::is_same_v<Mean, means::Tanh> || std::is_same_v<Mean, means::SoftRational>
                                    || std::is_same_v<Mean, means::GainCurve> || std::is_same_v<Mean, means::El84>
                                    || std::is_same_v<Mean, means::Type6973>;

    static constexpr int chunk = 128;
    using Stage = OversampledCurve::OuterStage;

    // One host sample up: its two oversampled samples in time order.
    static void up (Stage& s, float x, float* v) noexcept
    {
        v[0] = decltype (s.upDirect)::run (s.upDirect.coefficients, s.upDirect.state, x);
        v[1] = decltype (s.upDelayed)::run (s.upDelayed.coefficients, s.upDelayed.state, x);
    }

    static float down (Stage& s, const float* v) noexcept
    {
        const float y = (s.downDelay + decltype (s.downDirect)::run (s.downDirect.coefficients, s.downDirect.state, v[0])) * 0.5f;
        s.downDelay = decltype (s.downDelayed)::run (s.downDelayed.coefficients, s.downDelayed.state, v[1]);
        return y;
    }

    // y: the means over m host samples' oversampled inputs x + 4 (x[3] the one before them), four
    // steps to a register; x[3] moves on to the last input. An odd m leaves half a register, filled
    // from the last input and its mean not kept.
    template <typename Mean>
    static void meansOf (float* x, float* y, int m, const Mean& mean) noexcept
    {
        const int count = 2 * m;
        if (count % 4 != 0)
            x[4 + count] = x[5 + count] = x[3 + count];
        AntialiasedCurve::meanOfChunk (x, y, (count + 3) / 4, 0, mean);
        x[3] = x[3 + count];
    }

    Stage stage;
    AveragingCompensation compensation = AveragingCompensation::atTwiceRate();
    float previous = 0.0f; // the last oversampled input
};
} // namespace kestrum::amp
