#include "Standalone/FailureTrackingOutputStream.h"
#include "Standalone/RecordingFiles.h"
#include "Standalone/WavDataLength.h"
#include "support/StandaloneHolderRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
    rig.pumpBlocks (20);

    std::thread server ([&] { rig.device().simulateLoss(); });
    server.join();
    EXPECT_TRUE (holder.isRecording()) << "the take is finished on the message thread, not the server's";

    rig.waitForOutcome();
    EXPECT_FALSE (holder.isRecording());
    EXPECT_EQ (rig.errors, juce::StringArray { OrvStandalonePluginHolder::deviceLostMessage });
    EXPECT_TRUE (rig.saved.isEmpty());
    EXPECT_FALSE (rig.safeModeOn());

    const auto di = readWav (holder.getLastDiFile());
    const auto amp = readWav (holder.getLastAmpFile());
    EXPECT_EQ (di.samples.getNumSamples(), 20 * 128);
    EXPECT_EQ (amp.samples.getNumSamples(), 20 * 128);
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
// A small disk shared by a take's two files, behind a 32 kB buffer as a file stream has one:
// once a buffer no longer fits, the part that does is written and the rest is lost, and the
// write fails as a full disk's does. Rewriting bytes a file already holds takes no space.
struct SmallDisk
{
    std::mutex lock;
    juce::int64 freeBytes = 0;
};

class SmallDiskStream final : public juce::OutputStream
{
public:
    SmallDiskStream (const juce::File& file, std::shared_ptr<SmallDisk> d) : out (file, 0), disk (std::move (d)) {}
    ~SmallDiskStream() override { flushPending(); }

    void flush() override { flushPending(); }
    // As a file stream's: the seek works even when the buffer it flushes first is lost.
    bool setPosition (juce::int64 p) override { flushPending(); position = p; return true; }
    juce::int64 getPosition() override { return position + (juce::int64) pending.size(); }
    bool write (const void* data, size_t n) override
    {
        pending.insert (pending.end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
        return pending.size() < 32768 || flushPending();
    }

private:
    bool flushPending()
    {
        if (pending.empty())
            return true;
        const std::lock_guard<std::mutex> sl (disk->lock);
        const auto end = position + (juce::int64) pending.size();
        const auto growth = std::max<juce::int64> (0, end - fileEnd);
        const auto fits = (juce::int64) pending.size() - std::max<juce::int64> (0, growth - disk->freeBytes);
        out.setPosition (position);
        out.write (pending.data(), (size_t) fits);
        out.flush();
        disk->freeBytes -= std::max<juce::int64> (0, position + fits - fileEnd);
        fileEnd = std::max (fileEnd, position + fits);
        position = end;
        const auto whole = fits == (juce::int64) pending.size();
        pending.clear();
        if (! whole)
            errno = ENOSPC;
        return whole;
    }

    juce::FileOutputStream out;
    std::shared_ptr<SmallDisk> disk;
    std::vector<char> pending;
    juce::int64 position = 0, fileEnd = 0;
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

TEST (Recorder, AFullDiskStopsTheTakeAtOnceAndLeavesHeadersThatMatchTheFiles)
{
    RecorderRig rig;
    auto& holder = *rig.holder;
    auto disk = std::make_shared<SmallDisk>();
    disk->freeBytes = 200 * 1024;
    holder.openRecordingStream = [disk] (const juce::File& file) { return std::make_unique<SmallDiskStream> (file, disk); };

    ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
    const auto stopped = playUntilTheTakeStopsItself (rig);
    ASSERT_TRUE (stopped) << "the take kept running on a full disk";
    EXPECT_LT (rig.blockIndex, 400) << "stopped at the first failure, not long after";

    rig.waitForOutcome();
    EXPECT_TRUE (rig.saved.isEmpty());
    ASSERT_EQ (rig.errors.size(), 1);
    EXPECT_EQ (rig.errors[0], "Recording 1 stopped because the disk is full. Its files keep what was recorded up to then.");
    EXPECT_FALSE (rig.safeModeOn());
    EXPECT_FALSE ((bool) holder.getRecordingValue().getValue());

    for (const auto& file : { holder.getLastDiFile(), holder.getLastAmpFile() })
    {
        const auto length = readWavDataLength (file);
        ASSERT_TRUE (length.readable) << file.getFileName();
        EXPECT_GT (length.claimedFrames, 0) << file.getFileName();
        EXPECT_EQ (length.claimedFrames, length.presentFrames) << file.getFileName();
    }

    // What the files hold is the start of the take, sample for sample.
    const auto di = readWav (holder.getLastDiFile());
    const std::vector<float> start (rig.inputs.begin(), rig.inputs.begin() + di.samples.getNumSamples());
    expectSamplesEqual (di.samples, 0, start);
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

TEST (Recorder, WavHeadersAreFittedToTheWholeFramesAFileHolds)
{
    TempFolder temp;

    // A take's file cut short mid-frame, its header still claiming all 1000 frames.
    const auto riff = temp.folder.getChildFile ("cut.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (riff.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        std::vector<float> left (1000, 0.25f), right (1000, -0.25f);
        const float* channels[] = { left.data(), right.data() };
        writer->writeFromFloatArrays (channels, 2, 1000);
    }
    const auto full = riff.getSize();
    {
        juce::FileOutputStream out (riff);
        out.setPosition (full - 6 * 400 - 4);
        ASSERT_TRUE (out.truncate().wasOk());
    }

    // A large-file header: sizes in "ds64", 500 frames claimed of 250 and a half present.
    const auto rf64 = temp.folder.getChildFile ("big.wav");
    {
        juce::MemoryOutputStream m;
        m.write ("RF64", 4); m.writeInt (-1); m.write ("WAVE", 4);
        m.write ("ds64", 4); m.writeInt (28); m.writeInt64 (0); m.writeInt64 (500 * 6); m.writeInt64 (500); m.writeInt (0);
        m.write ("fmt ", 4); m.writeInt (16); m.writeShort (1); m.writeShort (2); m.writeInt (48000); m.writeInt (48000 * 6);
        m.writeShort (6); m.writeShort (24);
        m.write ("data", 4); m.writeInt (-1);
        m.writeRepeatedByte (0, 250 * 6 + 3);
        ASSERT_TRUE (rf64.replaceWithData (m.getData(), m.getDataSize()));
    }

    const std::pair<juce::File, juce::int64> cases[] = { { riff, 599 }, { rf64, 250 } };
    for (const auto& [file, frames] : cases)
    {
        const auto before = readWavDataLength (file);
        ASSERT_TRUE (before.readable) << file.getFileName();
        EXPECT_GT (before.claimedFrames, before.presentFrames) << file.getFileName();

        EXPECT_TRUE (fitWavHeaderToContents (file)) << file.getFileName();
        const auto after = readWavDataLength (file);
        EXPECT_EQ (after.claimedFrames, frames) << file.getFileName();
        EXPECT_EQ (after.presentFrames, frames) << file.getFileName();
    }
    EXPECT_EQ (readWav (riff).samples.getNumSamples(), 599);
    EXPECT_FLOAT_EQ (readWav (riff).samples.getSample (1, 598), -0.25f);
    EXPECT_FALSE (readWavDataLength (temp.folder.getChildFile ("missing.wav")).readable);
}

TEST (Recorder, ATakeWhoseFilesAreGoneIsNotReportedAsSaved)
{
    struct Case { const char* removed; const char* expected; };
    const Case cases[] = {
        { "folder", "Recording 1 could not be saved: the recordings folder was moved or deleted while recording." },
        { "Kestrum Rec 1 Amp.wav", "Recording 1 could not be saved: \"Kestrum Rec 1 Amp.wav\" was removed from the recordings folder while recording." },
        { "Kestrum Rec 1 DI.wav", "Recording 1 could not be saved: \"Kestrum Rec 1 DI.wav\" was removed from the recordings folder while recording." },
    };
    for (const auto& c : cases)
    {
        RecorderRig rig;
        auto& holder = *rig.holder;
        ASSERT_EQ (holder.startRecording (rig.takes.folder), "");
        rig.pumpBlocks (20);
        if (juce::String (c.removed) == "folder")
            ASSERT_TRUE (rig.takes.folder.deleteRecursively());
        else
            ASSERT_TRUE (rig.takes.folder.getChildFile (c.removed).deleteFile());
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
