#pragma once

#include <juce_dsp/juce_dsp.h>

struct ParameterSnapshot;

// The effects rack: delay, then chorus before or after the reverb.
class RackFx
{
public:
    RackFx();
    ~RackFx();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setParameters (const ParameterSnapshot& snapshot, const juce::dsp::ProcessSpec& spec) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context, const juce::dsp::ProcessSpec& spec,
                  const ParameterSnapshot& snapshot) noexcept;

    // True while a unit is still fading or ringing after being switched off.
    bool isActive() const noexcept;

    void setTempo (double bpm) noexcept { hostTempo = bpm; }

private:
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    double hostTempo = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackFx)
};
