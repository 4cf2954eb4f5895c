#pragma once

#include "RackChorus.h"
#include "RackDelay.h"
#include "RackReverb.h"

#include <juce_dsp/juce_dsp.h>

struct ParameterSnapshot;

// The effects rack: delay, then chorus before or after the reverb. A unit runs only while it is
// on or still fading or ringing, so an idle rack leaves the block untouched.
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

    // The last valid host tempo the synced delay falls back on.
    void setTempo (double bpm) noexcept { hostTempo = bpm; }

    const RackDelay& getDelay() const noexcept { return delay; }
    const RackChorus& getChorus() const noexcept { return chorus; }
    const RackReverb& getReverb() const noexcept { return reverb; }

private:
    double sampleRate = 0.0;
    int maximumBlockSize = 0;
    double hostTempo = 120.0;

    RackDelay delay;
    RackReverb reverb;
    RackChorus chorus;
    RackDelay::PreviousValues previousDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackFx)
};
