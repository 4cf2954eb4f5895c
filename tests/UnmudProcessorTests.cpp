#include "dsp/UnmudProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Sine
{
    double frequency, amplitude;
    double phase = 0.0;
    float next()
    {
        const auto v = (float) (amplitude * std::sin (phase));
        phase += juce::MathConstants<double>::twoPi * frequency / rate;
        return v;
    }
};

// Runs a generated signal through the stage in blocks; returns input and output.
struct Run
{
    std::vector<float> in, out;
};

Run runThrough (UnmudProcessor& unmud, const std::function<float()>& source, int numSamples, int block = 256)
{
    Run run;
    juce::AudioBuffer<float> buffer (1, block);
    for (int done = 0; done < numSamples; done += block)
    {
        const int n = std::min (block, numSamples - done);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, source());
            run.in.push_back (buffer.getSample (0, i));
        }
        unmud.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n));
        run.out.insert (run.out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return run;
}

// Level (dB) of one frequency in the last `length` samples of a signal.
double levelDb (const std::vector<float>& x, double frequency, int length)
{
    std::complex<double> sum;
    const size_t start = x.size() - (size_t) length;
    for (int i = 0; i < length; ++i)
        sum += (double) x[start + (size_t) i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * i / rate);
    return 20.0 * std::log10 (2.0 * std::abs (sum) / length);
}

UnmudProcessor preparedStage (float thresholdDb = -6.0f)
{
    UnmudProcessor unmud;
    unmud.prepare (rate);
    unmud.setStereoLink (0.0f);
    unmud.setRange (12.0f);
    unmud.setAmount (1.0f);
    unmud.setThreshold (thresholdDb);
    return unmud;
}
} // namespace

TEST (UnmudStaticCurve, FourToOneAboveASoftKneeCappedAtSixDecibels)
{
    struct Case { float overThreshold, knee, maxCut, expected; };
    const Case cases[] = {
        { 10.0f, 4.0f, 6.0f, 6.0f },      // 7.5 dB capped
        { 8.0f, 4.0f, 6.0f, 6.0f },
        { 4.0f, 4.0f, 6.0f, 3.0f },
        { 2.0f, 4.0f, 6.0f, 1.5f },       // upper knee edge
        { 1.0f, 4.0f, 6.0f, 0.84375f },   // 3^2 * 0.75 / 8
        { 0.0f, 4.0f, 6.0f, 0.375f },     // middle of the knee
        { -1.0f, 4.0f, 6.0f, 0.09375f },
        { -2.0f, 4.0f, 6.0f, 0.0f },      // lower knee edge
        { -20.0f, 4.0f, 6.0f, 0.0f },
        { 1.0f, 0.0f, 6.0f, 0.75f },      // hard knee
        { 0.0f, 0.0f, 6.0f, 0.0f },
        { 10.0f, 4.0f, 3.0f, 3.0f },      // a smaller maximum
        { 10.0f, 4.0f, 0.0f, 0.0f },
    };
    for (const float threshold : { -24.0f, -6.0f, 0.0f })
        for (const auto& c : cases)
            EXPECT_NEAR (UnmudProcessor::staticReduction (threshold + c.overThreshold, threshold, c.knee, c.maxCut), c.expected, 1.0e-4f)
                << "threshold " << threshold << " over " << c.overThreshold << " knee " << c.knee;
}

TEST (UnmudProcessor, ALoudLowNoteIsCutBySixDecibelsAndATrebleToneIsLeftAlone)
{
    auto unmud = preparedStage (-24.0f);
    Sine low { 120.0, 0.5 }, high { 1000.0, 0.1 };
    const auto run = runThrough (unmud, [&] { return low.next() + high.next(); }, 48000);

    const int window = 4800; // whole periods of both tones
    EXPECT_NEAR (levelDb (run.out, 120.0, window) - levelDb (run.in, 120.0, window), -6.0, 0.1);
    EXPECT_NEAR (levelDb (run.out, 1000.0, window) - levelDb (run.in, 1000.0, window), 0.0, 0.5);
    EXPECT_NEAR (unmud.getMeter(), -6.0f, 1.0e-3f);
    EXPECT_TRUE (unmud.isActive());
}

TEST (UnmudProcessor, TheThresholdDecidesWhetherALevelIsCut)
{
    struct Case { float threshold; double minCut, maxCut; };
    for (const auto& c : { Case { 0.0f, 0.0, 0.0 }, Case { -12.0f, 0.0, 0.0 }, Case { -24.0f, 1.0, 5.0 } })
    {
        auto unmud = preparedStage (c.threshold);
        Sine low { 120.0, 0.1 }; // about -21 dB at the detector
        const auto run = runThrough (unmud, [&] { return low.next(); }, 48000);
        const double cut = levelDb (run.in, 120.0, 4800) - levelDb (run.out, 120.0, 4800);
        EXPECT_GE (cut, c.minCut - 0.01) << c.threshold;
        EXPECT_LE (cut, c.maxCut + 0.01) << c.threshold;
    }
}

TEST (UnmudProcessor, NothingCutMeansBitIdenticalOutput)
{
    // A quiet signal stays below the knee.
    {
        auto unmud = preparedStage (-6.0f);
        juce::Random rng (3);
        Sine low { 110.0, 0.05 };
        const auto run = runThrough (unmud, [&] { return low.next() + 0.01f * (rng.nextFloat() - 0.5f); }, 24000);
        EXPECT_EQ (run.in, run.out);
        EXPECT_EQ (unmud.getMeter(), UnmudProcessor::meterIdle);
        EXPECT_FALSE (unmud.isActive());
    }

    // Switched off (amount 0): a loud low note passes untouched once the amount has ramped down.
    {
        auto unmud = preparedStage (-24.0f);
        unmud.setAmount (0.0f);
        runThrough (unmud, [] { return 0.0f; }, 4800);
        EXPECT_FALSE (unmud.isActive());
        Sine low { 120.0, 0.8 };
        const auto run = runThrough (unmud, [&] { return low.next(); }, 24000);
        EXPECT_EQ (run.in, run.out);
        EXPECT_EQ (unmud.getMeter(), UnmudProcessor::meterIdle);
    }
}

TEST (UnmudProcessor, AttacksFastAndReleasesSlowly)
{
    auto unmud = preparedStage (-24.0f);
    Sine low { 120.0, 0.5 }; // about 18 dB over the threshold
    bool on = true;
    const auto source = [&] { return on ? low.next() : 0.0f; };

    runThrough (unmud, source, 48, 48); // 1 ms
    EXPECT_LT (unmud.getCurrentReduction (0), 6.0f);
    runThrough (unmud, source, 960 - 48, 48); // 20 ms
    EXPECT_NEAR (unmud.getCurrentReduction (0), 6.0f, 1.0e-4f);
    runThrough (unmud, source, 24000, 48);

    // The 80 ms release holds the cap for a while: the level must fall by 12 dB first.
    on = false;
    runThrough (unmud, source, 2880, 48); // 60 ms
    EXPECT_NEAR (unmud.getCurrentReduction (0), 6.0f, 1.0e-4f);
    EXPECT_TRUE (unmud.isActive());
    runThrough (unmud, source, 4800, 48); // 160 ms
    EXPECT_GT (unmud.getCurrentReduction (0), 0.0f);
    EXPECT_LT (unmud.getCurrentReduction (0), 6.0f);
    runThrough (unmud, source, 19200, 48); // 560 ms
    EXPECT_LT (unmud.getCurrentReduction (0), 1.0e-4f);
    EXPECT_EQ (unmud.getMeter(), UnmudProcessor::meterIdle);
    EXPECT_FALSE (unmud.isActive());
}

TEST (UnmudProcessor, SwitchingOffReleasesThroughTheAmountRamp)
{
    auto unmud = preparedStage (-24.0f);
    Sine low { 120.0, 0.5 };
    runThrough (unmud, [&] { return low.next(); }, 24000);
    ASSERT_NEAR (unmud.getCurrentReduction (0), 6.0f, 1.0e-4f);

    // With range 12 the cut follows 12 x amount once that falls below the 6 dB cap.
    unmud.setAmount (0.0f);
    runThrough (unmud, [&] { return low.next(); }, 480); // 10 ms into the 23 ms ramp
    EXPECT_NEAR (unmud.getCurrentReduction (0), 6.0f, 1.0e-4f);
    runThrough (unmud, [&] { return low.next(); }, 336); // 17 ms: amount about 0.26
    EXPECT_TRUE (unmud.isActive());
    EXPECT_NEAR (unmud.getCurrentReduction (0), 12.0f * (1.0f - 17.0f / 23.0f), 0.3f);

    runThrough (unmud, [&] { return low.next(); }, 1200);
    EXPECT_EQ (unmud.getCurrentReduction (0), 0.0f);
    EXPECT_FALSE (unmud.isActive());
}

TEST (UnmudProcessor, LowRatesCentreTheFiltersBelowNyquist)
{
    UnmudProcessor unmud;
    unmud.prepare (200.0); // 0.45 x rate = 90 Hz
    unmud.setStereoLink (0.0f);
    unmud.setRange (12.0f);
    unmud.setThreshold (-24.0f);
    std::vector<float> samples;
    double phase = 0.0;
    juce::AudioBuffer<float> buffer (1, 50);
    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 50; ++i, phase += juce::MathConstants<double>::twoPi * 90.0 / 200.0)
            buffer.setSample (0, i, (float) (0.5 * std::sin (phase)));
        unmud.process (juce::dsp::AudioBlock<float> (buffer));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
    EXPECT_NEAR (unmud.getCurrentReduction (0), 6.0f, 1.0e-3f);
}

// Two stages run as a pair must give each the bits of running them one after the other: over
// blocks that end inside the gain computer's stretches, while the cut attacks, rests and releases,
// with the threshold moving on one side only, and after the left stage has run alone (out of step).
TEST (UnmudProcessor, PairedStagesGiveEachTheBitsOfRunningThemInTurn)
{
    auto pairedL = preparedStage (-12.0f), pairedR = preparedStage (-12.0f);
    auto aloneL = preparedStage (-12.0f), aloneR = preparedStage (-12.0f);

    juce::Random rng (9);
    Sine low { 98.0, 0.9 }, other { 130.0, 0.6 };
    const std::vector<int> blocks { 512, 1, 13, 8, 7, 64, 200, 9, 511, 3 };
    std::vector<float> left, right, refLeft, refRight;
    bool cutLeft = false, cutRight = false;
    int done = 0;

    for (int round = 0; round < 60; ++round)
    {
        const int n = blocks[(size_t) round % blocks.size()];
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Loud plucks with pauses, so the cut attacks and lets go.
            const float envelope = ((done + i) / 6000) % 2 == 0 ? 1.0f : 0.02f;
            l[(size_t) i] = envelope * low.next();
            r[(size_t) i] = envelope * other.next() + 0.01f * (rng.nextFloat() - 0.5f);
        }
        auto l2 = l, r2 = r;

        if (round == 20)
            for (auto* stage : { &pairedR, &aloneR })
                stage->setThreshold (-30.0f);

        float* pl[] = { l.data() };
        float* pr[] = { r.data() };
        float* pl2[] = { l2.data() };
        float* pr2[] = { r2.data() };
        const juce::dsp::AudioBlock<float> bl (pl, 1, (size_t) n), br (pr, 1, (size_t) n), bl2 (pl2, 1, (size_t) n),
            br2 (pr2, 1, (size_t) n);

        // Round 30: the left stages run alone, so the pair is out of step afterwards.
        if (round == 30)
        {
            pairedL.process (bl);
            aloneL.process (bl2);
        }
        else
        {
            UnmudProcessor::processPair (pairedL, bl, pairedR, br);
            aloneL.process (bl2);
            aloneR.process (br2);
        }

        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
        refLeft.insert (refLeft.end(), l2.begin(), l2.end());
        refRight.insert (refRight.end(), r2.begin(), r2.end());
        ASSERT_EQ (aloneL.getMeter(), pairedL.getMeter()) << round;
        ASSERT_EQ (aloneR.getMeter(), pairedR.getMeter()) << round;
        cutLeft = cutLeft || pairedL.getMeter() != UnmudProcessor::meterIdle;
        cutRight = cutRight || pairedR.getMeter() != UnmudProcessor::meterIdle;
        done += n;
    }

    EXPECT_EQ (refLeft, left);
    EXPECT_EQ (refRight, right);
    EXPECT_TRUE (cutLeft);
    EXPECT_TRUE (cutRight);
}
