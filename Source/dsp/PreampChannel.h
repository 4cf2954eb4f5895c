#pragma once

#include "AmpDspHelpers.h"
#include "ToneRamps.h"

namespace kestrum::amp
{
// One chain's own parts of a preamp call, for the preamps' paired form: its signal, scratch of the
// same length, the volume shelf its two preamps share, and its tone settings.
struct PreampChannel
{
    float* data;
    float* scratch;
    Biquad& volumeShelf;
    const ToneValues& tone;
};
} // namespace kestrum::amp
