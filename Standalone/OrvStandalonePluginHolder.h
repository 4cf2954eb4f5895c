#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "platform/FollowedFolder.h"
#include "platform/WriteFailureReason.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce::kestrum_standalone
{
// The standalone program's host for the one processor: owns the processor, the device manager and
// the player, links processor and device state to the settings file, mutes the input on request,
// saves and loads state files, and records takes (dry input and processed output side by side).
class OrvStandalonePluginHolder : private AudioIODeviceCallback,
                                  private Value::Listener
{
public:
    struct PluginInOuts { short numIns, numOuts; };

    // Called on the new device manager before it opens any device: lets a caller choose which
    // device types exist (tests install their own). Without it JUCE's default types are used.
    using DeviceTypeInstaller = std::function<void (AudioDeviceManager&)>;

    OrvStandalonePluginHolder (PropertySet* settingsToUse,
                               bool takeOwnershipOfSettings,
                               const String& preferredDefaultDeviceName,
                               const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                               const Array<PluginInOuts>& channels,
                               bool shouldAutoOpenMidiDevices,
                               DeviceTypeInstaller installDeviceTypes = {});
    ~OrvStandalonePluginHolder() override;

    void createPlugin();
    void startPlaying();
    void stopPlaying();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    Value& getMuteInputValue() { return shouldMuteInput; }
    Value& getRecordingValue() { return recordingValue; }
    // True while a device runs the audio callback; follows the device on the message thread.
    Value& getAudioRunningValue() { return audioRunning; }
    bool isRecording() const noexcept { return recordingActive.load(); }

    // State files: the processor's raw state bytes, no header.
    void askUserToSaveState (const String& fileSuffix);
    void askUserToLoadState (const String& fileSuffix);
    File getLastFile() const;
    void setLastFile (const FileChooser& chooser);
    static String getFilePatterns (const String& fileSuffix);
    void saveStateToFile (const File& file);
    void loadStateFromFile (const File& file);

    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();
    void reloadAudioDeviceState (bool enableAudioInput, const String& preferredDefaultDeviceName,
                                 const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

    // Recorder. startRecording returns "" when a take started (or one already runs), else the reason.
    String startRecording (const File& recordingsFolder);
    void stopRecording (bool restoreLimiter, const String& errorText);
    int getCurrentTakeNumber() const noexcept { return currentTakeNumber; }
    File getLastDiFile() const { return diFile; }
    File getLastAmpFile() const { return ampFile; }

    static constexpr const char* deviceLostMessage =
        "Recording stopped because the active audio device became unavailable.";

    std::function<void (const String&)> onRecordingError;
    std::function<void (const String&, const String&)> onShowMessage;
    std::function<void (int)> onRecordingSaved;

    // Opens the stream a take's file is written through; null when it cannot be opened. Empty: a
    // buffered file stream. Tests put a disk that fills up here.
    std::function<std::unique_ptr<OutputStream> (const File&)> openRecordingStream;

    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;

    // Serves the take's threaded WAV writers.
    TimeSliceThread recorderThread { "Kestrum Recorder Writer" };

    // Blocks longer than this are handed on in pieces: the silence used while muted and the
    // recorder's channel tables are allocated ahead for this many samples (or the device's
    // buffer size when larger), so the audio thread never allocates for a long block.
    static constexpr int blockCeiling = 8192;

private:
    using Writer = AudioFormatWriter::ThreadedWriter;

    // The audio thread's view of one file of a take: the channel pointers handed to the writer and
    // a silent block for channels the device does not deliver.
    struct CaptureChannels
    {
        std::vector<const float*> pointers;
        std::vector<float> silence;
        std::atomic<int64> framesQueued { 0 };
    };

    using WriteFailure = kestrum::platform::WriteFailure;
    using SharedWriteFailure = std::shared_ptr<std::atomic<WriteFailure>>;

    void init (bool enableAudioInput, const String& preferredDefaultDeviceName);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void releasePlayer();
    void showAudioRunning();
    void valueChanged (Value& value) override;

    void runPlayer (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                    int numSamples, const AudioIODeviceCallbackContext& context);
    void pushRecorderBlock (const float* const* channels, int numChannels, int numSamples,
                            CaptureChannels& capture, Writer* writer) noexcept;

    String createRecordingWriter (std::unique_ptr<Writer>& slot, std::atomic<Writer*>& active,
                                  const SharedWriteFailure& failure,
                                  const File& file, double sampleRate, int numChannels);
    void stopTakeAfterWriteFailure (int take);
    String describeTakeOutcome (int take, const String& errorText, bool& savedWhole);
    void forceSafeMode (bool on);
    void restoreSafeMode();
    void postRecordingState (bool recording);
    RangedAudioParameter* findSafeModeParameter() const;
    void getStateForSettings (MemoryBlock& data);

    std::atomic<bool> muteInput { true };
    // Device starts so far: a release posted by a lost device is dropped once the device restarted.
    std::atomic<uint32> deviceStarts { 0 };
    Value shouldMuteInput;
    Value recordingValue;
    std::atomic<bool> deviceRunning { false };
    Value audioRunning { var (false) };

    // Silence handed to the processor in place of the input while muted (read-only).
    std::vector<float> mutedInput;
    std::array<const float*, 64> mutedInputPointers {};
    std::array<float*, 64> outputChunkPointers {};

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> options;
    std::unique_ptr<FileChooser> stateFileChooser;

    std::unique_ptr<Writer> diWriter, ampWriter;
    std::atomic<Writer*> activeDiWriter { nullptr }, activeAmpWriter { nullptr };
    std::atomic<bool> recordingActive { false };
    CaptureChannels diScratch, ampScratch;
    SharedWriteFailure diWriteFailed = std::make_shared<std::atomic<WriteFailure>> (WriteFailure::none);
    SharedWriteFailure ampWriteFailed = std::make_shared<std::atomic<WriteFailure>> (WriteFailure::none);
    std::atomic<int64> droppedSamples { 0 };
    File diFile, ampFile;
    // The take's folder, held while it records: renamed mid-take, it still tells where the files went.
    std::unique_ptr<kestrum::platform::FollowedFolder> takeFolder;
    bool limiterForcedByRecorder = false;
    int currentTakeNumber = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvStandalonePluginHolder)
    JUCE_DECLARE_NON_COPYABLE (OrvStandalonePluginHolder)
};
} // namespace juce::kestrum_standalone
