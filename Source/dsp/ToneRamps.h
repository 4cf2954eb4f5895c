#pragma once

#include "AmpDspHelpers.h"

namespace kestrum::amp
{
struct ToneValues
{
    float bass = 5.0f, mid = 5.0f, treble = 5.0f, presence = 5.0f, depth = 5.0f;
};

// The five tone controls, ramped over 23 ms but sampled once per call: the tone filters are
// designed from one value per block (or per 64-sample slice while a control moves).
class ToneRamps
{
public:
    void prepare (double sampleRate);
    // First use only: jump to the values instead of ramping from the defaults.
    void snapOnFirstUse (const ToneValues& v) noexcept;

    bool anyRamping() const noexcept;

    // Gives the targets, takes one step and skips the rest of the block.
    ToneValues take (const ToneValues& targets, int n) noexcept;

private:
    Ramp bass, mid, treble, presence, depth;
    bool used = false;
};
} // namespace kestrum::amp
