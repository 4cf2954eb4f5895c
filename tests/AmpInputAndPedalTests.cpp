// Input stages, gate and pedals measured through the real processor with the amp bypassed and
// both cabinets off, against the formulas they are built from.

#include "AmpMeasure.h"
#include "AmpRig.h"

#include <gtest/gtest.h>

using namespace kestrum::test::amp;

namespace
{
// All reference filters and tone frequencies are computed at the rig's own rate.
constexpr double fs = AmpRig::rate;
// A tone at any multiple of 10 Hz fits a whole number of periods in 0.1 s (1 kHz gives 100), as
// toneAt needs.
const int window = ms (100); // whole periods for every multiple of 10 Hz

// Gain (dB) of the rendered output at hz for a sine input of the given amplitude.
double measuredGainDb (AmpRig& rig, double hz, double amplitude, int settle = ms (400))
{
    // The settle time lets filters and ramps reach steady state before the measured window starts.
    const auto in = sine (settle + window, amplitude, hz, fs);
    const auto out = rig.render (in);
    // For example, 0.125 out for 0.25 in gives −6.02 dB.
    return db (amplitudeAt (out, settle, window, hz, fs) / amplitude);
}

// Envelope of an fs/4 tone: every pair of samples holds one sine and one cosine value.
std::vector<double> quarterRateEnvelope (const std::vector<float>& out, double amplitude)
{
    // Samples 2k and 2k+1 are a quarter period apart, so they hold A·sinθ and A·cosθ, and hypot
    // gives A. Index k stands for sample 2k, and an odd last sample is dropped.
    std::vector<double> env (out.size() / 2);
    for (size_t k = 0; k < env.size(); ++k)
        env[k] = std::hypot ((double) out[2 * k], (double) out[2 * k + 1]) / amplitude;
    return env;
}

std::vector<float> quarterRateTone (int n, double amplitude) { return sine (n, amplitude, fs / 4.0, fs); }

// A sine's mean square is A²/2, so A = √2·10^(P/20) gives power P: −20 dB needs A ≈ 0.1414.
double quarterRateAmplitudeForPowerDb (double powerDb) { return std::sqrt (2.0) * std::pow (10.0, powerDb / 20.0); }
} // namespace

TEST (AmpInputStages, HighPassPairCutsAtFortyOrOneHundredEightyHertz)
{
    struct Case { bool hpfOn; double hz; };
    // Each corner is probed at about half, at, and at double its frequency, plus 1 kHz in the
    // passband.
    const Case cases[] = { { false, 20 }, { false, 40 }, { false, 80 }, { false, 1000 },
                           { true, 40 },  { true, 90 },  { true, 180 }, { true, 360 }, { true, 1000 } };

    for (const auto& c : cases)
    {
        // A fresh rig per case keeps filter state from one case out of the next.
        AmpRig rig;
        rig.isolateInputAndPedals();
        rig.set ("ampCh1HPF", c.hpfOn ? 1.0f : 0.0f);
        // The expected gain is the reference high-pass alone, with a 40 Hz corner when the switch
        // is off and 180 Hz when it is on.
        const auto expected = Section::highPass (fs, c.hpfOn ? 180.0 : 40.0, 0.707).magnitude (c.hz, fs);
        EXPECT_NEAR (measuredGainDb (rig, c.hz, 0.25), db (expected), 0.02) << "HPF " << c.hpfOn << " at " << c.hz << " Hz";
    }
    // The corner frequencies themselves are the -3 dB points.
    EXPECT_NEAR (db (Section::highPass (fs, 40.0, 0.707).magnitude (40.0, fs)), -3.01, 0.01);
}

TEST (AmpInputStages, CrunchSitsThreeDecibelsBelowCleanAtTheInput)
{
    // The 3 dB gap is checked at two input gains, so it must not depend on the gain setting.
    for (float inputGain : { 0.0f, 6.0f })
    {
        AmpRig clean, crunch;
        for (auto* rig : { &clean, &crunch })
        {
            rig->isolateInputAndPedals();
            rig->set ("inputGain", inputGain);
        }
        crunch.set ("channelSwitch", 1.0f);
        const double a = measuredGainDb (clean, 1000.0, 0.1);
        const double b = measuredGainDb (crunch, 1000.0, 0.1);
        EXPECT_NEAR (a - b, 3.0, 0.005) << "input gain " << inputGain;
        // At this setting the clean level is the input gain in dB plus the 180 Hz reference
        // high-pass's loss at 1 kHz.
        EXPECT_NEAR (a, inputGain + db (Section::highPass (fs, 180.0, 0.707).magnitude (1000.0, fs)), 0.01);
    }
}

TEST (AmpInputStages, ChannelSwitchFadesOutSwapsAtTheNextSliceAndFadesIn)
{
    AmpRig rig;
    rig.isolateInputAndPedals();
    const double a = 0.1;
    // render's callback receives each block's start, so the switch lands exactly at block 40's
    // first sample.
    const int switchAt = 40 * AmpRig::blockSize;
    const auto out = rig.render (quarterRateTone (switchAt + ms (120), a),
                                 [&] (int start) { if (start == switchAt) rig.set ("channelSwitch", 1.0f); });
    const auto env = quarterRateEnvelope (out, a);
    // The envelope holds one value per two samples, hence the division by two.
    const auto at = [&] (int sampleFromSwitch) { return env[(size_t) (switchAt + sampleFromSwitch) / 2]; };

    // 64 samples before the switch, the clean path passes the tone at unity.
    const double steady = at (-64);
    ASSERT_NEAR (steady, 1.0, 0.001);

    const int fade = (int) std::floor (0.030 * fs);                          // 1440 samples
    const int slice = 64; // a swap waits for the next 64-sample slice, not the next block
    // Rounds the fade up to whole slices: (1440 + 63) / 64 = 23 slices, so the swap comes 1472
    // samples after the switch.
    const int swap = ((fade + slice - 1) / slice) * slice;
    // 3 dB down is a linear 0.7079.
    const double crunchLevel = std::pow (10.0, -3.0 / 20.0);

    // Halfway through the linear fade-out, the level is half the steady level.
    EXPECT_NEAR (at (fade / 2), steady * 0.5, 0.01);
    // The step of 2 visits each envelope value once; the output stays exactly silent from the
    // fade's end to the swap.
    for (int k = fade; k < swap; k += 2)
        EXPECT_EQ (at (k), 0.0) << "sample " << k << " after the switch";

    // Fade-in over 30 ms while the input gain ramps 3 dB down over 23 ms.
    const int inputRamp = (int) std::floor (0.023 * fs);
    // 720 samples into the fade-in, the fade is at 0.5 and the input gain has covered 720/1104 of
    // its ramp toward 0.7079: 0.5·(1 − 0.2921·0.652) ≈ 0.405.
    const double mid = 0.5 * (1.0 + (crunchLevel - 1.0) * (fade / 2.0) / inputRamp);
    EXPECT_NEAR (at (swap + fade / 2), mid, 0.01);
    // 10 ms after the fade-in ends, both ramps have finished and only the crunch level remains.
    EXPECT_NEAR (at (swap + fade + ms (10)), crunchLevel, 0.002);
}

TEST (AmpNoiseGate, OpensAboveItsLevelAndClosesSixDecibelsLower)
{
    // Threshold g puts the open level at -100 - g dB (power) and the close level 6 dB below.
    for (float g : { -20.0f, -40.0f, -70.0f })
    {
        AmpRig rig;
        rig.isolateInputAndPedals();
        rig.set ("gateThreshold", g);
        // For g = −40 the gate opens at −60 dB power and closes at −66 dB.
        const double openDb = -100.0 - g;

        struct Phase { double powerDb; int length; bool open; const char* what; };
        // The sequence checks the hysteresis: just below open stays shut, just above opens,
        // between the levels stays open, below close shuts.
        const Phase phases[] = {
            { -200.0, ms (150), false, "silence" },
            { openDb - 0.5, ms (300), false, "just below the open level" },
            { openDb + 0.5, ms (300), true, "just above the open level" },
            { openDb - 5.5, ms (400), true, "between the levels" },
            { openDb - 6.5, ms (400), false, "just below the close level" },
        };

        std::vector<float> in;
        std::vector<double> amplitude;
        for (const auto& p : phases)
        {
            // Powers below −150 dB stand for true silence with zero amplitude.
            const double a = p.powerDb < -150.0 ? 0.0 : quarterRateAmplitudeForPowerDb (p.powerDb);
            const auto tone = quarterRateTone (p.length, a);
            in.insert (in.end(), tone.begin(), tone.end());
            amplitude.push_back (a);
        }
        const auto out = rig.render (in);

        int end = 0;
        for (size_t i = 0; i < std::size (phases); ++i)
        {
            end += phases[i].length;
            // A silent phase has no amplitude to normalise by, so it is skipped.
            if (amplitude[i] == 0.0)
                continue;
            // Only the last 20 ms of each phase are judged, after the gate has had time to settle.
            std::vector<float> tail (out.begin() + end - ms (20), out.begin() + end);
            const double env = quarterRateEnvelope (tail, amplitude[i]).back();
            if (phases[i].open)
                EXPECT_GT (env, 0.99) << "threshold " << g << ", " << phases[i].what;
            else
                EXPECT_LT (env, 0.01) << "threshold " << g << ", " << phases[i].what;
        }
    }
}

TEST (AmpNoiseGate, HoldsTwentyMillisecondsThenReleasesWithTheChannelsTimeConstant)
{
    struct Case { bool crunch; double release; };
    // The release time constant is 50 ms on the clean channel and 25 ms on crunch.
    for (const auto& c : { Case { false, 0.050 }, Case { true, 0.025 } })
    {
        AmpRig rig;
        rig.isolateInputAndPedals();
        rig.set ("gateThreshold", -40.0f); // close level -66 dB
        rig.set ("channelSwitch", c.crunch ? 1.0f : 0.0f);

        const int loud = ms (300);
        // −20 dB keeps the gate open; −90 dB is far below the −66 dB close level.
        const double loudA = quarterRateAmplitudeForPowerDb (-20.0), quietA = quarterRateAmplitudeForPowerDb (-90.0);
        auto in = quarterRateTone (loud + ms (300), loudA);
        // Scaling the same sine keeps the tone's phase continuous across the step.
        for (size_t i = (size_t) loud; i < in.size(); ++i)
            in[i] *= (float) (quietA / loudA);
        const auto out = rig.render (in);

        // Where the power detector (10 ms) falls below the close level, from the gate's own formula.
        const double trim = c.crunch ? std::pow (10.0, -3.0 / 20.0) : 1.0;
        const double closeLevel = std::pow (10.0, -66.0 / 10.0);
        // One-pole coefficient for a 10 ms time constant, e^(−1/480) at 48 kHz.
        const double coeff = std::exp (-1.0 / (0.01 * fs));
        double detector = 0.0;
        int crossing = -1;
        for (size_t i = 0; i < in.size() && crossing < 0; ++i)
        {
            const double x = in[i] * trim;
            // A one-pole smoother of the squared sample; the crossing found with it is where the
            // hold starts.
            detector = x * x * (1.0 - coeff) + coeff * detector;
            // Only samples after the loud part count, so the first crossing is the release point.
            if ((int) i > loud && detector < closeLevel)
                crossing = (int) i;
        }
        ASSERT_GT (crossing, loud);

        // A 20 ms hold is 960 samples at 48 kHz.
        const int hold = (int) std::lround (0.02 * fs);
        // Normalised to the trimmed quiet amplitude, an open gate reads the 180 Hz high-pass's
        // gain at fs/4.
        const auto env = quarterRateEnvelope (out, quietA * trim);
        const auto at = [&] (int i) { return env[(size_t) i / 2]; };
        const double inputHpf = Section::highPass (fs, 180.0, 0.707).magnitude (fs / 4.0, fs);

        // 40 samples before the hold ends, the gate is still fully open.
        EXPECT_NEAR (at (crossing + hold - 40), inputHpf, 0.002) << "still held open";
        const int releaseSamples = (int) std::lround (c.release * fs);
        // One release time constant after the hold, the level has fallen to e^−1 ≈ 0.368 of its
        // open value.
        EXPECT_NEAR (at (crossing + hold + releaseSamples), std::exp (-1.0) * inputHpf, 0.01)
            << (c.crunch ? "CRUNCH" : "CLEAN") << " release";
    }
}

TEST (AmpNoiseGate, NeverClosesBetweenMinusSixAndOff)
{
    // By the open formula these thresholds would open at −94.1 to −99.9 dB, yet the −110 dB tail
    // below must still pass.
    for (float g : { -5.9f, -3.0f, -0.1f })
    {
        AmpRig rig;
        rig.isolateInputAndPedals();
        rig.set ("gateThreshold", g);
        const double a = quarterRateAmplitudeForPowerDb (-110.0);
        // A loud burst, 200 ms of silence, then the quiet tone: the gate meets a long stretch of
        // nothing before the tail.
        auto in = quarterRateTone (ms (300), 0.3);
        const auto quiet = quarterRateTone (ms (500), a);
        in.resize (in.size() + (size_t) ms (200), 0.0f);
        in.insert (in.end(), quiet.begin(), quiet.end());
        const auto out = rig.render (in);
        std::vector<float> tail (out.end() - ms (10), out.end());
        // The tail still leaves at the full input amplitude, so the gate never closed.
        EXPECT_NEAR (quarterRateEnvelope (tail, a).back(), 1.0, 0.001) << "threshold " << g;
    }
}

TEST (AmpPedals, SmallSignalGainAndResponseFollowTheirFilters)
{
    const auto inputHpf = Section::highPass (fs, 180.0, 0.707);
    // About 6.02 dB and 5.11 dB, folded into the flat gains below.
    const auto slope2 = db (2.0), slope18 = db (1.8);

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Section> filters;
        // Frequency-independent gain in dB, added to the filter chain's response.
        double flatDb;
    };
    // For the first case, flatDb = 17.5 + 6.02 − 10 = 13.52 dB on top of its five filters.
    const std::vector<Case> cases = {
        { "overdrive drive 5 tone 5 bite 5",
          { { "vantoriPedalOn", 1 }, { "vantoriPedalDrive", 5 }, { "vantoriPedalTone", 5 }, { "vantoriPedalBite", 5 } },
          { Section::highPass (fs, 250, 0.7), Section::peak (fs, 1200, 0.8, 1.5), Section::lowPass (fs, 4000, 0.7),
            Section::lowPass (fs, 2200, 0.95), Section::peak (fs, 2300, 0.7, 6.0) },
          17.5 + slope2 - 10.0 },
        { "overdrive drive 0 tone 10 bite 0 level +6",
          { { "vantoriPedalOn", 1 }, { "vantoriPedalDrive", 0 }, { "vantoriPedalTone", 10 }, { "vantoriPedalBite", 0 },
            { "vantoriPedalLevel", 6 } },
          { Section::highPass (fs, 250, 0.7), Section::peak (fs, 1200, 0.8, 1.5), Section::lowPass (fs, 4000, 0.7),
            Section::lowPass (fs, 4000, 1.2) },
          5.0 + slope2 + 6.0 - 10.0 },
        { "drive pedal mode 0 at drive 0",
          { { "tarkoPedalOn", 1 }, { "tarkoPedalDrive", 0 }, { "tarkoPedalType", 0 } },
          { Section::highPass (fs, 15, 1.0), Section::peak (fs, 45, 0.1, 5.0) },
          -5.0 },
        { "drive pedal mode 1 at drive 0, level -3",
          { { "tarkoPedalOn", 1 }, { "tarkoPedalDrive", 0 }, { "tarkoPedalType", 1 }, { "tarkoPedalLevel", -3 } },
          { Section::peak (fs, 1500, 0.707, 2.0), Section::peak (fs, 5000, 0.707, 2.0) },
          0.5 - 3.0 },
        { "compressor below its threshold",
          { { "pronkPedalOn", 1 }, { "pronkPedalSensitivity", 5 }, { "pronkPedalOutput", 4 } },
          {},
          7.5 + 4.0 - 2.0 + slope18 },
    };

    for (const auto& c : cases)
    {
        AmpRig rig;
        rig.isolateInputAndPedals();
        for (const auto& [id, v] : c.settings)
            rig.set (id, v);

        for (double hz : { 60.0, 200.0, 1200.0, 2300.0, 5000.0 })
        {
            // Every measurement also passes the 180 Hz input high-pass, so it joins each chain.
            auto chain = c.filters;
            chain.push_back (inputHpf);
            const double expected = db (magnitude (chain, hz, fs)) + c.flatDb;
            // An amplitude of 1e-4 keeps the pedals' nonlinear stages in their small-signal range.
            EXPECT_NEAR (measuredGainDb (rig, hz, 1.0e-4), expected, 0.03) << c.name << " at " << hz << " Hz";
        }
    }
}

TEST (AmpPedals, CompressorStaticCurveIsSixToOneAboveItsThreshold)
{
    // fs/4 tone: the peak detector sees the peak every other sample, so its steady level is the
    // peak times (1 - a) / (1 - a r) with the attack and release constants of the snap setting.
    const double attack = std::exp (-2.0 * pi * 1000.0 / (fs * 3.0));
    const double release = std::exp (-2.0 * pi * 1000.0 / (fs * 180.0));
    // The detector rises toward the peak each sample and decays by the release constant between
    // peaks, so it holds at this fraction of the peak.
    const double held = (1.0 - attack) / (1.0 - attack * release);
    const double threshold = -25.0; // squash 5, snap 50
    // −10.5 dB in all, a linear ≈ 0.2985.
    const double gain = std::pow (10.0, (7.5 - 16.0 - 2.0) / 20.0); // makeup, output -16, fixed -2
    const double hpf = Section::highPass (fs, 180.0, 0.707).magnitude (fs / 4.0, fs);

    // The levels run from well below the −25 dB threshold to 18 dB above it.
    for (double levelDb : { -40.0, -25.0, -19.0, -13.0, -7.0 })
    {
        AmpRig rig;
        rig.isolateInputAndPedals();
        rig.set ("pronkPedalOn", 1.0f);
        rig.set ("pronkPedalSensitivity", 5.0f);
        rig.set ("pronkPedalSnap", 50.0f);
        rig.set ("pronkPedalOutput", -16.0f);

        // The tone's peak after the input high-pass, which is what the compressor receives at
        // fs/4.
        const double a = std::pow (10.0, levelDb / 20.0) * hpf;
        const double detected = db (a * held);
        // 0.8333 is 5/6: for each 6 dB above the threshold, 5 dB is removed. A detected −13 dB
        // gives a 10 dB reduction.
        const double reduction = detected > threshold ? 0.8333333 * (detected - threshold) : 0.0;
        // The output stage is modelled as tanh(1.8·x) of the gained and reduced signal.
        const double expected = std::tanh (1.8 * gain * a * std::pow (10.0, -reduction / 20.0));

        const auto out = rig.render (quarterRateTone (ms (500), std::pow (10.0, levelDb / 20.0)));
        // Measured over 400–500 ms, after the detector has settled.
        const double measured = amplitudeAt (out, ms (400), window, fs / 4.0, fs);
        EXPECT_NEAR (db (measured), db (expected), 0.03) << "input " << levelDb << " dBFS, reduction " << reduction;
    }
}
