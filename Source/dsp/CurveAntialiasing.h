#pragma once

#include "AmpDspHelpers.h"
#include "CurveMeans.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Anti-aliasing for the amp's memoryless curves. The driven curves clip nearly hard, so their
// harmonics reach far past any practical oversampled Nyquist; two measures together keep the folded
// ones inaudible: each curve runs at four times the host rate between polyphase IIR half-band
// filters (a few samples of delay, no reported latency), and at that rate it is evaluated as its
// mean over the straight line between consecutive inputs (first-order antiderivative
// anti-aliasing), which damps the components that would still fold.
namespace kestrum::amp
{
// A curve evaluated as its mean between consecutive inputs, for stages that run inside an
// oversampled section of their own.
class CurveMean
{
public:
    template <typename Mean>
    float process (float x, Mean&& mean) noexcept
    {
        const float x0 = previous;
        previous = x;
        return mean (x0, x);
    }

    // process for four consecutive inputs at once: the same means, taken side by side.
    template <typename Mean>
    Float4 processFour (Float4 x, Mean&& mean) noexcept
    {
        // [previous, x0, x1, x2]
        const Float4 x0 = shuffle<0, 2, 1, 2> (shuffle<0, 0, 0, 0> (Float4 (previous), x), x);
        alignas (16) float last[4];
        x.store (last);
        previous = last[3];
        return mean (x0, x);
    }

    void reset() noexcept { previous = 0.0f; }

private:
    float previous = 0.0f;
};

// One curve's state for first-order antiderivative anti-aliasing: the previous input and, while
// the curve's parameters (their key) stay put, its antiderivative there.
class Adaa1
{
public:
    // curve (x) and integral (x) (double) describe the same curve at this sample; key changes
    // whenever they change.
    template <typename Curve, typename Integral>
    float process (float x, Curve&& curve, Integral&& integral, float key = 0.0f) noexcept
    {
        const double x0 = previous;
        previous = x;
        const double dx = (double) x - x0;
        // Close inputs: the difference quotient loses its digits; the midpoint is as accurate.
        if (std::abs (dx) < 1.0e-5)
        {
            known = false;
            return curve ((float) (0.5 * (x0 + (double) x)));
        }
        const double f0 = known && key == previousKey ? previousIntegral : integral (x0);
        const double f1 = integral ((double) x);
        previousIntegral = f1;
        previousKey = key;
        known = true;
        return (float) ((f1 - f0) / dx);
    }

    void reset() noexcept
    {
        previous = 0.0;
        known = false;
    }

private:
    double previous = 0.0, previousIntegral = 0.0;
    float previousKey = 0.0f;
    bool known = false;
};

// The antiderivative form averages over one oversampled step, a two-tap mean with a response of
// cos (w / 2) on small signals. A symmetric three-tap filter with centre 1 + 2a and sides -a,
// a = stages / 8, flattens that to within 0.05 dB up to 20 kHz for one or two stages (one step of
// delay at the oversampled rate).
class AveragingCompensation
{
public:
    explicit AveragingCompensation (int stages) noexcept : a (0.125f * (float) stages) {}

    // One stage at twice the host rate, where 20 kHz lies far up the two-tap mean's slope: the side
    // tap that makes it exact at an eighth of the oversampled rate (12 kHz at 48 kHz), within
    // 0.02 dB below that, 0.37 dB (48 kHz) and 0.55 dB (44.1 kHz) down at 20 kHz. 1/8 would leave
    // 0.07 dB down at 12 kHz; no one side tap stays within 0.15 dB all the way to 20 kHz.
    static AveragingCompensation atTwiceRate() noexcept { return AveragingCompensation (0.140652f); }

    float process (float y) noexcept
    {
        const float out = (1.0f + 2.0f * a) * y1 - a * (y + y2);
        y2 = y1;
        y1 = y;
        return out;
    }

    // process for four consecutive samples at once, with the same arithmetic for each.
    Float4 processFour (Float4 y) noexcept
    {
        const Float4 back2 = shuffle<2, 3, 0, 1> (Float4::of (0.0f, 0.0f, y2, y1), y);
        const Float4 back1 = shuffle<1, 2, 1, 2> (back2, y);
        alignas (16) float last[4];
        y.store (last);
        y2 = last[2];
        y1 = last[3];
        return Float4 (1.0f + 2.0f * a) * back1 - Float4 (a) * (y + back2);
    }

    // process over a run in place, four samples to a register (the last count % 4 one by one): the
    // same arithmetic for each, without the scalar state passed from one sample to the next.
    void processRun (float* y, int count) noexcept
    {
        const int whole = count & ~3;
        const Float4 centre (1.0f + 2.0f * a), side (a);
        Float4 before = Float4::of (0.0f, 0.0f, y2, y1);
        for (int k = 0; k < whole; k += 4)
        {
            const Float4 now = Float4::load (y + k);
            const Float4 back2 = shuffle<2, 3, 0, 1> (before, now);
            const Float4 back1 = shuffle<1, 2, 1, 2> (back2, now);
            (centre * back1 - side * (now + back2)).store (y + k);
            before = now;
        }
        alignas (16) float last[4];
        before.store (last);
        y2 = last[2];
        y1 = last[3];
        for (int k = whole; k < count; ++k)
            y[k] = process (y[k]);
    }

    void reset() noexcept { y1 = y2 = 0.0f; }

private:
    explicit AveragingCompensation (float side) noexcept : a (side) {}

    float a, y1 = 0.0f, y2 = 0.0f;
};

// A cascade of first-order allpass sections in z^-2, one path of a polyphase IIR half-band filter.
// N is fixed by the design, so the states stay in registers over a block.
template <int N>
struct AllpassPath
{
    std::array<float, (size_t) N> coefficients {}, state {};

    static float run (const std::array<float, (size_t) N>& c, std::array<float, (size_t) N>& s, float x) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            const float out = c[(size_t) k] * x + s[(size_t) k];
            s[(size_t) k] = x - c[(size_t) k] * out;
            x = out;
        }
        return x;
    }

    void flushDenormals() noexcept
    {
        for (auto& v : state)
            if (! (v < -1.0e-8f || v > 1.0e-8f))
                v = 0.0f;
    }
};

// One 2x polyphase IIR half-band stage: up (one sample in, two out) and down (two in, one out).
// The section counts are those of the fixed designs below.
template <int UpDirect, int UpDelayed, int DownDirect, int DownDelayed>
struct HalfBandStage
{
    static constexpr int numUpDirect = UpDirect, numUpDelayed = UpDelayed;
    static constexpr int numDownDirect = DownDirect, numDownDelayed = DownDelayed;

    AllpassPath<UpDirect> upDirect;
    AllpassPath<UpDelayed> upDelayed;
    AllpassPath<DownDirect> downDirect;
    AllpassPath<DownDelayed> downDelayed;
    float downDelay = 0.0f;

    void design (float widthUp, float stopUp, float widthDown, float stopDown)
    {
        const auto take = [] (auto& direct, auto& delayed, float width, float stop)
        {
            // Direct sections, then the delayed path's sections after its leading unit delay.
            auto s = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stop);
            juce::Array<float> all;
            for (int i = 0; i < s.directPath.size(); ++i)
                all.add (s.directPath.getObjectPointer (i)->coefficients[0]);
            for (int i = 1; i < s.delayedPath.size(); ++i)
                all.add (s.delayedPath.getObjectPointer (i)->coefficients[0]);
            const int total = (int) (direct.coefficients.size() + delayed.coefficients.size());
            jassert (all.size() == total);
            const int numDelayed = total / 2, numDirect = total - numDelayed;
            jassert (numDirect == (int) direct.coefficients.size());
            for (int i = 0; i < total && i < all.size(); ++i)
                (i < numDirect ? direct.coefficients[(size_t) i] : delayed.coefficients[(size_t) (i - numDirect)]) = all[i];
        };
        take (upDirect, upDelayed, widthUp, stopUp);
        take (downDirect, downDelayed, widthDown, stopDown);
    }

    void reset() noexcept
    {
        upDirect.state.fill (0.0f);
        upDelayed.state.fill (0.0f);
        downDirect.state.fill (0.0f);
        downDelayed.state.fill (0.0f);
        downDelay = 0.0f;
    }

    void flushDenormals() noexcept
    {
        upDirect.flushDenormals();
        upDelayed.flushDenormals();
        downDirect.flushDenormals();
        downDelayed.flushDenormals();
    }
};

// Runs a per-sample function over one channel at four times the rate, between two 2x polyphase
// IIR half-band stages each way. Every stage runs within the same per-sample loop, so the
// recursive filters and the curve overlap instead of each waiting for the last.
class OversampledCurve
{
public:
    static constexpr int factorLog2 = 2;
    static constexpr int factor = 1 << factorLog2;
    static constexpr float firstWidth = 0.02f;

    // The steep first stage each way, at the host rate.
    using OuterStage = HalfBandStage<5, 4, 4, 4>;
    static void designOuter (OuterStage& s) { s.design (firstWidth, -90.0f, firstWidth, -80.0f); }

    void prepare (int)
    {
        designOuter (outer);
        inner.design (0.10f, -80.0f, 0.12f, -70.0f);
        reset();
    }

    void reset() noexcept
    {
        outer.reset();
        inner.reset();
    }

    // fn (x, i): the curve of oversampled input x taken within host sample i.
    template <typename Fn>
    void process (float* data, int n, Fn&& fn) noexcept
    {
        processFour (data, n, [&fn] (float* v, int i)
                     {
                         for (int k = 0; k < factor; ++k)
                             v[k] = fn (v[k], i);
                     });
    }

    // process with fn (v, i) taking the four oversampled samples v of host sample i at once, in place.
    template <typename Fn>
    void processFour (float* data, int n, Fn&& fn) noexcept
    {
        if (n <= 0)
            return;

        auto o = outer;
        auto q = inner;
        for (int i = 0; i < n; ++i)
        {
            alignas (16) float v[factor];
            up (o, q, data[i], v);
            fn (v, i);
            data[i] = down (o, q, v);
        }
        o.flushDenormals();
        q.flushDenormals();
        outer = o;
        inner = q;
    }

    // Up to the oversampled rate only: m host samples in, factor * m out, each through map (x).
    template <typename Map>
    void upsample (const float* in, float* out, int m, Map&& map) noexcept
    {
        auto o = outer;
        auto q = inner;
        for (int i = 0; i < m; ++i)
        {
            float* v = out + factor * i;
            up (o, q, in[i], v);
            for (int k = 0; k < factor; ++k)
                v[k] = map (v[k]);
        }
        outer = o;
        inner = q;
    }

    // Back down only: factor * m oversampled samples in, each through post (y) first, m out.
    template <typename Post>
    void downsample (const float* in, float* out, int m, Post&& post) noexcept
    {
        auto o = outer;
        auto q = inner;
        for (int i = 0; i < m; ++i)
        {
            float v[factor];
            for (int k = 0; k < factor; ++k)
                v[k] = post (in[factor * i + k]);
            out[i] = down (o, q, v);
        }
        outer = o;
        inner = q;
    }

    void flushDenormals() noexcept
    {
        outer.flushDenormals();
        inner.flushDenormals();
    }

private:
    friend class OversampledCurvePair;

    using InnerStage = HalfBandStage<3, 2, 2, 2>;

    // One host sample up through both stages: its four oversampled samples in time order.
    static void up (OuterStage& o, InnerStage& q, float x, float* v) noexcept
    {
        const float h0 = decltype (o.upDirect)::run (o.upDirect.coefficients, o.upDirect.state, x);
        const float h1 = decltype (o.upDelayed)::run (o.upDelayed.coefficients, o.upDelayed.state, x);
        v[0] = decltype (q.upDirect)::run (q.upDirect.coefficients, q.upDirect.state, h0);
        v[1] = decltype (q.upDelayed)::run (q.upDelayed.coefficients, q.upDelayed.state, h0);
        v[2] = decltype (q.upDirect)::run (q.upDirect.coefficients, q.upDirect.state, h1);
        v[3] = decltype (q.upDelayed)::run (q.upDelayed.coefficients, q.upDelayed.state, h1);
    }

    // Four oversampled samples down through both stages to one host sample.
    static float down (OuterStage& o, InnerStage& q, const float* v) noexcept
    {
        const float d0 = (q.downDelay + decltype (q.downDirect)::run (q.downDirect.coefficients, q.downDirect.state, v[0])) * 0.5f;
        q.downDelay = decltype (q.downDelayed)::run (q.downDelayed.coefficients, q.downDelayed.state, v[1]);
        const float d1 = (q.downDelay + decltype (q.downDirect)::run (q.downDirect.coefficients, q.downDirect.state, v[2])) * 0.5f;
        q.downDelay = decltype (q.downDelayed)::run (q.downDelayed.coefficients, q.downDelayed.state, v[3]);

        const float y = (o.downDelay + decltype (o.downDirect)::run (o.downDirect.coefficients, o.downDirect.state, d0)) * 0.5f;
        o.downDelay = decltype (o.downDelayed)::run (o.downDelayed.coefficients, o.downDelayed.state, d1);
        return y;
    }

    // Section counts of the two designs: a steep first stage at the host rate, a gentle second one.
    OuterStage outer;
    InnerStage inner;
};

// One curve, oversampled and evaluated through its antiderivative.
class AntialiasedCurve
{
public:
    void prepare (int maxBlock) { oversampled.prepare (maxBlock); }
    void reset() noexcept
    {
        oversampled.reset();
        adaa.reset();
        compensation.reset();
        previous = 0.0f;
    }

    // curve (x, i) and integral (double x, i): the curve and its antiderivative within host sample i.
    // key (i): a value that changes whenever the curve's parameters do.
    template <typename Curve, typename Integral, typename Key>
    void process (float* data, int n, Curve&& curve, Integral&& integral, Key&& key) noexcept
    {
        process (data, n, curve, integral, key, [] (float x) { return x; });
    }

    // mean (x0, x1, i): the curve's mean over the straight line from x0 to x1 from host sample i on,
    // a template taking float, Float4 (the four oversampled samples of host sample i) or Float8
    // (those of i and i + 1; lanesAt gives per-sample values), or one of the curves named in
    // CurveMeanKinds.h. The curve, free of recursion, runs eight at a time between the recursive
    // filters' passes up and down.
    template <typename Mean, typename InputMap>
    void processMean (float* data, int n, Mean&& mean, InputMap&& inputMap) noexcept
    {
        static_assert (OversampledCurve::factor == 4);
        // x[3] holds the oversampled input before the chunk, so x0 of its first sample is a load away.
        alignas (16) float x[4 + 4 * chunk];
        alignas (16) float y[4 * chunk];
        x[3] = previous;
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            oversampled.upsample (data + start, x + 4, m, inputMap);
            meanOfChunk (x, y, m, start, mean);
            x[3] = x[4 * m + 3];
            compensation.processRun (y, 4 * m);
            oversampled.downsample (y, data + start, m, [] (float v) { return v; });
        }
        previous = x[3];
        oversampled.flushDenormals();
    }

    template <typename Mean>
    void processMean (float* data, int n, Mean&& mean) noexcept
    {
        processMean (data, n, mean, [] (float x) { return x; });
    }

    // inputMap (x): a smooth map of the oversampled input ahead of the curve.
    template <typename Curve, typename Integral, typename Key, typename InputMap>
    void process (float* data, int n, Curve&& curve, Integral&& integral, Key&& key, InputMap&& inputMap) noexcept
    {
        oversampled.process (data, n, [&] (float x, int i)
                             {
                                 return compensation.process (
                                     adaa.process (inputMap (x), [&] (float v) { return curve (v, i); },
                                                   [&] (double v) { return integral (v, i); }, key (i)));
                             });
    }

private:
    friend class AntialiasedCurvePair;
    friend class TwiceAntialiasedCurve;

    static constexpr int chunk = 64;

    // y: the means of m host samples' oversampled inputs x + 4 (x[3] the one before them). A named
    // curve runs on the instructions chosen at load; any other mean on the baseline ones.
    template <typename Mean>
    static void meanOfChunk (const float* x, float* y, int m, int start, const Mean& mean) noexcept
    {
        if constexpr (means::isNamed<Mean>)
        {
#if KESTRUM_CURVE_AVX
            if (meanInstructions() == MeanInstructions::avx)
                return avx::curveMeans (x, y, m, start, mean);
#endif
            meansOfChunk<Float8> (x, y, m, start, [mean] (auto x0, auto x1, int i) { return meanOf (mean, x0, x1, i); });
        }
        else
            meansOfChunk<Float8> (x, y, m, start, mean);
    }

    OversampledCurve oversampled;
    Adaa1 adaa;
    float previous = 0.0f; // the last oversampled input, for processMean
    AveragingCompensation compensation { 1 };
};
} // namespace kestrum::amp
