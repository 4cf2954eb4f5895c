#pragma once

#include "common/SampleRing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kestrum::dsp
{
// One voice of the rack chorus, fully wet: a sine LFO sweeping a linearly interpolated delay with
// feedback. The arithmetic of juce::dsp::Chorus on one channel with its mix at 1, with a cheaper
// sine for the LFO and without its per-sample function-object call, delay-line range work and
// dry-signal copies.
class ChorusVoice
{
public:
    // Sizes the line and the LFO buffer and clears the voice. Allocates.
    void prepare (double sampleRate, int maximumBlockSize);

    // Clears the line and the feedback, restarts the LFO and settles every glide on its target.
    void reset() noexcept;

    void setRate (float hz) noexcept { frequency.setTargetValue (hz); }
    void setDepth (float amount) noexcept { lfoVolume.setTargetValue (amount * lfoVolumeScale); }
    void setCentreDelay (float ms) noexcept { centreDelay = juce::jlimit (1.0f, maximumCentreDelayMs, ms); }
    void setFeedback (float amount) noexcept { feedbackVolume.setTargetValue (amount); }

    // In place; at most the prepared block size.
    void process (float* samples, int numSamples) noexcept;

private:
    static constexpr float maximumCentreDelayMs = 100.0f, lfoVolumeScale = 0.5f, maximumModulationMs = 20.0f;

    double sampleRate = 44100.0;
    float lfoRate = 44100.0f; // the LFO keeps the rate in float, as its increments are float
    float phase = 0.0f;
    float centreDelay = 7.0f;
    float lastOutput = 0.0f;
    int maximumDelay = 4;
    SampleRing line;
    std::vector<float> delayTimes;
    juce::SmoothedValue<float> frequency { 1.0f }, lfoVolume { 0.125f }, feedbackVolume { 0.0f };
};
} // namespace kestrum::dsp
