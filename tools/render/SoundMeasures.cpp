/*
 * Measures rendered audio and impulse responses: integrated loudness through libebur128, peak and
 * RMS level, harmonic distortion of a steady tone, a response curve with figures drawn from it,
 * and the spectral spread between two signals; it also makes the sine and noise test signals. The
 * spectral measures share powerSpectrum, whose power carries the FFT's unnormalised scale, so each
 * figure drawn from it is a ratio or a dB difference in which that scale cancels.
 */
#include "SoundMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <memory>

namespace kestrum::sound
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The floor turns zero power into -300 dB rather than minus infinity.
double toDb (double power) { return 10.0 * std::log10 (power + 1.0e-30); }

// Power spectrum of up to 2^order samples (zero-padded), bins 0..N/2.
std::vector<double> powerSpectrum (const float* x, int length, int order, const std::vector<double>* window = nullptr)
{
    const int n = 1 << order;
    // The real-only transform needs twice the FFT size; samples past length stay zero, and input
    // past 2^order samples is ignored.
    std::vector<float> work ((size_t) n * 2, 0.0f);
    for (int i = 0; i < std::min (length, n); ++i)
        work[(size_t) i] = x[i] * (window != nullptr ? (float) (*window)[(size_t) i] : 1.0f);
    // With only non-negative frequencies asked for, the result is interleaved real and imaginary
    // pairs for bins 0 to N/2.
    juce::dsp::FFT (order).performRealOnlyForwardTransform (work.data(), true);
    std::vector<double> power ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        const double re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }
    return power;
}

double meanOver (const std::vector<double>& hz, const std::vector<double>& db, double from, double to)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < hz.size(); ++i)
        if (hz[i] >= from && hz[i] <= to)
        {
            sum += db[i];
            ++count;
        }
    return count > 0 ? sum / count : 0.0;
}
} // namespace

double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int channels = audio.getNumChannels();
    // ebur128_destroy takes a pointer to the pointer, so the deleter passes the address of its own
    // copy.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init ((unsigned) channels, (unsigned long) sampleRate, EBUR128_MODE_I),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    // NaN marks a failed init here, and a failed loudness query below.
    if (state == nullptr)
        return std::numeric_limits<double>::quiet_NaN();

    // Interleave in slices to keep the scratch small.
    constexpr int slice = 4096;
    // 4096 frames of all channels at a time, 8192 floats for stereo.
    std::vector<float> interleaved ((size_t) (slice * channels));
    for (int start = 0; start < audio.getNumSamples(); start += slice)
    {
        const int n = std::min (slice, audio.getNumSamples() - start);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = audio.getSample (c, start + i);
        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) n);
    }
    double lufs = 0.0;
    if (ebur128_loudness_global (state.get(), &lufs) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return lufs;
}

double peakDbfs (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        peak = std::max (peak, audio.getMagnitude (c, 0, audio.getNumSamples()));
    // Silence gives -300 dBFS through the floor.
    return 20.0 * std::log10 (std::max (1.0e-15, (double) peak));
}

double rmsDbfs (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    // Mean square over every channel and the given range, which must lie inside the buffer;
    // 10·log10 of mean power equals 20·log10 of the RMS.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
    return toDb (sum / std::max (1, length * audio.getNumChannels()));
}

double harmonicDistortionPercent (const juce::AudioBuffer<float>& audio, int start, double fundamentalHz, double sampleRate)
{
    constexpr int order = 15;
    constexpr int n = 1 << order;
    jassert (start + n <= audio.getNumSamples());

    // Four-term Blackman-Harris: side lobes below -92 dB, so the fundamental does not leak into
    // the harmonic bands.
    std::vector<double> window ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double x = 2.0 * pi * i / (n - 1);
        window[(size_t) i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
    }
    const auto power = powerSpectrum (audio.getReadPointer (0, start), n, order, &window);

    // At 48 kHz a bin is 48000 / 32768 ≈ 1.465 Hz.
    const double binHz = sampleRate / n;
    auto bandPower = [&] (double centre)
    {
        // Each band spans a quarter of the fundamental either side of its centre and never bin 0;
        // for 196 Hz at 48 kHz the fundamental band is 147 to 245 Hz, bins 100 to 168.
        const int from = std::max (1, (int) std::floor ((centre - fundamentalHz / 4) / binHz));
        const int to = std::min (n / 2, (int) std::ceil ((centre + fundamentalHz / 4) / binHz));
        double sum = 0.0;
        for (int k = from; k <= to; ++k)
            sum += power[(size_t) k];
        return sum;
    };

    const double fundamental = bandPower (fundamentalHz);
    double harmonics = 0.0;
    // Harmonics 2 to 10, stopping at the first whose band would reach Nyquist; all nine fit for
    // 196 Hz at 48 kHz.
    for (int h = 2; h <= 10 && h * fundamentalHz + fundamentalHz / 4 < sampleRate / 2; ++h)
        harmonics += bandPower (h * fundamentalHz);
    // The square root turns the power ratio into an amplitude ratio, given in percent; a silent
    // fundamental reports 100.
    return fundamental > 0.0 ? 100.0 * std::sqrt (harmonics / fundamental) : 100.0;
}

juce::AudioBuffer<float> sineTone (double level, double hz, double seconds, double sampleRate)
{
    juce::AudioBuffer<float> b (1, (int) (seconds * sampleRate));
    // dBFS to peak amplitude: -20 dBFS gives 0.1.
    const double amplitude = std::pow (10.0, level / 20.0);
    // A 50 ms raised-cosine start: a hard onset is a click, and its echoes in a reverb or delay
    // would fill the harmonic bands long after.
    const int fade = (int) (0.05 * sampleRate);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double ramp = i < fade ? 0.5 - 0.5 * std::cos (pi * i / fade) : 1.0;
        b.setSample (0, i, (float) (ramp * amplitude * std::sin (2.0 * pi * hz * i / sampleRate)));
    }
    return b;
}

juce::AudioBuffer<float> whiteNoise (double level, double seconds, double sampleRate)
{
    juce::AudioBuffer<float> b (1, (int) (seconds * sampleRate));
    // A fixed seed, so every run feeds the same noise.
    juce::Random random (82);
    const double sigma = std::pow (10.0, level / 20.0);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Box-Muller: Gaussian noise with the given RMS.
        const double u1 = std::max (1.0e-12, random.nextDouble()), u2 = random.nextDouble();
        b.setSample (0, i, (float) (sigma * std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2)));
    }
    return b;
}

ResponseCurve responseCurve (const float* ir, int length, double sampleRate)
{
    constexpr int order = 16;
    constexpr int n = 1 << order;
    // A 65536-point FFT: a longer response is cut, a shorter one zero-padded.
    const auto power = powerSpectrum (ir, length, order);
    const double binHz = sampleRate / n;

    // Cumulative power lets each 1/3-octave mean cost two look-ups.
    std::vector<double> cumulative (power.size() + 1, 0.0);
    // cumulative[k] sums the bins below k, so bins a to b sum to cumulative[b+1] - cumulative[a].
    for (size_t k = 0; k < power.size(); ++k)
        cumulative[k + 1] = cumulative[k] + power[k];
    auto meanPower = [&] (double from, double to)
    {
        const int a = std::max (0, (int) std::floor (from / binHz));
        // b stays at or above a, so a narrow low band still averages at least one bin.
        const int b = std::min ((int) power.size() - 1, std::max (a, (int) std::ceil (to / binHz)));
        return (cumulative[(size_t) b + 1] - cumulative[(size_t) a]) / (b - a + 1);
    };
    auto rawPower = [&] (double hz)
    {
        // Linear interpolation between the two nearest bins.
        const double k = hz / binHz;
        // k0 is held below the last bin so k0 + 1 stays in range.
        const int k0 = std::min ((int) power.size() - 2, (int) std::floor (k));
        const double t = k - k0;
        return power[(size_t) k0] * (1.0 - t) + power[(size_t) k0 + 1] * t;
    };

    ResponseCurve curve;
    // Points every 1/24 octave from 20 Hz up to 20 kHz or one bin below Nyquist, whichever is
    // lower.
    for (double hz = 20.0; hz <= std::min (20000.0, sampleRate / 2 - binHz); hz *= std::pow (2.0, 1.0 / 24.0))
    {
        curve.hz.push_back (hz);
        curve.rawDb.push_back (toDb (rawPower (hz)));
        // Power averaged over a sixth of an octave either side: a third-octave band centred on the
        // point.
        curve.smoothDb.push_back (toDb (meanPower (hz * std::pow (2.0, -1.0 / 6.0), hz * std::pow (2.0, 1.0 / 6.0))));
    }
    return curve;
}

ImpulseResponseFigures measureImpulseResponse (const float* ir, int length, double sampleRate)
{
    const auto c = responseCurve (ir, length, sampleRate);
    // The mean smoothed level over 200 Hz to 2 kHz, against which each figure below is given.
    const double reference = meanOver (c.hz, c.smoothDb, 200.0, 2000.0);

    ImpulseResponseFigures f {};
    // Ends as the smoothed level at the highest point not above 8 kHz.
    double at8k = c.smoothDb.front();
    for (size_t i = 0; i < c.hz.size(); ++i)
        if (c.hz[i] <= 8000.0)
            at8k = c.smoothDb[i];
    f.level8kDb = at8k - reference;

    double lo = 1.0e9, hi = -1.0e9;
    for (size_t i = 0; i < c.hz.size(); ++i)
        if (c.hz[i] >= 1500.0 && c.hz[i] <= 6000.0)
        {
            // The spread of raw minus smoothed level over 1.5 to 6 kHz, so narrow peaks and
            // notches count but the broad slope does not.
            lo = std::min (lo, c.rawDb[i] - c.smoothDb[i]);
            hi = std::max (hi, c.rawDb[i] - c.smoothDb[i]);
        }
    f.rippleDb = hi - lo;

    f.lowCornerHz = c.hz.front();
    // Scanning down, the highest point at or below 200 Hz lying more than 3 dB under the
    // reference; when none does, the lowest point, 20 Hz, stays.
    for (size_t i = c.hz.size(); i-- > 0;)
        if (c.hz[i] <= 200.0 && c.smoothDb[i] < reference - 3.0)
        {
            f.lowCornerHz = c.hz[i];
            break;
        }
    return f;
}

double toneDifferenceDb (const float* a, int lengthA, const float* b, int lengthB, double sampleRate)
{
    constexpr int order = 14;
    const auto pa = powerSpectrum (a, lengthA, order), pb = powerSpectrum (b, lengthB, order);
    const double binHz = sampleRate / (1 << order);

    std::vector<double> d;
    // Only bins from 100 Hz to 8 kHz are compared, from the first 16384 samples of each signal.
    for (size_t k = 0; k < pa.size(); ++k)
        if (k * binHz >= 100.0 && k * binHz <= 8000.0)
            d.push_back (toDb (pa[k]) - toDb (pb[k]));
    double mean = 0.0;
    for (auto x : d)
        mean += x;
    mean /= (double) d.size();
    double sum = 0.0;
    for (auto x : d)
        sum += (x - mean) * (x - mean);
    // The standard deviation of the per-bin dB differences, so a plain gain cancels: b at half a's
    // amplitude gives 6.02 dB in every bin, mean 6.02, result 0.
    return std::sqrt (sum / (double) d.size());
}
} // namespace kestrum::sound
