/*
 * A juce::AudioProcessor with no buses whose overrides all return a fixed answer or do nothing, so
 * a test can build one without audio, MIDI, editor or saved state.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrum::test
{
// An audio processor that does nothing, to own a parameter state in tests.
class BareProcessor : public juce::AudioProcessor
{
public:
    // An empty BusesProperties gives the processor no input or output buses.
    BareProcessor() : AudioProcessor (BusesProperties()) {}

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Overriding this one processBlock would hide the base class's other overloads; the
    // using-declaration below keeps them callable.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // A single program, number 0, that setCurrentProgram never changes.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Nothing is saved: the block is left as given, and a restore ignores its data.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace kestrum::test
