// The curve antialiased at twice the rate: one channel or two paired, on baseline or AVX means,
// over block plans that cross its chunk borders, each channel's bits stay the same; and on small signals it passes the audio band
// flat, its averaging compensation fitted to the two-tap mean at that rate.

#include "AmpMeasure.h"
#include "CurveBlockPlans.h"
#include "dsp/TwiceAntialiasedCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrum::amp;
using namespace kestrum::test::curves;

namespace
{
constexpr means::Tanh clip { 2.0f };

// Both channels by the plan's blocks: each alone, or paired but for every third block.
void byBlocks (const BlockPlan& plan, std::vector<float>& a, std::vector<float>& b, bool paired)
{
    TwiceAntialiasedCurve ca, cb;
    ca.prepare (512);
    cb.prepare (512);
    forEachBlock (plan, (int) a.size(), [&] (int start, int n, int k)
                  {
                      if (! paired || k % 3 == 2)
                      {
                          ca.processMean (a.data() + start, n, clip);
                          cb.processMean (b.data() + start, n, clip);
                      }
                      else
                          TwiceAntialiasedCurve::processMean (ca, cb, a.data() + start, b.data() + start, n, clip);
                  });
}
} // namespace

TEST (TwiceAntialiasedCurve, PairingAndInstructionsKeepEachChannelsBitsOverBlockPlans)
{
    constexpr int total = 1700;
    const auto inA = guitarLike (total, 5, 1.2f), inB = guitarLike (total, 6, 0.4f);
    const auto loaded = meanInstructions();
    std::vector<MeanInstructions> sets { MeanInstructions::sse2 };
    if (selectMeanInstructions (MeanInstructions::avx))
        sets.push_back (MeanInstructions::avx);

    // Against one whole block, on a signal with no silence (in silence the filters' end-of-block
    // flush of tiny states tells block plans apart): a chunking or padding fault shared by every
    // path shows here.
    selectMeanInstructions (MeanInstructions::sse2);
    std::vector<float> sounding ((size_t) total);
    for (int i = 0; i < total; ++i)
        sounding[(size_t) i] = inA[(size_t) i] + 0.3f * std::sin (0.05f * (float) i) + 0.05f;
    auto whole = sounding;
    {
        TwiceAntialiasedCurve c;
        c.prepare (total);
        c.processMean (whole.data(), total, clip);
    }

    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.name);
        // The reference: each channel alone on the baseline means.
        selectMeanInstructions (MeanInstructions::sse2);
        auto refA = inA, refB = inB;
        byBlocks (plan, refA, refB, false);
        EXPECT_FALSE (sameBits (refA, inA)); // the curve must have shaped the signal
        auto byPlan = sounding, unused = inB;
        byBlocks (plan, byPlan, unused, false);
        EXPECT_TRUE (sameBits (byPlan, whole)) << "first at " << firstDifference (byPlan, whole);

        for (auto set : sets)
        {
            selectMeanInstructions (set);
            SCOPED_TRACE (set == MeanInstructions::avx ? "AVX" : "baseline");
            for (bool paired : { false, true })
            {
                auto a = inA, b = inB;
                byBlocks (plan, a, b, paired);
                EXPECT_TRUE (sameBits (a, refA)) << "paired " << paired << ", first at " << firstDifference (a, refA);
                EXPECT_TRUE (sameBits (b, refB)) << "paired " << paired << ", first at " << firstDifference (b, refB);
            }
        }
    }
    selectMeanInstructions (loaded);
}

TEST (TwiceAntialiasedCurve, SmallSignalsPassFlatThroughTheBandAndDroopLittleAtItsTop)
{
    using namespace kestrum::test::amp;
    struct Band
    {
        double hz, lowestDb;
    };
    // Flat as the pedals' own responses are measured up to an eighth of the oversampled rate; the
    // single side tap of the averaging compensation leaves a small droop above.
    const Band bands[] = { { 100.0, -0.03 }, { 1000.0, -0.03 },  { 5000.0, -0.03 }, { 10000.0, -0.03 },
                           { 11025.0, -0.03 }, { 15000.0, -0.2 }, { 18000.0, -0.4 }, { 20000.0, -0.6 } };
    // tanh (x) at -60 dBFS is x within 1e-6 dB: what is left is the filters and the averaging.
    for (double rate : { 44100.0, 48000.0 })
        for (const auto& band : bands)
        {
            const int settle = 2048, length = (int) rate / 10;
            auto x = sine (settle + length, 1.0e-3, band.hz, rate);
            TwiceAntialiasedCurve c;
            c.prepare ((int) x.size());
            c.processMean (x.data(), (int) x.size(), means::Tanh { 1.0f });
            const double gainDb = db (amplitudeAt (x, settle, length, band.hz, rate) / 1.0e-3);
            EXPECT_GT (gainDb, band.lowestDb) << band.hz << " Hz at " << rate << " Hz";
            EXPECT_LT (gainDb, 0.03) << band.hz << " Hz at " << rate << " Hz";
        }
}
