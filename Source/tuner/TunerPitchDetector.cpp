/*
 * Estimates the pitch of one frame in two ways. YIN builds the difference function, either by
 * direct sums or from an FFT autocorrelation plus energy prefix sums. It normalises that by its
 * running mean, takes the first dip under a threshold (or the deepest acceptable one), refines it
 * with a parabola and then tests dips at multiples and fractions of that lag. The spectral
 * estimate scores each bin of a Hann-windowed magnitude spectrum together with its 2nd to 4th
 * harmonics. prepare() must run before either estimator, because every buffer and FFT is sized
 * there.
 */
#include "TunerPitchDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sets the longest lag searched; at 48000 Hz that is floor(48000 / 41) = 1170 samples.
constexpr float lowestPitchHz = 41.0f;

float clamp01 (float v) noexcept { return std::min (1.0f, std::max (0.0f, v)); }

// Smallest order with 2^order >= n; 1000 gives 10 (1024), and n <= 1 gives 0.
int nextPowerOfTwoOrder (int n) noexcept
{
    int order = 0;
    while ((1 << order) < n)
        ++order;
    return order;
}

// The clip level is RMS times a factor that grows with the crest factor peak / RMS. A sine (crest
// about 1.41) gives t = 0 and the base factor; a crest of 3.5 or more gives t = 1 and base +
// extra, capped at maxFactor. Samples inside +-clipLevel become 0 and the rest move toward zero by
// clipLevel, so the waveform has no jumps. minimumLevel puts a floor under the level, so
// near-silent noise is zeroed entirely.
void clipAroundZero (float* x, int n, float baseFactor, float extraFactor, float maxFactor, float minimumLevel) noexcept
{
    if (n <= 0)
        return;

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));

    const auto r = TunerPitchDetector::computeRms (x, n);
    // The 1e-9 keeps an all-zero frame from dividing by zero; peak 0 then gives a negative value,
    // clamped to t = 0.
    const auto t = clamp01 ((peak / (r + 1.0e-9f) - 1.5f) * 0.5f);
    const auto clipLevel = std::max (minimumLevel, r * juce::jlimit (baseFactor, maxFactor, baseFactor + extraFactor * t));

    for (int i = 0; i < n; ++i)
    {
        const auto v = x[i];
        x[i] = v > clipLevel ? v - clipLevel : (v < -clipLevel ? v + clipLevel : 0.0f);
    }
}
} // namespace

TunerPitchDetector::TunerPitchDetector() = default;
TunerPitchDetector::~TunerPitchDetector() = default;

void TunerPitchDetector::prepare (int maxWindowSize)
{
    // At least 1, so every size below stays positive.
    preparedWindowSize = std::max (1, maxWindowSize);
    // detectPitchYin never searches past half the window, plus slack. The two extra entries in
    // each vector cover the lag + 1 neighbour read during refinement.
    const auto maxLagCapacity = preparedWindowSize / 2 + 8;

    yinDifference.assign ((size_t) maxLagCapacity + 2, 0.0);
    yinCumulative.assign ((size_t) maxLagCapacity + 2, 0.0);
    energyPrefix.assign ((size_t) preparedWindowSize + 1, 0.0);

    // Linear (not circular) correlation up to the longest lag needs room for window + lag.
    const auto correlationOrder = nextPowerOfTwoOrder (preparedWindowSize + maxLagCapacity + 2);
    correlationFft = std::make_unique<juce::dsp::FFT> (correlationOrder);
    // The real-only transforms work in place on 2 * size floats, hence 2 << order.
    correlationBuffer.assign ((size_t) 2 << correlationOrder, 0.0f);

    // A one-sample window gives order 0, an FFT of size 1.
    fftOrder = preparedWindowSize <= 1 ? 0 : nextPowerOfTwoOrder (preparedWindowSize);
    fftSize = 1 << fftOrder;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    fftBuffer.assign ((size_t) fftSize * 2, 0.0f);
    harmonicScores.assign ((size_t) fftSize / 2 + 1, 0.0f);

    // Symmetric Hann (divided by N - 1), so both end samples are 0; a one-sample window keeps its
    // single weight of 1.
    hannWindow.assign ((size_t) preparedWindowSize, 1.0f);
    if (preparedWindowSize > 1)
        for (int i = 0; i < preparedWindowSize; ++i)
            hannWindow[(size_t) i] = (float) ((1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (preparedWindowSize - 1))) * 0.5);
}

float TunerPitchDetector::computeRms (const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];

    // Divides by n, except below 2 samples where it divides by 1; n = 0 therefore returns 0.
    const auto divisor = n < 2 ? 1.0 : (double) std::max (n, 1);
    return (float) std::sqrt (sum / divisor);
}

void TunerPitchDetector::centreClip (float* x, int n) noexcept
{
    // Clips at 12 to 18 % of RMS, never below 2e-5.
    clipAroundZero (x, n, 0.12f, 0.06f, 0.18f, 2.0e-5f);
}

void TunerPitchDetector::centreClipFast (float* x, int n) noexcept
{
    // Lower factors (5 to 8 % of RMS) than centreClip, so more of the waveform survives.
    clipAroundZero (x, n, 0.05f, 0.03f, 0.08f, 1.0e-5f);
}

double TunerPitchDetector::parabolicOffset (double y0, double y1, double y2) noexcept
{
    // Zero when the three points are collinear, so no vertex exists. Example: y = 1, 0, 3 gives (1
    // - 3) / 8 = -0.25.
    const auto denominator = 2.0 * (y0 - 2.0 * y1 + y2);
    if (std::abs (denominator) <= 1.0e-9)
        return 0.0;

    return juce::jlimit (-0.5, 0.5, (y0 - y2) / denominator);
}

// Reference version costing n * maxLag multiply-adds.
void TunerPitchDetector::computeDifferenceDirect (const float* x, int n, int maxLag) noexcept
{
    yinDifference[0] = 0.0;
    for (int lag = 1; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < n - lag; ++i)
        {
            const auto diff = (double) x[i] - (double) x[i + lag];
            sum += diff * diff;
        }
        yinDifference[(size_t) lag] = sum;
    }
}

// head = energyPrefix[n - lag] is the energy of x[0..n-lag-1]; tail = total - energyPrefix[lag] is
// the energy of x[lag..n-1]. The transform size is at least n + maxLag + 2, so the zero padding
// keeps the correlation linear instead of wrapping.
void TunerPitchDetector::computeDifferenceFft (const float* x, int n, int maxLag) noexcept
{
    // d(lag) = sum x[i]^2 over the first n - lag samples + sum over the last n - lag samples
    //          - 2 * autocorrelation(lag); the autocorrelation comes from the power spectrum.
    const auto size = correlationFft->getSize();
    auto* buffer = correlationBuffer.data();

    // Zeroes the whole buffer, because it still holds the last frame's spectrum and the padding
    // must be zero.
    std::fill (correlationBuffer.begin(), correlationBuffer.end(), 0.0f);
    std::copy (x, x + n, buffer);
    correlationFft->performRealOnlyForwardTransform (buffer, true);

    // Replaces each bin by its power |X|^2 with zero phase; the inverse transform of that is read
    // as the autocorrelation.
    for (int k = 0; k <= size / 2; ++k)
    {
        const auto re = buffer[2 * k];
        const auto im = buffer[2 * k + 1];
        buffer[2 * k] = re * re + im * im;
        buffer[2 * k + 1] = 0.0f;
    }

    correlationFft->performRealOnlyInverseTransform (buffer);

    energyPrefix[0] = 0.0;
    for (int i = 0; i < n; ++i)
        energyPrefix[(size_t) i + 1] = energyPrefix[(size_t) i] + (double) x[i] * (double) x[i];

    const auto total = energyPrefix[(size_t) n];
    yinDifference[0] = 0.0;

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const auto head = energyPrefix[(size_t) (n - lag)];
        const auto tail = total - energyPrefix[(size_t) lag];
        // Rounding in the FFT path can push d slightly below zero, so it is clamped to 0.
        yinDifference[(size_t) lag] = std::max (0.0, head + tail - 2.0 * (double) buffer[lag]);
    }
}

// Takes another dip only when its normalised value beats the current best by more than 0.04. It
// then replaces both period and best, so each later candidate must beat the new best. The parabola
// is fitted around the lag capped at maxLag - 2, so that index + 1 has been computed.
void TunerPitchDetector::refineYinDip (int lag, int maxLag, double& period, double& best) const noexcept
{
    if (lag < 1 || lag + 1 > maxLag)
        return;

    if (! (best > yinCumulative[(size_t) lag] + 0.04))
        return;

    const auto l = std::min (lag, maxLag - 2);
    if (l < 1)
        return;

    period = l + parabolicOffset (yinCumulative[(size_t) l - 1], yinCumulative[(size_t) l], yinCumulative[(size_t) l + 1]);
    best = yinCumulative[(size_t) l];
}

PitchEstimate TunerPitchDetector::detectPitchYin (const float* x, int n, float sampleRate, float maxHz,
                                                  bool fastThresholds, bool wideCandidates) noexcept
{
    // Windows longer than the prepared size are rejected, not resized.
    if (x == nullptr || n <= 4 || n > preparedWindowSize || sampleRate <= 0.0f || maxHz <= 0.0f)
        return {};

    // Example: 48000 Hz, maxHz 1000 and n = 2048 give minLag 48 and maxLag min(1170, 1024) = 1024.
    // That is then capped by the vector size. A maxHz near 41 Hz forces maxLag to minLag + 2.
    const auto minLag = (int) std::floor (sampleRate / maxHz);
    const auto maxLag0 = (int) std::floor (sampleRate / lowestPitchHz);
    auto maxLag = maxLag0 < minLag + 2 ? minLag + 2 : std::min (maxLag0, n / 2);
    maxLag = std::min (maxLag, (int) yinDifference.size() - 2);

    if (maxLag < 4 || maxLag >= n)
        return {};

    // Clears only the range this frame uses.
    std::fill (yinDifference.begin(), yinDifference.begin() + maxLag + 2, 0.0);
    std::fill (yinCumulative.begin(), yinCumulative.begin() + maxLag + 2, 0.0);

    if (differenceMethod == DifferenceMethod::direct)
        computeDifferenceDirect (x, n, maxLag);
    else
        computeDifferenceFft (x, n, maxLag);

    // Cumulative mean normalised difference: c[lag] = d[lag] divided by the mean of d[1..lag],
    // with c[0] = 1. The 1e-12 avoids dividing by zero when all d are zero.
    auto& c = yinCumulative;
    c[0] = 1.0;
    double running = 0.0;
    for (int lag = 1; lag <= maxLag; ++lag)
    {
        running += yinDifference[(size_t) lag];
        c[(size_t) lag] = lag * yinDifference[(size_t) lag] / (running + 1.0e-12);
    }

    double threshold = 0.10;
    // In fast mode a smaller minLag (a higher maxHz for the rate) loosens the threshold: minLag 20
    // gives 0.15, 35 gives 0.12, and 40 or more gives 0.10.
    if (fastThresholds)
        threshold = minLag < 24 ? 0.15 : (minLag < 30 ? 0.14 : (minLag < 40 ? 0.12 : 0.10));

    // Non-strict comparisons, so a flat bottom also counts. The lag + 1 read stays within range
    // because last = maxLag - 2.
    const auto isLocalMinimum = [&c] (int lag) { return c[(size_t) lag - 1] >= c[(size_t) lag] && c[(size_t) lag] <= c[(size_t) lag + 1]; };

    // Starts at 2 or more, so lag - 1 is never the fixed c[0].
    const auto first = std::max (2, minLag);
    const auto last = maxLag - 2;
    int tau = -1;

    // The first qualifying dip wins even when a later dip is deeper. This favours the shortest
    // period, i.e. the highest pitch.
    for (int lag = first; lag <= last; ++lag)
    {
        if (c[(size_t) lag] < threshold && isLocalMinimum (lag))
        {
            tau = lag;
            break;
        }
    }

    if (tau < 0)
    {
        double lowest = 1.0;
        for (int lag = first; lag <= last; ++lag)
        {
            if (isLocalMinimum (lag) && c[(size_t) lag] < lowest)
            {
                lowest = c[(size_t) lag];
                tau = lag;
            }
        }

        // Without a dip under the threshold, the deepest local minimum is accepted only up to 0.24
        // (0.28 in fast mode).
        const auto acceptLimit = fastThresholds ? 0.28 : 0.24;
        if (tau < 0 || lowest > acceptLimit)
            return {};
    }

    tau = juce::jlimit (1, maxLag - 2, tau);
    double period = tau + parabolicOffset (c[(size_t) tau - 1], c[(size_t) tau], c[(size_t) tau + 1]);
    double best = c[(size_t) tau];

    if (wideCandidates)
    {
        // Tests a third, half, double and triple of the period; each replaces the estimate only
        // under the 0.04 rule.
        for (const auto lag : { tau / 3, tau / 2, 2 * tau, 3 * tau })
            refineYinDip (lag, maxLag, period, best);
    }
    else
    {
        // The narrow check tests only double and half the lag.
        if (2 * tau + 1 <= maxLag)
            refineYinDip (2 * tau, maxLag, period, best);

        const auto half = std::max (1, tau / 2);
        if (half + 1 <= maxLag)
            refineYinDip (half, maxLag, period, best);
    }

    if (period <= 0.0)
        return {};

    // Example: period 109.3 at 48000 Hz gives 439.2 Hz, and best 0.08 gives confidence 0.92.
    return { (float) (sampleRate / period), clamp01 ((float) (1.0 - best)) };
}

PitchEstimate TunerPitchDetector::checkSpectrumOctave (const float* x, int n, float sampleRate, float harmonicLimitHz,
                                                       float searchMaxHz, float acceptMaxHz) noexcept
{
    if (fft == nullptr || fftSize <= 0 || x == nullptr)
        return {};

    std::fill (fftBuffer.begin(), fftBuffer.end(), 0.0f);
    // Copies at most the FFT size, the frame and the window length; anything shorter is
    // zero-padded.
    const auto count = std::min ({ fftSize, n, (int) hannWindow.size() });
    for (int i = 0; i < count; ++i)
        fftBuffer[(size_t) i] = hannWindow[(size_t) i] * x[i];

    fft->performFrequencyOnlyForwardTransform (fftBuffer.data(), true);

    // Example: 48000 / 2048 = 23.4 Hz per bin, so kMin = max(3, ceil(70 / 23.4)) = 3.
    const auto binHz = sampleRate / (float) fftSize;
    if (binHz <= 0.0f)
        return {};

    const auto half = fftSize / 2;
    const auto kMin = std::max (3, (int) std::ceil (70.0f / binHz));
    const auto searchTop = (int) std::floor (searchMaxHz / binHz);
    // A search top below kMin + 4 still gets a range of four bins; the check below rejects it if
    // that reaches Nyquist.
    const auto kMax = searchTop >= kMin + 4 ? std::min (half - 1, searchTop) : kMin + 4;

    if (kMax <= kMin || kMax >= half)
        return {};

    const auto logMagnitude = [this] (int k) { return std::log (fftBuffer[(size_t) k] + 1.0e-8f); };

    float best = -1.0e9f, second = -1.0e9f;
    int bestK = -1;

    for (int k = kMin; k <= kMax; ++k)
    {
        auto score = logMagnitude (k);
        float weight = 1.0f;

        // Harmonics are weighted 1/h and stop at Nyquist or harmonicLimitHz; with all three
        // counted the weight is 1 + 1/2 + 1/3 + 1/4 = 2.08.
        for (int h = 2; h <= 4; ++h)
        {
            const auto hk = h * k;
            if (hk >= half || (float) hk * binHz > harmonicLimitHz)
                break;

            score += logMagnitude (hk) / (float) h;
            weight += 1.0f / (float) h;
        }

        score /= weight;
        harmonicScores[(size_t) k] = score;

        if (score > best)
        {
            second = best;
            best = score;
            bestK = k;
        }
        else if (score > second)
        {
            second = score;
        }
    }

    // A peak on either edge of the range lacks a neighbour for the parabola and may continue
    // outside, so it is rejected.
    if (bestK <= kMin || bestK >= kMax)
        return {};

    const auto s0 = harmonicScores[(size_t) bestK - 1];
    const auto s1 = harmonicScores[(size_t) bestK];
    const auto s2 = harmonicScores[(size_t) bestK + 1];
    const auto frequency = (float) ((bestK + parabolicOffset (s0, s1, s2)) * binHz);

    if (frequency < 70.0f || frequency > acceptMaxHz)
        return {};

    // 60 % comes from how far the peak stands above its neighbours' mean (0.55 counts as full) and
    // 40 % from its lead over the second-best score (0.3 counts as full).
    const auto peak = clamp01 (std::max (0.0f, s1 - (s0 + s2) * 0.5f) / 0.55f);
    const auto margin = clamp01 (std::max (0.0f, best - second) / 0.3f);
    return { frequency, clamp01 (0.6f * peak + 0.4f * margin) };
}

PitchEstimate TunerPitchDetector::chooseFastModeEstimate (PitchEstimate yin, PitchEstimate spectral) noexcept
{
    const auto spectralValid = spectral.frequency > 0.0f && spectral.confidence > 0.32f;

    // A YIN confidence of 0.5 or less yields to any valid spectral estimate, meaning a frequency
    // above 0 and confidence above 0.32.
    if (yin.confidence <= 0.5f)
        return spectralValid ? spectral : yin;

    if (! spectralValid || yin.frequency <= 0.0f)
        return yin;

    const auto distance = std::abs (1200.0f * std::log2 (yin.frequency / spectral.frequency));

    // Within 18 cents the two agree, and spectral wins only when it is more than 0.1 more
    // confident.
    if (distance <= 18.0f)
        return spectral.confidence > yin.confidence + 0.1f ? spectral : yin;

    const auto inBand = [] (float f) { return f >= 190.0f && f <= 430.0f; };

    // Example: YIN 300 Hz at 0.6 against spectral 305 Hz at 0.85 is 28.6 cents apart. Both lie in
    // the band and the gap is over 0.22, so the spectral estimate is taken.
    if (inBand (yin.frequency) && inBand (spectral.frequency) && yin.confidence < 0.68f
        && spectral.confidence > yin.confidence + 0.22f && distance <= 35.0f)
        return spectral;

    return yin;
}
