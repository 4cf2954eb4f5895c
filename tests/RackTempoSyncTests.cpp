// The synced delay through the whole processor: the host tempo comes from the play head.
#include "RackTestHelpers.h"
#include "dsp/RackDelay.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kestrum::test::rack;

namespace
{
// Play head that always reports a fixed tempo and a playing transport, so the expected echo time
// is known.
struct FixedTempoPlayHead final : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};

void setParameter (KestrumAmpAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // The value is given in the parameter's own units and converted to the 0..1 range before the
    // host-notifying write.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Builds a stereo processor at the helpers' rate with the delay on, synced to the given division,
// half wet, with feedback near zero, no modulation depth and stereo mode off, so each burst gives
// one clear echo. head may be null.
std::unique_ptr<KestrumAmpAudioProcessor> makeProcessor (juce::AudioPlayHead* head, int division, int block)
{
    auto p = std::make_unique<KestrumAmpAudioProcessor>();
    p->setPlayConfigDetails (2, 2, rate, block);
    p->setPlayHead (head);
    setParameter (*p, "delayRackOn", 1.0f);
    setParameter (*p, "delayRackSync", 1.0f);
    setParameter (*p, "delayRackDivision", (float) division);
    setParameter (*p, "delayRackMix", 0.5f);
    setParameter (*p, "delayRackFeedback", 0.01f);
    setParameter (*p, "delayRackModDepth", 0.0f);
    setParameter (*p, "delayRackStereoMode", 0.0f);
    p->prepareToPlay (rate, block);
    return p;
}

// The lag between a noise burst and its echo in the processor's output: the strongest
// self-similarity of the output within ±4 % of the expected lag.
int echoLag (const std::vector<float>& out, int burstStart, int burstLength, int expected)
{
    // Search half-width is expected / 25 (4 %), but at least 8 samples; e.g. expected 12000
    // searches lags 11520 to 12480. The upper end is clipped so i + lag stays inside out.
    const auto span = std::max (8, expected / 25);
    const auto longest = std::min (expected + span, (int) out.size() - (burstStart + burstLength));
    auto bestLag = expected;
    auto best = -1.0;

    for (int lag = expected - span; lag <= longest; ++lag)
    {
        double sum = 0.0;
        for (int i = burstStart; i < burstStart + burstLength; ++i)
            sum += (double) out[(size_t) i] * out[(size_t) (i + lag)];

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    return bestLag;
}
} // namespace

TEST (RackTempoSync, EveryDivisionFollowsThePlayHeadTempoOrDefaultsTo120)
{
    FixedTempoPlayHead head (240.0);
    constexpr int block = 512;

    // First pass with the 240 bpm head; second with no play head, where 120 bpm is expected.
    for (const bool withHead : { true, false })
    {
        auto processor = makeProcessor (withHead ? &head : nullptr, 5, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        const auto run = [&] (Stereo& s)
        {
            for (int start = 0; start < s.size(); start += block)
            {
                const auto n = std::min (block, s.size() - start);
                // avoidReallocating keeps the buffer's storage when the final block is shorter
                // than block.
                buffer.setSize (2, n, false, false, true);
                buffer.copyFrom (0, 0, s.left.data() + start, n);
                buffer.copyFrom (1, 0, s.right.data() + start, n);
                processor->processBlock (buffer, midi);
                // Only the left channel is copied back, since echoLag reads the left channel
                // alone.
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, s.left.begin() + start);
            }
        };

        for (int division = 0; division < RackDelay::numDivisions; ++division)
        {
            const auto tempo = withHead ? 240.0 : 120.0;
            // Delay in ms is 60000 / tempo times the division's beats, capped at 2000; e.g. a
            // one-beat division at 240 bpm gives 250 ms.
            const auto ms = std::min (2000.0, 60000.0 / tempo * RackDelay::beatsOfDivision (division));
            const auto expected = (int) std::lround (ms * rate / 1000.0);

            // The new division crossfades in, and the tempo ramp settles, during the silence.
            setParameter (*processor, "delayRackDivision", (float) division);
            // Division 0 gets 0.5 s of silence before its burst, the others 0.12 s.
            const auto burstStart = samples (division == 0 ? 0.5 : 0.12), burstLength = samples (0.05);
            Stereo s (burstStart + burstLength + expected + expected / 25 + samples (0.02)); // covers the search window
            const auto burst = noise (burstLength, 0.2f, division + 1);
            std::copy (burst.left.begin(), burst.left.end(), s.left.begin() + burstStart);
            std::copy (burst.left.begin(), burst.left.end(), s.right.begin() + burstStart);
            run (s);

            // the echo passes the delay's low-pass, which adds up to two samples
            EXPECT_NEAR (echoLag (s.left, burstStart, burstLength, expected), expected, 3)
                << (withHead ? "240 bpm play head" : "no play head") << ", division " << division;
        }
    }
}

TEST (RackTempoSync, ProcessingWithTheWholeRackAllocatesNothing)
{
    FixedTempoPlayHead head (97.0);
    constexpr int block = 256;
    auto processor = makeProcessor (&head, 7, block);
    setParameter (*processor, "reverbRackOn", 1.0f);
    setParameter (*processor, "reverbRackTail", 0.6f);
    setParameter (*processor, "chorusRackOn", 1.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random rng (5);

    // one block outside the counter lets the parameter changes above reach the rack
    processor->processBlock (buffer, midi);

    kestrum::test::ScopedAllocationCounter counter;
    // 400 blocks of fresh noise in the range -0.1 to 0.1 pass through the delay, the reverb with
    // tail, and the chorus at 97 bpm. Only allocations and locks are asserted here, not frees.
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));

        processor->processBlock (buffer, midi);
    }
    const auto allocations = counter.allocations();
    const auto locks = counter.locks();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}
