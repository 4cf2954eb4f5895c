/*
 * Turns an impulse response into a convolver ready to play. A response comes from encoded audio in
 * memory or from a sample buffer. prepareResponse reduces it to its first channel and, for loaded
 * files, trims leading and trailing silence. It then resamples the response to the processing rate
 * and either normalises its energy or scales it by the rate ratio. The loaders check the rates,
 * load the result into a PartitionedConvolver and report success by its installed size.
 * makeConvolver supplies convolvers that start as a unit impulse, which passes the dry signal.
 */
#include "CabIREngine.h"

#include "CabinetMix.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
juce::AudioBuffer<float> firstChannel (const juce::AudioBuffer<float>& samples)
{
    // A buffer with no channel or no sample becomes a one-sample unit impulse, so later stages
    // always see at least one sample.
    if (samples.getNumChannels() < 1 || samples.getNumSamples() < 1)
    {
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        return unit;
    }

    juce::AudioBuffer<float> result (1, samples.getNumSamples());
    result.copyFrom (0, 0, samples, 0, 0, samples.getNumSamples());
    return result;
}

// Drops the leading and trailing samples below -80 dB; a silent response becomes one zero.
juce::AudioBuffer<float> trimSilence (const juce::AudioBuffer<float>& samples)
{
    const float threshold = juce::Decibels::decibelsToGain (-80.0f);
    const int n = samples.getNumSamples();
    const float* data = samples.getReadPointer (0);
    const auto loud = [threshold] (float x) { return std::abs (x) >= threshold; };

    // begin counts the leading quiet samples; if every sample is quiet the response is all
    // silence.
    const int begin = (int) std::distance (data, std::find_if (data, data + n, loud));
    if (begin == n)
    {
        juce::AudioBuffer<float> silent (1, 1);
        silent.clear();
        return silent;
    }

    // end counts the trailing quiet samples, scanning backwards. Example: n = 10, loud samples at
    // 2 to 6: begin = 2, end = 3, so 5 samples are kept.
    const auto reversedEnd = std::make_reverse_iterator (data);
    const int end = (int) std::distance (std::make_reverse_iterator (data + n),
                                         std::find_if (std::make_reverse_iterator (data + n), reversedEnd, loud));
    juce::AudioBuffer<float> result (1, std::max (1, n - begin - end));
    result.copyFrom (0, 0, data + begin, result.getNumSamples());
    return result;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& samples, double fromRate, double toRate)
{
    // With equal rates the buffer is returned as is, so no interpolation touches it.
    if (fromRate == toRate)
        return samples;

    // The ratio is input samples per output sample. Example: 96000 to 48000 gives 2.0, so 1000
    // samples become 500.
    const double ratio = fromRate / toRate;
    juce::AudioBuffer<float> original = samples;
    juce::MemoryAudioSource memorySource (original, false);
    juce::ResamplingAudioSource resampler (&memorySource, false, samples.getNumChannels());

    // The length is at least one sample, so a very short response still yields a buffer.
    const int finalSize = juce::roundToInt (std::max (1.0, samples.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (finalSize, fromRate);

    juce::AudioBuffer<float> result (samples.getNumChannels(), finalSize);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}

// Scales the response to an energy of 1/64 (a sum of squares near zero is left alone).
void normalise (juce::AudioBuffer<float>& samples)
{
    const float* data = samples.getReadPointer (0);
    const float energy = std::accumulate (data, data + samples.getNumSamples(), 0.0f,
                                          [] (float sum, float x) { return sum + x * x; });
    // The gain sets the sum of squares to 0.125 squared. Example: energy 4 gives gain 0.0625 and a
    // new energy of 0.015625.
    const float gain = energy < 1e-8f ? 1.0f : 0.125f / std::sqrt (energy);
    juce::FloatVectorOperations::multiply (samples.getWritePointer (0), gain, samples.getNumSamples());
}
} // namespace

juce::AudioBuffer<float> CabIREngine::prepareResponse (const juce::AudioBuffer<float>& samples, double sampleRate,
                                                       double processingRate, bool trimAndNormalise)
{
    // Only the first channel is kept; any further channels of the source are ignored.
    auto mono = firstChannel (samples);
    if (trimAndNormalise)
        mono = trimSilence (mono);

    // Trimming comes before resampling, so the resampler only handles the kept part of the
    // response.
    auto result = resample (mono, sampleRate, processingRate);
    // Untrimmed responses are scaled by the rate ratio instead of normalised. Example: a response
    // at 96000 played at 48000 is multiplied by 2; at equal rates the gain is 1, so a unit impulse
    // stays exactly 1.
    if (trimAndNormalise)
        normalise (result);
    else
        result.applyGain ((float) (sampleRate / processingRate));
    return result;
}

std::unique_ptr<PartitionedConvolver> CabIREngine::makeConvolver()
{
    return std::make_unique<PartitionedConvolver>();
}

std::unique_ptr<PartitionedConvolver> CabIREngine::makeConvolver (const juce::dsp::ProcessSpec& spec)
{
    auto convolver = makeConvolver();
    // One sample of 1.0 is the identity response, so the new convolver passes its input unchanged.
    const float unit = 1.0f;
    convolver->loadImpulseResponse (&unit, 1, (int) spec.maximumBlockSize);
    return convolver;
}

bool CabIREngine::loadFromMemory (PartitionedConvolver& convolver, const juce::dsp::ProcessSpec& spec, const void* data, size_t size)
{
    // Null or empty data fails at once, before any format reader is made.
    if (data == nullptr || size == 0)
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    // The reader must exist, report a positive rate and fit its length in an int, because the
    // buffer below is sized with an int.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    // Only one channel is read, into a cleared buffer, so the response comes from the file's first
    // channel.
    juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
    samples.clear();
    reader->read (samples.getArrayOfWritePointers(), 1, 0, samples.getNumSamples());

    return loadFromBuffer (convolver, spec, std::move (samples), reader->sampleRate, true);
}

bool CabIREngine::loadFromBuffer (PartitionedConvolver& convolver, const juce::dsp::ProcessSpec& spec,
                                  juce::AudioBuffer<float>&& samples, double sampleRate, bool trimAndNormalise)
{
    // Rejects a spec without a positive rate or block size, and a source rate that is not positive
    // and finite; the convolver is left untouched then.
    if (! (spec.sampleRate > 0.0) || spec.maximumBlockSize == 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return false;

    const auto response = prepareResponse (samples, sampleRate, spec.sampleRate, trimAndNormalise);
    // The response is loaded for partitions of the spec's maximum block size.
    convolver.loadImpulseResponse (response.getReadPointer (0), response.getNumSamples(), (int) spec.maximumBlockSize);
    convolver.allowDeferral (kestrum::amp::CabinetMix::recentOutputsNeeded (spec.sampleRate));
    // Success is judged by the convolver holding a response of at least one sample.
    return convolver.getCurrentIRSize() > 0;
}
