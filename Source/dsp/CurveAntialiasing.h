#pragma once

#include "AmpDspHelpers.h"
#include "Float4.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// Anti-aliasing for the amp's memoryless curves. The driven curves clip nearly hard, so their
// harmonics reach far past any practical oversampled Nyquist; two measures together keep the folded
// ones inaudible: each curve runs at four times the host rate between polyphase IIR half-band
// filters (a few samples of delay, no reported latency), and at that rate it is evaluated as its
// mean over the straight line between consecutive inputs (first-order antiderivative
// anti-aliasing), which damps the components that would still fold.
namespace kestrum::amp
{
// The curve functions below are templates over float, Float4 and Float8 (several oversampled
// samples at once) and give the same bits for each; where lanes fall on both sides of a branch, the
// vector forms compute both and select.

// exp (x) for x <= 0 in float, to about one part in 10^7: a power of two times a Taylor
// polynomial on |r| <= ln 2 / 2 (Cody-Waite reduction), no library call, no table.
template <typename T>
inline T expOfNonPositive (T x) noexcept
{
    // Written so that a NaN also lands on the floor: the int conversion below must never see one.
    x = select (x > T (-87.0f), x, T (-87.0f));
    // Round to nearest by the float format itself: no library call.
    const T k = (x * 1.44269504f + 12582912.0f) - 12582912.0f;
    const T r = (x - k * 0.693359375f) + k * 2.12194440e-4f;
    const T p = 1.0f + r * (1.0f + r * (1.0f / 2 + r * (1.0f / 6 + r * (1.0f / 24 + r * (1.0f / 120 + r * (1.0f / 720 + r * (1.0f / 5040)))))));
    return p * powerOfTwo (k);
}

// log (x) for positive normal x in float, to about one part in 10^7: x = m 2^e with m within
// [sqrt 1/2, sqrt 2), log m = 2 atanh ((m - 1) / (m + 1)) by its series, no library call.
template <typename T>
inline T logOfPositive (T x) noexcept
{
    T m, e;
    splitExponent (x, m, e);
    const auto high = m > T (1.41421356f);
    m = select (high, m * 0.5f, m);
    e = select (high, e + 1.0f, e);
    const T t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const T series = t * (2.0f + t2 * (2.0f / 3 + t2 * (2.0f / 5 + t2 * (2.0f / 7 + t2 * (2.0f / 9 + t2 * (2.0f / 11))))));
    return e * 0.693359375f + (series - e * 2.12194440e-4f);
}

// exp (-y) - 1 for y >= 0, with its digits kept for small y.
template <typename T>
inline T expm1OfNegative (T y) noexcept
{
    return choose (
        y < T (0.5f), [y] { return -y * (1.0f - y * (1.0f / 2 - y * (1.0f / 6 - y * (1.0f / 24 - y * (1.0f / 120 - y * (1.0f / 720 - y * (1.0f / 5040 - y * (1.0f / 40320 - y / 362880)))))))); },
        [y] { return expOfNonPositive (-y) - 1.0f; });
}

// tanh in float, accurate relative to its value near zero as well.
template <typename T>
inline T fastTanh (T u) noexcept
{
    const T e = expm1OfNegative (2.0f * abs (u));
    return copysign (-e / (2.0f + e), u);
}

// Mean of tanh over [u0, u1], in float: the difference of log cosh u = |u| + log (1 + exp (-2 |u|))
// - log 2 over u1 - u0, its logarithms joined into one atanh of a small argument; close ends take
// a series about the midpoint instead, where that difference would lose its digits. Equal ends give
// fastTanh of them exactly.
template <typename T>
inline T tanhMean (T u0, T u1) noexcept
{
    const T d = u1 - u0;
    const auto near = [&]
    {
        const T t = fastTanh (0.5f * (u0 + u1));
        const T s = 1.0f - t * t, h2 = 0.25f * d * d;
        return t - h2 * t * s * ((1.0f / 3) - h2 * (1.0f / 15) * (3.0f * s - 1.0f));
    };
    const auto far = [&]
    {
        const T e0 = expOfNonPositive (-2.0f * abs (u0)), e1 = expOfNonPositive (-2.0f * abs (u1));
        const T z = (e1 - e0) / (2.0f + e0 + e1), z2 = z * z; // |z| <= 1/3
        const T atanh = z * (1.0f + z2 * (1.0f / 3 + z2 * (1.0f / 5 + z2 * (1.0f / 7 + z2 * (1.0f / 9 + z2 * (1.0f / 11 + z2 * (1.0f / 13 + z2 * (1.0f / 15 + z2 / 17))))))));
        return (abs (u1) - abs (u0) + 2.0f * atanh) / d;
    };
    return choose (abs (d) < T (0.25f), near, far);
}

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

    void reset() noexcept { previous = 0.0f; }

private:
    float previous = 0.0f;
};

// log (1 + v) / v for v > -1, given ratio = 1 + v computed on its own (so v near -1 keeps its
// digits): a series near 0, where the quotient of the logarithm would lose them.
template <typename T>
inline T log1pOverX (T v, T ratio) noexcept
{
    const auto series = [v] { return 1.0f + v * (-1.0f / 2 + v * (1.0f / 3 + v * (-1.0f / 4 + v * (1.0f / 5 + v * (-1.0f / 6 + v * (1.0f / 7 - v / 8)))))); };
    return choose (abs (v) < T (0.125f), series, [v, ratio] { return logOfPositive (ratio) / v; });
}

// Mean of the rational soft clip over [z0, z1]: the difference of its antiderivative over z1 - z0
// in a closed form that stays exact in float as the ends meet, so no double and no special case.
template <typename T>
inline T softRationalMean (T z0, T z1) noexcept
{
    constexpr float e = 1.0e-6f;
    const T s = z0 + z1, dz = z1 - z0;
    const T a0 = 9.0f * z0 * z0 + 27.0f + e;
    const T a1 = 9.0f * z1 * z1 + 27.0f + e;
    const T r = 1.0f / a0;
    const T v = 9.0f * dz * s * r;
    return s * (1.0f / 18.0f) + (12.0f - e / 18.0f) * s * r * log1pOverX (v, a1 * r);
}

// Mean of the biased gain curve over [x0, x1] for drive b (see gainCurve).
template <typename T, typename Drive>
inline T gainCurveMean (T x0, T x1, Drive b) noexcept
{
    const Drive k = 1.22f * b;
    const auto mean = [&] { return 0.955f * (softRationalMean ((x0 + 0.085f) * k, (x1 + 0.085f) * k) - softRational (0.085f * k)); };
    // Equal ends take the curve itself, so silence stays exactly silent.
    return choose (x0 == x1, [&] { return gainCurve (x0, b); }, mean);
}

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

    float process (float y) noexcept
    {
        const float out = (1.0f + 2.0f * a) * y1 - a * (y + y2);
        y2 = y1;
        y1 = y;
        return out;
    }

    void reset() noexcept { y1 = y2 = 0.0f; }

private:
    float a, y1 = 0.0f, y2 = 0.0f;
};

// A cascade of first-order allpass sections in z^-2, one path of a polyphase IIR half-band filter.
// N is fixed by the design, so the states stay in registers over a block.
template <int N>
struct AllpassPath
{
    std::array<float, N> coefficients {}, state {};

    static float run (const std::array<float, N>& c, std::array<float, N>& s, float x) noexcept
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

    void prepare (int)
    {
        outer.design (firstWidth, -90.0f, firstWidth, -80.0f);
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
        if (n <= 0)
            return;

        auto o = outer;
        auto q = inner;
        for (int i = 0; i < n; ++i)
        {
            float v[factor];
            up (o, q, data[i], v);
            for (auto& x : v)
                x = fn (x, i);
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

    using OuterStage = HalfBandStage<5, 4, 4, 4>;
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
    // (those of i and i + 1; lanesAt gives per-sample values). The curve, free of recursion, runs
    // eight at a time between the recursive filters' passes up and down.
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
            oversampled.downsample (y, data + start, m, [this] (float v) { return compensation.process (v); });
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

    static constexpr int chunk = 64;

    // y: the means of m host samples' oversampled inputs x + 4 (x[3] the one before them).
    template <typename Mean>
    static void meanOfChunk (const float* x, float* y, int m, int start, Mean&& mean) noexcept
    {
        // Two host samples at a time, so two groups' dependent chains run side by side.
        int g = 0;
        for (; g + 1 < m; g += 2)
            mean (Float8::load (x + 3 + 4 * g), Float8::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
        if (g < m)
            mean (Float4::load (x + 3 + 4 * g), Float4::load (x + 4 + 4 * g), start + g).store (y + 4 * g);
    }

    OversampledCurve oversampled;
    Adaa1 adaa;
    float previous = 0.0f; // the last oversampled input, for processMean
    AveragingCompensation compensation { 1 };
};
} // namespace kestrum::amp
