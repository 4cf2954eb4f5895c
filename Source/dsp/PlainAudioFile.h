#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace AmpCore
{
// Where the samples of an uncompressed audio file lie and how they are stored. Read from a RIFF
// or RF64 WAV file (PCM, IEEE float, or extensible with a PCM or float sub-format) or a FORM
// AIFF/AIFC file ('NONE', 'twos', 'sowt', 'fl32'), with every value checked against the file.
struct PlainAudioLayout
{
    enum class Encoding
    {
        unsignedInt, // 8-bit WAV
        signedInt,
        float32
    };

    Encoding encoding = Encoding::signedInt;
    int channels = 0;
    int bytesPerSample = 0;
    bool bigEndian = false;
    double sampleRate = 0.0;
    juce::int64 frames = 0;     // at least 1; all of them lie inside the file
    juce::int64 dataOffset = 0; // of the first frame, from the start of the file
};

inline constexpr int maxPlainAudioChannels = 64;
inline constexpr double minPlainAudioSampleRate = 1000.0;
inline constexpr double maxPlainAudioSampleRate = 1000000.0;

// The layout of the file in these bytes, or nothing for any other file: another container or
// encoding, a chunk that claims more than the file holds, a bit depth other than 8, 16, 24 or
// 32 (32 only for float), no channels or more than maxPlainAudioChannels, a block alignment that
// is not channels x bytes per sample, a sample rate outside the limits above, or no frames.
// Only the format, size and sample chunks are looked at; any other chunk is stepped over.
std::optional<PlainAudioLayout> findPlainAudioLayout (const void* data, size_t size);

// Decodes every frame of the first dest.getNumChannels() channels (at most the file's) into
// dest, which holds layout.frames samples, with the same conversion as the framework's WAV and
// AIFF readers: integers scaled by 1 / 0x7fffffff after being widened to 32 bits, floats copied.
void decodePlainAudio (const void* data, const PlainAudioLayout& layout, juce::AudioBuffer<float>& dest);
} // namespace AmpCore
