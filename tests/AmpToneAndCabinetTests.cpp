// Tone stacks, master, output levels and the cabinet mix measured through the real processor,
// as ratios between renders so the rest of the chain cancels out.

#include "AmpMeasure.h"
#include "AmpRig.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace kestrum::test::amp;

namespace
{
constexpr double fs = AmpRig::rate;
const int window = ms (50); // whole periods of every multiple of 20 Hz
// Every probe is a multiple of 20 Hz, so the 2400-sample window holds whole cycles of each; 80 Hz,
// for example, gives exactly 4.
const std::vector<double> probeHz { 80, 160, 600, 1500, 3500, 6000 };

using Settings = std::vector<std::pair<const char*, float>>;

// Small-signal gain at each probe frequency (a sum of tiny sines keeps every curve linear).
std::map<double, double> smallSignalGains (const Settings& settings)
{
    // A fresh rig for each call means no filter or detector state carries over from an earlier
    // setting.
    AmpRig rig;
    rig.isolateAmp();
    // The 40 Hz input cut keeps the lowest probe well above the intermodulation of the others.
    rig.set ("ampCh1HPF", 0.0f);
    rig.set ("ampCh2HPF", 0.0f);
    // The caller's settings come after the isolation, so they can override it.
    for (const auto& [id, v] : settings)
        rig.set (id, v);

    // Each probe has an amplitude of 2e-6, so all six together never exceed 1.2e-5 and the
    // nonlinear stages stay in their linear region.
    const double a = 2.0e-6;
    // The first 200 ms (9600 samples) are skipped so that filter transients have died out before
    // measuring.
    const int settle = ms (200);
    std::vector<float> in ((size_t) (settle + window), 0.0f);
    for (double hz : probeHz)
    {
        const auto s = sine ((int) in.size(), a, hz, fs);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] += s[i];
    }
    const auto out = rig.render (in);
    std::map<double, double> g;
    for (double hz : probeHz)
        g[hz] = amplitudeAt (out, settle, window, hz, fs) / a;
    return g;
}

// base is taken by value, so the caller's list is unchanged.
Settings with (Settings base, const char* id, float v)
{
    base.emplace_back (id, v);
    return base;
}

// Numerical slope at 0 of the biased gain curve with gain b.
double curveSlope (double b)
{
    // The slope is a central difference with h = 1e-6 taken around the offset point c = 0.085 k,
    // not around zero, and then scaled by 0.955 k.
    const auto f = [] (double z) { return z * (z * z + 27.0) / (9.0 * z * z + 27.0 + 1.0e-6); };
    const double k = 1.22 * b, c = 0.085 * k, h = 1.0e-6;
    return 0.955 * k * (f (c + h) - f (c - h)) / (2.0 * h);
}
} // namespace

TEST (AmpToneStacks, KnobsMoveTheirShelvesAndPeaksAsDesigned)
{
    struct Case
    {
        const char* name;
        bool crunch;
        const char* id;
        float value;
        std::function<double (double hz, float knob)> response; // filters that follow the knob
    };
    // Each lambda rebuilds the filters a knob value should produce. Only the ratio to the knob at
    // 5 is used, so everything else in the chain cancels. For example, the clean bass shelf is -16
    // dB at 0, -4 dB at 5 and +8 dB at 10.
    const auto cleanBass = [] (double hz, float b) { return Section::lowShelf (fs, 150, 0.7, 2.4 * b - 16).magnitude (hz, fs); };
    const auto cleanMid = [] (double hz, float m) { return Section::peak (fs, 600, 0.5, 3.2 * m - 22).magnitude (hz, fs); };
    const auto cleanTreble = [] (double hz, float t) { return Section::highShelf (fs, 2500, 0.7, 2 * t - 12).magnitude (hz, fs); };
    // The second peak at 1630 Hz only appears above 5: presence 10 adds 5 dB there, on top of 18
    // dB at 5 kHz.
    const auto presence = [] (double hz, float p)
    {
        return Section::peak (fs, 5000, 0.5, 1.8 * p).magnitude (hz, fs)
               * Section::peak (fs, 1630, 0.5, p > 5 ? p - 5 : 0).magnitude (hz, fs);
    };
    const auto depth = [] (double hz, float d) { return Section::peak (fs, 90, 0.5, 2.4 * d).magnitude (hz, fs); };
    const auto crunchBass = [] (double hz, float b) { return Section::peak (fs, 150, 0.7, 2 * b - 10).magnitude (hz, fs); };
    const auto crunchMid = [] (double hz, float m)
    {
        // At mid 5 both peaks are flat: pre is 0 and post is a 0 dB peak at 700 Hz. Below 5 the
        // post peak sits at 400 Hz, reaching -4.8 dB at 0, while pre falls to -7.5 dB.
        const double pre = m > 5 ? 3 * (m - 5) : 1.5 * m - 7.5;
        const double postHz = m < 5 ? 400 : 700, postDb = m < 5 ? 0.96 * m - 4.8 : 0.8 * (m - 5);
        return Section::peak (fs, 750, 0.35, pre).magnitude (hz, fs) * Section::peak (fs, postHz, 0.6, postDb).magnitude (hz, fs);
    };
    const auto crunchTreble = [] (double hz, float t)
    {
        // The raw value runs from -15 to +15 dB, so the clamp limits treble 0 and 10 to ±12 dB.
        const double pre = juce::jlimit (-12.0, 12.0, 3.0 * (t - 5));
        const double post = t <= 5 ? 0.4 * t - 2 : 0.576 * (t - 5);
        return Section::peak (fs, 3500, 0.6, pre).magnitude (hz, fs) * Section::peak (fs, 3200, 0.4, post).magnitude (hz, fs);
    };

    const std::vector<Case> cases = {
        { "CLEAN bass 0", false, "ampCh1Bass", 0, cleanBass },       { "CLEAN bass 10", false, "ampCh1Bass", 10, cleanBass },
        { "CLEAN mid 0", false, "ampCh1Mid", 0, cleanMid },          { "CLEAN mid 10", false, "ampCh1Mid", 10, cleanMid },
        { "CLEAN treble 0", false, "ampCh1Treble", 0, cleanTreble }, { "CLEAN treble 10", false, "ampCh1Treble", 10, cleanTreble },
        { "CLEAN presence 10", false, "ampCh1Presence", 10, presence },
        { "CLEAN depth 0", false, "ampCh1Depth", 0, depth },
        { "CRUNCH bass 0", true, "ampCh2Bass", 0, crunchBass },      { "CRUNCH bass 10", true, "ampCh2Bass", 10, crunchBass },
        { "CRUNCH mid 0", true, "ampCh2Mid", 0, crunchMid },         { "CRUNCH mid 10", true, "ampCh2Mid", 10, crunchMid },
        { "CRUNCH treble 0", true, "ampCh2Treble", 0, crunchTreble },
        { "CRUNCH treble 10", true, "ampCh2Treble", 10, crunchTreble },
        { "CRUNCH presence 0", true, "ampCh2Presence", 0, presence },
        { "CRUNCH depth 10", true, "ampCh2Depth", 10, depth },
    };

    // The reference render sets only the channel, while the expectation divides by each response
    // at knob value 5.
    std::map<bool, std::map<double, double>> reference;
    for (bool crunch : { false, true })
        reference[crunch] = smallSignalGains ({ { "channelSwitch", crunch ? 1.0f : 0.0f } });

    for (const auto& c : cases)
    {
        const auto g = smallSignalGains ({ { "channelSwitch", c.crunch ? 1.0f : 0.0f }, { c.id, c.value } });
        for (double hz : probeHz)
        {
            // Both sides are compared in dB within 0.05 dB at every probe frequency.
            const double expected = db (c.response (hz, c.value) / c.response (hz, 5.0f));
            EXPECT_NEAR (db (g.at (hz) / reference[c.crunch].at (hz)), expected, 0.05) << c.name << " at " << hz << " Hz";
        }
    }
}

TEST (AmpToneStacks, MasterDrivesTheCurveAndThePowerAmpAndOutputLevelsAreExact)
{
    for (bool crunch : { false, true })
    {
        const char* masterId = crunch ? "ampCh2Master" : "ampCh1Master";
        const Settings base { { "channelSwitch", crunch ? 1.0f : 0.0f } };
        // The gain at master 0 is the base that every other master setting is divided by, measured
        // at the 600 Hz probe.
        const double at0 = smallSignalGains (with (base, masterId, 0.0f)).at (600);
        // k is the slope of the linear master gain term for each channel: 3 for CLEAN and 5 for
        // CRUNCH.
        const double k = crunch ? 5.0 : 3.0;

        for (float m : { 2.5f, 5.0f, 7.5f, 10.0f })
        {
            const double drive = m <= 5 ? 1.0 : 1.0 + (m - 5) * 2.6 / 5;
            // At CLEAN master 2.5 the drive is still 1, so the expected ratio is 1 + 3 × 0.25 =
            // 1.75 (about 4.86 dB). At master 10 it is 4 × curveSlope (3.6) / curveSlope (1).
            const double expected = (1.0 + k * m / 10.0) * curveSlope (drive) / curveSlope (1.0);
            const double measured = smallSignalGains (with (base, masterId, m)).at (600) / at0;
            EXPECT_NEAR (db (measured), db (expected), 0.03) << (crunch ? "CRUNCH" : "CLEAN") << " master " << m;
        }

        const char* outputId = crunch ? "ampCh2Output" : "ampCh1Output";
        // The output knob must act as a pure dB gain: -6 and +4.5 must appear within 0.01 dB at
        // 1500 Hz.
        const double unity = smallSignalGains (base).at (1500);
        for (float level : { -6.0f, 4.5f })
            EXPECT_NEAR (db (smallSignalGains (with (base, outputId, level)).at (1500) / unity), level, 0.01) << outputId;
    }
}

namespace
{
std::vector<float> noise (int n, float amplitude)
{
    // The fixed seed gives every render the same noise, so outputs can be subtracted sample by
    // sample.
    juce::Random rng (7);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = amplitude * (2.0f * rng.nextFloat() - 1.0f);
    return v;
}

std::vector<float> renderCabs (const Settings& settings, const std::vector<float>& in)
{
    AmpRig rig;
    rig.set ("shortRoomMix", 0.0f);
    // Cabinet 2 is at -6 dB in every render unless a setting overrides it.
    rig.set ("cab2Vol", -6.0f);
    for (const auto& [id, v] : settings)
        rig.set (id, v);
    return rig.render (in);
}

// This returns the largest |b[i + shift] − scale × a[i]| from start onward, which checks b as a
// delayed and scaled copy of a. The loop stops once i + shift reaches a's length.
double maxDifference (const std::vector<float>& a, const std::vector<float>& b, double scale, int start, int shift = 0)
{
    double m = 0;
    for (size_t i = (size_t) start; i + (size_t) shift < a.size(); ++i)
        m = std::max (m, std::abs ((double) b[i + (size_t) shift] - scale * a[i]));
    return m;
}
} // namespace

TEST (AmpCabinetMix, DelayLevelAndPhaseOfACabinet)
{
    const auto in = noise (ms (400), 0.2f);
    const int from = ms (150);
    const Settings cab1Only { { "cab1On", 1 }, { "cab2On", 0 }, { "cabBlend", 0 } };
    const auto reference = renderCabs (cab1Only, in);
    const double level = rms (reference, from, ms (200));
    ASSERT_GT (level, 1.0e-3);
    // Convolution and filters round differently for shifted or scaled signals.
    const double tolerance = 2.0e-3 * level;

    // These delays give lags of 24, 48 and 96 samples, all below the 120 passed to bestLag.
    for (float delayMs : { 0.5f, 1.0f, 2.0f })
    {
        const auto delayed = renderCabs (with (cab1Only, "cab1Delay", delayMs), in);
        const int lag = (int) std::lround (delayMs * fs / 1000.0);
        EXPECT_EQ (bestLag (reference, delayed, from, ms (100), 120), lag) << delayMs << " ms";
        EXPECT_LT (maxDifference (reference, delayed, 1.0, from, lag), tolerance) << delayMs << " ms";
    }

    const auto quieter = renderCabs (with (cab1Only, "cab1Vol", -9.0f), in);
    // A -9 dB volume must scale the output by exactly 10^(-9/20) ≈ 0.355.
    EXPECT_LT (maxDifference (reference, quieter, std::pow (10.0, -9.0 / 20.0), from), tolerance);

    const auto flipped = renderCabs (with (cab1Only, "cab1PhaseFlip", 1.0f), in);
    // A phase flip must equal the reference scaled by -1.
    EXPECT_LT (maxDifference (reference, flipped, -1.0, from), tolerance);
}

TEST (AmpCabinetMix, BlendWeightsAndCabinetBypassTrim)
{
    const auto in = noise (ms (300), 0.2f);
    const int from = ms (150);
    // Cabinet 1 alone at blend 0 and cabinet 2 alone at blend 1 are the two basis renders that
    // every mix is checked against.
    const auto cab1 = renderCabs ({ { "cab1On", 1 }, { "cab2On", 0 }, { "cabBlend", 0 } }, in);
    const auto cab2 = renderCabs ({ { "cab1On", 0 }, { "cab2On", 1 }, { "cabBlend", 1 } }, in);
    const auto none = renderCabs ({ { "cab1On", 0 }, { "cab2On", 0 } }, in);
    const double level = rms (cab1, from, ms (100));
    const double tolerance = 2.0e-3 * level;
    // This guard is needed because identical cabinets would let every blend check pass whatever
    // the weights.
    ASSERT_GT (maxDifference (cab1, cab2, 1.0, from), 0.1 * level) << "the two cabinets must differ";

    struct Case { float on1, on2, blend; double w1, w2; };
    // With both on, blend b weights them 1 − b and b, so 0.25 gives 0.75 and 0.25.
    const Case cases[] = {
        { 1, 1, 0.25f, 0.75, 0.25 }, { 1, 1, 0.5f, 0.5, 0.5 }, { 1, 1, 1.0f, 0.0, 1.0 },
        { 1, 0, 1.0f, 0.5, 0.0 }, // both weights 0: half of each buffer, the silent one included
        { 0, 1, 0.0f, 0.0, 0.5 },
    };
    for (const auto& c : cases)
    {
        const auto out = renderCabs ({ { "cab1On", c.on1 }, { "cab2On", c.on2 }, { "cabBlend", c.blend } }, in);
        double worst = 0;
        for (size_t i = (size_t) from; i < out.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - (c.w1 * cab1[i] + c.w2 * cab2[i])));
        EXPECT_LT (worst, tolerance) << "on " << c.on1 << "/" << c.on2 << " blend " << c.blend;
    }

    // cabBypass with both cabinets on is compared with the render that has both cabinets off.
    const auto bypassed = renderCabs ({ { "cab1On", 1 }, { "cab2On", 1 }, { "cabBypass", 1 } }, in);
    // The bypass trim is a plain -11 dB; the oversampled curves and the shared biquads leave a
    // residue about 54 dB down between the two renders, so this check allows a little more.
    EXPECT_LT (maxDifference (none, bypassed, std::pow (10.0, -0.55), from), 1.5 * tolerance);
}

TEST (AmpCabinetMix, SwitchingACabinetFadesWithoutAStep)
{
    // A low tone has small sample-to-sample steps, so a snap of the mix stands out against them.
    struct Case
    {
        int cabinet;
        float blend;
        bool switchOn; // false: both on, then the cabinet goes off
    };
    const Case cases[] = {
        { 1, 0.0f, false }, { 2, 1.0f, false }, { 1, 0.5f, false }, { 2, 0.5f, false }, { 2, 0.0f, false },
        { 1, 0.0f, true },  { 2, 1.0f, true },  { 1, 0.3f, true },
    };
    // 600 ms of a 110 Hz tone at amplitude 0.1.
    const auto in = sine (ms (600), 0.1, 110.0, fs);
    // This rounds down to a block start so that the beforeBlock callback sees exactly this value:
    // 14400 / 512 = 28 blocks, giving sample 14336.
    const int switchAt = ms (300) / AmpRig::blockSize * AmpRig::blockSize;
    // This is the largest absolute difference between neighbouring samples in [from, to).
    const auto largestStep = [] (const std::vector<float>& x, int from, int to)
    {
        double m = 0;
        for (int i = from + 1; i < to; ++i)
            m = std::max (m, std::abs ((double) x[(size_t) i] - x[(size_t) i - 1]));
        return m;
    };

    for (const auto& c : cases)
    {
        const char* id = c.cabinet == 1 ? "cab1On" : "cab2On";
        AmpRig rig;
        rig.set ("shortRoomMix", 0.0f);
        rig.set ("cabBlend", c.blend);
        // The cabinet starts in the opposite state and is toggled in the callback between blocks,
        // at switchAt.
        rig.set (id, c.switchOn ? 0.0f : 1.0f);
        const auto out = rig.render (in, [&] (int start)
                                     {
                                         if (start == switchAt)
                                             rig.set (id, c.switchOn ? 1.0f : 0.0f);
                                     });
        // The fade window (150 ms after the switch) is compared with 100 ms before it and with
        // 150–250 ms after it. The largest step in the fade may be at most 10 % above the larger
        // of those two.
        const double before = largestStep (out, switchAt - ms (100), switchAt);
        const double after = largestStep (out, switchAt + ms (150), switchAt + ms (250));
        const double during = largestStep (out, switchAt, switchAt + ms (150));
        std::cout << "cabinet " << c.cabinet << (c.switchOn ? " on" : " off") << ", blend " << c.blend
                  << ": largest step " << during / std::max (before, after) << " times the signal's own\n";
        EXPECT_LT (during, 1.1 * std::max (before, after))
            << "cabinet " << c.cabinet << (c.switchOn ? " on" : " off") << ", blend " << c.blend << ": step "
            << during / std::max (before, after) << " times the signal's own";
    }
}

TEST (AmpChainSilence, SilenceInGivesExactSilenceOutOnBothChannels)
{
    AmpRig rig;
    // Pedals, sag, room, cabinet delay, gate and bright are all engaged so that any stateful stage
    // leaking a nonzero value would show up.
    for (const auto& [id, v] : Settings { { "pronkPedalOn", 1 }, { "vantoriPedalOn", 1 }, { "tarkoPedalOn", 1 },
                                         { "tarkoPedalType", 1 }, { "tarkoPedalDrive", 8 }, { "ampCh1SagOn", 1 },
                                         { "ampCh2SagOn", 1 }, { "shortRoomMix", 0.6f }, { "cab1Delay", 1.3f },
                                         { "cabBlend", 0.4f }, { "gateThreshold", -50 }, { "ampCh1Bright", 1 } })
        rig.set (id, v);

    juce::AudioBuffer<float> buffer (2, AmpRig::blockSize);
    juce::MidiBuffer midi;
    // 120 blocks of 512 samples. The channel switches at block 40 and the ampCh2PowerAmp6L6
    // setting flips at block 80, so both changes happen on a silent input.
    for (int b = 0; b < 120; ++b)
    {
        if (b == 40)
            rig.set ("channelSwitch", 1.0f);
        if (b == 80)
            rig.set ("ampCh2PowerAmp6L6", 1.0f);
        // Clearing before every block makes the input exact silence on both channels, and
        // ASSERT_EQ demands an exact 0.0f out.
        buffer.clear();
        rig.get().processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < AmpRig::blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "block " << b << " channel " << ch;
    }
}
