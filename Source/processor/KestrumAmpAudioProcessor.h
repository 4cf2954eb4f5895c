#pragma once

#include "dsp/ParameterSnapshot.h"
#include "SafetyLimiter.h"
#include "dsp/AmpChain.h"
#include "dsp/CabinetEqualiser.h"
#include "dsp/RackFx.h"
#include "dsp/UnmudProcessor.h"
#include "dsp/UserIRBank.h"
#include "presets/PresetLocations.h"
#include "tuner/TunerEngine.h"
#include "tuner/TunerResultSlot.h"
#include "tuner/TunerSampleFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The amplifier's audio processor.
class KestrumAmpAudioProcessor : public juce::AudioProcessor,
                                 public juce::AudioProcessorValueTreeState::Listener,
                                 public juce::ChangeBroadcaster,
                                 public juce::AsyncUpdater,
                                 public juce::Timer
{
public:
    KestrumAmpAudioProcessor();
    ~KestrumAmpAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Kestrum"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Raises `stateChanged` once and asks for an asynchronous update (any thread).
    void triggerStateChanged() noexcept;
    // Asks for handleAsyncUpdate from any thread: directly on the message thread, otherwise through
    // a flag that a short message-thread timer picks up (posting from the audio thread may lock).
    void requestAsyncUpdate() noexcept;

    // Called by the editor's 16 ms timer: services the cabinet slots and lets the meters fall
    // when no audio arrives.
    void serviceFromEditorTimer();

    // Parameter snapshot and change flags.
    void cacheRawParameterPointers();
    void refreshSnapshotFromParameters() noexcept;
    void refreshRackSnapshot() noexcept;
    void requestFullRefresh() noexcept { refreshCountdown.store (16); }
    bool tryConsumeRefreshCountdown() noexcept;

    // Tuner hand-off.
    void pushTunerSamples (const float* samples, int numSamples) noexcept;
    void startTuner();
    void stopTuner();
    void setTunerReferenceHz (float hz);
    float getTunerReferenceHz() const;
    void setTunerFastMode (bool shouldBeFast);

    // Preset bookkeeping.
    void buildTrackedParameterTable();
    void updateParameterModified (const juce::String& parameterID);
    void setPresetBaseline (const juce::String& presetPath);
    bool applyCleanSnapshot (const juce::String& cleanDocumentText);
    // The preset path and its clean document, against which the live values then show as modified.
    bool setPresetBaselineFromText (const juce::String& presetPath, const juce::String& cleanDocumentText);
    // Real values of the tracked parameters that differ from the baseline, by id. Message thread.
    juce::NamedValueSet valuesChangedSinceBaseline() const;
    void updateUserIRModified();
    bool loadDefaultPresetFile();
    void recomputeModifiedMask();
    void publishModifiedFlag();
    void setParameterModifiedBit (int index, bool modified);
    void captureCleanBaseline();
    juce::String getCurrentPresetPath() const;
    int findTrackedParameterIndex (const juce::String& parameterID) const noexcept;
    float getTrackedParameterValue (int index) const noexcept;
    juce::String getUserIRStateText() const;
    juce::String createCleanSnapshotText();
    juce::String createCleanSnapshotText (juce::ValueTree state);

    // Preset documents (the text of a preset file, and bytes read back into a parameter tree).
    juce::String createPresetText (juce::ValueTree state) const;
    bool parsePresetData (const void* data, int sizeInBytes, juce::ValueTree& tree) const;
    void sanitiseParamElements (juce::ValueTree& tree) const;
    void normaliseParameterTree (juce::ValueTree& tree) const;
    void resetParamValueInTree (juce::ValueTree& tree, const juce::String& parameterID) const;

    // User impulse responses.
    juce::StringArray getUserIRPaths() const;
    juce::StringArray getUserIRNames() const;
    void installUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& records);
    int getUserIRIndex (int cabinet) const;
    void selectFactoryIR (int cabinet);
    void selectUserIR (int cabinet, int userIndex);
    // Takes over the thread of a cancelled load. A loader that raises `finishedToken` as it ends
    // act is joined (reaped) once it has; at most maxRetiredLoaders stay alive. Message thread.
    void retireUserIRLoader (std::unique_ptr<std::thread> loader, std::shared_ptr<std::atomic<bool>> cancelToken,
                             std::shared_ptr<std::atomic<bool>> finishedToken = nullptr);
    void reapFinishedLoaders();
    void joinRetiredLoaders();
    size_t getRetiredLoaderCount();
    static constexpr size_t maxRetiredLoaders = 4;

    //==============================================================================
    std::atomic<bool> tunerMuted { false };
    juce::AudioProcessorValueTreeState apvts;

    // True once any state was restored; guarded together with the default-preset load by
    // stateRestoreLock, which setStateInformation holds for its whole run.
    std::atomic<bool> stateWasSet { false };
    juce::CriticalSection stateRestoreLock;
    std::atomic<bool> presetsInstalled { false };
    std::atomic<bool> defaultPresetTried { false };

    // What to tell the user when the first timer tick could not install the factory presets, the
    // first time an editor asks in this run of the program; empty otherwise. Message thread.
    juce::String takeFactoryPresetNotice();
    juce::String factoryPresetNotice;

    // Preset bookkeeping.
    static constexpr int maxTrackedParameters = 128;
    struct TrackedParameter
    {
        juce::String id;
        std::uint32_t idHash = 0;
        juce::RangedAudioParameter* parameter = nullptr; // fixed after construction
        std::atomic<float> cleanValue { 0.0f };
    };
    juce::CriticalSection presetLock;
    juce::String currentPresetPath { kestrum::presets::defaultPresetId };
    juce::String cleanSnapshotText;
    bool cleanSnapshotValid = false;
    std::atomic<bool> presetModified { false };
    std::atomic<bool> restoringState { false };
    std::array<TrackedParameter, maxTrackedParameters> trackedParameters;
    std::array<std::atomic<std::uint64_t>, 2> modifiedMask {};
    std::atomic<bool> userIRDiffers { false };
    std::atomic<std::int32_t> trackedCount { 0 };
    juce::String cleanUserIRStateText;

    std::atomic<bool> stateChanged { false };

    std::atomic<float> unmudActivity { 0.0f };
    std::atomic<float> unmudActivityFollower { 0.0f };

    struct RetiredLoader
    {
        std::unique_ptr<std::thread> thread;
        std::shared_ptr<std::atomic<bool>> cancel, finished;
    };
    std::mutex retireMutex;
    std::vector<RetiredLoader> retiredLoaders;

    AmpCore::UserIRBank userIRBank;

    AmpChain leftChain, rightChain;
    RackFx rackFx;
    ParameterSnapshot snapshot;

    using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    SafetyLimiter safetyLimiter;
    LinearRamp limiterCrossfade;
    bool limiterCrossfadeReady = false;
    LinearRamp tunerMuteRamp { 1.0f };
    bool tunerMuteRampReady = false;

    std::atomic<bool> generalDirty { false };
    std::atomic<bool> channelHpfDirty { false };
    std::atomic<bool> toneDirty { false };
    std::atomic<bool> presenceDepthDirty { false };
    std::atomic<bool> cabinetDirty { false };
    std::atomic<bool> equaliserDirty { false };
    std::atomic<bool> rackDirty { false };

    juce::dsp::Gain<float> stereoOutputGain, monoOutputGain;

    juce::dsp::ProcessSpec monoSpec { 0.0, 0, 1 };
    double sampleRate = 0.0;
    juce::dsp::ProcessSpec stereoSpec { 0.0, 0, 2 };

    juce::AudioBuffer<float> monoScratch { 1, 0 }, stereoScratch { 2, 0 }, downmixScratch { 1, 0 };
    std::int32_t maxBlockSize = 0;

    std::unique_ptr<TunerSampleFifo> tunerFifo;
    TunerResultSlot tunerResult;
    std::unique_ptr<TunerEngine> tunerEngine;
    std::int32_t tunerFifoCapacity = 0;
    std::atomic<bool> tunerActive { false };
    std::atomic<bool> tunerFastModeSession { true };

    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };
    std::atomic<float> inputMeterLevel { 0.0f }, outputMeterLevel { 0.0f };
    std::atomic<std::int64_t> processedSampleCount { 0 };
    std::int64_t lastSeenSampleCount = 0;
    std::int32_t idleTickCount = 0;

    CabinetEqualiser cabEq;
    UnmudProcessor unmudLeft, unmudRight;

    // The processor's own cache of raw parameter values, read in every block.
    enum RawParameter
    {
        rawInputGain, rawTabBypassPedals, rawTabBypassAmp, rawTabBypassCab, rawTabBypassSfx, rawUnmudOn, rawUnmudThresh,
        rawMonoStereoMode, rawCabEqBypass, rawCabEqHPF, rawCabEqLPF, rawEq60, rawEq125, rawEq250, rawEq500, rawEq1k,
        rawEq2k, rawEq4k, rawEq8k, rawCh1SagOn, rawCh2SagOn, rawCh1HPF, rawCh2HPF, rawCh1Output, rawCh2Output,
        rawCab1Index, rawCab2Index, rawCab1Delay, rawCab2Delay, rawDelaySync, rawDelayTime, rawDelayDivision,
        rawDelayFeedback, rawDelayModMode, rawDelayModDepth, rawDelayStereoMode, rawDelayMix, rawDelayLevel, rawDelayOn,
        rawReverbPredelay, rawReverbDecay, rawReverbTail, rawReverbHpf, rawReverbLpf, rawReverbMix, rawReverbOn,
        rawChorusRate, rawChorusDepth, rawChorusMix, rawChorusPrePost, rawChorusOn,
        numRawParameters
    };
    static const std::array<const char*, numRawParameters>& rawParameterIds();
    std::array<std::atomic<float>*, numRawParameters> rawParameters {};

    LinearRamp tempoRamp;
    bool tempoRampReady = false;
    float hostTempo = 120.0f;
    bool wasPlaying = false;

    std::atomic<std::int32_t> refreshCountdown { 0 };

private:
    void processChunk (const juce::dsp::AudioBlock<float>& chunk, int hostBlockLength) noexcept;

    // What the first chunk of a host block found changed.
    struct BlockRefresh
    {
        bool full = false, rackChanged = false, countdownTaken = false, hpfChanged = false;
    };

    void feedTuner (const juce::dsp::AudioBlock<float>& chunk, int inputs, int numSamples) noexcept;
    BlockRefresh refreshParametersForHostBlock() noexcept;
    void followHostTempo (int hostBlockLength) noexcept;
    void updateRackForHostBlock (const BlockRefresh&, int hostBlockLength) noexcept;
    void renderDualMono (const juce::dsp::AudioBlock<float>& chunk, int numSamples, bool rackActive) noexcept;
    void renderMono (const juce::dsp::AudioBlock<float>& chunk, int inputs, int outputs, int numSamples, bool rackActive) noexcept;
    void finishOutput (const juce::dsp::AudioBlock<float>& chunk, int outputs, int numSamples, bool dual) noexcept;
    void updateOutputGains() noexcept;
    void pushRackParameters() noexcept;
    void processUnmud (UnmudProcessor& stage, const juce::dsp::AudioBlock<float>& oneChannel) noexcept;
    void processMonoPath (int numSamples) noexcept;
    void applySafetyLimiter (const juce::dsp::AudioBlock<float>& chunk, int outs, int numSamples) noexcept;
    void applyTunerMute (const juce::dsp::AudioBlock<float>& chunk, int numSamples) noexcept;
    void updateUnmudIndicator (bool dual, int numSamples) noexcept;
    void setUnmudSettings() noexcept;
    void replaceTunerObjects (double newSampleRate);
    void deleteTunerObjects();

    // Raw value, or `fallback` when the pointer is missing or the value is not finite.
    float raw (RawParameter which, float fallback) const noexcept;
    bool rawSwitch (RawParameter which, bool fallback = false) const noexcept { return raw (which, fallback ? 1.0f : 0.0f) > 0.5f; }

    // Picks up async-update requests raised off the message thread.
    struct AsyncRequestPoller : juce::Timer
    {
        explicit AsyncRequestPoller (KestrumAmpAudioProcessor& p) : owner (p) {}
        void timerCallback() override;
        KestrumAmpAudioProcessor& owner;
    };
    std::atomic<bool> asyncUpdateRequested { false };
    juce::Thread::ThreadID messageThreadId = nullptr;
    AsyncRequestPoller asyncRequestPoller { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumAmpAudioProcessor)
};
