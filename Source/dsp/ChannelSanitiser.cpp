#include "ChannelSanitiser.h"

#include <cmath>

namespace kestrum::amp
{
void zeroNonFiniteOrBeyond (float* data, int n, float limit) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (data[i]) || std::abs (data[i]) > limit)
            data[i] = 0.0f;
}
} // namespace kestrum::amp

void sanitiseChannelBlock (juce::dsp::AudioBlock<float> block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        kestrum::amp::zeroNonFiniteOrBeyond (block.getChannelPointer (ch), (int) block.getNumSamples(), 1.0e6f);
}
