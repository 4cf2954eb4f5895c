#include "Standalone/FailureTrackingOutputStream.h"
#include "Standalone/RecordingFiles.h"
#include "Standalone/WavDataLength.h"
#include "support/StandaloneHolderRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace juce::kestrum_standalone;
using kestrum::test::StandaloneHolderRig;
using kestrum::test::readWav;
using kestrum::test::runMessageLoopUntil;
using kestrum::platform::WriteFailure;

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("takes");
};

// A live holder that reports what the recorder tells the window.
struct RecorderRig : StandaloneHolderRig
{
    RecorderRig()
    {
        auto& h = create();
        h.onRecordingSaved = [this] (int take) { saved.add (take); };
        h.onRecordingError = [this] (const juce::String& text) { errors.add (text); };
        h.onShowMessage = [this] (const juce::String& title, const juce::String& text) { notes.add (title + ": " + text); };
        h.getMuteInputValue() = false;
        // The factory default loads on the processor's first timer tick and sets the limiter as
        // it stores it: let that happen before a test sets the limiter itself.
        auto* processor = dynamic_cast<KestrumAmpAudioProcessor*> (h.processor.get());
        runMessageLoopUntil ([processor] { return processor->defaultPresetTried.load(); }, 5000);
        kestrum::test::deliverPostedMessages(); // the holder hears of the mute Value asynchronously
    }

    // Pumps tone blocks and remembers what went in and what came out.
    void pumpBlocks (int count, int blockSize = 128)
    {
        for (int b = 0; b < count; ++b)
        {
            auto in = toneBlock (blockIndex++, blockSize);
            auto out = device().pump (in, blockSize);
            inputs.insert (inputs.end(), in[0].begin(), in[0].end());
            for (size_t ch = 0; ch < 2; ++ch)
                outputs[ch].insert (outputs[ch].end(), out[ch].begin(), out[ch].end());
        }
    }

    void waitForOutcome()
    {
        runMessageLoopUntil ([this] { return ! saved.isEmpty() || ! errors.isEmpty(); }, 3000);
        // A second outcome would already be posted (a write failure's stop posts its own): two rounds.
        kestrum::test::deliverPostedMessages();
        kestrum::test::deliverPostedMessages();
    }

    TempFolder takes;
    juce::Array<int> saved;
    juce::StringArray errors;
    juce::StringArray notes;
    int blockIndex = 0;
    std::vector<float> inputs;
    std::vector<float> outputs[2];
};

void expectSamplesEqual (const juce::AudioBuffer<float>& file, int channel, const std::vector<float>& expected)
{
    ASSERT_EQ ((size_t) file.getNumSamples(), expected.size());
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max (worst, (double) std::abs (file.getSample (channel, (int) i) - expected[i]));
    EXPECT_LT (worst, 2.0e-6) << "channel " << channel; // 24-bit quantisation
}
} // namespace

TEST (Recorder, WritesTheDryInputAndTheProcessedOutputSampleAligned)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    ASSERT_FALSE (rig.safeModeOn());

    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    EXPECT_TRUE (rig.safeModeOn()) << "the limiter protects the take";
    rig.pumpBlocks (30);

    // Muting mid-take: the dry file keeps the real input, the output file what the processor made.
    holder.getMuteInputValue() = true;
    kestrum::test::deliverPostedMessages();
    rig.pumpBlocks (10);
    // A block longer than anything prepared is written whole.
    rig.pumpBlocks (1, 20000);

    holder.stopRecording (true, {});
    rig.waitForOutcome();
    EXPECT_EQ (rig.saved, juce::Array<int> { 1 });
    EXPECT_TRUE (rig.errors.isEmpty());
    EXPECT_FALSE (rig.safeModeOn()) << "the limiter goes back off after the take";
    EXPECT_FALSE ((bool) holder.getRecordingValue().getValue());

    const auto di = readWav (rig.takes.folder.getChildFile ("Kestrum Rec 1 DI.wav"));
    const auto amp = readWav (rig.takes.folder.getChildFile ("Kestrum Rec 1 Amp.wav"));
    EXPECT_EQ (di.bitsPerSample, 24);
    EXPECT_EQ (amp.bitsPerSample, 24);
    EXPECT_EQ (di.sampleRate, 48000.0);
    EXPECT_EQ (di.samples.getNumChannels(), 1);
    EXPECT_EQ (amp.samples.getNumChannels(), 2);
    expectSamplesEqual (di.samples, 0, rig.inputs);
    expectSamplesEqual (amp.samples, 0, rig.outputs[0]);
    expectSamplesEqual (amp.samples, 1, rig.outputs[1]);

    // Starting with the limiter already on leaves it on.
    rig.safeMode().setValueNotifyingHost (1.0f);
    holder.getMuteInputValue() = false;
    kestrum::test::deliverPostedMessages();
    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    EXPECT_EQ (holder.getCurrentTakeNumber(), 2);
    holder.stopRecording (true, {});
    EXPECT_TRUE (rig.safeModeOn());
}

TEST (Recorder, NumbersTakesByTheLowestNameNothingHolds)
{
    struct Case { juce::StringArray files, folders, danglingLinks; int expected; };
    const Case cases[] = {
        { {}, {}, {}, 1 },
        { { "Kestrum Rec 1 DI.wav" }, {}, {}, 2 },
        { { "Kestrum Rec 1 DI.wav", "Kestrum Rec 1 Amp.wav", "Kestrum Rec 3 Amp.wav" }, {}, {}, 2 },
        { { "Kestrum Rec 01 DI.wav", "Kestrum Rec 2 DI.WAV.bak" }, {}, {}, 1 },
        // A folder or a dangling link holding a take's name blocks that number, not every start.
        { {}, { "Kestrum Rec 1 DI.wav" }, {}, 2 },
        { { "Kestrum Rec 2 DI.wav" }, {}, { "Kestrum Rec 1 Amp.wav" }, 3 },
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        for (auto& f : c.files)
            temp.folder.getChildFile (f).create();
        for (auto& f : c.folders)
            temp.folder.getChildFile (f).createDirectory();
        for (auto& f : c.danglingLinks)
            temp.folder.getChildFile ("nowhere").createSymbolicLink (temp.folder.getChildFile (f), true);
        EXPECT_EQ (findNextRecordingNumber (temp.folder), c.expected) << c.files.joinIntoString (",");
    }

    RecorderRig rig;
    rig.takes.folder.getChildFile ("Kestrum Rec 1 Amp.wav").createDirectory();
    ASSERT_EQ (rig.holder->startRecording (rig.takes.folder), "");
    EXPECT_EQ (rig.holder->getLastDiFile().getFileName(), "Kestrum Rec 2 DI.wav");
    rig.holder->stopRecording (true, {});
}

TEST (Recorder, RefusesToStartWithAReasonAndLeavesTheLimiterAlone)
{
    TempFolder temp;
    const auto aFile = temp.folder.getChildFile ("plain file");
    aFile.create();

    struct Case { const char* setUp; juce::File folder; juce::String expected; };
    const Case cases[] = {
        { "muted", temp.folder, "Input is muted. Switch to LIVE before recording." },
        { "", juce::File(), "Choose a recordings folder first." },
        { "", aFile.getChildFile ("takes"), "Couldn't create the recordings folder." },
        { "no device", temp.folder, "No active audio device is available." },
        // Stopped by its driver (an audio server going away) but not yet closed by the manager.
        { "device stopped", temp.folder, "No active audio device is available." },
        { "no inputs", temp.folder, "No usable input channel is active." },
    };
    for (const auto& c : cases)
    {
        StandaloneHolderRig rig;
        if (juce::String (c.setUp) == "no inputs")
            rig.spec->inputChannelNames = {};
        auto& holder = rig.create();
        holder.getMuteInputValue() = juce::String (c.setUp) == "muted";
        kestrum::test::deliverPostedMessages();
        if (juce::String (c.setUp) == "no device")
            holder.deviceManager.closeAudioDevice();
        if (juce::String (c.setUp) == "device stopped")
            rig.device().stop();

        EXPECT_EQ (holder.startRecording (c.folder), c.expected);
        EXPECT_FALSE (holder.isRecording());
        EXPECT_FALSE (rig.safeModeOn()) << c.expected;
    }

    // A folder that does not exist yet is created for the take.
    RecorderRig rig;
    const auto fresh = rig.takes.folder.getChildFile ("new").getChildFile ("takes");
    EXPECT_EQ (rig.holder->startRecording (fresh), "");
    EXPECT_TRUE (fresh.getChildFile ("Kestrum Rec 1 DI.wav").existsAsFile());
    rig.holder->stopRecording (true, {});
}

TEST (Recorder, DeviceLossEndsTheTakeOnTheMessageThreadWithItsMessage)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    rig.pumpBlocks (75);

    std::thread server ([&] { rig.device().simulateLoss(); });
    server.join();
    EXPECT_TRUE (holder.isRecording()) << "the take is finished on the message thread, not the server's";

    rig.waitForOutcome();
    EXPECT_FALSE (holder.isRecording());
    // The files are whole: the message says so, as a full disk's does.
    EXPECT_EQ (rig.errors, juce::StringArray { juce::String (OrvStandalonePluginHolder::deviceLostMessage)
                                               + "\nRecording 1 was saved up to then. Both its files keep 0.2 seconds of audio." });
    EXPECT_TRUE (rig.saved.isEmpty());
    EXPECT_FALSE (rig.safeModeOn());

    const auto di = readWav (holder.getLastDiFile());
    const auto amp = readWav (holder.getLastAmpFile());
    EXPECT_EQ (di.samples.getNumSamples(), 75 * 128);
    EXPECT_EQ (amp.samples.getNumSamples(), 75 * 128);
}

TEST (Recorder, ReportsAudioTheDiskCouldNotTakeInsteadOfSuccess)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");

    // With the writer thread stalled, more than the queue holds is lost.
    holder.recorderThread.stopThread (2000);
    rig.pumpBlocks (5, 8192);
    holder.recorderThread.startThread();

    holder.stopRecording (true, {});
    rig.waitForOutcome();
    EXPECT_TRUE (rig.saved.isEmpty());
    ASSERT_EQ (rig.errors.size(), 1);
    EXPECT_TRUE (rig.errors[0].contains ("samples were lost")) << rig.errors[0];

    // The files' own stream notices a disk that refuses data (the WAV writer drops that result).
    auto failed = std::make_shared<std::atomic<WriteFailure>> (WriteFailure::none);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new FailureTrackingOutputStream (FailureTrackingOutputStream::openFile (juce::File ("/dev/full"), 32768),
                                             juce::File ("/dev"), failed),
            48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        std::vector<float> block (48000, 0.25f);
        const float* channels[] = { block.data() };
        writer->writeFromFloatArrays (channels, 1, (int) block.size());
    }
    EXPECT_EQ (failed->load(), WriteFailure::diskFull);

    auto fine = std::make_shared<std::atomic<WriteFailure>> (WriteFailure::none);
    {
        FailureTrackingOutputStream stream (FailureTrackingOutputStream::openFile (rig.takes.folder.getChildFile ("ok.bin"), 32768),
                                            rig.takes.folder, fine);
        stream.writeRepeatedByte (7, 100000);
    }
    EXPECT_EQ (fine->load(), WriteFailure::none);
}

namespace
{
// A small disk shared by a take's two files, written through a stream that behaves as JUCE 7.0.5's
// FileOutputStream does: a 32 kB buffer goes to the file at the file's own offset; a write the disk
// can take only part of lands short (the stream's position runs on regardless) or is refused; a
// refused write fails as ENOSPC's -1 does, and from then on the stream refuses every write.
// Seeking still works. Rewriting bytes a file already holds takes no space.
struct SmallDisk
{
    std::mutex lock;
    juce::int64 freeBytes = 0;
    bool refusesPartialWrites = false; // ext4 mostly refuses a write that does not fit; tmpfs lands part
    std::map<juce::String, juce::int64> bytesLanded; // per file name
};

class SmallDiskStream final : public juce::OutputStream
{
public:
    // With a hole, the audio lands that many bytes after the writer's 104-byte header: hours of
    // silence already recorded, at no cost to the disk.
    // Without room, the header's JUNK chunk lands behind its format chunk, where it cannot become
    // the RF64 header's first chunk.
    SmallDiskStream (const juce::File& f, std::shared_ptr<SmallDisk> d, juce::int64 holeBytes = 0, bool withoutRoom = false)
        : file (f), out (f, 0), disk (std::move (d)), hole (holeBytes), junkBehindFormat (withoutRoom) {}
    ~SmallDiskStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }
    bool setPosition (juce::int64 p) override
    {
        if (p != position)
        {
            flushBuffer();
            position = fileOffset = p;
        }
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t n) override
    {
        if (failed)
        {
            // The real stream's owner learns of a failed flush from the stream's status and tells a
            // full disk by its free space; this stream has neither, so it says so through errno.
            errno = ENOSPC;
            return false;
        }
        const auto* bytes = static_cast<const char*> (data);
        if (buffer.size() + n >= bufferSize)
        {
            if (! flushBuffer())
                return false;
            if (n >= bufferSize)
            {
                const auto written = writeToDisk (bytes, n);
                if (written < 0)
                    return false;
                position += written;
                return written == (juce::int64) n;
            }
        }
        buffer.insert (buffer.end(), bytes, bytes + n);
        position += (juce::int64) n;
        return true;
    }

private:
    static constexpr size_t bufferSize = 32768;
    static constexpr juce::int64 headerBytes = 104;

    bool flushBuffer()
    {
        if (buffer.empty())
            return true;
        const auto ok = writeToDisk (buffer.data(), buffer.size()) == (juce::int64) buffer.size();
        buffer.clear();
        return ok;
    }

    // As the system's write(): the bytes that fit at the file's offset, or -1 when none does.
    juce::int64 writeToDisk (const char* data, size_t n)
    {
        const std::lock_guard<std::mutex> sl (disk->lock);
        auto& landed = disk->bytesLanded[file.getFileName()];
        const auto growth = std::max<juce::int64> (0, fileOffset + (juce::int64) n - landed);
        const auto fits = (juce::int64) n - std::max<juce::int64> (0, growth - disk->freeBytes);
        if (fits <= 0 || (fits < (juce::int64) n && disk->refusesPartialWrites))
        {
            failed = true;
            errno = ENOSPC;
            return -1;
        }
        const auto headerPart = std::clamp<juce::int64> (headerBytes - fileOffset, 0, fits);
        std::vector<char> header (data, data + headerPart);
        if (junkBehindFormat && fileOffset == 0 && headerPart == headerBytes)
            std::rotate (header.begin() + 12, header.begin() + 72, header.begin() + 96);
        out.setPosition (fileOffset);
        out.write (header.data(), header.size());
        out.setPosition (fileOffset + headerPart + (fits > headerPart ? hole : 0));
        out.write (data + headerPart, (size_t) (fits - headerPart));
        out.flush();
        disk->freeBytes -= std::max<juce::int64> (0, fileOffset + fits - landed);
        fileOffset += fits;
        landed = std::max (landed, fileOffset);
        if (fits < (juce::int64) n)
            errno = ENOSPC; // as above
        return fits;
    }

    juce::File file;
    juce::FileOutputStream out;
    std::shared_ptr<SmallDisk> disk;
    std::vector<char> buffer;
    juce::int64 position = 0, fileOffset = 0;
    juce::int64 hole = 0;
    bool junkBehindFormat = false;
    bool failed = false;
};

// Plays on until the take stops by itself: nobody presses STOP.
bool playUntilTheTakeStopsItself (RecorderRig& rig)
{
    auto& holder = *rig.holder;
    return runMessageLoopUntil ([&]
    {
        if (holder.isRecording() && rig.blockIndex < 4000)
            rig.pumpBlocks (8);
        return ! holder.isRecording();
    }, 10000);
}
} // namespace

// Every whole frame that reached the disk stays, whether the disk landed part of the write that
// filled it or refused it (then the stream refuses the header rewrites too, which claim 0 frames).
TEST (Recorder, AFullDiskStopsTheTakeAtOnceAndKeepsEveryFrameThatReachedTheDisk)
{
    for (const auto refusesPartialWrites : { false, true })
    {
        SCOPED_TRACE (refusesPartialWrites ? "write refused" : "write landed short");
        RecorderRig rig;
        auto& holder = *rig.holder;
        auto disk = std::make_shared<SmallDisk>();
        disk->freeBytes = 200 * 1024;
        disk->refusesPartialWrites = refusesPartialWrites;
        holder.openRecordingStream = [disk] (const juce::File& file) { return std::make_unique<SmallDiskStream> (file, disk); };

        ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
        const auto stopped = playUntilTheTakeStopsItself (rig);
        ASSERT_TRUE (stopped) << "the take kept running on a full disk";
        EXPECT_LT (rig.blockIndex, 400) << "stopped at the first failure, not long after";

        rig.waitForOutcome();
        EXPECT_TRUE (rig.saved.isEmpty());
        EXPECT_FALSE (rig.safeModeOn());
        EXPECT_FALSE ((bool) holder.getRecordingValue().getValue());
        ASSERT_EQ (rig.errors.size(), 1);
        const auto message = rig.errors[0];
        EXPECT_TRUE (message.startsWith ("Recording 1 stopped because the disk is full. ")) << message;

        for (const auto& [file, blockAlign] : { std::pair { holder.getLastDiFile(), 3 }, std::pair { holder.getLastAmpFile(), 6 } })
        {
            SCOPED_TRACE (file.getFileName().toStdString());
            ASSERT_TRUE (file.existsAsFile());
            const auto length = readWavDataLength (file);
            ASSERT_TRUE (length.readable);
            EXPECT_GT (length.claimedFrames, 0);
            EXPECT_EQ (length.claimedFrames, length.presentFrames);
            // Only a partial frame at the end may go.
            const auto landed = disk->bytesLanded[file.getFileName()];
            EXPECT_GE (landed - file.getSize(), 0);
            EXPECT_LT (landed - file.getSize(), blockAlign);
            // The message tells what it kept.
            EXPECT_TRUE (message.contains (juce::String ((double) length.claimedFrames / 48000.0, 1) + " seconds of audio")
                         || message.contains (" " + juce::String ((double) length.claimedFrames / 48000.0, 1) + " seconds."))
                << message;
        }

        // What the files hold is the start of the take, sample for sample.
        const auto di = readWav (holder.getLastDiFile());
        expectSamplesEqual (di.samples, 0, { rig.inputs.begin(), rig.inputs.begin() + di.samples.getNumSamples() });
        const auto amp = readWav (holder.getLastAmpFile());
        expectSamplesEqual (amp.samples, 1, { rig.outputs[1].begin(), rig.outputs[1].begin() + amp.samples.getNumSamples() });
    }
}

// A take hours long when the disk fills: the Amp file is past RIFF's 4 GiB, the DI file below it.
// Both keep every whole frame, and the message says how much. A header with no room to become RF64
// counts what it can and says so.
TEST (Recorder, AFullDiskPastFourGibibytesKeepsEveryFrame)
{
  for (const auto withoutRoom : { false, true })
  {
    SCOPED_TRACE (withoutRoom ? "no room for an RF64 header" : "the writer's header");
    constexpr juce::int64 holeFrames = 720000000; // 4 h 10 min at 48 kHz: 4.3 GB of stereo, 2.2 GB of mono
    constexpr juce::int64 ampRiffLimit = (0xffffffffLL - 96 - 1) / 6;
    RecorderRig rig;
    {
        const auto probe = rig.takes.folder.getChildFile ("probe");
        if (! probe.create().wasOk() || ::truncate (probe.getFullPathName().toRawUTF8(), 5LL << 30) != 0)
            GTEST_SKIP() << "this file system refuses a sparse 5 GiB file";
        probe.deleteFile();
    }

    auto& holder = *rig.holder;
    auto disk = std::make_shared<SmallDisk>();
    disk->freeBytes = 200 * 1024;
    disk->refusesPartialWrites = true;
    holder.openRecordingStream = [disk, withoutRoom] (const juce::File& file)
    {
        const auto blockAlign = file.getFileName().endsWith (" DI.wav") ? 3 : 6;
        return std::make_unique<SmallDiskStream> (file, disk, holeFrames * blockAlign, withoutRoom);
    };

    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    ASSERT_TRUE (playUntilTheTakeStopsItself (rig)) << "the take kept running on a full disk";
    rig.waitForOutcome();
    ASSERT_EQ (rig.errors.size(), 1);
    const auto message = rig.errors[0];
    EXPECT_TRUE (message.startsWith ("Recording 1 stopped because the disk is full. ")) << message;

    const auto keptText = [] (juce::int64 frames)
    {
        const auto tenths = (juce::int64) std::llround ((double) frames / 4800.0);
        return juce::String (tenths / 600) + " minutes " + juce::String ((double) (tenths % 600) / 10.0, 1) + " seconds";
    };
    for (const auto& [file, blockAlign, recorded] : { std::tuple { holder.getLastDiFile(), 3, &rig.inputs },
                                                      std::tuple { holder.getLastAmpFile(), 6, &rig.outputs[1] } })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto landed = disk->bytesLanded[file.getFileName()] - 104;
        const auto frames = holeFrames + landed / blockAlign;
        const auto counted = withoutRoom && blockAlign == 6 ? ampRiffLimit : frames;
        if (counted < frames)
            EXPECT_EQ (file.getSize(), 104 + holeFrames * blockAlign + landed) << "nothing is cut";
        else
            EXPECT_EQ (file.getSize(), 104 + frames * blockAlign) << "every whole frame stays";

        const auto length = readWavDataLength (file);
        ASSERT_TRUE (length.readable);
        EXPECT_EQ (length.claimedFrames, counted);
        EXPECT_EQ (length.presentFrames, frames);
        EXPECT_TRUE (message.contains (keptText (frames))) << message;
        EXPECT_EQ (message.contains ("The header of its Amp file can count only its first " + keptText (ampRiffLimit) + " of audio."),
                   withoutRoom) << message;

        juce::FileInputStream head (file);
        EXPECT_EQ (head.readInt(), (int) juce::ByteOrder::littleEndianInt (blockAlign == 6 && ! withoutRoom ? "RF64" : "RIFF"));

        // After the hours of silence comes the start of the take, sample for sample.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, counted);
        if (counted == frames)
        {
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) (frames - holeFrames));
            ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), holeFrames, true, true));
            expectSamplesEqual (audio, (int) reader->numChannels - 1, { recorded->begin(), recorded->begin() + audio.getNumSamples() });
        }
    }
  }
}

// REC pressed again on a disk that is already full: the take says why it failed and leaves no
// empty files behind to block the take number or look like recordings.
TEST (Recorder, ATakeTheFullDiskTookNothingOfIsRemovedAndSaysTheDiskIsFull)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    auto disk = std::make_shared<SmallDisk>();
    holder.openRecordingStream = [disk] (const juce::File& file) { return std::make_unique<SmallDiskStream> (file, disk); };

    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    const auto stopped = playUntilTheTakeStopsItself (rig);
    ASSERT_TRUE (stopped) << "the take kept running on a full disk";

    rig.waitForOutcome();
    EXPECT_TRUE (rig.saved.isEmpty());
    ASSERT_EQ (rig.errors.size(), 1);
    EXPECT_EQ (rig.errors[0], "Recording 1 could not be saved because the disk is full. "
                              "None of its audio reached the disk, so its files were removed.");
    EXPECT_FALSE (holder.getLastDiFile().exists());
    EXPECT_FALSE (holder.getLastAmpFile().exists());
    EXPECT_EQ (findNextRecordingNumber (rig.takes.folder), 1);
}

// The folder renamed during a take keeps both files whole: the take says where they are now.
TEST (Recorder, ATakeWhoseFolderWasRenamedSaysWhereItsFilesAre)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    rig.pumpBlocks (20);
    const auto renamed = rig.takes.folder.getSiblingFile (rig.takes.folder.getFileName() + " renamed");
    ASSERT_TRUE (rig.takes.folder.moveFileTo (renamed));
    rig.pumpBlocks (20);

    holder.stopRecording (true, {});
    rig.waitForOutcome();
    runMessageLoopUntil ([&rig] { return ! rig.notes.isEmpty(); }, 3000);
    // Saved whole, so no error: the banner counts the take and a note says where it went.
    EXPECT_TRUE (rig.errors.isEmpty());
    EXPECT_EQ (rig.saved, juce::Array<int> { 1 });
    ASSERT_EQ (rig.notes.size(), 1);
    EXPECT_EQ (rig.notes[0], "Recording saved: Recording 1 was saved.\nThe recordings folder was moved or renamed during the take. "
                             "Its files are in\n" + renamed.getFullPathName());

    const auto di = readWav (renamed.getChildFile ("Kestrum Rec 1 DI.wav"));
    expectSamplesEqual (di.samples, 0, rig.inputs);
    const auto amp = readWav (renamed.getChildFile ("Kestrum Rec 1 Amp.wav"));
    expectSamplesEqual (amp.samples, 1, rig.outputs[1]);
    renamed.deleteRecursively();
}

namespace
{
// A two-channel 24-bit file whose header claims one number of frames while the bytes after it
// hold another; frame i holds i * 100 left and -i * 100 right.
void writeTestWav (const juce::File& file, bool rf64, juce::int64 claimedFrames, juce::int64 presentBytes, bool chunkAfterData)
{
    juce::MemoryOutputStream m;
    m.write (rf64 ? "RF64" : "RIFF", 4); m.writeInt (rf64 ? -1 : (int) (36 + claimedFrames * 6)); m.write ("WAVE", 4);
    if (rf64)
    {
        m.write ("ds64", 4); m.writeInt (28); m.writeInt64 (0); m.writeInt64 (claimedFrames * 6); m.writeInt64 (claimedFrames);
        m.writeInt (0);
    }
    m.write ("fmt ", 4); m.writeInt (16); m.writeShort (1); m.writeShort (2); m.writeInt (48000); m.writeInt (48000 * 6);
    m.writeShort (6); m.writeShort (24);
    m.write ("data", 4); m.writeInt (rf64 ? -1 : (int) (claimedFrames * 6));
    for (juce::int64 b = 0; b < presentBytes; ++b)
    {
        const auto frame = (int) (b / 6), byte = (int) (b % 6);
        const auto value = (byte < 3 ? 100 : -100) * frame;
        m.writeByte ((char) (value >> (8 * (byte % 3))));
    }
    if (chunkAfterData)
    {
        m.write ("LIST", 4); m.writeInt (10); m.writeRepeatedByte ('x', 10);
    }
    ASSERT_TRUE (file.replaceWithData (m.getData(), m.getDataSize()));
}
} // namespace

TEST (Recorder, WavHeadersAreFittedToTheWholeFramesAFileHolds)
{
    struct Case { const char* what; bool rf64; juce::int64 claimedFrames, presentBytes; bool chunkAfterData; juce::int64 expected; };
    const Case cases[] = {
        { "claims more, cut mid-frame", false, 1000, 599 * 6 + 4, false, 599 },
        { "never rewritten after a refused write", false, 0, 400 * 6 + 5, false, 400 },
        { "claims fewer than the file holds", false, 200, 400 * 6, false, 400 },
        { "claims what it holds", false, 400, 400 * 6, false, 400 },
        { "no whole frame", false, 0, 5, false, 0 },
        { "large-file header, claims more", true, 500, 250 * 6 + 3, false, 250 },
        { "large-file header never rewritten", true, 0, 300 * 6, false, 300 },
        { "a chunk after the data", false, 100, 100 * 6, true, 100 },
    };
    TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = temp.folder.getChildFile ("take.wav");
        writeTestWav (file, c.rf64, c.claimedFrames, c.presentBytes, c.chunkAfterData);
        const auto sizeBefore = file.getSize();

        EXPECT_TRUE (fitWavHeaderToContents (file));
        const auto after = readWavDataLength (file);
        ASSERT_TRUE (after.readable);
        EXPECT_EQ (after.claimedFrames, c.expected);
        EXPECT_EQ (after.sampleRate, 48000.0);
        if (c.chunkAfterData)
            EXPECT_EQ (file.getSize(), sizeBefore) << "the chunk after the audio stays";
        else
            EXPECT_EQ (after.presentFrames, c.expected);

        const auto read = readWav (file);
        ASSERT_EQ (read.samples.getNumSamples(), c.expected);
        if (c.expected > 0)
        {
            const auto last = (int) c.expected - 1;
            EXPECT_FLOAT_EQ (read.samples.getSample (0, last), (float) (100 * last) / 8388608.0f);
            EXPECT_FLOAT_EQ (read.samples.getSample (1, last), (float) (-100 * last) / 8388608.0f);
        }
    }
    EXPECT_FALSE (readWavDataLength (temp.folder.getChildFile ("missing.wav")).readable);
}

TEST (Recorder, ATakeWhoseFilesAreGoneIsNotReportedAsSaved)
{
    struct Case { const char* removed; const char* expected; };
    const Case cases[] = {
        { "folder", "Recording 1 could not be saved: the recordings folder was moved or deleted while recording." },
        { "Kestrum Rec 1 Amp.wav", "Recording 1 could not be saved: \"Kestrum Rec 1 Amp.wav\" was removed from the recordings folder while recording." },
        { "Kestrum Rec 1 DI.wav", "Recording 1 could not be saved: \"Kestrum Rec 1 DI.wav\" was removed from the recordings folder while recording." },
        // Replaced by a FIFO, which a read would wait on for good.
        { "Kestrum Rec 1 Amp.wav fifo", "Recording 1 could not be saved: \"Kestrum Rec 1 Amp.wav\" was removed from the recordings folder while recording." },
    };
    for (const auto& c : cases)
    {
        RecorderRig rig;
        auto& holder = *rig.holder;
        ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
        rig.pumpBlocks (20);
        const juce::String removed (c.removed);
        const auto file = rig.takes.folder.getChildFile (removed.upToFirstOccurrenceOf (" fifo", false, false));
        if (removed == "folder")
            ASSERT_TRUE (rig.takes.folder.deleteRecursively());
        else
            ASSERT_TRUE (file.deleteFile());
        if (removed.endsWith (" fifo"))
            ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        rig.pumpBlocks (20);

        holder.stopRecording (true, {});
        rig.waitForOutcome();
        EXPECT_TRUE (rig.saved.isEmpty()) << c.removed;
        EXPECT_EQ (rig.errors, juce::StringArray { c.expected });
    }
}

TEST (Recorder, TakesStartedAndStoppedDuringPlaybackHaveEqualFiles)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    auto& device = rig.device();

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        auto in = StandaloneHolderRig::toneBlock (0, 128);
        std::vector<std::vector<float>> out (2, std::vector<float> (128));
        // Paced like a device (faster than real time, but not so fast that a 25 ms take outruns
        // the writers' buffers, which would drop blocks and report them).
        while (running.load())
        {
            device.pumpInto (in, out, 128);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    for (int take = 1; take <= 4; ++take)
    {
        ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
        juce::Thread::sleep (25);
        holder.stopRecording (true, {});
    }
    running = false;
    audio.join();

    for (int take = 1; take <= 4; ++take)
    {
        const auto di = readWav (recordingFile (rig.takes.folder, take, true));
        const auto amp = readWav (recordingFile (rig.takes.folder, take, false));
        EXPECT_GT (di.samples.getNumSamples(), 0) << take;
        EXPECT_EQ (di.samples.getNumSamples(), amp.samples.getNumSamples()) << "take " << take;
    }
}

TEST (Recorder, StateSavedWhileATakeHoldsTheLimiterKeepsTheUsersSetting)
{
    RecorderRig rig;
    ASSERT_EQ (rig.holder->startRecording (rig.takes.folder), "");
    ASSERT_TRUE (rig.safeModeOn());

    // The window closing mid-take: state saved, then the holder destroyed without callbacks.
    rig.holder->savePluginState();
    rig.holder.reset();
    ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // whatever the holder posted before it went
    EXPECT_TRUE (rig.saved.isEmpty());
    EXPECT_TRUE (rig.errors.isEmpty());

    rig.create();
    EXPECT_FALSE (rig.safeModeOn()) << "the next start must not begin with the recorder's limiter";
    EXPECT_GT (readWav (rig.takes.folder.getChildFile ("Kestrum Rec 1 DI.wav")).bitsPerSample, 0);
}

TEST (Recorder, AmpFileKeepsEveryOutputWhenTheDriversViewLagsBehindTheOpen)
{
    // A driver that reports only the channels it sees connected, a moment late after each open:
    // the start-up setup must open both outputs anyway, and a take must then record both.
    using View = kestrum::test::FakeDeviceSpec::ViewAfterOpen;
    for (const auto view : { View::nothing, View::lastOutputOnly })
    {
        StandaloneHolderRig rig;
        rig.spec->viewAfterOpen = view;
        auto& holder = rig.create();
        EXPECT_EQ (rig.device().getOpenedOutputChannels().toString (2), "11") << "view " << (int) view;

        rig.device().settleChannelView();
        holder.getMuteInputValue() = false;
        kestrum::test::deliverPostedMessages();

        TempFolder takes;
        ASSERT_EQ (holder.startRecording (takes.folder), "");
        for (int b = 0; b < 8; ++b)
            rig.device().pump (StandaloneHolderRig::toneBlock (b, 128), 128);
        holder.stopRecording (true, {});

        const auto di = readWav (holder.getLastDiFile());
        const auto amp = readWav (holder.getLastAmpFile());
        EXPECT_EQ (di.samples.getNumChannels(), 1);
        EXPECT_EQ (amp.samples.getNumChannels(), 2) << "view " << (int) view;
        EXPECT_EQ (amp.samples.getNumSamples(), 8 * 128);
    }
}
