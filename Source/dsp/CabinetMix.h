#pragma once

#include "AmpDspHelpers.h"
#include "ChannelSanitiser.h"
#include "common/SampleRing.h"

namespace kestrum::amp
{
// Two cabinets (impulse response, fractional delay, level, phase) blended and mixed into the amp
// signal, with the cabinet bypass that passes the amp at -11 dB instead.
class CabinetMix
{
public:
    struct Settings
    {
        bool on[2] = { true, true };
        float delayMs[2] = { 0.0f, 0.0f };
        bool phaseFlip[2] = { false, false };
        float blend = 0.0f;
        bool bypass = false;
    };

    static constexpr float maxDelayMs = 2.0f;
    // The latest cabinet outputs the delay can still read (a deferred cabinet's catch-up must
    // give them back).
    static int recentOutputsNeeded (double sampleRate) noexcept { return (int) std::ceil (maxDelayMs * sampleRate / 1000.0) + 3; }

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;
    void clearFirstUse() noexcept { fadesUsed = blendUsed = bypassUsed = false; }

    // Parameter update: levels in dB; the bypass ramp snapped on first use.
    void setLevels (float cab1Db, float cab2Db) noexcept;
    void setInitialBypass (bool bypass) noexcept;

    // Runs the cabinets on their own buffers (n samples each) and mixes them into data. Each
    // slot is called with a one-channel replacing context while its cabinet is active; a
    // cabinet the settled mix weighs at 0 is offered to its slot's defer() instead.
    template <typename Slot1, typename Slot2>
    void process (float* data, float* cab1, float* cab2, int n, const Settings& s, Slot1& slot1, Slot2& slot2) noexcept
    {
        beginBlock (s, n);
        copySamples (cab1, data, n);
        copySamples (cab2, data, n);
        runCabinet (0, cab1, n, slot1);
        runCabinet (1, cab2, n, slot2);
        mix (data, cab1, cab2, n);
    }

    static constexpr float bypassTrim() noexcept { return 0.28183829312644537f; } // 10^(-0.55)

    const Ramp& fade (int cab) const noexcept { return cabs[(size_t) cab].fade; }
    const Ramp& blendRamp() const noexcept { return blend; }
    const Ramp& bypassRamp() const noexcept { return bypass; }
    int maximumDelaySamples() const noexcept { return maxDelaySamples; }

private:
    struct Cabinet
    {
        Ramp fade, delay, phase;
        Gain level;
        kestrum::dsp::SampleRing line;
        float lineDelay = 0.0f; // samples, within the line
        bool active = false;
        bool unused = false;   // this block's mix gives it no weight and nothing of it moves
        bool deferred = false; // its slot holds blocks back
    };

    // A cabinet's output beyond this (or not finite) is dropped before the mix.
    static constexpr float cabinetLimit = 1.0e6f;

    void beginBlock (const Settings& s, int n) noexcept;
    void finishCabinet (int index, float* buffer, int n) noexcept;
    // The mix for one set of ramp values: out = (off x + on (k1 y1 + k2 y2)) trim.
    struct MixWeights
    {
        float k1 = 0.5f, k2 = 0.5f, on = 0.0f, off = 1.0f, trim = 1.0f;
    };
    static MixWeights mixWeights (float blend, float fade1, float fade2, float bypass) noexcept;
    void mix (float* data, const float* cab1, const float* cab2, int n) noexcept;

    template <typename Slot>
    void runCabinet (int index, float* buffer, int n, Slot& slot) noexcept
    {
        auto& c = cabs[(size_t) index];
        if (! c.active)
        {
            juce::FloatVectorOperations::clear (buffer, n);
            return;
        }
        // An unused cabinet's buffer only meets a weight of 0 in the mix.
        if (c.unused && slot.defer (buffer, n))
        {
            c.deferred = true;
            juce::FloatVectorOperations::clear (buffer, n);
            return;
        }
        if (c.deferred)
        {
            c.deferred = false;
            const int count = slot.resume (recent.data(), (int) recent.size());
            for (int i = 0; i < count; ++i)
                c.line.push (recent[(size_t) i]);
        }
        float* channels[] = { buffer };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        slot.process (juce::dsp::ProcessContextReplacing<float> (block));
        finishCabinet (index, buffer, n);
    }

    std::array<Cabinet, 2> cabs;
    Ramp bypass, blend;
    std::vector<float> recent; // a deferred cabinet's catch-up outputs
    bool fadesUsed = false, blendUsed = false, bypassUsed = false;
    double rate = 0.0;
    int maxDelaySamples = 1;
};
} // namespace kestrum::amp
