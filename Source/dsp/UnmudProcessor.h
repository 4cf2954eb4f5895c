#pragma once

#include <juce_dsp/juce_dsp.h>

// Dynamic low-mid cut around 120 Hz, active only while the signal there is loud.
class UnmudProcessor
{
public:
    UnmudProcessor();

    void prepare (double sampleRate);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // Still releasing after being switched off.
    bool isActive() const noexcept;

    // Settings the owner writes before every block; the stage ramps towards them.
    void setThreshold (float dB) noexcept { incomingThreshold = dB; }
    void setRange (float dB) noexcept { incomingRange = dB; }
    void setAmount (float amount) noexcept { incomingAmount = amount; }
    void setStereoLink (float link) noexcept { incomingLink = link; }

    // −(largest reduction of the last block) in dB, or −1000 when nothing was cut.
    float getMeter() const noexcept { return meter; }

private:
    bool prepared = false;
    float sampleRate = 44100.0f;
    float incomingThreshold = -6.0f;
    float incomingRange = 6.0f;
    float incomingAmount = 1.0f;
    float incomingLink = 1.0f;
    float meter = -1000.0f;
};
