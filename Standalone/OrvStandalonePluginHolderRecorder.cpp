// The holder's recorder: every take writes the dry device input and the processed output to two
// 24-bit WAV files, fed from the same audio callback so they stay sample-aligned.
#include "OrvStandalonePluginHolder.h"

#include "FailureTrackingOutputStream.h"
#include "RecordingFiles.h"
#include "WavDataLength.h"
#include "platform/PlatformFiles.h"
#include "kit/ParameterGestures.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cmath>

namespace juce::kestrum_standalone
{
namespace
{
constexpr int writerFifoSamples = 32768;
constexpr size_t fileBufferBytes = 32768;

String describeWriteFailureReason (kestrum::platform::WriteFailure failure)
{
    using kestrum::platform::WriteFailure;
    return failure == WriteFailure::diskFull       ? String ("the disk is full")
         : failure == WriteFailure::noPermission ? String ("Kestrum is no longer allowed to write to the recordings folder")
         : failure == WriteFailure::readOnlyDisk ? String ("the recordings folder is on a read-only disk")
                                                 : String ("the disk refused its data");
}

// A length as the user reads it, to a tenth of a second.
String describeDuration (int64 frames, double sampleRate)
{
    const auto tenths = (int64) std::llround ((double) frames / jmax (1.0, sampleRate) * 10.0);
    if (tenths == 0)
        return "less than 0.1 seconds";
    const auto minutes = tenths / 600;
    const auto seconds = String ((double) (tenths % 600) / 10.0, 1) + " seconds";
    return minutes == 0 ? seconds : String (minutes) + (minutes == 1 ? " minute " : " minutes ") + seconds;
}

// After a failed write: a file that got no whole frame (not even a whole header) is no recording.
bool holdsNoAudio (const File& file)
{
    const auto length = readWavDataLength (file);
    return ! length.readable || length.presentFrames == 0;
}

// A file whose header counts as much as it can and still not all its audio: one with no room to
// grow a RIFF header past 4 GiB.
bool holdsMoreThanItsHeaderCounts (const WavDataLength& length)
{
    return length.readable && length.claimedFrames == length.countableFrames && length.presentFrames > length.claimedFrames;
}

// What one file of a take kept: the audio it holds and how much of it its header counts, or
// nothing when it was removed.
struct KeptAudio
{
    bool removed = false;
    int64 frames = 0;
    int64 countedFrames = 0;
    double sampleRate = 0;
};

KeptAudio findKeptAudio (const File& file, const StringArray& removed)
{
    if (removed.contains (file.getFileName()))
        return { true };
    const auto length = readWavDataLength (file);
    const auto held = holdsMoreThanItsHeaderCounts (length) ? length.presentFrames : length.claimedFrames;
    return { false, held, length.claimedFrames, length.sampleRate };
}

String describeKeptAudio (const KeptAudio& di, const KeptAudio& amp)
{
    const auto kept = [] (const KeptAudio& file) { return describeDuration (file.frames, file.sampleRate); };
    String text;
    if (di.removed || amp.removed)
    {
        const auto& keptFile = di.removed ? amp : di;
        const String keptName = di.removed ? "Amp" : "DI";
        const String removedName = di.removed ? "DI" : "Amp";
        text = "Its " + keptName + " file keeps " + kept (keptFile) + " of audio; its " + removedName
               + " file got none and was removed.";
    }
    else if (kept (di) == kept (amp))
    {
        text = "Both its files keep " + kept (di) + " of audio.";
    }
    else
    {
        text = "Its DI file keeps " + kept (di) + " of audio, its Amp file " + kept (amp) + ".";
    }

    for (const auto& [file, name] : { std::pair { &di, "DI" }, std::pair { &amp, "Amp" } })
        if (! file->removed && file->countedFrames < file->frames)
            text << " The header of its " << name << " file can count only its first "
                 << describeDuration (file->countedFrames, file->sampleRate) << " of audio.";
    return text;
}

// Where the take's folder is now, when it was moved or renamed during the take; File() when it
// is still where it was, or where it went cannot be told.
File findMovedFolder (const kestrum::platform::FollowedFolder* followed, const File& folderAtStart)
{
    if (followed == nullptr)
        return {};
    const auto now = followed->currentLocation();
    if (now == File())
        return {};
    const auto before = kestrum::platform::resolvedPath (folderAtStart);
    return before && File (*before) == now ? File() : now;
}

String describeDroppedSamples (int take, int64 samples)
{
    return "Recording " + String (take) + " was saved with gaps: the disk could not keep up and "
           + String (samples) + " samples were lost.";
}

// Why one file of a finished take does not hold what was recorded, or "" when it does. A take
// cut short by a failed write only has to hold what its header claims, and its header has to
// count all of it.
String findTakeFileProblem (const File& file, int64 framesQueued, bool cutShort)
{
    // Anything but a regular file at the name (a FIFO would block the read) is not the take's file.
    if (! kestrum::platform::isExistingFile (file))
        return file.getParentDirectory().isDirectory()
                   ? "\"" + file.getFileName() + "\" was removed from the recordings folder while recording."
                   : String ("the recordings folder was moved or deleted while recording.");

    const auto length = readWavDataLength (file);
    if (! length.readable)
        return "\"" + file.getFileName() + "\" is damaged.";
    if (length.presentFrames < length.claimedFrames || (! cutShort && length.claimedFrames != framesQueued))
        return "\"" + file.getFileName() + "\" holds less audio than was recorded.";
    if (cutShort && length.presentFrames > length.claimedFrames && ! holdsMoreThanItsHeaderCounts (length))
        return "the header of \"" + file.getFileName() + "\" could not be updated to the audio it holds.";
    return {};
}
} // namespace

RangedAudioParameter* OrvStandalonePluginHolder::findSafeModeParameter() const
{
    if (auto* kestrum = dynamic_cast<KestrumAmpAudioProcessor*> (processor.get()))
        return kestrum->apvts.getParameter ("safeMode");
    return nullptr;
}

void OrvStandalonePluginHolder::forceSafeMode (bool on)
{
    if (auto* parameter = findSafeModeParameter())
        setParameterAsGesture (*parameter, on ? 1.0f : 0.0f);
}

void OrvStandalonePluginHolder::restoreSafeMode()
{
    if (limiterForcedByRecorder)
        forceSafeMode (false);
    limiterForcedByRecorder = false;
}

void OrvStandalonePluginHolder::postRecordingState (bool recording)
{
    MessageManager::callAsync ([weak = WeakReference<OrvStandalonePluginHolder> (this), recording]
    {
        if (weak != nullptr)
            weak->recordingValue = recording;
    });
}

String OrvStandalonePluginHolder::startRecording (const File& folder)
{
    if (recordingActive.load())
        return {};
    if ((bool) shouldMuteInput.getValue())
        return "Input is muted. Switch to LIVE before recording.";
    if (folder.getFullPathName().isEmpty())
        return "Choose a recordings folder first.";
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "Couldn't create the recordings folder.";

    // A device its driver has stopped (an audio server gone) still exists until the manager closes
    // it: its channels and rate say nothing about the audio a take would get.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying())
        return "No active audio device is available.";

    const auto diChannels = jmax (1, device->getActiveInputChannels().countNumberOfSetBits());
    const auto ampChannels = jmax (1, device->getActiveOutputChannels().countNumberOfSetBits());
    const auto rate = device->getCurrentSampleRate() > 1.0 ? device->getCurrentSampleRate() : 1.0;
    if (device->getInputChannelNames().isEmpty())
        return "No usable input channel is active.";

    if (auto* parameter = findSafeModeParameter(); parameter != nullptr && parameter->getValue() <= 0.5f)
    {
        limiterForcedByRecorder = true;
        forceSafeMode (true);
    }
    else
    {
        limiterForcedByRecorder = false;
    }

    currentTakeNumber = findNextRecordingNumber (folder);
    if (currentTakeNumber <= 0)
    {
        currentTakeNumber = 0;
        restoreSafeMode();
        return "Couldn't allocate a new recording number.";
    }

    diFile = recordingFile (folder, currentTakeNumber, true);
    ampFile = recordingFile (folder, currentTakeNumber, false);
    takeFolder = std::make_unique<kestrum::platform::FollowedFolder> (folder);

    droppedSamples = 0;
    diScratch.framesQueued = 0;
    ampScratch.framesQueued = 0;
    diWriteFailed->store (WriteFailure::none);
    ampWriteFailed->store (WriteFailure::none);

    auto error = createRecordingWriter (diWriter, activeDiWriter, diWriteFailed, diFile, rate, diChannels);
    if (error.isEmpty())
        error = createRecordingWriter (ampWriter, activeAmpWriter, ampWriteFailed, ampFile, rate, ampChannels);

    if (error.isNotEmpty())
    {
        stopRecording (true, {});
        takeFolder.reset();
        return error;
    }

    // Room for any block up to the ceiling (or the device's size), so capture never allocates.
    const auto capacity = (size_t) jmax (blockCeiling, device->getCurrentBufferSizeSamples());
    diScratch.pointers.assign ((size_t) diChannels, nullptr);
    diScratch.silence.assign (capacity, 0.0f);
    ampScratch.pointers.assign ((size_t) ampChannels, nullptr);
    ampScratch.silence.assign (capacity, 0.0f);

    {
        const ScopedLock sl (deviceManager.getAudioCallbackLock());
        recordingActive = true;
    }

    postRecordingState (true);
    return {};
}

String OrvStandalonePluginHolder::createRecordingWriter (std::unique_ptr<Writer>& slot, std::atomic<Writer*>& active,
                                                         const SharedWriteFailure& failure,
                                                         const File& file, double sampleRate, int numChannels)
{
    std::unique_ptr<Writer> previous;
    {
        const ScopedLock sl (deviceManager.getAudioCallbackLock());
        active = nullptr;
        previous = std::move (slot);
    }
    previous.reset();

    auto destination = openRecordingStream ? openRecordingStream (file) : FailureTrackingOutputStream::openFile (file, fileBufferBytes);
    if (destination == nullptr)
        return "Couldn't open the recording file:\n" + file.getFullPathName();

    // The writer thread learns of the failure; the take is stopped on the message thread.
    auto stopTake = [weak = WeakReference<OrvStandalonePluginHolder> (this), take = currentTakeNumber]
    {
        MessageManager::callAsync ([weak, take] { if (weak != nullptr) weak->stopTakeAfterWriteFailure (take); });
    };
    auto stream = std::make_unique<FailureTrackingOutputStream> (std::move (destination), file.getParentDirectory(),
                                                                failure, std::move (stopTake));

    WavAudioFormat wav;
    std::unique_ptr<AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                    24, {}, 0));
    if (writer == nullptr)
        return "Couldn't create the WAV writer.";
    stream.release(); // the writer owns it now

    slot = std::make_unique<Writer> (writer.release(), recorderThread, writerFifoSamples);
    active = slot.get();
    return {};
}

void OrvStandalonePluginHolder::stopRecording (bool restoreLimiter, const String& errorText)
{
    const auto take = currentTakeNumber;
    currentTakeNumber = 0;

    // The audio callback runs under the device manager's callback lock: once the writers are taken
    // out under it, no block can still be writing into them. Deleting them (which drains their
    // queues to disk) happens outside the lock, so the audio thread never waits for the disk.
    bool wasRecording = false;
    std::unique_ptr<Writer> oldDi, oldAmp;
    {
        const ScopedLock sl (deviceManager.getAudioCallbackLock());
        wasRecording = recordingActive.exchange (false);
        activeDiWriter = nullptr;
        activeAmpWriter = nullptr;
        oldDi = std::move (diWriter);
        oldAmp = std::move (ampWriter);
    }
    oldDi.reset();
    oldAmp.reset();

    if (restoreLimiter)
        restoreSafeMode();
    postRecordingState (false);

    if (! wasRecording)
        return;

    bool savedWhole = false;
    const auto message = describeTakeOutcome (take, errorText, savedWhole);
    takeFolder.reset(); // frees the folder's volume
    auto weak = WeakReference<OrvStandalonePluginHolder> (this);
    if (savedWhole && message.isNotEmpty())
    {
        // Saved, only elsewhere than the user chose: a note, not an error.
        if (auto callback = onRecordingSaved)
            MessageManager::callAsync ([weak, callback, take] { if (weak != nullptr) callback (take); });
        if (auto callback = onShowMessage)
            MessageManager::callAsync ([weak, callback, message] { if (weak != nullptr) callback ("Recording saved", message); });
    }
    else if (message.isNotEmpty())
    {
        if (auto callback = onRecordingError)
            MessageManager::callAsync ([weak, callback, message] { if (weak != nullptr) callback (message); });
    }
    else if (take > 0)
    {
        if (auto callback = onRecordingSaved)
            MessageManager::callAsync ([weak, callback, take] { if (weak != nullptr) callback (take); });
    }
}

void OrvStandalonePluginHolder::stopTakeAfterWriteFailure (int take)
{
    if (isRecording() && take > 0 && take == currentTakeNumber)
        stopRecording (true, {});
}

// Runs after both writers are closed: a take counts as saved only when both files hold every
// frame queued for them. After a failed write both headers are first made to match what the
// files really hold: the WAV writer counts buffered data the disk refused all the same, and a
// header it could no longer rewrite counts none of the audio that did land.
String OrvStandalonePluginHolder::describeTakeOutcome (int take, const String& errorText, bool& savedWhole)
{
    savedWhole = false;
    const auto dropped = droppedSamples.exchange (0);
    auto failure = diWriteFailed->exchange (WriteFailure::none);
    if (const auto ampFailure = ampWriteFailed->exchange (WriteFailure::none); failure == WriteFailure::none)
        failure = ampFailure;
    const auto cutShort = failure != WriteFailure::none;

    // Renamed or moved mid-take, the folder took the files along: they are judged where they are.
    const auto movedTo = findMovedFolder (takeFolder.get(), diFile.getParentDirectory());
    const auto di = movedTo == File() ? diFile : movedTo.getChildFile (diFile.getFileName());
    const auto amp = movedTo == File() ? ampFile : movedTo.getChildFile (ampFile.getFileName());
    const auto movedNote = movedTo == File() ? String()
                                             : "The recordings folder was moved or renamed during the take. Its files are in\n"
                                                   + movedTo.getFullPathName();

    // The caller's reason comes first; where a moved folder put the files comes last.
    auto told = [&] (const String& text)
    {
        const auto withReason = errorText.isEmpty() ? text : text.isEmpty() ? errorText : errorText + "\n" + text;
        return movedNote.isEmpty() ? withReason : withReason + "\n" + movedNote;
    };
    const auto recording = "Recording " + String (take);

    // A file the disk took no audio for is removed rather than left as an empty or broken file.
    StringArray removed;
    for (const auto& file : { di, amp })
    {
        if (! kestrum::platform::isExistingFile (file))
            continue;
        if (cutShort)
        {
            fitWavHeaderToContents (file);
            if (holdsNoAudio (file) && file.deleteFile())
                removed.add (file.getFileName());
        }
        // The WAV writer turns to RF64 only past 4 GiB of audio: just below that its RIFF size wraps.
        else if (const auto length = readWavDataLength (file); length.presentFrames > length.countableFrames)
        {
            fitWavHeaderToContents (file);
        }
    }
    if (removed.size() == 2)
        return told (recording + " could not be saved because " + describeWriteFailureReason (failure)
                     + ". None of its audio reached the disk, so its files were removed.");

    String problem;
    for (const auto& [file, frames] : { std::pair { di, diScratch.framesQueued.load() }, std::pair { amp, ampScratch.framesQueued.load() } })
        if (problem.isEmpty() && ! removed.contains (file.getFileName()))
            problem = findTakeFileProblem (file, frames, cutShort);

    if (problem.isNotEmpty())
        return told (recording + " could not be saved: " + problem);
    const auto kept = describeKeptAudio (findKeptAudio (di, removed), findKeptAudio (amp, removed));
    if (cutShort)
        return told (recording + " stopped because " + describeWriteFailureReason (failure) + ". " + kept);
    if (errorText.isNotEmpty())
        return told (recording + " was saved up to then. " + kept);
    if (dropped > 0)
        return told (describeDroppedSamples (take, dropped));
    savedWhole = true;
    if (movedNote.isNotEmpty())
        return told (recording + " was saved.");
    return {};
}
} // namespace juce::kestrum_standalone
