#include "dsp/DelayLineSizing.h"
#include "dsp/common/SampleRing.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

// The rack's rings replace JUCE's delay lines and must read exactly what those read, bit for
// bit, at every fractional delay up to the line's end and across many wraps of the buffer.
namespace
{
template <typename Interpolation>
juce::dsp::DelayLine<float, Interpolation> referenceLine (int maximumDelay)
{
    juce::dsp::DelayLine<float, Interpolation> line;
    setDelayLineMaximum (line, maximumDelay);
    line.prepare ({ 48000.0, 64, 1 });
    return line;
}
} // namespace

TEST (SampleRing, ReadsWhatJucesDelayLinesReadBitForBit)
{
    constexpr int maximumDelay = 37; // short, so the run wraps the buffer many times
    auto lagrangeReference = referenceLine<juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> (maximumDelay);
    auto linearBeforePush = referenceLine<juce::dsp::DelayLineInterpolationTypes::Linear> (maximumDelay);
    auto linearAfterPush = referenceLine<juce::dsp::DelayLineInterpolationTypes::Linear> (maximumDelay);

    kestrum::dsp::SampleRing lagrangeRing, beforeRing, afterRing;
    for (auto* ring : { &lagrangeRing, &beforeRing, &afterRing })
        ring->allocate (delayLineSize (maximumDelay));

    juce::Random random (7);
    const auto longest = (float) (delayLineSize (maximumDelay) - 4);

    for (int i = 0; i < 5000; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        // Whole delays too, and both ends of the range.
        auto delay = 1.0f + random.nextFloat() * (longest - 1.0f);
        if (i % 7 == 0)
            delay = std::floor (delay);
        if (i % 97 == 0)
            delay = (i / 97) % 2 == 0 ? 1.0f : longest;

        // Read, then push: the delay's feedback lines.
        ASSERT_EQ (lagrangeRing.lagrange (delay), lagrangeReference.popSample (0, delay)) << "sample " << i << ", delay " << delay;
        ASSERT_EQ (beforeRing.linear (delay, 0), linearBeforePush.popSample (0, delay)) << "sample " << i << ", delay " << delay;
        lagrangeRing.push (x);
        lagrangeReference.pushSample (0, x);
        beforeRing.push (x);
        linearBeforePush.pushSample (0, x);

        // Push, then read: short taps that may read the sample just written.
        const auto tap = delay - 1.0f;
        afterRing.push (x);
        linearAfterPush.pushSample (0, x);
        ASSERT_EQ (afterRing.linear (tap, 1), linearAfterPush.popSample (0, tap)) << "sample " << i << ", delay " << tap;
    }
}
