#include "OutputStages.h"

#include "dsp/ChannelSanitiser.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float largestFinite = std::numeric_limits<float>::max();
} // namespace

float meterLevelFromGain (float gain) noexcept
{
    const auto dB = 20.0f * std::log10 (std::max (gain, 1.0e-7f));
    return (juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f;
}

void sanitiseBuffer (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples) noexcept
{
    const int channels = std::min (numChannels, (int) block.getNumChannels());
    const int n = std::min (numSamples, (int) block.getNumSamples());

    for (int c = 0; c < channels; ++c)
    {
        auto* data = block.getChannelPointer ((size_t) c);

        int i = 0;
#if KESTRUM_SANITISE_SSE2
        // Four at a time; the clamp selects rather than computes, so a kept sample keeps its bits.
        const __m128 limit = _mm_set1_ps (largestFinite), hi = _mm_set1_ps (4.0f), lo = _mm_set1_ps (-4.0f);
        const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = kestrum::amp::keepWithin (_mm_loadu_ps (data + i), limit);
            const __m128 upper = select (_mm_cmplt_ps (hi, x), hi, x);
            _mm_storeu_ps (data + i, select (_mm_cmplt_ps (x, lo), lo, upper));
        }
#endif
        // One comparison drops NaN and the infinities; a huge finite sample is loud, not broken,
        // so it is held at the bound for the limiter rather than silenced.
        for (; i < n; ++i)
        {
            const auto x = data[i];
            data[i] = std::abs (x) <= largestFinite ? juce::jlimit (-4.0f, 4.0f, x) : 0.0f;
        }
    }
}

void updatePeakMeter (std::atomic<float>& heldPeak, std::atomic<float>& level, const juce::dsp::AudioBlock<float>& block,
                      double sampleRate, int numSamples, float offsetDb) noexcept
{
    const int n = std::min (numSamples, (int) block.getNumSamples());
    float peak = 0.0f;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* data = block.getChannelPointer (c);
        int i = 0;
#if KESTRUM_SANITISE_SSE2
        // maxps keeps its second operand on a NaN, as std::max (peak, NaN) keeps the peak; a maximum
        // does not depend on the order it is taken in, so the lanes give the scalar loop's bits.
        if (n >= 4)
        {
            const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            __m128 lanes = _mm_set1_ps (peak);
            for (; i + 4 <= n; i += 4)
                lanes = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (data + i), magnitude), lanes);
            lanes = _mm_max_ps (lanes, _mm_movehl_ps (lanes, lanes));
            lanes = _mm_max_ss (lanes, _mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1)));
            peak = _mm_cvtss_f32 (lanes);
        }
#endif
        for (; i < n; ++i)
            peak = std::max (peak, std::abs (data[i]));
    }

    const auto k = sampleRate > 1.0 ? (float) std::exp (-((double) n / sampleRate) / 0.1) : 1.0f;
    auto h = heldPeak.load (std::memory_order_relaxed);
    h = peak >= h ? peak : (1.0f - k) * peak + k * h;
    heldPeak.store (h, std::memory_order_relaxed);

    const auto dB = 20.0f * std::log10 (std::max (h, 1.0e-7f)) + offsetDb;
    level.store ((juce::jlimit (-60.0f, 0.0f, dB) + 60.0f) / 60.0f, std::memory_order_relaxed);
}
