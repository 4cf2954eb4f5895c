// The curves' means built for AVX must give the bits of the baseline build: lane by lane over
// inputs from silence to overload and special values, and through whole oversampled curves, single
// and paired, over block plans that cross the chunk borders.

#include "CurveBlockPlans.h"
#include "dsp/AntialiasedCurvePair.h"
#include "dsp/PolynomialTanhClip.h"
#include "dsp/PowerAmp.h"

#include <cmath>
#include <functional>
#include <limits>
#include <variant>

#include <gtest/gtest.h>

#if KESTRUM_CURVE_AVX
using namespace kestrum::amp;
using namespace kestrum::test::curves;

namespace
{
// Runs its body on the instructions given, then restores those chosen at load.
class MeanInstructionsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! selectMeanInstructions (MeanInstructions::avx))
            GTEST_SKIP() << "this processor or system cannot run AVX: only the baseline build runs here";
        selectMeanInstructions (loaded);
    }
    void TearDown() override { selectMeanInstructions (loaded); }

    template <typename Fn>
    static auto on (MeanInstructions instructions, Fn&& fn)
    {
        selectMeanInstructions (instructions);
        return fn();
    }

private:
    MeanInstructions loaded = meanInstructions();
};

constexpr int maxBlock = 512;

// Per host sample drives of the master curve, moving as its ramp does.
const std::vector<float>& rampedDrives (int seed)
{
    static const auto make = [] (float from, float to)
    {
        std::vector<float> d ((size_t) maxBlock + 1);
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = from + (to - from) * (float) i / (float) maxBlock;
        return d;
    };
    static const std::vector<float> up = make (1.0f, 3.6f), down = make (3.0f, 1.2f);
    return seed == 0 ? up : down;
}

// The drive pedal's clip per host sample: its gain from one to past its largest, held or moving,
// with the values it holds past the clamp.
struct ClipSettings
{
    std::vector<float> gain, high, low;

    explicit ClipSettings (float from, float to)
    {
        const auto& clip = PolynomialTanhClip::table();
        for (int i = 0; i <= maxBlock; ++i)
        {
            const float g = from + (to - from) * (float) i / (float) maxBlock;
            gain.push_back (g);
            high.push_back (clip.at (g));
            low.push_back (clip.at (-g));
        }
    }
    means::PolynomialTanh mean() const { return PolynomialTanhClip::table().meanWith (gain.data(), high.data(), low.data()); }
};

const ClipSettings& clipSettings (int which)
{
    static const ClipSettings settings[] = { ClipSettings (1.0f, 1.0f), ClipSettings (13.0f, 13.0f), ClipSettings (32.5f, 32.5f),
                                             ClipSettings (1.0f, 30.0f) };
    return settings[which];
}

using AnyMean = std::variant<means::Tanh, means::SoftRational, means::GainCurve, means::RampedGainCurve, means::El84, means::Type6973,
                             means::PolynomialTanh, means::SettledPolynomialTanh>;

struct NamedMean
{
    const char* name;
    AnyMean mean;
};

// Every curve the stages run, at the drives they use.
std::vector<NamedMean> everyMean()
{
    return {
        { "tanh", means::Tanh { 1.0f } },
        { "tanh 1.5", means::Tanh { 1.5f } },
        { "tanh 1.8", means::Tanh { 1.8f } },
        { "tanh 2", means::Tanh { 2.0f } },
        { "soft rational", means::SoftRational {} },
        { "gain curve 0.8", means::GainCurve { 0.8f } },
        { "gain curve 1.2", means::GainCurve { 1.2f } },
        { "gain curve, drive ramping up", means::RampedGainCurve { rampedDrives (0).data() } },
        { "gain curve, drive ramping down", means::RampedGainCurve { rampedDrives (1).data() } },
        { "EL84, master 0", means::El84 { PowerAmp::drive1 (0.0f, false), false } },
        { "EL84, master 10", means::El84 { PowerAmp::drive1 (10.0f, false), false } },
        { "EL84 crunch, master 4", means::El84 { PowerAmp::drive1 (4.0f, true), true } },
        { "EL84 crunch, master 10", means::El84 { PowerAmp::drive1 (10.0f, true), true } },
        { "6973, master 2", means::Type6973 { PowerAmp::drive2 (2.0f, false) } },
        { "6973, master 10", means::Type6973 { PowerAmp::drive2 (10.0f, true) } },
        { "drive pedal clip, gain 1", clipSettings (0).mean() },
        { "drive pedal clip, gain 13", clipSettings (1).mean() },
        { "drive pedal clip, gain 32.5", clipSettings (2).mean() },
        { "drive pedal clip, gain rising", clipSettings (3).mean() },
        { "drive pedal clip settled, gain 1", PolynomialTanhClip::table().settledMeanWith (1.0f) },
        { "drive pedal clip settled, gain 13", PolynomialTanhClip::table().settledMeanWith (13.0f) },
        { "drive pedal clip settled, gain 32.5", PolynomialTanhClip::table().settledMeanWith (32.5f) },
    };
}

bool sameFloat (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST_F (MeanInstructionsFixture, AvxIsChosenAtLoadWhereTheProcessorHasIt)
{
    EXPECT_EQ (meanInstructions() == MeanInstructions::avx, (bool) __builtin_cpu_supports ("avx"));
}

// Consecutive oversampled inputs from a table of levels and steps, with exactly equal ends, runs of
// silence, tiny and huge values and infinities, so each lane meets every branch of every curve,
// alone and with neighbours on the other side.
TEST_F (MeanInstructionsFixture, EveryCurveGivesTheBaselineBitsLaneByLane)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Powers of two put the branches' thresholds exactly on a lane.
    const float specials[] = { 0.0f, -0.0f, 1.0e-40f, -1.0e-38f, 1.0e-6f, 0.0625f, 0.1f, 0.125f, -0.25f, 0.25f, -0.5f,
                               0.7071f, 1.0f, -1.0f, 3.0f, -10.0f, 87.0f, 1.0e4f, -3.0e6f, 1.0e30f,
                               std::numeric_limits<float>::max(), -inf, inf };
    std::vector<float> values;
    for (float a : specials)
        for (float b : specials)
            values.insert (values.end(), { a, b, b });
    juce::Random random (7);
    for (int i = 0; i < 40000; ++i)
    {
        const float level = std::pow (10.0f, 4.0f * random.nextFloat() - 3.0f);
        const float step = i % 13 == 0 ? 0.0f : std::pow (10.0f, 7.0f * random.nextFloat() - 7.0f);
        const float x = level * (random.nextFloat() * 2.0f - 1.0f);
        values.insert (values.end(), { x, x + step * (random.nextBool() ? level : -level) });
    }

    // Chunks of one host sample up to a whole chunk, so the eight- and four-lane forms both run.
    for (const auto& entry : everyMean())
    {
        const char* name = entry.name;
        std::visit ([&] (const auto& mean)
                    {
                        for (size_t at = 0, k = 0; at + 4 * (size_t) maxBlock + 8 < values.size(); ++k)
                        {
                            const int m = std::vector<int> { 1, 2, 3, 64, 37 }[k % 5];
                            const int start = (int) (k % 7);
                            const float* x = values.data() + at;
                            std::vector<float> baseline (4 * (size_t) m), wide (4 * (size_t) m);
                            meansOfChunk<Float8> (x, baseline.data(), m, start, [&] (auto x0, auto x1, int i) { return meanOf (mean, x0, x1, i); });
                            avx::curveMeans (x, wide.data(), m, start, mean);
                            for (size_t j = 0; j < baseline.size(); ++j)
                            {
                                // A NaN from two NaN operands may carry either's payload: only a NaN must meet a NaN.
                                const bool bothNaN = std::isnan (baseline[j]) && std::isnan (wide[j]);
                                ASSERT_TRUE (bothNaN || sameFloat (baseline[j], wide[j]))
                                    << name << " [" << x[3 + j] << ", " << x[4 + j] << "]: " << baseline[j] << " vs " << wide[j];
                            }
                            at += 4 * (size_t) m + 1;
                        }
                    },
                    entry.mean);
    }
}

// The curves as the stages run them, on each set of instructions in turn from the same state.
TEST_F (MeanInstructionsFixture, EveryCurveGivesTheBaselineBitsSingleAndPaired)
{
    constexpr int total = 2500;
    const auto inA = guitarLike (total, 8, 1.5f), inB = guitarLike (total, 9, 0.3f);
    const auto powerLaw = [] (float x) { return std::copysign (std::pow (std::abs (x), 1.08f), x); };
    const auto same = [] (float x) { return x; };
    const auto all = everyMean();

    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.name);
        for (size_t c = 0; c < all.size(); ++c)
        {
            // Each curve alone, and paired with the next one in the table.
            const auto& meanA = all[c].mean;
            const auto& meanB = all[(c + 1) % all.size()].mean;
            SCOPED_TRACE (all[c].name);
            const auto run = [&]
            {
                AntialiasedCurve single, pairA, pairB;
                for (auto* curve : { &single, &pairA, &pairB })
                    curve->prepare (maxBlock);
                std::vector<std::vector<float>> out { inA, inA, inB };
                std::visit ([&] (const auto& a, const auto& b)
                            {
                                forEachBlock (plan, total, [&] (int start, int n, int k)
                                              {
                                                  single.processMean (out[0].data() + start, n, a, powerLaw);
                                                  // Every third block runs singly, as a stage whose partner rests.
                                                  if (k % 3 == 2)
                                                  {
                                                      pairA.processMean (out[1].data() + start, n, a, same);
                                                      pairB.processMean (out[2].data() + start, n, b, same);
                                                  }
                                                  else
                                                      AntialiasedCurvePair::processMean (pairA, pairB, out[1].data() + start,
                                                                                         out[2].data() + start, n, a, b);
                                              });
                            },
                            meanA, meanB);
                return out;
            };
            const auto baseline = on (MeanInstructions::sse2, run);
            const auto wide = on (MeanInstructions::avx, run);
            for (size_t k = 0; k < baseline.size(); ++k)
            {
                EXPECT_TRUE (sameBits (baseline[k], wide[k])) << "output " << k << ", first at " << firstDifference (baseline[k], wide[k]);
                // The curve must have shaped the signal for the comparison to mean anything.
                EXPECT_FALSE (sameBits (baseline[k], k == 2 ? inB : inA));
            }
        }
    }
}
#endif
