#pragma once

#include <juce_dsp/juce_dsp.h>

// Brings the tuner's input to the analysis rate (about 48 kHz or below, by an integer factor
// behind an anti-alias low-pass) and conditions each sample exactly once as it arrives: DC
// blocker and 23 Hz high-pass, then the 3000 Hz and 3600 Hz low-passes of the two modes. Filter
// state runs continuously, so overlapping analysis windows see the same filtered samples.
class TunerInputConditioner
{
public:
    struct Output
    {
        float raw;          // the (decimated) input, for the level
        float conditioned;  // after DC blocker and high-pass
        float lowPassed;    // conditioned, low-passed at 3000 Hz (normal mode)
        float lowPassedFast;// conditioned, low-passed at 3600 Hz (fast mode)
    };

    // Picks the decimation factor for the input rate and designs every filter.
    void prepare (double inputSampleRate);
    void reset() noexcept;

    // Input samples per analysis sample, and the analysis rate.
    int getDecimationFactor() const noexcept { return decimationFactor; }
    double getAnalysisRate() const noexcept { return analysisRate; }

    // Input samples still needed before the next numOutputs analysis samples are complete.
    int inputSamplesFor (int numOutputs) const noexcept { return numOutputs * decimationFactor - phase; }

    // Takes one input sample; returns true and fills out when an analysis sample is complete.
    bool process (float input, Output& out) noexcept;

    static int decimationFactorFor (double inputSampleRate) noexcept;

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    int decimationFactor = 1;
    int phase = 0;
    double analysisRate = 44100.0;

    Filter antiAlias[3];
    float dcPrevIn = 0.0f, dcPrevOut = 0.0f;
    static constexpr float dcCoefficient = 0.995f;
    Filter highPassFilter, lowPassFilter, lowPassFilterFast;
};
