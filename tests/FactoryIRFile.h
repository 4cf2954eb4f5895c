/*
 * Decodes one embedded factory impulse response's WAV bytes into a one-channel buffer at the rate
 * stored in the file, with no resampling; a file the reader cannot open yields an empty buffer and
 * rate 0.
 */
#pragma once

#include "dsp/FactoryIRCatalogue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A shipped response's file decoded as stored: its first channel and its rate (0 when unreadable).
struct DecodedFactoryIR
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

inline DecodedFactoryIR decodeFactoryIRFile (int index)
{
    // Indices are one-based: index 1 reads element 0, and at() throws for an index past the end.
    const auto& entry = getFactoryIRList().at ((size_t) index - 1);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (entry.data, (size_t) entry.size, false), true));
    if (reader == nullptr)
        return {};
    DecodedFactoryIR decoded { juce::AudioBuffer<float> (1, (int) reader->lengthInSamples), reader->sampleRate };
    reader->read (decoded.samples.getArrayOfWritePointers(), 1, 0, decoded.samples.getNumSamples());
    return decoded;
}
