// Fitting the header of a take's file to what it holds, for files past RIFF's 4 GiB: sparse files
// stand in for hours of audio.
#include "Standalone/WavDataLength.h"
#include "support/FailingFileWrites.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace juce::kestrum_standalone;

namespace
{
constexpr juce::int64 riffMaximum = 0xffffffffLL;
constexpr int marker = 0x123456; // the last whole frame's first channel; the others hold its negation

struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("long-takes");
};

bool growSparse (const juce::File& file, juce::int64 size)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return false;
    const auto ok = ::ftruncate (fd, (off_t) size) == 0;
    ::close (fd);
    return ok;
}

bool writeAt (const juce::File& file, juce::int64 at, const void* data, size_t size)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    if (fd < 0)
        return false;
    const auto ok = ::pwrite (fd, data, size, (off_t) at) == (ssize_t) size;
    ::close (fd);
    return ok;
}

juce::MemoryBlock readHead (const juce::File& file, int bytes)
{
    juce::MemoryBlock head;
    juce::FileInputStream in (file);
    in.readIntoMemoryBlock (head, bytes);
    return head;
}

int readIntAt (const juce::File& file, juce::int64 at)
{
    juce::FileInputStream in (file);
    in.setPosition (at);
    return in.readInt();
}

// The format chunk's body as the WAV writer writes it for an RF64 file of two 24-bit channels.
juce::MemoryBlock extensibleStereoFormat()
{
    juce::MemoryOutputStream m;
    m.writeShort ((short) 0xfffe); m.writeShort (2); m.writeInt (48000); m.writeInt (48000 * 6); m.writeShort (6);
    m.writeShort (24); m.writeShort (22); m.writeShort (24); m.writeInt (0);
    const juce::uint8 pcm[] = { 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    m.write (pcm, sizeof (pcm));
    return m.getMemoryBlock();
}

// The 104 bytes before the audio of the WAV writer's RF64 file: "ds64" first with the RIFF and
// data sizes and a zero sample count and table, then the extensible format, then "data" sized -1.
juce::MemoryBlock rf64Head (const juce::MemoryBlock& format, juce::int64 fileSize, juce::int64 dataBytes)
{
    juce::MemoryOutputStream m;
    m.write ("RF64", 4); m.writeInt (-1); m.write ("WAVE", 4);
    m.write ("ds64", 4); m.writeInt (28); m.writeInt64 (fileSize - 8); m.writeInt64 (dataBytes); m.writeRepeatedByte (0, 12);
    m.write ("fmt ", 4); m.writeInt (40); m << format;
    m.write ("data", 4); m.writeInt (-1);
    return m.getMemoryBlock();
}

enum class Kind { writersStereo, writersQuad, riffWithoutRoom, rf64 };

// A file as the kind's header starts it, holding ten frames and claiming them; its data start,
// its frame size and, for the writer's files, its format chunk.
struct Start
{
    juce::int64 dataStart = 0;
    int blockAlign = 0;
    juce::MemoryBlock format;
};

Start writeStart (const juce::File& file, Kind kind)
{
    Start start;
    if (kind == Kind::writersStereo || kind == Kind::writersQuad)
    {
        const auto layout = kind == Kind::writersStereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::quadraphonic();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, layout, 24, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        juce::AudioBuffer<float> silence (layout.size(), 10);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, 10);
        writer.reset();

        start.dataStart = 104;
        start.blockAlign = 3 * layout.size();
        // The writer's RIFF file holds a plain format for stereo, which its RF64 files make
        // extensible, and the extensible one of its RF64 files for quad (after a 28-byte JUNK).
        if (kind == Kind::writersStereo)
            start.format = extensibleStereoFormat();
        else
            start.format.append (static_cast<const char*> (readHead (file, 104).getData()) + 48 + 8, 40);
        return start;
    }

    juce::MemoryOutputStream m;
    if (kind == Kind::rf64)
    {
        start.format = extensibleStereoFormat();
        m << rf64Head (start.format, 104 + 60, 60);
    }
    else
    {
        m.write ("RIFF", 4); m.writeInt (36 + 60); m.write ("WAVE", 4);
        m.write ("fmt ", 4); m.writeInt (16); m.writeShort (1); m.writeShort (2); m.writeInt (48000); m.writeInt (48000 * 6);
        m.writeShort (6); m.writeShort (24);
        m.write ("data", 4); m.writeInt (60);
    }
    m.writeRepeatedByte (0, 60);
    file.replaceWithData (m.getData(), m.getDataSize());
    start.dataStart = kind == Kind::rf64 ? 104 : 44;
    start.blockAlign = 6;
    return start;
}
} // namespace

// Hours of audio after the header: a take past 4 GiB keeps every whole frame, as RF64 where the
// writer reserved room for its header, and its whole length where nothing was reserved.
TEST (WavDataLength, TakesAroundRiffsLimitKeepEveryWholeFrame)
{
    TempFolder temp;
    {
        const auto probe = temp.folder.getChildFile ("probe");
        if (! growSparse (probe, 5LL << 30) || probe.getSize() != (5LL << 30))
            GTEST_SKIP() << "this file system refuses a sparse 5 GiB file";
        probe.deleteFile();
    }

    // closedWhole: the writer counted all of it, as it does when a take just short of 4 GiB stops,
    // and its RIFF size, which adds the header to the audio, wrapped past 32 bits.
    struct Case { const char* what; Kind kind; bool overRiffLimit; bool closedWhole; };
    const Case cases[] = {
        { "writer's stereo file, at RIFF's limit", Kind::writersStereo, false, false },
        { "writer's stereo file, past RIFF's limit", Kind::writersStereo, true, false },
        { "writer's stereo file closed just short of 4 GiB", Kind::writersStereo, true, true },
        { "writer's quad file, past RIFF's limit", Kind::writersQuad, true, false },
        { "RIFF without room, at RIFF's limit", Kind::riffWithoutRoom, false, false },
        { "RIFF without room, past RIFF's limit", Kind::riffWithoutRoom, true, false },
        { "already RF64, at RIFF's limit", Kind::rf64, false, false },
        { "already RF64, past RIFF's limit", Kind::rf64, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile ("take.wav");
        file.deleteFile();
        const auto start = writeStart (file, c.kind);
        ASSERT_GT (start.blockAlign, 0);

        // The most whole frames a RIFF size counts after this header, with room for a pad byte.
        const auto riffLimit = (riffMaximum - (start.dataStart - 8) - 1) / start.blockAlign;
        const auto frames = c.closedWhole ? riffLimit + 4 : c.overRiffLimit ? riffLimit + 1 : riffLimit;
        const auto grownSize = start.dataStart + frames * start.blockAlign + (c.closedWhole ? 0 : 2); // and part of a frame
        if (c.closedWhole)
        {
            const auto dataBytes = frames * start.blockAlign;
            ASSERT_LT (dataBytes, 1LL << 32);
            const juce::uint32 sizes[] = { (juce::uint32) (start.dataStart - 8 + dataBytes), (juce::uint32) dataBytes };
            ASSERT_LT (sizes[0], 1000u) << "the RIFF size wraps";
            ASSERT_TRUE (writeAt (file, 4, &sizes[0], 4));
            ASSERT_TRUE (writeAt (file, start.dataStart - 4, &sizes[1], 4));
        }

        std::vector<juce::uint8> last ((size_t) start.blockAlign);
        for (size_t b = 0; b < last.size(); ++b)
        {
            const auto value = (b / 3) == 0 ? marker : -marker;
            last[b] = (juce::uint8) (value >> (8 * (b % 3)));
        }
        ASSERT_TRUE (writeAt (file, start.dataStart + (frames - 1) * start.blockAlign, last.data(), last.size()));
        ASSERT_TRUE (growSparse (file, grownSize));

        const auto fitted = fitWavHeaderToContents (file);
        const auto length = readWavDataLength (file);
        ASSERT_TRUE (length.readable);
        EXPECT_EQ (length.presentFrames, frames);

        const auto becomesRf64 = c.kind == Kind::rf64 || (c.overRiffLimit && c.kind != Kind::riffWithoutRoom);
        const auto counted = c.kind == Kind::riffWithoutRoom && c.overRiffLimit ? riffLimit : frames;
        EXPECT_EQ (fitted, counted == frames);
        EXPECT_EQ (length.claimedFrames, counted);
        const auto dataBytes = counted * start.blockAlign;

        if (becomesRf64)
        {
            const auto expected = rf64Head (start.format, start.dataStart + dataBytes, dataBytes);
            const auto head = readHead (file, 104);
            EXPECT_EQ (juce::String::toHexString (head.getData(), (int) head.getSize()),
                       juce::String::toHexString (expected.getData(), (int) expected.getSize()))
                << "the head the writer gives an RF64 file";
        }
        else
        {
            EXPECT_EQ (readIntAt (file, 0), (int) juce::ByteOrder::littleEndianInt ("RIFF"));
            EXPECT_EQ ((juce::uint32) readIntAt (file, 4), (juce::uint32) (start.dataStart - 8 + dataBytes + (dataBytes & 1)));
            EXPECT_EQ ((juce::uint32) readIntAt (file, start.dataStart - 4), (juce::uint32) dataBytes);
        }

        if (c.kind == Kind::riffWithoutRoom && c.overRiffLimit)
            EXPECT_EQ (file.getSize(), grownSize) << "no audio is cut for want of a larger header";
        else
            EXPECT_EQ (file.getSize(), start.dataStart + frames * start.blockAlign) << "only the partial frame goes";

        // The framework's own reader counts every frame and reads the last one where it is.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, counted);
        EXPECT_EQ ((int) reader->numChannels, start.blockAlign / 3);
        if (counted == frames)
        {
            juce::AudioBuffer<float> tail ((int) reader->numChannels, 1);
            ASSERT_TRUE (reader->read (&tail, 0, 1, frames - 1, true, true));
            EXPECT_FLOAT_EQ (tail.getSample (0, 0), (float) marker / 8388608.0f);
            EXPECT_FLOAT_EQ (tail.getSample (1, 0), (float) -marker / 8388608.0f);
        }
    }
}

// The fit rewrites the header in place: a disk that fails after any of its writes must leave a
// header that still reads as a whole RIFF or a whole RF64 file, not the take lost to a mix.
TEST (WavDataLength, AFitCutShortByAFailingDiskLeavesAWholeHeader)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("take.wav");
    const auto start = writeStart (file, Kind::writersStereo);
    ASSERT_GT (start.blockAlign, 0);
    const auto head = readHead (file, (int) start.dataStart);
    const auto frames = (riffMaximum - (start.dataStart - 8) - 1) / start.blockAlign + 1;
    const auto grownSize = start.dataStart + frames * start.blockAlign + 2;
    if (! growSparse (file, grownSize) || file.getSize() != grownSize)
        GTEST_SKIP() << "this file system refuses a sparse 4 GiB file";

    for (int landed = 0; landed < 16; ++landed)
    {
        SCOPED_TRACE ("writes that landed: " + std::to_string (landed));
        ASSERT_TRUE (writeAt (file, 0, head.getData(), head.getSize()));
        ASSERT_TRUE (growSparse (file, grownSize));

        bool fitted = false;
        int tried = 0;
        {
            kestrum::test::ScopedFailingFileWrites failing (file.getFullPathName().toRawUTF8(), landed);
            if (! failing.isActive())
                GTEST_SKIP() << "write() is not interposed in this build";
            fitted = fitWavHeaderToContents (file);
            tried = failing.writesTried();
        }

        const auto length = readWavDataLength (file);
        ASSERT_TRUE (length.readable);
        EXPECT_LE (length.claimedFrames, length.presentFrames);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_GE (reader->lengthInSamples, 10) << "at least what the header counted before";

        if (tried <= landed)
        {
            EXPECT_TRUE (fitted);
            EXPECT_EQ (reader->lengthInSamples, frames);
            return;
        }
        EXPECT_FALSE (fitted);
    }
    FAIL() << "the fit never finished";
}
