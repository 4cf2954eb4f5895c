/*
 * Builds a standalone plug-in holder over a fake audio device type, so a test drives the audio
 * blocks itself. The constructor only fills the device spec and the preferred setup. create() must
 * run before device() or safeMode(), because both read from the holder it makes. toneBlock() makes
 * input blocks, and readWav() loads a recorded file back with its format.
 */
#pragma once

#include "FakeAudioDevice.h"
#include "MessageLoop.h"
#include "Standalone/OrvStandalonePluginHolder.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace kestrum::test
{
// A plug-in holder as the program builds it (one input, two outputs, 128-sample preferred
// buffer), on a fake device whose blocks the test pumps. 48 kHz, one input, two outputs.
struct StandaloneHolderRig
{
    using Holder = juce::kestrum_standalone::OrvStandalonePluginHolder;

    StandaloneHolderRig()
    {
        spec->inputChannelNames = { "In 1" };
        spec->outputChannelNames = { "Out 1", "Out 2" };
        spec->sampleRates = { 48000.0 };
        spec->bufferSizes = { 64, 128, 256, 512 };
        // The default of 512 differs from the preferred 128 set below, so the buffer size in use
        // shows which of the two was applied.
        spec->defaultBufferSize = 512;

        preferred.bufferSize = 128;
        preferred.inputChannels.setBit (0);
        preferred.useDefaultInputChannels = false;
        // Only input channel 0 is chosen explicitly; the outputs are left to the default
        // selection.
        preferred.useDefaultOutputChannels = true;
    }

    ~StandaloneHolderRig()
    {
        // Destroyed before the pending messages are delivered, and while settings and preferred
        // still exist; create() passed their addresses to the holder.
        holder.reset();
        deliverPostedMessages(); // what the holder posted finds it gone
    }

    Holder& create()
    {
        juce::Array<Holder::PluginInOuts> channels;
        channels.add ({ 1, 2 });
        // Capturing a copy of the shared pointer by value gives the device-type callback its own
        // share of the spec, rather than a reference into the rig.
        auto typeSpec = spec;
        holder = std::make_unique<Holder> (&settings, false, juce::String(), &preferred, channels, false,
                                           [typeSpec] (juce::AudioDeviceManager& m) { installFakeTypes (m, { typeSpec }); });
        // The preferred setup is applied after construction, on the holder's device manager, with
        // the rig's settings.
        juce::kestrum_standalone::applyPreferredDeviceSetup (holder->deviceManager, &settings, 2);
        return *holder;
    }

    FakeAudioIODevice& device()
    {
        auto* d = currentFakeDevice (holder->deviceManager);
        // A missing fake device, e.g. after opening failed, is reported by throwing.
        if (d == nullptr)
            throw std::runtime_error ("no fake device open");
        return *d;
    }

    juce::RangedAudioParameter& safeMode()
    {
        // The holder keeps a generic processor; the cast reaches the product processor's parameter
        // state.
        auto* processor = dynamic_cast<KestrumAmpAudioProcessor*> (holder->processor.get());
        return *processor->apvts.getParameter ("safeMode");
    }

    // A bool parameter's normalised value is 0 or 1, so above 0.5 means on.
    bool safeModeOn() { return safeMode().getValue() > 0.5f; }

    // A guitar-like test input: a decaying 220 Hz tone, different in every block.
    static std::vector<std::vector<float>> toneBlock (int blockIndex, int numSamples, float level = 0.5f)
    {
        std::vector<float> samples ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // n counts from the start of block 0, so blocks join without a phase jump: block 2 of
            // 128 samples starts at n = 256. At 220 Hz and 48 kHz one cycle is about 218 samples.
            const auto n = (double) blockIndex * numSamples + i;
            samples[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * n / 48000.0);
        }
        return { samples };
    }

    std::shared_ptr<FakeDeviceSpec> spec = std::make_shared<FakeDeviceSpec>();
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    juce::PropertySet settings;
    std::unique_ptr<Holder> holder;
};

struct WavContents
{
    int bitsPerSample = 0;
    double sampleRate = 0;
    juce::AudioBuffer<float> samples;
};

inline WavContents readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The released stream passes to the reader; true lets it be deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        throw std::runtime_error ("not a readable WAV file: " + file.getFullPathName().toStdString());
    WavContents contents;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.sampleRate = reader->sampleRate;
    contents.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&contents.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return contents;
}
} // namespace kestrum::test
