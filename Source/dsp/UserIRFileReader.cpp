#include "UserIRFileReader.h"

#include "platform/BoundedFileRead.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace AmpCore
{
namespace
{
// JUCE's WAV and AIFF readers copy sample frames through a block of this many bytes and make no
// progress on a wider frame, so such a file would never finish reading.
constexpr juce::int64 readerBlockBytes = 480 * 3 * 4;

juce::uint32 readLE32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

juce::uint32 readBE32 (const juce::uint8* p) noexcept
{
    return (juce::uint32) p[3] | ((juce::uint32) p[2] << 8) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[0] << 24);
}

// Walks the chunks of a RIFF/WAVE or FORM/AIFF container: false when a chunk claims more bytes
// than the file holds (the readers would allocate or seek by that claim). Other data passes.
bool chunkSizesFitTheFile (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = (juce::int64) data.getSize();
    if (size < 12)
        return true;

    const auto outer = juce::String::createStringFromData (bytes, 4);
    const auto kind = juce::String::createStringFromData (bytes + 8, 4);
    const bool riff = (outer == "RIFF" && kind == "WAVE");
    const bool form = (outer == "FORM" && (kind == "AIFF" || kind == "AIFC"));
    if (! riff && ! form)
        return true;

    juce::int64 pos = 12;
    while (pos + 8 <= size)
    {
        const juce::int64 chunkSize = riff ? readLE32 (bytes + pos + 4) : readBE32 (bytes + pos + 4);
        const juce::int64 bodyStart = pos + 8;
        if (chunkSize > size - bodyStart)
            return false;
        pos = bodyStart + chunkSize + (chunkSize & 1);
    }
    return true;
}

std::unique_ptr<juce::AudioFormatReader> createReader (const juce::MemoryBlock& data)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (data, false);
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns it now; on failure it stays ours
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }
    return {};
}
} // namespace

bool hasUserIRFileExtension (const juce::String& path)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
    return ext.equalsIgnoreCase (".wav") || ext.equalsIgnoreCase (".aif") || ext.equalsIgnoreCase (".aiff");
}

juce::String userIRNameFromPath (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

UserIRFileReadResult readUserIRFile (const juce::String& path, const UserIRFileLimits& limits)
{
    UserIRFileReadResult result;
    if (! path.startsWithChar ('/') || ! hasUserIRFileExtension (path))
    {
        result.problem = UserIRFileProblem::notAnAudioFilePath;
        return result;
    }

    const auto file = juce::File (path);
    const auto data = kestrum::platform::readWholeRegularFile (file, limits.maxFileBytes);
    if (! data)
    {
        result.problem = UserIRFileProblem::badSize;
        return result;
    }

    result = readUserIRData (*data, limits);
    if (result.problem == UserIRFileProblem::none)
    {
        result.ir.path = file.getFullPathName();
        result.ir.name = userIRNameFromPath (result.ir.path);
    }
    return result;
}

UserIRFileReadResult readUserIRData (const juce::MemoryBlock& data, const UserIRFileLimits& limits)
{
    UserIRFileReadResult result;
    result.bytesRead = (juce::int64) data.getSize();
    result.problem = UserIRFileProblem::unreadable;
    if (! chunkSizesFitTheFile (data))
        return result;

    auto reader = createReader (data);
    if (reader == nullptr)
        return result;

    const auto channels = (juce::int64) reader->numChannels;
    const auto bits = (juce::int64) reader->bitsPerSample;
    const auto length = reader->lengthInSamples;
    const auto rate = reader->sampleRate;
    if (! (rate > 0.0) || ! std::isfinite (rate) || channels < 1 || length < 1 || bits < 1)
        return result;

    // The header must not promise more sample data than the file holds.
    const auto fileBytes = (juce::int64) data.getSize();
    const auto frameBytes = channels * ((bits + 7) / 8);
    if (length > fileBytes || frameBytes > readerBlockBytes || length * frameBytes > fileBytes)
        return result;

    if ((double) length / rate > limits.maxSeconds)
    {
        result.problem = UserIRFileProblem::tooLong;
        return result;
    }

    const auto numSamples = (int) length;
    const int readChannels = channels > 1 ? 2 : 1;
    juce::AudioBuffer<float> read (readChannels, numSamples);
    if (! reader->read (read.getArrayOfWritePointers(), readChannels, 0, numSamples))
        return result;

    auto& ir = result.ir;
    ir.samples.setSize (1, numSamples);
    ir.samples.copyFrom (0, 0, read, 0, 0, numSamples);
    if (readChannels == 2)
    {
        ir.samples.addFrom (0, 0, read, 1, 0, numSamples);
        ir.samples.applyGain (0.5f);
    }

    const auto* mono = ir.samples.getReadPointer (0);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (mono[i]))
        {
            result.problem = UserIRFileProblem::nonFinite;
            ir = {};
            return result;
        }
        lo = juce::jmin (lo, mono[i]);
        hi = juce::jmax (hi, mono[i]);
    }
    if (lo == 0.0f && hi == 0.0f)
    {
        result.problem = UserIRFileProblem::silent;
        ir = {};
        return result;
    }

    ir.sampleRate = rate;
    result.problem = UserIRFileProblem::none;
    return result;
}
} // namespace AmpCore
