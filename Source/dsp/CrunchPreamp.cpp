/*
 * Runs the CRUNCH channel's preamp one block at a time. tubeInput mixes in the tight peak,
 * band-limits the signal, blends toward the volume shelf by gain 1 and stores each sample's tube
 * bias, crossfade weight and smoothed direct path in tubeBias. The oversampled tube curve reads
 * those entries by sample index, so tubeInput must run first in every block. tubeOutput then
 * crossfades with the direct path, filters and drives, before the rational clip and gain 2's tanh
 * mean. The pair entry does the same for two channels with their curves run side by side.
 */
#include "CrunchPreamp.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
namespace
{
constexpr means::SoftRational rationalMean;
// The mild power law stays outside the antiderivative: only the clip after it folds audibly.
const auto powerLaw = [] (float x) { return std::copysign (std::pow (std::abs (x), 1.08f), x); };
constexpr means::Tanh gain2Mean { 1.5f };
} // namespace

void CrunchPreamp::prepare (double sampleRate, int maxBlock)
{
    tightMix.reset (sampleRate, 0.025);
    amount.reset (sampleRate, 0.023);
    prepareGain (drive, sampleRate, maxBlock, 0.023);
    prepareGain (gain2, sampleRate, maxBlock, 0.023);
    detector.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    // jmax keeps the detector's block size at least one even when maxBlock is zero.
    detector.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maxBlock), 1 });
    // JUCE ballistics times are in milliseconds: a 1 ms attack and an 80 ms release on the peak
    // level.
    detector.setAttackTime (1.0f);
    detector.setReleaseTime (80.0f);
    detector.reset();
    w = 0.0f;
    for (auto* f : { &tightPeak, &bass, &mid, &treble, &antiAlias, &peak1200, &preampHighPass, &preampLowPass,
                     &outputHighPass })
        f->reset();
    tube.prepare (maxBlock);
    tubeGrid.reset();
    tubePlate.reset();
    tubeCompensation.reset();
    // One entry per sample of the largest block; tubeInput returns false for longer blocks rather
    // than index past the end.
    tubeBias.assign ((size_t) juce::jmax (1, maxBlock), {});
    rationalClip.prepare (maxBlock);
    gain2Curve.prepare (maxBlock);
    buildFixedFilters (sampleRate);
    // Invalidating the caches makes the next updates redesign the tone and design filters at this
    // sample rate.
    invalidateToneCaches();
    invalidateDesignCaches();
}

void CrunchPreamp::buildFixedFilters (double sampleRate) noexcept
{
    tightPeak.setPeak (sampleRate, 320.0f, 2.0f, powerOfTen (-0.1));
    peak1200.setPeak (sampleRate, 1200.0f, 1.2f, powerOfTen (0.25));
    outputHighPass.setHighPass (sampleRate, 35.0f, 1.0f);
}

void CrunchPreamp::invalidateToneCaches() noexcept
{
    cacheBass.invalidate();
    cacheMid.invalidate();
    cacheTreble.invalidate();
}

void CrunchPreamp::invalidateDesignCaches() noexcept
{
    cacheHighPass.invalidate();
    cacheLowPass.invalidate();
    cacheAntiAlias.invalidate();
}

void CrunchPreamp::updateDesigns (double sampleRate, float highPassHz, float lowPassHz) noexcept
{
    // Example: at 48 kHz, 0.45 * 48000 = 21600 Hz, so the 10 kHz limit wins; at 16 kHz it is 7200
    // Hz.
    const float aa = antiAliasHz (sampleRate);
    if (cacheAntiAlias.update (aa))
        antiAlias.setLowPass (sampleRate, aa, 0.707f);
    if (cacheHighPass.update (highPassHz))
        preampHighPass.setHighPass (sampleRate, highPassHz, 0.7f);
    // Example: 20000 Hz at 48 kHz becomes 18000 Hz; anything under 10 Hz becomes 10 Hz.
    const float lp = lowPassLimitHz (lowPassHz, sampleRate);
    if (cacheLowPass.update (lp))
        preampLowPass.setLowPass (sampleRate, lp, 0.7f);
}

void CrunchPreamp::reset() noexcept
{
    for (auto* f : { &tightPeak, &bass, &mid, &treble, &antiAlias, &peak1200, &preampHighPass, &preampLowPass,
                     &outputHighPass })
        f->reset();
    detector.reset();
    w = 0.0f;
    tube.reset();
    tubeGrid.reset();
    tubePlate.reset();
    tubeCompensation.reset();
    rationalClip.reset();
    gain2Curve.reset();
    drive.reset();
    gain2.reset();
    // The tight ramp restarts fully dry, so an active tight switch fades in again after a reset.
    tightMix.setCurrentAndTargetValue (0.0f);
}

void CrunchPreamp::updateToneFilters (const ToneValues& tone, double sampleRate) noexcept
{
    // Example: bass 5 gives 0 dB, mid 10 gives 15 dB, mid 0 gives -7.5 dB, and treble 10 gives 15
    // dB, limited to 12 dB.
    const float b = bassDb (tone.bass), m = midDb (tone.mid), t = trebleDb (tone.treble);
    if (cacheBass.update (b))
        bass.setPeak (sampleRate, 150.0f, 0.7f, dbToGain (b));
    if (cacheMid.update (m))
        mid.setPeak (sampleRate, 750.0f, 0.35f, dbToGain (m));
    if (cacheTreble.update (t))
        treble.setPeak (sampleRate, 3500.0f, 0.6f, dbToGain (t));
}

void CrunchPreamp::processPreamp (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s,
                                  const ToneValues& tone, double sampleRate) noexcept
{
    // When tubeInput returns false, data keeps only the tight mix and anti-alias filtering from
    // this block.
    if (tubeInput (data, scratch, n, volumeShelf, s, tone, sampleRate))
        curvesSingly (data, n, s);
}

void CrunchPreamp::processPreampPair (CrunchPreamp& a, CrunchPreamp& b, const PreampChannel& inA,
                                      const PreampChannel& inB, int n, const Settings& s, double sampleRate) noexcept
{
    const bool runA = a.tubeInput (inA.data, inA.scratch, n, inA.volumeShelf, s, inA.tone, sampleRate);
    const bool runB = b.tubeInput (inB.data, inB.scratch, n, inB.volumeShelf, s, inB.tone, sampleRate);
    // The paired branch keeps the same order of steps as curvesSingly, stage by stage for both
    // channels.
    if (runA && runB)
    {
        OversampledCurvePair::processFour (a.tube, b.tube, inA.data, inB.data, n, a.tubeCurve (s), b.tubeCurve (s));
        a.tubeOutput (inA.data, n, s);
        b.tubeOutput (inB.data, n, s);
        AntialiasedCurvePair::processMean (a.rationalClip, b.rationalClip, inA.data, inB.data, n, rationalMean,
                                           rationalMean, powerLaw, powerLaw);
        a.intoGain2 (inA.data, n, s);
        b.intoGain2 (inB.data, n, s);
        AntialiasedCurvePair::processMean (a.gain2Curve, b.gain2Curve, inA.data, inB.data, n, gain2Mean);
    }
    else if (runA)
        a.curvesSingly (inA.data, n, s);
    else if (runB)
        b.curvesSingly (inB.data, n, s);
}

void CrunchPreamp::curvesSingly (float* data, int n, const Settings& s) noexcept
{
    tube.processFour (data, n, tubeCurve (s));
    tubeOutput (data, n, s);
    rationalClip.processMean (data, n, rationalMean, powerLaw);
    intoGain2 (data, n, s);
    gain2Curve.processMean (data, n, gain2Mean);
}

void CrunchPreamp::intoGain2 (float* data, int n, const Settings& s) noexcept
{
    outputHighPass.process (data, n);
    // Example: gain 2 at 5 gives 2.45 * 5 = 12.25 dB.
    gain2.setGainLinear (dbToGain (2.45f * s.gain2));
    applyGain (gain2, data, n);
}

bool CrunchPreamp::tubeInput (float* data, float* scratch, int n, Biquad& volumeShelf, const Settings& s,
                              const ToneValues& tone, double sampleRate) noexcept
{
    // Tight
    tightMix.setTargetValue (s.tight ? 1.0f : 0.0f);
    // The copy lets the dry and peaked signals be crossfaded per sample as tightMix ramps.
    copySamples (scratch, data, n);
    tightPeak.process (scratch, n);
    for (int i = 0; i < n; ++i)
        data[i] = data[i] + (scratch[i] - data[i]) * tightMix.getNextValue();

    updateToneFilters (tone, sampleRate);

    // Preamp stage
    const float a = s.gain1;
    const float b = s.gain2;
    antiAlias.process (data, n);

    const float amountTarget = juce::jlimit (0.0f, 1.0f, a / 10.0f);
    // On first use the amount jumps to its target instead of ramping from a stale value.
    if (! amountUsed)
    {
        amountUsed = true;
        amount.setCurrentAndTargetValue (amountTarget);
    }
    else
        amount.setTargetValue (amountTarget);

    // Example: gain 2 at 5 gives inputDrive 1.294; gain 1 at 5 gives gridGain 1.21.
    const float inputDrive = 1.0f + 0.0588f * b;
    const float gridGain = 1.0f + 0.042f * a;

    if (n > (int) tubeBias.size())
        return false;

    // The grid and plate curves run oversampled; their bias, the envelope mix and the direct
    // path follow the level at the host rate.
    for (int i = 0; i < n; ++i)
    {
        const float x = data[i];
        const float h = volumeShelf.processSample (x);
        const float e = juce::jlimit (0.0f, 1.0f, detector.processSample (0, x));
        // Example: envelope 0.5 gives v = 0.05, so u1 = 0.6 * 0.095 = 0.057 and u4 = 0.6 * 0.005 =
        // 0.003.
        const float v = juce::jlimit (0.0f, 0.12f, 0.08f * e + 0.01f);
        // w is a one-pole smoothing of the driven tanh that carries over between blocks.
        w = 0.25f * std::tanh (inputDrive * x) + 0.75f * w;
        const float g = amount.getNextValue();
        auto& bias = tubeBias[(size_t) i];
        bias.u1 = 0.6f * (v + 0.045f);
        bias.u3 = fastTanh (1.5f * bias.u1);
        bias.u4 = 0.6f * (0.5f * v - 0.02f);
        bias.u6 = fastTanh (2.0f * bias.u4);
        // t runs from 0.6 in silence to 0.85 at full envelope; tubeOutput weights the curve output
        // by t and w by 1 - t.
        bias.t = 0.6f + 0.25f * std::pow (e, 0.55f);
        bias.w = w;
        // With gain 1 at 5, g ramps toward 0.5, an even mix of dry and shelved input, then scaled
        // by gridGain.
        data[i] = gridGain * (x + (h - x) * g);
    }

    return true;
}

void CrunchPreamp::tubeOutput (float* data, int n, const Settings& s) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto& bias = tubeBias[(size_t) i];
        data[i] = data[i] * bias.t + (1.0f - bias.t) * bias.w;
    }
    detector.snapToZero();

    Biquad::processCascade<3> ({ &peak1200, &preampHighPass, &preampLowPass }, data, n);

    // Example: gain 1 at 5 gives 1 + 1.47 * 5 = 8.35 linear into the rational clip.
    drive.setGainLinear (1.0f + 1.47f * s.gain1);
    applyGain (drive, data, n);
}

void CrunchPreamp::processPostMaster (float* data, int n) noexcept
{
    // The tone designs are refreshed in tubeInput each block but applied only here, after the
    // master.
    Biquad::processCascade<3> ({ &bass, &mid, &treble }, data, n);
}

void CrunchPreamp::processPostMasterPair (CrunchPreamp& a, CrunchPreamp& b, float* dataA, float* dataB, int n) noexcept
{
    Biquad::processCascadePair<3> ({ &a.bass, &a.mid, &a.treble }, dataA, { &b.bass, &b.mid, &b.treble }, dataB, n);
}
} // namespace kestrum::amp
