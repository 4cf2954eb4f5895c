#include "KestrumAmpAudioProcessor.h"

KestrumAmpAudioProcessor::KestrumAmpAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

KestrumAmpAudioProcessor::~KestrumAmpAudioProcessor() = default;

void KestrumAmpAudioProcessor::prepareToPlay (double, int) {}
void KestrumAmpAudioProcessor::releaseResources() {}

bool KestrumAmpAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& s)
    { return s == juce::AudioChannelSet::mono() || s == juce::AudioChannelSet::stereo(); };
    return monoOrStereo (in) && monoOrStereo (out) && ! (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::mono());
}

void KestrumAmpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* KestrumAmpAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void KestrumAmpAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KestrumAmpAudioProcessor::setStateInformation (const void*, int) {}
