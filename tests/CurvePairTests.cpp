// Two channels' oversampled curves run as one paired pass must give each channel the exact bits of
// its own curve run alone: over block sizes that cross the chunk borders, with different inputs,
// means and input maps per channel, and with paired and single blocks taking turns on one state.
// The same holds for a whole stage built on them, the two-mode drive pedal.

#include "CurveBlockPlans.h"
#include "dsp/AntialiasedCurvePair.h"
#include "dsp/TarkoDrive.h"

#include <gtest/gtest.h>

using namespace kestrum::amp;
using namespace kestrum::test::curves;

namespace
{
// Two curves run alone and two run as a pair, all from rest.
template <typename Curve>
struct SoloAndPair
{
    SoloAndPair()
    {
        for (auto* c : { &soloA, &soloB, &pairA, &pairB })
            c->prepare (512);
    }

    Curve soloA, soloB, pairA, pairB;
};

// Each channel's paired output has the bits of its own solo run; and the curve must actually have
// shaped the signal for the comparison to mean anything.
void expectEachChannelKeepsItsBits (const std::vector<float>& soloA, const std::vector<float>& pairA,
                                    const std::vector<float>& soloB, const std::vector<float>& pairB,
                                    const std::vector<float>& inA)
{
    EXPECT_TRUE (sameBits (soloA, pairA)) << "first at " << firstDifference (soloA, pairA);
    EXPECT_TRUE (sameBits (soloB, pairB)) << "first at " << firstDifference (soloB, pairB);
    EXPECT_FALSE (sameBits (soloA, inA));
}
} // namespace

TEST (CurvePair, PairedFiltersUpAndDownGiveEachChannelItsOwnBits)
{
    constexpr int total = 1500, factor = OversampledCurve::factor;
    const auto inA = guitarLike (total, 1, 1.0f), inB = guitarLike (total, 2, 0.3f);

    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.name);
        SoloAndPair<OversampledCurve> curves;
        auto &soloA = curves.soloA, &soloB = curves.soloB, &pairA = curves.pairA, &pairB = curves.pairB;

        std::vector<float> upSolo[2], upPair[2], downSolo[2], downPair[2];
        for (auto* v : { upSolo, upPair })
            v[0].assign ((size_t) (factor * total), 0.0f), v[1].assign ((size_t) (factor * total), 0.0f);
        for (auto* v : { downSolo, downPair })
            v[0].assign ((size_t) total, 0.0f), v[1].assign ((size_t) total, 0.0f);

        // Different maps and posts per channel, the posts with a state of their own, as the
        // averaging compensation has.
        const auto mapA = [] (float x) { return x * x * x - 0.5f * x; };
        const auto mapB = [] (float x) { return 0.7f * x; };
        float lastA = 0.0f, lastB = 0.0f, pairLastA = 0.0f, pairLastB = 0.0f;
        const auto post = [] (float& last) { return [&last] (float y) { last = 0.5f * (last + std::tanh (y)); return last; }; };

        forEachBlock (plan, total, [&] (int start, int n, int)
                      {
                          const size_t up = (size_t) (factor * start);
                          soloA.upsample (inA.data() + start, upSolo[0].data() + up, n, mapA);
                          soloB.upsample (inB.data() + start, upSolo[1].data() + up, n, mapB);
                          soloA.downsample (upSolo[0].data() + up, downSolo[0].data() + start, n, post (lastA));
                          soloB.downsample (upSolo[1].data() + up, downSolo[1].data() + start, n, post (lastB));

                          OversampledCurvePair::upsample (pairA, pairB, inA.data() + start, inB.data() + start,
                                                          upPair[0].data() + up, upPair[1].data() + up, n, mapA, mapB);
                          OversampledCurvePair::downsample (pairA, pairB, upPair[0].data() + up, upPair[1].data() + up,
                                                            downPair[0].data() + start, downPair[1].data() + start, n,
                                                            post (pairLastA), post (pairLastB));
                      });

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (sameBits (upSolo[c], upPair[c])) << "channel " << c << " up, first at " << firstDifference (upSolo[c], upPair[c]);
            EXPECT_TRUE (sameBits (downSolo[c], downPair[c])) << "channel " << c << " down, first at " << firstDifference (downSolo[c], downPair[c]);
        }
    }
}

TEST (CurvePair, PairedCurveMeansGiveEachChannelItsOwnBitsWithTheirOwnMeansAndMaps)
{
    constexpr int total = 2000;
    const auto inA = guitarLike (total, 3, 1.5f), inB = guitarLike (total, 4, 0.6f);
    // A per-sample drive for channel a, as the master curve has.
    std::vector<float> drives ((size_t) total + 1);
    for (int i = 0; i <= total; ++i)
        drives[(size_t) i] = 1.0f + 2.0f * (float) i / (float) total;

    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.name);
        SoloAndPair<AntialiasedCurve> curves;
        auto &soloA = curves.soloA, &soloB = curves.soloB, &pairA = curves.pairA, &pairB = curves.pairB;
        auto soloOutA = inA, soloOutB = inB, pairOutA = inA, pairOutB = inB;

        forEachBlock (plan, total, [&] (int start, int n, int k)
                      {
                          const float* b = drives.data() + start;
                          const auto meanA = [b] (auto x0, auto x1, int i) { return gainCurveMean (x0, x1, lanesAt (b, i, x0)); };
                          const auto meanB = [] (auto x0, auto x1, int) { return tanhMean (1.8f * x0, 1.8f * x1); };
                          const auto mapA = [] (float x) { return std::copysign (std::pow (std::abs (x), 1.08f), x); };
                          const auto mapB = [] (float x) { return x; };

                          soloA.processMean (soloOutA.data() + start, n, meanA, mapA);
                          soloB.processMean (soloOutB.data() + start, n, meanB, mapB);
                          // Every third block runs singly, so the state passes between both forms.
                          if (k % 3 == 2)
                          {
                              pairA.processMean (pairOutA.data() + start, n, meanA, mapA);
                              pairB.processMean (pairOutB.data() + start, n, meanB, mapB);
                          }
                          else
                              AntialiasedCurvePair::processMean (pairA, pairB, pairOutA.data() + start, pairOutB.data() + start,
                                                                 n, meanA, meanB, mapA, mapB);
                      });

        expectEachChannelKeepsItsBits (soloOutA, pairOutA, soloOutB, pairOutB, inA);
    }
}

TEST (CurvePair, PairedPerSampleFormGivesEachChannelItsOwnBits)
{
    constexpr int total = 1500;
    const auto inA = guitarLike (total, 5, 1.2f), inB = guitarLike (total, 6, 0.4f);

    for (const auto& plan : plans)
    {
        SCOPED_TRACE (plan.name);
        SoloAndPair<OversampledCurve> curves;
        auto &soloA = curves.soloA, &soloB = curves.soloB, &pairA = curves.pairA, &pairB = curves.pairB;
        // Curves with a state of their own, which must see their channel's samples in order.
        CurveMean meanSoloA, meanSoloB, meanPairA, meanPairB;
        const auto curve = [] (CurveMean& state, float drive)
        {
            return [&state, drive] (float x, int i)
            { return state.process (x, [&] (float v0, float v1) { return tanhMean (drive * v0, (drive + 0.001f * (float) i) * v1); }); };
        };
        auto soloOutA = inA, soloOutB = inB, pairOutA = inA, pairOutB = inB;

        forEachBlock (plan, total, [&] (int start, int n, int)
                      {
                          soloA.process (soloOutA.data() + start, n, curve (meanSoloA, 2.0f));
                          soloB.process (soloOutB.data() + start, n, curve (meanSoloB, 1.3f));
                          OversampledCurvePair::process (pairA, pairB, pairOutA.data() + start, pairOutB.data() + start, n,
                                                         curve (meanPairA, 2.0f), curve (meanPairB, 1.3f));
                      });

        expectEachChannelKeepsItsBits (soloOutA, pairOutA, soloOutB, pairOutB, inA);
    }
}

TEST (CurvePair, PairedDrivePedalsGiveEachChainItsOwnBitsThroughModeSwitchesAndMovingDrive)
{
    constexpr int total = 7000;
    const auto inA = guitarLike (total, 7, 0.8f), inB = guitarLike (total, 8, 0.25f);
    // The settings at a block's first sample: both modes, a switch flipped back within its 30 ms
    // fade, the drive moving within each mode and the level moving.
    const auto settingsAt = [] (int start)
    {
        TarkoDrive::Settings s { 6.0f, -2.0f, false };
        s.drive = start < 900 ? 6.0f : start < 2600 ? 9.5f : start < 4600 ? 3.0f : 10.0f;
        s.mode1 = (start >= 1500 && start < 3300) || start >= 3600;
        s.levelDb = start < 5000 ? -2.0f : 4.0f;
        return s;
    };

    struct Case
    {
        const char* name;
        int capacityA, capacityB;
        // Chain a runs first on its own in mode 1, so it comes to the pair mid-switch and mid-ramp.
        bool primeA;
    };
    const Case cases[] {
        { "same history", 512, 512, false },
        { "different histories", 512, 512, true },
        { "blocks sliced within the pedal", 100, 100, true },
        { "different slicing", 512, 100, false },
    };

    for (const auto& plan : plans)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (plan.name) + ", " + c.name);
            TarkoDrive soloA, soloB, pairA, pairB;
            for (auto* p : { &soloA, &pairA })
                p->prepare (48000.0, c.capacityA);
            for (auto* p : { &soloB, &pairB })
                p->prepare (48000.0, c.capacityB);
            for (auto* p : { &soloA, &soloB, &pairA, &pairB })
                p->reset();
            if (c.primeA)
                for (auto* p : { &soloA, &pairA })
                {
                    auto prime = guitarLike (700, 9, 0.5f);
                    p->process (prime.data(), 700, { 2.0f, 0.0f, true });
                }

            auto soloOutA = inA, soloOutB = inB, pairOutA = inA, pairOutB = inB;
            forEachBlock (plan, total, [&] (int start, int n, int k)
                          {
                              const auto s = settingsAt (start);
                              soloA.process (soloOutA.data() + start, n, s);
                              soloB.process (soloOutB.data() + start, n, s);
                              // Every fifth block runs singly, so the state passes between both forms.
                              if (k % 5 == 4)
                              {
                                  pairA.process (pairOutA.data() + start, n, s);
                                  pairB.process (pairOutB.data() + start, n, s);
                              }
                              else
                                  TarkoDrive::processPair (pairA, pairB, pairOutA.data() + start, pairOutB.data() + start, n, s);
                          });

            expectEachChannelKeepsItsBits (soloOutA, pairOutA, soloOutB, pairOutB, inA);
            EXPECT_TRUE (soloA.currentMode() && ! soloA.isSwitching());
        }
}
