#include "kit/CardPainter.h"
#include "kit/StackBlur.h"

#include <benchmark/benchmark.h>

// Repainting a dialog-sized card once its two shadows are cached: the cost of every repaint.
static void BM_PaintCachedCard (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 520, 320, true, juce::SoftwareImageType());
    auto style = makeDefaultCardStyle();
    style.cornerRadius = 12.0f;
    const juce::Rectangle<float> card (10.0f, 10.0f, 500.0f, 300.0f);

    for (auto _ : state)
    {
        juce::Graphics g (target);
        paintCard (g, card, style);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PaintCachedCard)->Unit (benchmark::kMicrosecond);

// One shadow blur of that card (what a cache miss costs), by blur radius.
static void BM_StackBlurShadow (benchmark::State& state)
{
    const auto radius = (int) state.range (0);
    for (auto _ : state)
    {
        auto image = renderShadowImage (516, 316, 12.0f, juce::Colours::black.withAlpha ((juce::uint8) 0x7A), radius);
        benchmark::DoNotOptimize (image);
    }
}
BENCHMARK (BM_StackBlurShadow)->Arg (32)->Arg (52)->Unit (benchmark::kMillisecond);
