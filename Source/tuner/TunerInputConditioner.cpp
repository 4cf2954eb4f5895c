#include "TunerInputConditioner.h"

#include <cmath>

int TunerInputConditioner::decimationFactorFor (double inputSampleRate) noexcept
{
    // The largest factor that keeps the analysis at 44.1 kHz or more: 88.2 and 96 kHz halve,
    // 176.4 and 192 kHz quarter. Lower rates are analysed as they are.
    return std::max (1, (int) std::floor (inputSampleRate / 44100.0 + 1.0e-9));
}

void TunerInputConditioner::prepare (double inputSampleRate)
{
    decimationFactor = decimationFactorFor (inputSampleRate);
    analysisRate = inputSampleRate / decimationFactor;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Sixth-order Butterworth at 8 kHz: the analysis only looks below about 3.6 kHz, and what
    // would fold down into that range is attenuated by far more than the level gate's range.
    const float butterworthQ[3] = { 0.51763809f, 0.70710678f, 1.93185165f };
    for (int i = 0; i < 3; ++i)
        antiAlias[i].coefficients = Coefficients::makeLowPass (inputSampleRate, 8000.0, butterworthQ[i]);

    const auto q = 1.0f / std::sqrt (2.0f);
    highPassFilter.coefficients = Coefficients::makeHighPass (analysisRate, 23.0, q);
    lowPassFilter.coefficients = Coefficients::makeLowPass (analysisRate, 3000.0, q);
    lowPassFilterFast.coefficients = Coefficients::makeLowPass (analysisRate, 3600.0, q);

    reset();
}

void TunerInputConditioner::reset() noexcept
{
    phase = 0;
    for (auto& f : antiAlias)
        f.reset();
    dcPrevIn = dcPrevOut = 0.0f;
    highPassFilter.reset();
    lowPassFilter.reset();
    lowPassFilterFast.reset();
}

bool TunerInputConditioner::process (float input, Output& out) noexcept
{
    // The tap sees the host's input before any sanitising; one bad sample would otherwise
    // poison the filter states for good.
    auto x = std::isfinite (input) && std::abs (input) <= 1.0e6f ? input : 0.0f;

    if (decimationFactor > 1)
    {
        for (auto& f : antiAlias)
            x = f.processSample (x);

        if (++phase < decimationFactor)
            return false;

        phase = 0;
    }

    const auto dcBlocked = x - dcPrevIn + dcCoefficient * dcPrevOut;
    dcPrevIn = x;
    dcPrevOut = dcBlocked;

    out.raw = x;
    out.conditioned = highPassFilter.processSample (dcBlocked);
    out.lowPassed = lowPassFilter.processSample (out.conditioned);
    out.lowPassedFast = lowPassFilterFast.processSample (out.conditioned);
    return true;
}
