#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrum::test
{
// What a fake device type offers. Shared with its devices, so a test can change it (refuse the
// next setup, add devices) after handing the type to a device manager.
struct FakeDeviceSpec
{
    juce::String typeName = "Fake";
    juce::StringArray deviceNames { "Fake Device" };
    juce::StringArray inputDeviceNames; // used only with separate inputs and outputs
    bool separateInputsAndOutputs = false;
    int defaultDeviceIndex = 0;
    juce::StringArray inputChannelNames { "In 1", "In 2" };
    juce::StringArray outputChannelNames { "Out 1", "Out 2" };
    juce::Array<double> sampleRates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 64, 128, 256, 512 };
    int defaultBufferSize = 256;
    // When set, the device runs at this size whatever was asked for (a driver with its own idea).
    int forcedBufferSize = 0;
    bool refuseOpen = false;
    // Drivers that report as active only the channels they see connected (JACK) can show, right
    // after an open, less than was opened until their view catches up (settleChannelView).
    enum class ViewAfterOpen { exact, nothing, lastOutputOnly };
    ViewAfterOpen viewAfterOpen = ViewAfterOpen::exact;
    // The audio server behind the type (JACK's): while it is down a scan finds no devices and no
    // device can be made. A device that lived through a stop stays closed for good.
    bool serverRunning = true;
};

// A device whose blocks the test pumps. It calls the callback it was started with (the device
// manager's), so blocks pass through the manager's callback lock as real ones do.
class FakeAudioIODevice final : public juce::AudioIODevice
{
public:
    FakeAudioIODevice (std::shared_ptr<FakeDeviceSpec> s, const juce::String& deviceName)
        : AudioIODevice (deviceName, s->typeName), spec (std::move (s)) {}
    ~FakeAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override { return serverLost ? juce::StringArray() : spec->outputChannelNames; }
    juce::StringArray getInputChannelNames() override { return serverLost ? juce::StringArray() : spec->inputChannelNames; }
    juce::Array<double> getAvailableSampleRates() override { return serverLost ? juce::Array<double>() : spec->sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override { return serverLost ? juce::Array<int>() : spec->bufferSizes; }
    int getDefaultBufferSize() override { return spec->defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        if (spec->refuseOpen)
            return lastError = "The fake device refuses this setup";
        if (serverLost)
            return lastError = "No client running";
        activeInputs = inputs;
        activeInputs.setRange (spec->inputChannelNames.size(), 256, false);
        activeOutputs = outputs;
        activeOutputs.setRange (spec->outputChannelNames.size(), 256, false);
        openedInputs = activeInputs;
        openedOutputs = activeOutputs;
        if (spec->viewAfterOpen == FakeDeviceSpec::ViewAfterOpen::nothing)
        {
            activeInputs.clear();
            activeOutputs.clear();
        }
        else if (spec->viewAfterOpen == FakeDeviceSpec::ViewAfterOpen::lastOutputOnly && ! activeOutputs.isZero())
        {
            const auto last = activeOutputs.getHighestBit();
            activeOutputs.clear();
            activeOutputs.setBit (last);
        }
        sampleRate = rate > 0 ? rate : spec->sampleRates[0];
        bufferSize = spec->forcedBufferSize > 0 ? spec->forcedBufferSize
                   : (spec->bufferSizes.contains (size) ? size : spec->defaultBufferSize);
        opened = true;
        lastError = {};
        return {};
    }

    void close() override { stop(); opened = false; }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (! opened || cb == nullptr || callback != nullptr)
            return;
        cb->audioDeviceAboutToStart (this);
        callback = cb;
    }

    void stop() override
    {
        if (auto* cb = callback.exchange (nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return serverLost ? 0 : bufferSize; }
    double getCurrentSampleRate() override { return serverLost ? 0.0 : sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // The channels the last open asked for, whatever the device's view shows.
    juce::BigInteger getOpenedOutputChannels() const { return openedOutputs; }

    // The driver's view catches up with what it opened, restarting its callback as JACK does.
    void settleChannelView()
    {
        auto* cb = callback.load();
        stop();
        activeInputs = openedInputs;
        activeOutputs = openedOutputs;
        if (cb != nullptr)
            start (cb);
    }

    // Delivers one block: `input` (one vector per active input channel, each numSamples long) in,
    // the outputs returned (one vector per active output channel).
    std::vector<std::vector<float>> pump (const std::vector<std::vector<float>>& input, int numSamples)
    {
        std::vector<std::vector<float>> output ((size_t) activeOutputs.countNumberOfSetBits(),
                                                std::vector<float> ((size_t) numSamples, 0.0f));
        pumpInto (input, output, numSamples);
        return output;
    }

    // As pump, into buffers the caller prepared (no allocation here).
    void pumpInto (const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output, int numSamples)
    {
        const float* ins[32] = {};
        float* outs[32] = {};
        const auto numIns = juce::jmin (32, (int) input.size());
        const auto numOuts = juce::jmin (32, (int) output.size());
        for (int i = 0; i < numIns; ++i)
            ins[i] = input[(size_t) i].data();
        for (int i = 0; i < numOuts; ++i)
            outs[i] = output[(size_t) i].data();

        if (auto* cb = callback.load())
            cb->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, numSamples, {});
    }

    // The device vanishes (unplugged, server gone): the callback is told it stopped, on the
    // calling thread, as a driver would from its own thread.
    void simulateLoss() { stop(); }

    // The audio server stops (call it from another thread for a driver's own): the device closes
    // itself but stays the manager's current one, with no channels, rates or sizes, and can never
    // open again, as a JACK device whose server went.
    void simulateServerStop()
    {
        spec->serverRunning = false;
        serverLost = true;
        close();
    }

private:
    std::shared_ptr<FakeDeviceSpec> spec;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    juce::BigInteger activeInputs, activeOutputs, openedInputs, openedOutputs;
    double sampleRate = 0;
    int bufferSize = 0;
    std::atomic<bool> opened { false }, serverLost { false };
    juce::String lastError;
};

class FakeAudioIODeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioIODeviceType (std::shared_ptr<FakeDeviceSpec> s)
        : AudioIODeviceType (s->typeName), spec (std::move (s)) {}

    void scanForDevices() override { serverSeen = spec->serverRunning; }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (! serverSeen)
            return {};
        return wantInputNames && spec->separateInputsAndOutputs ? spec->inputDeviceNames : spec->deviceNames;
    }

    int getDefaultDeviceIndex (bool) const override { return spec->defaultDeviceIndex; }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
    }

    bool hasSeparateInputsAndOutputs() const override { return spec->separateInputsAndOutputs; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (! spec->serverRunning)
            return nullptr;
        if (! getDeviceNames (false).contains (name) && ! getDeviceNames (true).contains (name))
            return nullptr;
        return new FakeAudioIODevice (spec, name);
    }

    std::shared_ptr<FakeDeviceSpec> spec;

private:
    bool serverSeen = true; // what the last scan found
};

inline FakeAudioIODevice::~FakeAudioIODevice() { close(); }

// Installs fake types on a device manager before it opens anything.
inline void installFakeTypes (juce::AudioDeviceManager& manager, std::initializer_list<std::shared_ptr<FakeDeviceSpec>> specs)
{
    for (auto& s : specs)
        manager.addAudioDeviceType (std::make_unique<FakeAudioIODeviceType> (s));
}

inline FakeAudioIODevice* currentFakeDevice (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<FakeAudioIODevice*> (manager.getCurrentAudioDevice());
}
} // namespace kestrum::test
