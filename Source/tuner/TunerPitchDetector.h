#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// One pitch estimate: frequency in Hz and confidence 0..1; {0, 0} means no pitch.
struct PitchEstimate
{
    float frequency = 0.0f;
    float confidence = 0.0f;
};

// The tuner's pitch estimators: a YIN estimator over the time domain and a harmonic-sum estimate
// over the spectrum that guards the fast mode against octave errors. All work memory is sized by
// prepare(), so estimating a pitch never allocates.
class TunerPitchDetector
{
public:
    // How the YIN difference function is computed. Both give the same values within rounding;
    // the direct sums serve as the reference.
    enum class DifferenceMethod { fft, direct };

    TunerPitchDetector();
    ~TunerPitchDetector();

    // Sizes everything for windows of up to maxWindowSize samples.
    void prepare (int maxWindowSize);

    static float computeRms (const float* x, int n) noexcept;
    static void centreClip (float* x, int n) noexcept;
    static void centreClipFast (float* x, int n) noexcept;

    PitchEstimate detectPitchYin (const float* x, int n, float sampleRate, float maxHz,
                                  bool fastThresholds, bool wideCandidates) noexcept;

    PitchEstimate checkSpectrumOctave (const float* x, int n, float sampleRate, float harmonicLimitHz,
                                       float searchMaxHz, float acceptMaxHz) noexcept;

    // Fast mode's choice between the YIN estimate and the spectral one.
    static PitchEstimate chooseFastModeEstimate (PitchEstimate yin, PitchEstimate spectral) noexcept;

    // Offset of the vertex of the parabola through (-1, y0), (0, y1), (1, y2), within +-0.5.
    static double parabolicOffset (double y0, double y1, double y2) noexcept;

    void setDifferenceMethod (DifferenceMethod m) noexcept { differenceMethod = m; }

    // The difference function of the last YIN call, for lags 0..maxLag.
    const std::vector<double>& getYinDifference() const noexcept { return yinDifference; }

private:
    void computeDifferenceFft (const float* x, int n, int maxLag) noexcept;
    void computeDifferenceDirect (const float* x, int n, int maxLag) noexcept;
    void refineYinDip (int lag, int maxLag, double& period, double& best) const noexcept;

    DifferenceMethod differenceMethod = DifferenceMethod::fft;
    int preparedWindowSize = 0;

    std::vector<double> yinDifference, yinCumulative, energyPrefix;
    std::unique_ptr<juce::dsp::FFT> correlationFft;
    std::vector<float> correlationBuffer;

    std::unique_ptr<juce::dsp::FFT> fft;
    int fftOrder = 0, fftSize = 0;
    std::vector<float> fftBuffer, harmonicScores, hannWindow;
};
