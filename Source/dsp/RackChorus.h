#pragma once

#include "ChorusVoice.h"
#include "common/Biquad.h"
#include "common/BlockRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

struct ParameterSnapshot;

// The rack's two-voice chorus: a slower voice on the left, a slightly faster, deeper one on the
// right (blended with a 0.45 ms copy of itself), both through a gentle high shelf, mixed with the
// dry signal by an equal-power law. A move between before and after the reverb waits until the
// chorus has faded out; after a move, a switch-on or a transport start it stays dry for a moment
// while its voices fill.
class RackChorus
{
public:
    RackChorus();

    void prepare (const juce::dsp::ProcessSpec&);
    void reset() noexcept;
    void setParameters (const ParameterSnapshot&) noexcept;

    // Carries out a pending move once the chorus is silent; called at the start of every rack block.
    void applyPendingPrePost() noexcept;

    // True when the chorus runs after the reverb.
    bool isPost() const noexcept { return post; }
    bool isActive() const noexcept;

    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // For tests.
    bool isMovePending() const noexcept { return pending; }
    int getSwitchOnWait() const noexcept { return switchOnWait; }
    int getShortDelaySamples() const noexcept { return shortDelay; }
    float getVoiceRate (int voice) const noexcept { return voiceRates[(size_t) voice]; }
    float getVoiceDepth (int voice) const noexcept { return voiceDepths[(size_t) voice]; }
    float getBlendTarget() const noexcept { return blend.getTargetValue(); }

private:
    using BlockRamp = kestrum::dsp::BlockRamp;
    using Ramp = BlockRamp::Smoother;

    // The block's span of every smoothed control.
    struct BlockRamps
    {
        BlockRamp wet, mix, switchGain, rate, depth, blend;
    };

    void advanceTransitions (int numSamples) noexcept;
    BlockRamps takeBlockRamps (int numSamples) noexcept;
    void followInputWidth (int numSamples) noexcept;
    void retuneVoices (const BlockRamps&) noexcept;
    void renderVoices (int numSamples) noexcept;
    void blendRightWithShortCopy (int numSamples, BlockRamp blend) noexcept;
    void mixEqualPower (juce::dsp::AudioBlock<float>& block, int numSamples, const BlockRamps&) const noexcept;

    void startWait() noexcept;
    void applyPositionDirectly (bool newPost) noexcept;
    void resetWetPath() noexcept;

    static constexpr float centreDelayMs = 25.0f;
    static constexpr float voiceFeedback = 0.25f;

    int maximumBlockSize = 0;
    double sampleRate = 44100.0;

    juce::AudioBuffer<float> dryBuffer, wetBuffer;
    std::array<kestrum::dsp::Biquad, 2> shelves;
    std::array<kestrum::dsp::ChorusVoice, 2> voices;
    kestrum::dsp::SampleRing shortLine;
    std::vector<float> shortCopy;
    int shortDelay = 0;
    std::array<float, 2> voiceRates {}, voiceDepths {};

    Ramp rate, depth, mix, wetEnable, switchRamp, blend;
    float mixValue = 0.5f;

    bool post = false;
    bool pending = false;
    bool pendingPost = false;
    bool initialised = false;
    int switchBackCounter = 0;
    bool switchBack = false;

    bool on = false;
    bool offPending = false;
    bool waiting = false;
    int switchOnWait = 0;
    bool wasOn = false;
};
