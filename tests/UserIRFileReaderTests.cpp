#include "dsp/UserIRFileReader.h"
#include "dsp/UserIRRestoreLoader.h"
#include "platform/PlatformFiles.h"
#include "support/CraftedIRFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sys/stat.h>

using namespace AmpCore;

namespace
{
// Writes real WAV/AIFF files with JUCE's writers, then lets a test damage them byte by byte.
class UserIRFiles : public ::testing::Test
{
protected:
    juce::File folder = juce::File::createTempFile ("kestrum-irs");

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate = 48000.0,
                      int bits = 24, bool aiff = false)
    {
        auto file = folder.getChildFile (name);
        file.deleteFile();
        std::unique_ptr<juce::AudioFormat> format;
        if (aiff)
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer == nullptr)
            return file;
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    static juce::AudioBuffer<float> decay (int channels, int length)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, 0.8f * std::exp (-0.01f * (float) i) * (ch == 0 ? 1.0f : 0.5f));
        return b;
    }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock m;
        f.loadFileAsData (m);
        return m;
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }

    // Position of a four-letter chunk id in a RIFF file.
    static size_t chunkAt (const juce::MemoryBlock& m, const char* id)
    {
        const auto* p = static_cast<const char*> (m.getData());
        for (size_t i = 12; i + 4 <= m.getSize(); ++i)
            if (std::memcmp (p + i, id, 4) == 0)
                return i;
        return 0;
    }

    static void putLE32 (juce::MemoryBlock& m, size_t at, juce::uint32 v)
    {
        auto* p = static_cast<juce::uint8*> (m.getData()) + at;
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (v >> (8 * i));
    }

    // A plain PCM WAV file with a sine-ish ramp in every sample.
    static juce::MemoryBlock rawWav (juce::uint32 channels, juce::uint32 bits, juce::uint32 rate, juce::uint32 frames)
    {
        const auto blockAlign = channels * bits / 8;
        const auto dataBytes = blockAlign * frames;
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt ((int) rate);
        out.writeInt ((int) (rate * blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        for (juce::uint32 i = 0; i < dataBytes; ++i)
            out.writeByte ((char) (i * 7));
        return out.getMemoryBlock();
    }
};
} // namespace

TEST_F (UserIRFiles, ReadsMonoStereoAndAiffIntoOneChannel)
{
    const auto mono = write ("Bright Cab.wav", decay (1, 400), 44100.0);
    const auto stereo = write ("Wide.WAV", decay (2, 300), 96000.0, 32);
    const auto aiff = write ("Room.aiff", decay (1, 200), 48000.0, 16, true);

    auto a = readUserIRFile (mono.getFullPathName());
    ASSERT_EQ (a.problem, UserIRFileProblem::none);
    EXPECT_EQ (a.ir.name, "Bright Cab");
    EXPECT_EQ (a.ir.path, mono.getFullPathName());
    EXPECT_EQ (a.ir.sampleRate, 44100.0);
    EXPECT_EQ (a.ir.samples.getNumChannels(), 1);
    EXPECT_EQ (a.ir.samples.getNumSamples(), 400);
    EXPECT_NEAR (a.ir.samples.getSample (0, 0), 0.8f, 1.0e-4f);

    auto b = readUserIRFile (stereo.getFullPathName());
    ASSERT_EQ (b.problem, UserIRFileProblem::none);
    EXPECT_EQ (b.ir.samples.getNumChannels(), 1);
    EXPECT_NEAR (b.ir.samples.getSample (0, 0), (0.8f + 0.4f) * 0.5f, 1.0e-5f);
    EXPECT_EQ (b.ir.sampleRate, 96000.0);

    auto c = readUserIRFile (aiff.getFullPathName());
    ASSERT_EQ (c.problem, UserIRFileProblem::none);
    EXPECT_EQ (c.ir.name, "Room");
}

TEST_F (UserIRFiles, RefusesPathsThatAreNoAudioFiles)
{
    const auto good = write ("ok.wav", decay (1, 64));
    folder.getChildFile ("folder.wav").createDirectory();
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    // Doubled "/" in front of the file's own path, as long as the system opens and one byte more.
    const auto padded = [&good] (int bytes)
    { return juce::String::repeatedString ("/", bytes - (int) good.getFullPathName().getNumBytesAsUTF8()) + good.getFullPathName(); };

    struct Case { juce::String path; UserIRFileProblem expected; };
    const Case cases[] = {
        { "", UserIRFileProblem::notAnAudioFilePath },
        { "ok.wav", UserIRFileProblem::notAnAudioFilePath },                 // relative
        { "~/ok.wav", UserIRFileProblem::notAnAudioFilePath },               // not absolute either
        { text.getFullPathName(), UserIRFileProblem::notAnAudioFilePath },
        { folder.getChildFile ("missing.wav").getFullPathName(), UserIRFileProblem::badSize },
        { folder.getChildFile ("folder.wav").getFullPathName(), UserIRFileProblem::badSize },
        { fifo.getFullPathName(), UserIRFileProblem::badSize },              // must not block
        { "/dev/zero.wav", UserIRFileProblem::badSize },
        { good.getFullPathName(), UserIRFileProblem::none },
        { padded (kestrum::platform::maxPathBytes), UserIRFileProblem::none },
        { padded (kestrum::platform::maxPathBytes + 1), UserIRFileProblem::badSize }, // too long to name a file
    };

    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (readUserIRFile (c.path).problem, c.expected) << c.path;
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << c.path;
    }
}

TEST_F (UserIRFiles, RefusesDamagedAndLyingFiles)
{
    const auto source = write ("src.wav", decay (1, 1000), 48000.0, 16);
    const auto original = bytesOf (source);
    const auto dataChunk = chunkAt (original, "data");
    const auto fmtChunk = chunkAt (original, "fmt ");
    ASSERT_GT (dataChunk, 0u);
    ASSERT_GT (fmtChunk, 0u);

    // Cut off the second half of the samples: the header still claims all of them.
    juce::MemoryBlock truncated (original.getData(), original.getSize() - 1000);
    // A data chunk that claims a thousand times the samples the file holds.
    auto lying = original;
    putLE32 (lying, dataChunk + 4, 2000u * 1000u);
    // 65,535 and 4,000 channels of 16 bits, two whole frames: wider than the reader can step through.
    const auto manyChannels = rawWav (65535, 16, 48000, 2);
    const auto wideFrames = rawWav (4000, 16, 48000, 2);
    // An extra chunk in front of the data that claims four gigabytes.
    juce::MemoryBlock hugeChunk (original.getData(), dataChunk);
    const char smpl[8] = { 's', 'm', 'p', 'l', '\xf0', '\xff', '\xff', '\xff' };
    hugeChunk.append (smpl, 8);
    hugeChunk.append (static_cast<const char*> (original.getData()) + dataChunk, original.getSize() - dataChunk);
    // Header only.
    juce::MemoryBlock headerOnly (original.getData(), dataChunk + 8);

    const std::pair<const char*, juce::MemoryBlock*> cases[] = {
        { "truncated.wav", &truncated }, { "lying.wav", &lying }, { "channels.wav", const_cast<juce::MemoryBlock*> (&manyChannels) },
        { "wide.wav", const_cast<juce::MemoryBlock*> (&wideFrames) },
        { "chunk.wav", &hugeChunk }, { "header.wav", &headerOnly },
    };
    for (const auto& [name, bytes] : cases)
    {
        const auto file = writeBytes (name, *bytes);
        const auto start = std::chrono::steady_clock::now();
        const auto read = readUserIRFile (file.getFullPathName());
        EXPECT_NE (read.problem, UserIRFileProblem::none) << name;
        EXPECT_EQ (read.ir.samples.getNumSamples(), 0) << name;
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << name;
    }
}

TEST_F (UserIRFiles, RefusesNonFiniteSilentTooLongAndTooLarge)
{
    auto withNaN = decay (1, 100);
    withNaN.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());
    auto withInf = decay (2, 100);
    withInf.setSample (1, 10, std::numeric_limits<float>::infinity());
    auto opposite = decay (2, 100);
    for (int i = 0; i < 100; ++i)
        opposite.setSample (1, i, -opposite.getSample (0, i));
    juce::AudioBuffer<float> silence (1, 100);
    silence.clear();

    EXPECT_EQ (readUserIRFile (write ("nan.wav", withNaN, 48000.0, 32).getFullPathName()).problem, UserIRFileProblem::nonFinite);
    EXPECT_EQ (readUserIRFile (write ("inf.wav", withInf, 48000.0, 32).getFullPathName()).problem, UserIRFileProblem::nonFinite);
    EXPECT_EQ (readUserIRFile (write ("opposite.wav", opposite, 48000.0, 32).getFullPathName()).problem, UserIRFileProblem::silent);
    EXPECT_EQ (readUserIRFile (write ("silence.wav", silence).getFullPathName()).problem, UserIRFileProblem::silent);

    // 3.0 s exactly passes, one sample more does not (a low rate keeps the files small).
    const auto exact = write ("exact.wav", decay (1, 3000), 1000.0, 16);
    const auto longer = write ("longer.wav", decay (1, 3001), 1000.0, 16);
    EXPECT_EQ (readUserIRFile (exact.getFullPathName()).problem, UserIRFileProblem::none);
    EXPECT_EQ (readUserIRFile (longer.getFullPathName()).problem, UserIRFileProblem::tooLong);

    UserIRFileLimits limits;
    limits.maxFileBytes = exact.getSize();
    EXPECT_EQ (readUserIRFile (exact.getFullPathName(), limits).problem, UserIRFileProblem::none);
    limits.maxFileBytes = exact.getSize() - 1;
    EXPECT_EQ (readUserIRFile (exact.getFullPathName(), limits).problem, UserIRFileProblem::badSize);
}

// A state's list is outside input: a file listed a thousand times is read and kept once, and
// the entry cap counts every entry, kept or not.
TEST_F (UserIRFiles, RestoreLoaderKeepsOrderReadsEachFileOnceAndKeepsTheLimits)
{
    const auto aFile = write ("a.wav", decay (1, 100));
    const auto bFile = write ("b.wav", decay (1, 200));
    const auto a = aFile.getFullPathName(), b = bFile.getFullPathName();
    const auto missing = folder.getChildFile ("gone.wav").getFullPathName();

    auto all = loadUserIRFiles (juce::StringArray { b, missing, a, b });
    ASSERT_EQ (all.irs.size(), 2u);
    EXPECT_EQ (all.loadedPaths, (juce::StringArray { b, a }));
    EXPECT_EQ (all.irs[1].name, "a");

    juce::StringArray repeated;
    for (int i = 0; i < 1000; ++i)
        repeated.add (a);
    repeated.add (b);
    UserIRFileLimits readBoth;
    readBoth.maxFiles = 2000;
    readBoth.maxReadBytes = aFile.getSize() + bFile.getSize();
    EXPECT_EQ (loadUserIRFiles (repeated, readBoth).loadedPaths, (juce::StringArray { a, b }));
    readBoth.maxReadBytes = aFile.getSize();
    EXPECT_EQ (loadUserIRFiles (repeated, readBoth).loadedPaths, (juce::StringArray { a }));

    UserIRFileLimits twoEntries;
    twoEntries.maxFiles = 2;
    EXPECT_EQ (loadUserIRFiles (juce::StringArray { missing, a, b }, twoEntries).loadedPaths, (juce::StringArray { a }));
    EXPECT_EQ (loadUserIRFiles (repeated, twoEntries).loadedPaths, (juce::StringArray { a }));

    UserIRFileLimits memory;
    memory.maxTotalBytes = 4 * 250; // room for a (100) but not for b (200) after it
    EXPECT_EQ (loadUserIRFiles (juce::StringArray { a, b, a }, memory).loadedPaths, (juce::StringArray { a }));
}

namespace
{
namespace crafted = kestrum::test::crafted;

// The mono record that the framework's own WAV and AIFF readers made of a file before our reader
// replaced them: only ever handed sound files here.
struct FrameworkRead
{
    bool ok = false;
    double rate = 0.0;
    juce::AudioBuffer<float> mono;
};

FrameworkRead readWithTheFramework (const juce::MemoryBlock& bytes)
{
    FrameworkRead result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    if (reader == nullptr || reader->lengthInSamples < 1)
        return result;

    const auto n = (int) reader->lengthInSamples;
    const int channels = reader->numChannels > 1 ? 2 : 1;
    juce::AudioBuffer<float> read (channels, n);
    if (! reader->read (read.getArrayOfWritePointers(), channels, 0, n))
        return result;
    result.mono.setSize (1, n);
    result.mono.copyFrom (0, 0, read, 0, 0, n);
    if (channels == 2)
    {
        result.mono.addFrom (0, 0, read, 1, 0, n);
        result.mono.applyGain (0.5f);
    }
    result.rate = reader->sampleRate;
    result.ok = true;
    return result;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return a.getNumChannels() == 1 && b.getNumChannels() == 1 && a.getNumSamples() == b.getNumSamples()
           && std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}

// Every bit pattern of the integer depths; finite floats of every magnitude, signed zeros and
// subnormals included, for the float ones.
juce::MemoryBlock randomSamples (juce::Random& random, size_t numBytes, bool floats, bool bigEndian)
{
    juce::MemoryBlock block (numBytes);
    auto* p = static_cast<juce::uint8*> (block.getData());
    for (size_t i = 0; i < numBytes; ++i)
        p[i] = (juce::uint8) random.nextInt (256);
    if (floats)
        for (size_t i = 0; i + 4 <= numBytes; i += 4)
        {
            auto* exponentByte = p + i + (bigEndian ? 0 : 3);
            if ((*exponentByte & 0x7f) == 0x7f) // an exponent of all ones is not finite
                *exponentByte &= 0xbf;
        }
    return block;
}

// The position of the first sample of a WAV's data chunk or an AIFF's sound chunk.
size_t firstSampleAt (const juce::MemoryBlock& m, bool aiff)
{
    const auto* p = static_cast<const char*> (m.getData());
    for (size_t i = 12; i + 4 <= m.getSize(); ++i)
        if (std::memcmp (p + i, aiff ? "SSND" : "data", 4) == 0)
            return i + (aiff ? 16 : 8);
    return 0;
}
} // namespace

// Every file the framework's readers decoded still reads with the same samples, bit for bit, and
// the same rate: the framework's own writers at each depth and channel count (with their
// samples then replaced by random bytes), and the encodings only other programs write.
TEST_F (UserIRFiles, DecodesLikeTheFrameworkReadersAtEveryDepthAndLayout)
{
    juce::Random random (44);
    struct Made { juce::String what; juce::MemoryBlock bytes; int riffTwin = -1; };
    std::vector<Made> files;

    const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0, 192000.0 };
    int rateIndex = 0;
    for (const bool aiff : { false, true })
        for (const int bits : { 8, 16, 24, 32 })
            for (const int channels : { 1, 2, 3, 6, 10 })
            {
                if (aiff && bits == 32)
                    continue; // the framework's AIFF writer has no 32-bit form
                const auto rate = rates[rateIndex++ % 5];
                juce::AudioBuffer<float> audio (channels, 301);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 301; ++i)
                        audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
                const auto what = juce::String (aiff ? "aiff " : "wav ") + juce::String (bits) + " bits " + juce::String (channels) + " ch";
                auto bytes = bytesOf (write ("w.bin", audio, rate, bits, aiff));
                files.push_back ({ what, bytes });

                const auto at = firstSampleAt (bytes, aiff);
                ASSERT_GT (at, 0u) << what;
                const auto count = (size_t) (301 * channels * bits / 8);
                ASSERT_LE (at + count, bytes.getSize()) << what;
                const auto noise = randomSamples (random, count, ! aiff && bits == 32, aiff);
                bytes.copyFrom (noise.getData(), (int) at, count);
                files.push_back ({ what + ", random bytes", bytes });

                if (! aiff && channels <= 3)
                {
                    // The same chunks in an RF64 container, the data size in its ds64 chunk, and
                    // the container's size there true, counting the whole file as some writers
                    // count it, or far past the end; the RIFF file with its own size so loose.
                    const auto riffTwin = (int) files.size() - 1;
                    const auto* data = static_cast<const char*> (bytes.getData());
                    juce::MemoryBlock chunks (data + 12, bytes.getSize() - 12);
                    putLE32 (chunks, at - 4 - 12, 0xffffffffu);
                    const auto trueSize = (juce::int64) (4 + 36 + chunks.getSize());
                    for (const auto riffSize : { trueSize, trueSize + 8, (juce::int64) 1 << 40 })
                        files.push_back ({ what + ", RF64 sized " + juce::String (riffSize), crafted::rf64 (chunks, count, riffSize), riffTwin });
                    auto loose = bytes;
                    putLE32 (loose, 4, (juce::uint32) bytes.getSize());
                    files.push_back ({ what + ", RIFF sized as the whole file", loose, riffTwin });
                }
            }

    // What the framework's writers never write: 32-bit integer WAV, and the AIFF-C encodings.
    for (const int channels : { 1, 2, 3 })
    {
        const auto count = (size_t) (173 * channels * 4);
        files.push_back ({ "wav 32-bit integer " + juce::String (channels) + " ch",
                           crafted::riff (crafted::bytes ({ crafted::chunk ("fmt ", crafted::wavFormat (1, channels, 44100, 32)),
                                                            crafted::chunk ("data", randomSamples (random, count, false, false)) })) });
        for (const auto* type : { "NONE", "twos", "sowt", "fl32", "FL32" })
            for (const int bits : { 8, 16, 24, 32 })
            {
                const bool isFloat = type[0] == 'f' || type[0] == 'F';
                if (isFloat && bits != 32)
                    continue;
                const auto frames = 173;
                const auto samples = randomSamples (random, (size_t) (frames * channels * bits / 8), isFloat, std::strcmp (type, "sowt") != 0);
                files.push_back ({ juce::String ("aifc ") + type + " " + juce::String (bits) + " bits " + juce::String (channels) + " ch",
                                   crafted::form ("AIFC", crafted::bytes ({ crafted::chunk ("COMM", crafted::aiffFormat (channels, frames, bits, crafted::extendedRate (88200), type), true),
                                                                            crafted::chunk ("SSND", crafted::aiffSamples (samples), true) })) });
            }
        files.push_back ({ "aiff 32 bits " + juce::String (channels) + " ch",
                           crafted::form ("AIFF", crafted::bytes ({ crafted::chunk ("COMM", crafted::aiffFormat (channels, 99, 32, crafted::extendedRate (32000)), true),
                                                                    crafted::chunk ("SSND", crafted::aiffSamples (randomSamples (random, (size_t) (99 * channels * 4), false, true)), true) })) });
    }

    for (const auto& [what, bytes, riffTwin] : files)
    {
        const auto reference = readWithTheFramework (bytes);
        ASSERT_TRUE (reference.ok) << what;
        const auto ours = readUserIRData (bytes);
        ASSERT_EQ (ours.problem, UserIRFileProblem::none) << what;
        EXPECT_EQ (ours.ir.sampleRate, reference.rate) << what;
        EXPECT_TRUE (sameBits (ours.ir.samples, reference.mono)) << what;
        if (riffTwin >= 0)
            EXPECT_TRUE (sameBits (ours.ir.samples, readUserIRData (files[(size_t) riffTwin].bytes).ir.samples)) << what;
    }
}

// Files that crashed, stalled or poisoned a restore in the framework's readers. Those whose
// samples are sound read as the same file without the hostile chunk; the rest are refused.
TEST_F (UserIRFiles, HostileFilesAreRefusedOrReadWithoutTheirHostileChunk)
{
    const auto sound = readUserIRData (crafted::soundWav());
    ASSERT_EQ (sound.problem, UserIRFileProblem::none);

    juce::StringArray paths, soundPaths;
    for (const auto& file : crafted::hostileFiles())
    {
        const auto path = writeBytes (file.name, file.bytes).getFullPathName();
        paths.add (path);
        const auto read = readUserIRFile (path);
        if (file.soundAudio)
        {
            soundPaths.add (path);
            ASSERT_EQ (read.problem, UserIRFileProblem::none) << file.name;
            EXPECT_TRUE (sameBits (read.ir.samples, sound.ir.samples)) << file.name;
            EXPECT_EQ (read.ir.sampleRate, 48000.0) << file.name;
        }
        else
        {
            EXPECT_EQ (read.problem, UserIRFileProblem::unreadable) << file.name;
            EXPECT_EQ (read.ir.samples.getNumSamples(), 0) << file.name;
        }
    }

    // A restore that names them all carries on and keeps only the sound ones.
    EXPECT_EQ (loadUserIRFiles (paths).loadedPaths, soundPaths);
}

TEST_F (UserIRFiles, RefusesFormatValuesItDoesNotDecode)
{
    ASSERT_EQ (readUserIRData (crafted::soundWav()).problem, UserIRFileProblem::none);
    for (const auto& file : crafted::undecodedFiles())
        EXPECT_EQ (readUserIRData (file.bytes).problem, UserIRFileProblem::unreadable) << file.name;
}
