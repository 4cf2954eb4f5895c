// The amp channel switched through the built plug-in as a host drives it, at the block sizes hosts
// use live and offline: the silence between fade-out and fade-in stays within one 64-sample
// slice whatever the block size, and the switch fades without a click.

#include "support/ParameterTable.h"
#include "support/PluginUnderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using kestrum::test::loadBuiltPlugin;

namespace
{
constexpr double rate = 48000.0;
constexpr int fadeSamples = 1440; // 30 ms
constexpr int slice = 64;

juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& plugin, const char* id)
{
    for (size_t i = 0; i < kestrum::test::parameterTable.size(); ++i)
        if (juce::String (kestrum::test::parameterTable[i].id) == id)
            return plugin.getParameters()[(int) i];
    return nullptr;
}

// Three held strings, each with its harmonics and a slight vibrato: it never falls silent, so any
// run of exact zeros in the output is the switch's.
float heldChord (int i)
{
    const double t = i / rate;
    double x = 0.0;
    for (const double f : { 110.0, 164.81, 220.0 })
        for (int k = 1; k <= 6; ++k)
            x += (0.1 / k) * std::sin (2.0 * juce::MathConstants<double>::pi * f * k * t + 0.7 * k
                                       + 0.002 * k * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
    return (float) x;
}

struct SwitchRender
{
    std::vector<float> left, right;
    int switchAt = 0;
};

// Renders the held chord in blocks of blockSize and flips the channel at the start of the block
// that begins at switchAt (about half a second in).
SwitchRender renderSwitch (int blockSize)
{
    SwitchRender r;
    auto plugin = loadBuiltPlugin (rate, blockSize);
    if (plugin == nullptr)
        return r;

    // A state of its own keeps the default preset's first-tick load out of the render.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (rate, blockSize);

    auto* channel = parameterWithId (*plugin, "channelSwitch");
    if (channel == nullptr)
        return r;
    channel->setValueNotifyingHost (0.0f);

    r.switchAt = ((int) (0.5 * rate) + blockSize - 1) / blockSize * blockSize;
    const int total = r.switchAt + ((int) (0.4 * rate) + blockSize - 1) / blockSize * blockSize;
    r.left.resize ((size_t) total);
    r.right.resize ((size_t) total);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        if (start == r.switchAt)
            channel->setValueNotifyingHost (1.0f);
        for (int i = 0; i < blockSize; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, heldChord (start + i));
        plugin->processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, r.left.begin() + start);
        std::copy_n (buffer.getReadPointer (1), blockSize, r.right.begin() + start);
    }
    plugin->releaseResources();
    return r;
}

struct ZeroRun
{
    int start = 0, length = 0;
};

ZeroRun longestZeroRun (const std::vector<float>& x, int from, int to)
{
    ZeroRun best, run;
    for (int i = from; i < to; ++i)
    {
        if (x[(size_t) i] != 0.0f)
        {
            run.length = 0;
            continue;
        }
        if (run.length++ == 0)
            run.start = i;
        if (run.length > best.length)
            best = run;
    }
    return best;
}

double rms (const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (s / std::max (1, to - from));
}

float largestStep (const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max (1, from); i < to; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}
} // namespace

TEST (ChannelSwitchHost, SilenceBetweenFadesStaysOneSliceAtEveryBlockSizeWithoutAClick)
{
    for (const int blockSize : { 64, 512, 1000, 1024, 4096, 8192 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        const auto r = renderSwitch (blockSize);
        ASSERT_GT (r.switchAt, 0) << "the built plug-in did not load";

        for (const auto* out : { &r.left, &r.right })
        {
            const auto& y = *out;
            const int end = (int) y.size();
            const auto gap = longestZeroRun (y, r.switchAt, end);
            if (out == &r.left)
                std::printf ("block %5d: longest zero run %d samples (%.2f ms), from %d after the switch\n", blockSize,
                             gap.length, 1000.0 * gap.length / rate, gap.start - r.switchAt);

            // The fade-out runs its 30 ms from the switch; the swap follows within one slice.
            ASSERT_GT (gap.length, 0) << "no silence between the channels: no switch, or one without its fades";
            EXPECT_GE (gap.start - r.switchAt, fadeSamples - 2);
            EXPECT_LE (gap.length, slice + 1);
            const int swap = gap.start + gap.length;
            ASSERT_LT (swap + fadeSamples, end - (int) (0.1 * rate));

            // Both fades are gradual and quiet next to the silence: the level falls quarter by
            // quarter to it, and after it the fade-in's last quarter is well above its first (the
            // channel coming in settles as it rises, so its quarters need not grow one by one).
            const int quarter = fadeSamples / 4;
            for (int q = 1; q < 4; ++q)
                EXPECT_LT (rms (y, r.switchAt + q * quarter, r.switchAt + (q + 1) * quarter),
                           rms (y, r.switchAt + (q - 1) * quarter, r.switchAt + q * quarter)) << "fade-out quarter " << q;
            EXPECT_LT (rms (y, swap, swap + quarter), 0.5 * rms (y, swap + 3 * quarter, swap + fadeSamples));
            const double before = rms (y, r.switchAt - (int) (0.1 * rate), r.switchAt);
            const double after = rms (y, end - (int) (0.1 * rate), end);
            EXPECT_LT (rms (y, gap.start - slice, gap.start), 0.1 * before);
            EXPECT_LT (rms (y, swap, swap + slice), 0.1 * after);

            // No sample-to-sample step through the switch beyond the signal's own.
            const float ownStep = std::max (largestStep (y, r.switchAt - (int) (0.1 * rate), r.switchAt),
                                            largestStep (y, end - (int) (0.1 * rate), end));
            const float switchStep = largestStep (y, r.switchAt, swap + 2 * fadeSamples);
            if (out == &r.left)
                std::printf ("             largest step %.4f through the switch, %.4f in steady playing\n", switchStep, ownStep);
            EXPECT_LE (switchStep, 1.1f * ownStep);
        }
    }
}
