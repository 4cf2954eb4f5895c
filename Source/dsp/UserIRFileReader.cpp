/*
 * Loads a user impulse response from an absolute .wav, .aif or .aiff path. readUserIRFile checks
 * the path, reads the whole file under a byte cap and passes the bytes to readUserIRData. That
 * function finds the layout itself, decodes, folds the audio to mono, and rejects data that is too
 * long, non-finite or all zero. Each failure sets a problem code, and every IR-content failure
 * returns an empty IR; on success the IR carries its rate, full path and name.
 */
#include "UserIRFileReader.h"

#include "PlainAudioFile.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"

#include <cmath>
#include <limits>

namespace AmpCore
{
bool hasUserIRFileExtension (const juce::String& path)
{
    const auto ext = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
    // Extensions compare case-insensitively, so .WAV and .Aiff pass.
    return ext.equalsIgnoreCase (".wav") || ext.equalsIgnoreCase (".aif") || ext.equalsIgnoreCase (".aiff");
}

juce::String userIRNameFromPath (const juce::String& path)
{
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = fileName.lastIndexOfChar ('.');
    // Only a dot after the first character ends the name: a.b.wav gives a.b, while .wav stays
    // .wav.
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

    // A path too long to open is a missing file.
    const auto file = kestrum::platform::fileForStoredPath (path);
    // Whenever no bytes come back, the problem is badSize.
    const auto data = file ? kestrum::platform::readWholeRegularFile (*file, limits.maxFileBytes) : std::nullopt;
    if (! data)
    {
        result.problem = UserIRFileProblem::badSize;
        return result;
    }

    result = readUserIRData (*data, limits);
    if (result.problem == UserIRFileProblem::none)
    {
        // The name comes from the resolved full path, not from the path given.
        result.ir.path = file->getFullPathName();
        result.ir.name = userIRNameFromPath (result.ir.path);
    }
    return result;
}

UserIRFileReadResult readUserIRData (const juce::MemoryBlock& data, const UserIRFileLimits& limits)
{
    UserIRFileReadResult result;
    result.bytesRead = (juce::int64) data.getSize();
    // Every early return below without its own code reports unreadable.
    result.problem = UserIRFileProblem::unreadable;

    // The framework's readers trust their headers, so the file is walked and decoded here.
    const auto layout = findPlainAudioLayout (data.getData(), data.getSize());
    // A frame count past int range can't size the buffer.
    if (! layout || layout->frames > std::numeric_limits<int>::max())
        return result;

    const auto length = layout->frames;
    const auto rate = layout->sampleRate;
    // For example, 96000 frames at 48 kHz is 2 s.
    if ((double) length / rate > limits.maxSeconds)
    {
        result.problem = UserIRFileProblem::tooLong;
        return result;
    }

    const auto numSamples = (int) length;
    // With two channels read, they are averaged: 0.8 and -0.2 give 0.3.
    const int readChannels = layout->channels > 1 ? 2 : 1;
    juce::AudioBuffer<float> read (readChannels, numSamples);
    decodePlainAudio (data.getData(), *layout, read);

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
    // lo and hi start at 0, so both staying 0 means every sample is zero.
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
