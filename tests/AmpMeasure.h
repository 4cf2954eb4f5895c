/*
 * Builds reference responses for the tests to compare against. Section holds one second-order
 * filter's coefficients, built from closed-form bilinear designs, and evaluates its complex
 * response on the unit circle; magnitude() multiplies such responses along a chain. toneAt and
 * amplitudeAt correlate a rendered signal with a complex exponential to measure one frequency.
 * Tests turn both into dB with db and compare them. sine, rms and bestLag generate signals,
 * measure level and find delay between two signals.
 */
#pragma once

// Reference filter responses and tone measurements for the amp chain's tests.

#include <cmath>
#include <complex>
#include <vector>

namespace kestrum::test::amp
{
constexpr double pi = 3.14159265358979323846;

inline double db (double gain) { return 20.0 * std::log10 (gain); }
inline double fromDb (double d) { return std::pow (10.0, d / 20.0); }

// Second-order section from the textbook bilinear designs (peak, shelves, passes), evaluated in
// double precision on its own, so a wrong frequency, Q, gain or filter type in the engine shows.
struct Section
{
    // The defaults give the identity section, whose response is 1 at every frequency.
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    std::complex<double> response (double hz, double rate) const
    {
        // z1 is e^{-jω}, the unit delay at hz; z2 is two delays.
        const auto z1 = std::polar (1.0, -2.0 * pi * hz / rate);
        const auto z2 = z1 * z1;
        // The whole denominator is divided out here, so the coefficients never need normalising by
        // a0.
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }
    double magnitude (double hz, double rate) const { return std::abs (response (hz, rate)); }

    static Section peak (double rate, double f, double q, double gainDb)
    {
        // A is the square root of the linear gain, so the response reaches A² at f: for +6 dB, A ≈
        // 1.413 and the peak is ≈ 1.995.
        const double A = std::pow (10.0, gainDb / 40.0), w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q);
        return { 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A };
    }
    static Section lowShelf (double rate, double f, double q, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40.0), w = 2 * pi * f / rate, c = std::cos (w);
        const double beta = std::sin (w) * std::sqrt (A) / q;
        return { A * (A + 1 - (A - 1) * c + beta), 2 * A * (A - 1 - (A + 1) * c), A * (A + 1 - (A - 1) * c - beta),
                 A + 1 + (A - 1) * c + beta, -2 * (A - 1 + (A + 1) * c), A + 1 + (A - 1) * c - beta };
    }
    static Section highShelf (double rate, double f, double q, double gainDb)
    {
        const double A = std::pow (10.0, gainDb / 40.0), w = 2 * pi * f / rate, c = std::cos (w);
        const double beta = std::sin (w) * std::sqrt (A) / q;
        return { A * (A + 1 + (A - 1) * c + beta), -2 * A * (A - 1 + (A + 1) * c), A * (A + 1 + (A - 1) * c - beta),
                 A + 1 - (A - 1) * c + beta, 2 * (A - 1 - (A + 1) * c), A + 1 - (A - 1) * c - beta };
    }
    static Section lowPass (double rate, double f, double q)
    {
        const double w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        // At Nyquist c = −1, so (1 − c)/2 − (1 − c) + (1 − c)/2 puts the numerator at zero; at DC
        // the response is exactly 1.
        return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha };
    }
    static Section highPass (double rate, double f, double q)
    {
        const double w = 2 * pi * f / rate, alpha = std::sin (w) / (2 * q), c = std::cos (w);
        // At DC z = 1 and the numerator sums to (1 + c)/2 − (1 + c) + (1 + c)/2 = 0, so the gain
        // there is zero.
        return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha };
    }
};

inline double magnitude (const std::vector<Section>& chain, double hz, double rate)
{
    double m = 1.0;
    for (const auto& s : chain)
        m *= s.magnitude (hz, rate);
    return m;
}

// Amplitude and phase of one frequency over a window (use a whole number of periods).
inline std::complex<double> toneAt (const std::vector<float>& x, int start, int length, double hz, double rate)
{
    std::complex<double> acc;
    for (int i = 0; i < length; ++i)
        acc += (double) x[(size_t) (start + i)] * std::polar (1.0, -2.0 * pi * hz * (start + i) / rate);
    // With whole periods in the window, a sine of amplitude A gives a sum of magnitude A·length/2,
    // so 2/length returns A.
    return acc * (2.0 / length);
}

inline double amplitudeAt (const std::vector<float>& x, int start, int length, double hz, double rate)
{
    return std::abs (toneAt (x, start, length, hz, rate));
}

inline std::vector<float> sine (int n, double amplitude, double hz, double rate)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / rate));
    return v;
}

inline double rms (const std::vector<float>& x, int start, int length)
{
    double s = 0;
    for (int i = start; i < start + length; ++i)
        s += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (s / length);
}

// Lag (in samples) of b against a with the largest cross-correlation, searched in [0, maxLag].
inline int bestLag (const std::vector<float>& a, const std::vector<float>& b, int start, int length, int maxLag)
{
    int best = 0;
    // Starting far below any sum means lag 0 always sets the first best value.
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double s = 0;
        for (int i = start; i < start + length; ++i)
            s += (double) a[(size_t) i] * b[(size_t) (i + lag)];
        // The strict comparison keeps the smallest lag when sums tie.
        if (s > bestValue)
        {
            bestValue = s;
            best = lag;
        }
    }
    return best;
}
} // namespace kestrum::test::amp
