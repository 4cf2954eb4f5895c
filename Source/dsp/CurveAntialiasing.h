#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>

// Anti-aliasing for the amp's memoryless curves. The driven curves clip nearly hard, so their
// harmonics reach far past any practical oversampled Nyquist; two measures together keep the folded
// ones inaudible: each curve runs at four times the host rate between polyphase IIR half-band
// filters (a few samples of delay, no reported latency), and at that rate it is evaluated as its
// mean over the straight line between consecutive inputs (first-order antiderivative
// anti-aliasing), which damps the components that would still fold.
namespace kestrum::amp
{
// log (cosh z) without overflow: the antiderivative of tanh.
inline double logCosh (double z) noexcept
{
    const double a = std::abs (z);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
}

// Antiderivative of tanh (a x + c) in x.
inline double tanhIntegral (double x, double a, double c) noexcept { return logCosh (a * x + c) / a; }

// Antiderivative of the rational soft clip z (z^2 + 27) / (9 z^2 + 27 + 1e-6).
inline double softRationalIntegral (double z) noexcept
{
    constexpr double e = 1.0e-6;
    return z * z / 18.0 + (24.0 - e / 9.0) / 18.0 * std::log (9.0 * z * z + 27.0 + e);
}

// Antiderivative of the biased gain curve 0.955 (softRational ((x + 0.085) k) - softRational (0.085 k)),
// k = 1.22 b.
inline double gainCurveIntegral (double x, float b) noexcept
{
    const double k = 1.22 * (double) b;
    const double z0 = 0.085 * k, z02 = z0 * z0;
    const double offset = z0 * (z02 + 27.0) / (9.0 * z02 + 27.0 + 1.0e-6);
    return 0.955 * (softRationalIntegral ((x + 0.085) * k) / k - offset * x);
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

// Runs a per-sample function over one channel at four times the rate.
class OversampledCurve
{
public:
    static constexpr int factorLog2 = 2;
    static constexpr int factor = 1 << factorLog2;
    static inline float firstWidth = 0.02f;

    void prepare (int maxBlock)
    {
        using Os = juce::dsp::Oversampling<float>;
        oversampling = std::make_unique<Os> (1);
        oversampling->clearOversamplingStages();
        oversampling->addOversamplingStage (Os::filterHalfBandPolyphaseIIR, firstWidth, -90.0f, firstWidth, -80.0f);
        oversampling->addOversamplingStage (Os::filterHalfBandPolyphaseIIR, 0.10f, -80.0f, 0.12f, -70.0f);
        oversampling->initProcessing ((size_t) juce::jmax (1, maxBlock));
    }

    void reset() noexcept
    {
        if (oversampling != nullptr)
            oversampling->reset();
    }

    // fn (x, i): the curve of oversampled input x taken within host sample i.
    template <typename Fn>
    void process (float* data, int n, Fn&& fn) noexcept
    {
        if (n <= 0 || oversampling == nullptr)
            return;
        float* channels[] = { data };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        auto up = oversampling->processSamplesUp (block);
        float* u = up.getChannelPointer (0);
        const int m = n * factor;
        for (int i = 0; i < m; ++i)
            u[i] = fn (u[i], i >> factorLog2);
        oversampling->processSamplesDown (block);
    }

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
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
    }

    // curve (x, i) and integral (double x, i): the curve and its antiderivative within host sample i.
    // key (i): a value that changes whenever the curve's parameters do.
    template <typename Curve, typename Integral, typename Key>
    void process (float* data, int n, Curve&& curve, Integral&& integral, Key&& key) noexcept
    {
        process (data, n, curve, integral, key, [] (float x) { return x; });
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
    OversampledCurve oversampled;
    Adaa1 adaa;
    AveragingCompensation compensation { 1 };
};
} // namespace kestrum::amp
