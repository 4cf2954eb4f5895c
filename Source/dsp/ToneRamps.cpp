/*
 * Smooths five tone values (bass, mid, treble, presence, depth) with 23 ms ramps. snapOnFirstUse
 * jumps them to their first values, so they do not glide in from their defaults. take then moves
 * each one by a block at a time.
 */
#include "ToneRamps.h"

namespace kestrum::amp
{
void ToneRamps::prepare (double sampleRate)
{
    for (auto* r : { &bass, &mid, &treble, &presence, &depth })
        r->reset (sampleRate, 0.023);
}

void ToneRamps::snapOnFirstUse (const ToneValues& v) noexcept
{
    if (used)
        return;
    used = true;
    bass.setCurrentAndTargetValue (v.bass);
    mid.setCurrentAndTargetValue (v.mid);
    treble.setCurrentAndTargetValue (v.treble);
    presence.setCurrentAndTargetValue (v.presence);
    depth.setCurrentAndTargetValue (v.depth);
}

bool ToneRamps::anyRamping() const noexcept
{
    return bass.isSmoothing() || mid.isSmoothing() || treble.isSmoothing() || presence.isSmoothing()
           || depth.isSmoothing();
}

ToneValues ToneRamps::take (const ToneValues& targets, int n) noexcept
{
    const auto step = [n] (Ramp& r, float target)
    {
        r.setTargetValue (target);
        const float v = r.getNextValue();
        // A block of n samples gets one value, the one after its first step, and the ramp still
        // moves n steps in all. With n = 64: one step read, then 63 skipped. With n of 1 or less,
        // only the single step is taken.
        if (n > 1)
            r.skip (n - 1);
        return v;
    };

    ToneValues v;
    v.bass = step (bass, targets.bass);
    v.mid = step (mid, targets.mid);
    v.treble = step (treble, targets.treble);
    v.presence = step (presence, targets.presence);
    v.depth = step (depth, targets.depth);
    return v;
}
} // namespace kestrum::amp
