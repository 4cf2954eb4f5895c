#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace kestrum::test
{
// Writes a short decaying impulse response as a real 24-bit WAV file; returns its full path.
inline juce::String writeDecayWav (const juce::File& file, int length = 256, double sampleRate = 48000.0, float peak = 0.8f)
{
    juce::AudioBuffer<float> audio (1, length);
    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, peak * std::exp (-0.02f * (float) i));

    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }
    return file.getFullPathName();
}
} // namespace kestrum::test
