#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
// Input gain (CRUNCH sits 3 dB lower) and the input low cut: a 40 Hz and a 180 Hz high-pass
// running side by side, crossfaded by the channel's HPF switch so the cut moves without a click.
class InputStage
{
public:
    static constexpr float lowCutA = 40.0f;
    static constexpr float lowCutB = 180.0f;

    void prepare (double sampleRate, int maxBlock);
    void reset() noexcept;

    // Rebuilds the high-pass designs whose cache is stale.
    void updateDesigns (double sampleRate, float hpfInputNewHz) noexcept;
    void invalidateCaches() noexcept;

    void process (float* data, int n, float inputGainDb, bool crunch, bool hpfOn) noexcept;
    // process for two chains' stages at once, each on its own run; their four high-passes share a vector.
    static void processPair (InputStage& a, InputStage& b, float* dataA, float* dataB, int n, float inputGainDb,
                             bool crunch, bool hpfOn) noexcept;

    const Ramp& hpfMix() const noexcept { return hpfRamp; }

private:
    // Gain and the switch's target, before the high-passes.
    void startRun (float* data, int n, float inputGainDb, bool crunch, bool hpfOn) noexcept;
    // Calls fn with the mix per sample: the ramp's next value while it moves, else its target.
    template <typename Fn>
    void withMix (Fn&& fn) noexcept
    {
        if (hpfRamp.isSmoothing())
            fn ([this] { return hpfRamp.getNextValue(); });
        else
            fn ([s = hpfRamp.getTargetValue()] { return s; });
    }

    Gain inputGain;
    Biquad highPassA, highPassB;
    // Designed from "hpfInputNew" and kept current, but not in the signal path: the pair above
    // is the input low cut.
    Biquad highPassInputNew;
    DesignCache cacheA, cacheB, cacheInputNew;
    Ramp hpfRamp;
};
} // namespace kestrum::amp
