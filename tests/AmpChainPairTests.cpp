// Two amp chains run as a pair must give each channel the exact bits of running the chains one
// after the other: on both channels, with the pedals, while parameters move, over block sizes
// that cross the curves' chunk borders and the tone slices, and when the two chains come to the
// pair with different histories (as after the mono routing, which runs the left chain only).

#include "dsp/AmpChain.h"
#include "dsp/ParameterSnapshot.h"

#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr double fs = 48000.0;
constexpr int maxBlock = 512;

std::vector<float> pluckedNoise (int n, int seed, float level)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) n);
    float low = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // A pluck every 2000 samples, decaying, with some silence between.
        const int t = i % 2000;
        low = 0.9f * low + 0.1f * (rng.nextFloat() * 2.0f - 1.0f);
        x[(size_t) i] = t > 1700 ? 0.0f : level * std::exp (-0.002f * (float) t) * (3.0f * low + 0.1f * rng.nextFloat());
    }
    return x;
}

struct Chain
{
    Chain()
    {
        chain.prepare ({ fs, (juce::uint32) maxBlock, 1 });
        chain.setFactoryIRIndices (1, 7);
        chain.prepareCabSlots (1, 7);
    }

    AmpChain chain;
};

using Change = std::function<void (ParameterSnapshot&)>;

struct Move
{
    int block;
    Change change;
};

struct Scenario
{
    const char* name;
    Change start;
    std::vector<Move> moves;
    // Run first on the left chain alone, with its own settings, before the pair starts.
    Change leftAlone;
};

const Change pedalsOn = [] (ParameterSnapshot& s) { s.pronkPedalOn = s.vantoriPedalOn = s.tarkoPedalOn = true; };

const std::vector<Scenario> scenarios {
    { "clean, knobs moving",
      [] (ParameterSnapshot& s) { s.gain1 = 7.0f; s.bright = true; },
      { { 3, [] (ParameterSnapshot& s) { s.master = 9.0f; s.bass = 8.0f; } },
        { 9, [] (ParameterSnapshot& s) { s.gain2 = 9.0f; s.treble = 1.0f; s.bright = false; s.hpf = false; } },
        { 15, [] (ParameterSnapshot& s) { s.powerAmp6973 = true; } },
        { 24, [] (ParameterSnapshot& s) { s.powerAmp6973 = false; s.sagAmount = 7.0f; } } },
      {} },
    { "crunch with every pedal, then switches",
      [] (ParameterSnapshot& s) { s.channelSwitch = true; pedalsOn (s); s.gain1 = 8.0f; s.tight = true; },
      { { 4, [] (ParameterSnapshot& s) { s.master = 8.0f; s.vantoriPedalDrive = 9.0f; s.mid = 2.0f; } },
        { 10, [] (ParameterSnapshot& s) { s.pronkPedalOn = false; s.powerAmp6973 = true; s.tarkoPedalType = true; } },
        { 13, [] (ParameterSnapshot& s) { s.tarkoPedalDrive = 9.0f; } },
        { 17, [] (ParameterSnapshot& s) { s.channelSwitch = false; s.vantoriPedalOn = false; } },
        { 26, [] (ParameterSnapshot& s) { s.tabBypassAmp = true; } },
        { 32, [] (ParameterSnapshot& s) { s.tabBypassAmp = false; s.channelSwitch = true; } } },
      {} },
    { "chains with different histories",
      [] (ParameterSnapshot& s) { s.gain1 = 6.0f; },
      { { 6, [] (ParameterSnapshot& s) { s.channelSwitch = true; s.bass = 2.0f; } },
        { 20, pedalsOn } },
      [] (ParameterSnapshot& s)
      {
          s.channelSwitch = true;
          pedalsOn (s);
          s.powerAmp6973 = true;
          s.bass = 9.0f;
          s.tarkoPedalType = true;
      } },
    // The gates open and close on the plucks, fade out when switched off and come back, after the
    // left one has run alone with a gate of its own.
    { "gates opening, closing, off and on",
      [] (ParameterSnapshot& s) { s.gateThreshold = -70.0f; },
      { { 8, [] (ParameterSnapshot& s) { s.gateThreshold = 0.0f; } },
        { 14, [] (ParameterSnapshot& s) { s.gateThreshold = -75.0f; s.channelSwitch = true; } } },
      [] (ParameterSnapshot& s) { s.gateThreshold = -60.0f; } },
    // The left chain's input low cut fades out while the right's rests out.
    { "input low cut apart",
      [] (ParameterSnapshot& s) { s.hpf = false; s.master = 7.0f; },
      { { 12, [] (ParameterSnapshot& s) { s.hpf = true; } } },
      [] (ParameterSnapshot& s) { s.gain1 = 3.0f; } },
};

// Cycles through sizes of one sample, odd ones, ones about the 64-sample chunk and full blocks.
const std::vector<int> blockSizes { 512, 1, 77, 64, 65, 200, 128, 31, 512, 300, 129, 63 };

float* channelOf (std::vector<float>& x, int start)
{
    return x.data() + start;
}

void runOne (AmpChain& c, float* data, int n, const ParameterSnapshot& s)
{
    float* channels[] = { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    c.process (juce::dsp::ProcessContextReplacing<float> (block), s);
}

void runPair (AmpChain& l, AmpChain& r, float* left, float* right, int n, const ParameterSnapshot& s)
{
    float* channelsL[] = { left };
    float* channelsR[] = { right };
    juce::dsp::AudioBlock<float> blockL (channelsL, 1, (size_t) n), blockR (channelsR, 1, (size_t) n);
    AmpChain::processPair (l, r, juce::dsp::ProcessContextReplacing<float> (blockL),
                           juce::dsp::ProcessContextReplacing<float> (blockR), s);
}

int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;
    return -1;
}
} // namespace

TEST (AmpChainPair, PairedChainsGiveEachChannelTheBitsOfRunningThemOneAfterTheOther)
{
#if KESTRUM_SANITIZE
    constexpr int numBlocks = 16;
#else
    constexpr int numBlocks = 40;
#endif
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        Chain soloL, soloR, pairL, pairR;

        if (scenario.leftAlone)
        {
            ParameterSnapshot alone;
            scenario.leftAlone (alone);
            auto prime = pluckedNoise (3000, 9, 0.4f);
            auto same = prime;
            for (auto* c : { &soloL, &pairL })
                c->chain.setParameters (alone, fs);
            for (int start = 0; start < 3000; start += 300)
            {
                runOne (soloL.chain, prime.data() + start, 300, alone);
                runOne (pairL.chain, same.data() + start, 300, alone);
            }
        }

        ParameterSnapshot s;
        s.shortRoomMix = 0.3f;
        scenario.start (s);
        for (auto* c : { &soloL, &soloR, &pairL, &pairR })
            c->chain.setParameters (s, fs);

        int total = 0;
        for (int k = 0; k < numBlocks; ++k)
            total += blockSizes[(size_t) k % blockSizes.size()];
        auto soloOutL = pluckedNoise (total, 1, 0.5f), soloOutR = pluckedNoise (total, 2, 0.2f);
        auto pairOutL = soloOutL, pairOutR = soloOutR;

        for (int k = 0, start = 0; k < numBlocks; ++k)
        {
            for (const auto& move : scenario.moves)
                if (move.block == k)
                {
                    move.change (s);
                    for (auto* c : { &soloL, &soloR, &pairL, &pairR })
                        c->chain.setParameters (s, fs);
                }

            const int n = blockSizes[(size_t) k % blockSizes.size()];
            runOne (soloL.chain, channelOf (soloOutL, start), n, s);
            runOne (soloR.chain, channelOf (soloOutR, start), n, s);
            runPair (pairL.chain, pairR.chain, channelOf (pairOutL, start), channelOf (pairOutR, start), n, s);
            start += n;
        }

        EXPECT_EQ (firstDifference (soloOutL, pairOutL), -1) << "left";
        EXPECT_EQ (firstDifference (soloOutR, pairOutR), -1) << "right";
        // The chains made sound, and different sound: a pair that mixed its channels would show.
        EXPECT_GT (*std::max_element (soloOutL.begin(), soloOutL.end()), 0.01f);
        EXPECT_NE (firstDifference (soloOutL, soloOutR), -1);
    }
}
