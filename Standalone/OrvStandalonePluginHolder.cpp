/*
 * Hosts the processor for the standalone. It plays the processor through a player on the device
 * manager's audio callback, keeps its state and the device setup in the settings, and feeds two
 * recorder writers each block: the raw input and the processed output. The constructor adds the
 * mute listener, starts the recorder thread, creates the processor and then runs init, which adds
 * the callbacks, restores the device and processor state and hands the processor to the player.
 * The audio thread reads only atomics and the silence buffers prepared in audioDeviceAboutToStart.
 * Stops that arrive on other threads hand their work to the message thread through weak references
 * checked against deviceStarts.
 */
#include "OrvStandalonePluginHolder.h"

#include "PreferredDeviceSetup.h"
#include "StoredStateText.h"
#include "common/SafeXmlParsing.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformFolders.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace juce::kestrum_standalone
{
namespace
{
// The mute guards against feedback: only the "0" this program writes for live starts live; an
// absent, empty or damaged value starts muted.
bool storedMuteState (const PropertySet& settings)
{
    // saveAudioDeviceState stores the flag as a bool, which the settings keep as "1" or "0". Any
    // other text, such as "false" or "", mutes.
    return ! settings.containsKey (settingsKeys::shouldMuteInput)
        || settings.getValue (settingsKeys::shouldMuteInput) != "0";
}
} // namespace

OrvStandalonePluginHolder::OrvStandalonePluginHolder (PropertySet* settingsToUse,
                                                      bool takeOwnershipOfSettings,
                                                      const String& preferredDefaultDeviceName,
                                                      const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                      const Array<PluginInOuts>& channels,
                                                      bool /*shouldAutoOpenMidiDevices: no MIDI in this program*/,
                                                      DeviceTypeInstaller installDeviceTypes)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels)
{
    // Creates the shared weak-reference state now, on the message thread: the device-stop thread
    // takes weak references later.
    [[maybe_unused]] const WeakReference<OrvStandalonePluginHolder> self (this);

    // The listener is added before the first assignment so that this true also reaches muteInput
    // through valueChanged.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;
    recordingValue = false;

    recorderThread.startThread();

    createPlugin();

    // With the {1, 2} configuration this gives 1 input; without a configuration the processor's
    // main bus decides.
    const auto inChannels = channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numIns
                                                            : processor->getMainBusNumInputChannels();

    // The setup is copied into options, which init then passes to the device manager.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    if (installDeviceTypes)
        installDeviceTypes (deviceManager);

    // Audio input is asked for only when the processor takes input channels.
    init (inChannels > 0, preferredDefaultDeviceName);
}

OrvStandalonePluginHolder::~OrvStandalonePluginHolder()
{
    // The teardown order matters: the take is stopped and the device state saved while everything
    // still exists. The callbacks are removed before the player lets go of the processor and the
    // processor is deleted, and the recorder thread gets 1500 ms to stop.
    stopRecording (false, {});
    stateFileChooser.reset();
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (this);
    stopPlaying();
    processor.reset();
    recorderThread.stopThread (1500);
}

void OrvStandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    // Callbacks are added before the device is opened so that audioDeviceAboutToStart runs for the
    // first start; the player receives the processor last.
    deviceManager.addAudioCallback (this);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();
}

void OrvStandalonePluginHolder::createPlugin()
{
    // The wrapper type is set only while the processor is constructed, then cleared again.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    std::unique_ptr<AudioProcessor> created (new KestrumAmpAudioProcessor());
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Undefined;

    processor = std::move (created);
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);

    // With 1 input and 2 outputs this is true.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void OrvStandalonePluginHolder::startPlaying() { player.setProcessor (processor.get()); }
void OrvStandalonePluginHolder::stopPlaying()  { player.setProcessor (nullptr); }

int OrvStandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    // With no processor both counts are 0.
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numIns : processor->getMainBusNumInputChannels();
}

int OrvStandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts : processor->getMainBusNumOutputChannels();
}

void OrvStandalonePluginHolder::valueChanged (Value& value)
{
    // The Value is copied into the atomic that the audio callback reads.
    muteInput = (bool) value.getValue();
}

//==============================================================================
File OrvStandalonePluginHolder::getLastFile() const
{
    // Only an absolute path the system can open is taken, and our own look for the documents
    // folder: the framework would read the working folder or $HOME unchecked, and the user-dirs
    // file with a blocking read.
    if (settings != nullptr)
        if (const auto stored = kestrum::platform::fileForStoredPath (settings->getValue (settingsKeys::lastStateFile)))
            return *stored;
    // With no stored path that can be used, the documents folder is offered, or File() when it
    // cannot be found.
    return kestrum::platform::userDocumentsFolder().value_or (File());
}

void OrvStandalonePluginHolder::setLastFile (const FileChooser& chooser)
{
    if (settings != nullptr)
        settings->setValue (settingsKeys::lastStateFile, chooser.getResult().getFullPathName());
}

String OrvStandalonePluginHolder::getFilePatterns (const String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};
    // ".xml" and "xml" both give "*.xml"; an empty suffix gives no filter.
    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

void OrvStandalonePluginHolder::saveStateToFile (const File& file)
{
    MemoryBlock data;
    processor->getStateInformation (data);
    // A failed write is reported only when onShowMessage is set; otherwise it passes silently.
    if (! file.replaceWithData (data.getData(), data.getSize()) && onShowMessage)
        onShowMessage ("Error whilst saving", "Couldn't write to the specified file!");
}

void OrvStandalonePluginHolder::loadStateFromFile (const File& file)
{
    MemoryBlock data;
    if (file.loadFileAsData (data))
        processor->setStateInformation (data.getData(), (int) data.getSize());
    else if (onShowMessage)
        onShowMessage ("Error whilst loading", "Couldn't read from the specified file!");
}

void OrvStandalonePluginHolder::askUserToSaveState (const String& fileSuffix)
{
    // The chooser is held in a member so it outlives the async launch; a new request replaces any
    // chooser still open.
    stateFileChooser = std::make_unique<FileChooser> ("Save current state", getLastFile(), getFilePatterns (fileSuffix));
    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                     | FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [weak = WeakReference<OrvStandalonePluginHolder> (this)] (const FileChooser& chooser)
    {
        // A holder deleted meanwhile, or a cancelled chooser (File()), does nothing.
        if (weak == nullptr || chooser.getResult() == File())
            return;
        weak->setLastFile (chooser);
        weak->saveStateToFile (chooser.getResult());
    });
}

void OrvStandalonePluginHolder::askUserToLoadState (const String& fileSuffix)
{
    stateFileChooser = std::make_unique<FileChooser> ("Load a saved state", getLastFile(), getFilePatterns (fileSuffix));
    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [weak = WeakReference<OrvStandalonePluginHolder> (this)] (const FileChooser& chooser)
    {
        if (weak == nullptr || chooser.getResult() == File())
            return;
        weak->setLastFile (chooser);
        weak->loadStateFromFile (chooser.getResult());
    });
}

//==============================================================================
void OrvStandalonePluginHolder::getStateForSettings (MemoryBlock& data)
{
    processor->getStateInformation (data);

    // A take switches the limiter on only for its own length. When the state is saved while the
    // recorder holds it on (the window closing mid-take), store the user's own setting.
    if (! (limiterForcedByRecorder && isRecording()))
        return;

    // State that is not XML in binary form is stored as it is. Otherwise each PARAM whose id is
    // safeMode gets value 0 and the XML is encoded back into data.
    if (auto xml = AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
    {
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "safeMode")
                param->setAttribute ("value", 0.0);

        data.reset();
        AudioProcessor::copyXmlToBinary (*xml, data);
    }
}

void OrvStandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;
    getStateForSettings (data);
    // The state is kept in the settings as base64 text.
    settings->setValue (settingsKeys::filterState, data.toBase64Encoding());
}

void OrvStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    // Stored text that yields no data leaves the processor's state untouched.
    if (const auto data = decodeStoredState (settings->getValue (settingsKeys::filterState)))
        processor->setStateInformation (data->getData(), (int) data->getSize());
}

void OrvStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    const auto xml = deviceManager.createStateXml();
    settings->setValue (settingsKeys::audioSetup, xml.get());
    // Written as a bool, which comes back as "1" or "0" for storedMuteState.
    settings->setValue (settingsKeys::shouldMuteInput, (bool) shouldMuteInput.getValue());
}

void OrvStandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput, const String& preferredDefaultDeviceName,
                                                        const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        // Through the guard: whatever the file holds must not crash the start.
        savedState = kestrum::state::parseXmlSafely (settings->getValue (settingsKeys::audioSetup));
        // The mute is restored before the device opens, so the first block already sees it.
        shouldMuteInput.setValue (storedMuteState (*settings));
    }

    auto inputChannels = getNumInputChannels();
    auto outputChannels = getNumOutputChannels();
    // A MIDI effect with no audio channels still asks for one output so that a device opens.
    if (inputChannels == 0 && outputChannels == 0 && processor != nullptr && processor->isMidiEffect())
        outputChannels = 1;

    // The true lets the manager fall back to a default device when the saved one cannot be opened.
    deviceManager.initialise (enableAudioInput ? inputChannels : 0, outputChannels, savedState.get(), true,
                              preferredDefaultDeviceName, preferredSetupOptions);
}

//==============================================================================
void OrvStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples, const AudioIODeviceCallbackContext& context)
{
    // One reading per block, so the two files of a take always get the same blocks.
    const auto recording = recordingActive.load();
    // The writer pointers are read once, and only while recording, so both files see exactly the
    // same blocks.
    auto* di = recording ? activeDiWriter.load() : nullptr;
    auto* amp = recording ? activeAmpWriter.load() : nullptr;

    // The DI file takes the raw device input before processing, whether or not the input is muted.
    if (di != nullptr)
        pushRecorderBlock (inputChannelData, numInputChannels, numSamples, diScratch, di);

    // When muted, the player gets pointers to silence, no more of them than were prepared.
    if (muteInput.load())
        runPlayer (mutedInputPointers.data(), jmin (numInputChannels, (int) mutedInputPointers.size()),
                   outputChannelData, numOutputChannels, numSamples, context);
    else
        player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                                 numOutputChannels, numSamples, context);

    // The amp file takes the output after the player has filled it.
    if (amp != nullptr)
        pushRecorderBlock (const_cast<const float* const*> (outputChannelData), numOutputChannels, numSamples, ampScratch, amp);
}

// Runs the player on the muted input, in pieces when a block is longer than the silence at hand.
void OrvStandalonePluginHolder::runPlayer (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples, const AudioIODeviceCallbackContext& context)
{
    // Capacity is the length of the silence buffer; a muted block longer than that is processed in
    // pieces of at most that length.
    const auto capacity = (int) mutedInput.size();

    if (capacity == 0 || numInputs == 0)
    {
        // No silence prepared (no device start seen): pass no input rather than the live one.
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numOutputs, numSamples, context);
        return;
    }

    if (numSamples <= capacity)
    {
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        return;
    }

    // Outputs beyond the prepared pointer slots never reach the player, so they are cleared in
    // full here.
    const auto chunkOutputs = jmin (numOutputs, (int) outputChunkPointers.size());
    for (int ch = chunkOutputs; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            FloatVectorOperations::clear (outputs[ch], numSamples);

    // Example: 600 samples with capacity 512 run as 512 and then 88, each piece with the output
    // pointers moved on by the offset; the input stays the same silence.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const auto n = jmin (capacity, numSamples - offset);
        for (int ch = 0; ch < chunkOutputs; ++ch)
            outputChunkPointers[(size_t) ch] = outputs[ch] != nullptr ? outputs[ch] + offset : nullptr;
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputChunkPointers.data(), chunkOutputs, n, context);
    }
}

void OrvStandalonePluginHolder::pushRecorderBlock (const float* const* channels, int numChannels, int numSamples,
                                                   CaptureChannels& capture, Writer* writer) noexcept
{
    // Nothing is written without samples, a writer, capture slots or a silence buffer.
    if (numSamples <= 0 || writer == nullptr || capture.pointers.empty() || capture.silence.empty())
        return;

    // Blocks are split by the silence length because a missing channel is filled from silence,
    // which covers only that many samples.
    const auto capacity = (int) capture.silence.size();
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const auto n = jmin (capacity, numSamples - offset);
        for (size_t i = 0; i < capture.pointers.size(); ++i)
        {
            // Channels the device lacks, or gives as null, are written from silence so each file
            // keeps its channel count.
            const auto* source = (int) i < numChannels && channels != nullptr ? channels[i] : nullptr;
            capture.pointers[i] = source != nullptr ? source + offset : capture.silence.data();
        }

        // Accepted frames count into framesQueued; refused ones count into droppedSamples.
        if (writer->write (capture.pointers.data(), n))
            capture.framesQueued.fetch_add (n, std::memory_order_relaxed);
        else
            droppedSamples.fetch_add (n);
    }
}

void OrvStandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Runs before the device's first block, under the device manager's callback lock.
    mutedInput.assign ((size_t) jmax (blockCeiling, device->getCurrentBufferSizeSamples()), 0.0f);
    mutedInputPointers.fill (mutedInput.data());

    // The start count lets a release queued by an earlier stop see that the device has started
    // again.
    ++deviceStarts;
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
    deviceRunning = true;
    showAudioRunning();
}

void OrvStandalonePluginHolder::audioDeviceStopped()
{
    // A device that is lost stops on the audio server's own thread (JACK's shutdown). Releasing the
    // processor there would delete its tuner and reset its chains while the editor reads them, so
    // the release waits for the message thread, unless the device has started again meanwhile.
    if (MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the player is released at once.
        releasePlayer();
    }
    else
    {
        MessageManager::callAsync ([weak = WeakReference<OrvStandalonePluginHolder> (this), starts = deviceStarts.load()]
        {
            // The release is skipped when a start happened after the stop, so a player that is
            // running again is not stopped.
            if (weak != nullptr && weak->deviceStarts.load() == starts)
                weak->releasePlayer();
        });
    }

    // The running flag is set before showAudioRunning, which reads it when it updates the Value.
    deviceRunning = false;
    showAudioRunning();

    // The take is likewise finished on the message thread.
    if (recordingActive.load())
        MessageManager::callAsync ([weak = WeakReference<OrvStandalonePluginHolder> (this)]
        {
            // Only a take still running when the task arrives is stopped, with the device-lost
            // message.
            if (weak != nullptr && weak->isRecording())
                weak->stopRecording (true, deviceLostMessage);
        });
}

// Starts and stops come on the message thread or on a driver's own thread (JACK's shutdown); the
// Value follows on the message thread, reading the latest state when it gets there.
void OrvStandalonePluginHolder::showAudioRunning()
{
    if (MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the Value follows at once.
        audioRunning = deviceRunning.load();
        return;
    }

    // The task reads deviceRunning when it runs, so a quick stop and start still leaves the Value
    // showing the latest state.
    MessageManager::callAsync ([weak = WeakReference<OrvStandalonePluginHolder> (this)]
    {
        if (weak != nullptr)
            weak->audioRunning = weak->deviceRunning.load();
    });
}

void OrvStandalonePluginHolder::releasePlayer()
{
    // The MIDI output is cleared before the player hears of the stop.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}
} // namespace juce::kestrum_standalone
