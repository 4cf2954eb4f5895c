/*
 * Tests check a cabinet equaliser, made of a high-pass, a low-pass and eight peaking bands,
 * against a double-precision model of the same biquad designs, measuring the gain of steady sine
 * tones with a one-bin Fourier sum over whole cycles. Settings holds the atomic parameter values
 * that the equaliser reads through the pointers that sources() hands to setSources. Each test
 * calls setSources, then prepare, then processes audio through run(), which sets the bypass target
 * before every block. Further tests cover the Q and low-pass limits, the 23 ms gain ramp and
 * bypass crossfade, a rate change, and bit-identical stereo processing that never allocates.
 */
#include "dsp/CabinetEqualiser.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
using cd = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;

// The equaliser's parameters, as the processor's raw values would hold them.
struct Settings
{
    // Defaults are an 80 Hz high-pass, a 9 kHz low-pass and both bypasses off; run() treats either
    // bypass as on once it is above 0.5.
    std::atomic<float> highPass { 80.0f }, lowPass { 9000.0f }, bypass { 0.0f }, tabBypass { 0.0f };
    // Band gains are in dB and zero-initialised, so a fresh Settings gives flat bands.
    std::array<std::atomic<float>, 8> bands {};
    std::atomic<bool> dirty { false };

    // The pointers aim into this object, so a Settings must outlive, and stay at the same address
    // as, any equaliser given these sources.
    CabinetEqualiser::Sources sources()
    {
        CabinetEqualiser::Sources s;
        s.highPass = &highPass;
        s.lowPass = &lowPass;
        for (size_t b = 0; b < 8; ++b)
            s.bands[b] = &bands[b];
        s.bypass = &bypass;
        s.tabBypassCab = &tabBypass;
        s.equaliserDirty = &dirty;
        return s;
    }
};

// Biquad response from the design formulas, computed independently in double precision.
struct Biquad
{
    // Not normalised: magnitude divides the numerator by the whole denominator, so a0 need not be
    // 1.
    double b0, b1, b2, a0, a1, a2;
    double magnitude (double f, double rate) const
    {
        // z1 is e^(-j 2πf/rate); for example f = rate/4 gives z1 = -j and z2 = -1.
        const cd z1 = std::polar (1.0, -2.0 * pi * f / rate), z2 = z1 * z1;
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
    }
};

Biquad highPass (double f, double rate, double q = 0.707)
{
    // Bilinear-transform high-pass with the prewarped n = tan(πf/rate); the coefficients come out
    // already divided through, so a0 is 1, and the default Q of 0.707 gives a Butterworth shape.
    const double n = std::tan (pi * f / rate), c = 1.0 / (1.0 + n / q + n * n);
    return { c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / q + n * n) };
}

Biquad lowPass (double f, double rate, double q = 0.707)
{
    // The low-pass uses n = 1/tan(πf/rate), which mirrors the high-pass and flips the sign of the
    // b1 and a1 terms.
    const double n = 1.0 / std::tan (pi * f / rate), c = 1.0 / (1.0 + n / q + n * n);
    return { c, 2.0 * c, c, 1.0, 2.0 * c * (1.0 - n * n), c * (1.0 - n / q + n * n) };
}

Biquad peak (double f, double rate, double q, double gainDb)
{
    // A = 10^(gain/40), so the peak reaches A² at its centre, which is exactly gainDb; at 0 dB, A
    // is 1 and the numerator equals the denominator, giving a flat band.
    const double A = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * f / rate, alpha = std::sin (w) / (2.0 * q);
    return { 1.0 + alpha * A, -2.0 * std::cos (w), 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * std::cos (w), 1.0 - alpha / A };
}

struct Case
{
    double rate;
    float highPass, lowPass;
    std::array<float, 8> bands;
};

double expectedDb (const Case& c, double f)
{
    // Band centres, then the Q at 0 dB, at full boost (+12 dB) and at full cut (-12 dB).
    const std::array<double, 8> freq { 60, 125, 250, 500, 1000, 2000, 4000, 8000 };
    const std::array<double, 8> base { 0.707, 0.707, 0.707, 0.6, 0.6, 0.6, 0.6, 0.6 };
    const std::array<double, 8> boost { 0.6, 0.62, 0.68, 0.75, 0.78, 0.82, 0.78, 0.7 };
    const std::array<double, 8> cut { 0.9, 0.95, 1.05, 1.2, 1.25, 1.22, 1.08, 0.98 };

    // A low-pass setting below 1 kHz is raised to 1 kHz; otherwise the smallest of the setting, 18
    // kHz and 0.45 × rate is used, so 20 kHz at 32 kHz becomes 14.4 kHz.
    const double lpDesign = c.lowPass < 1000.0f ? 1000.0 : std::min ({ (double) c.lowPass, 18000.0, 0.45 * c.rate });
    // Magnitudes of cascaded stages multiply, so their dB values add.
    double mag = highPass (c.highPass, c.rate).magnitude (f, c.rate) * lowPass (lpDesign, c.rate).magnitude (f, c.rate);
    for (size_t b = 0; b < 8; ++b)
    {
        // t = |gain| / 12, capped at 1; Q moves linearly from base toward boost or cut, so +6 dB
        // at 1 kHz gives 0.6 + (0.78 − 0.6) × 0.5 = 0.69.
        const double g = c.bands[b], t = std::min (std::abs (g) / 12.0, 1.0);
        const double q = base[b] + ((g >= 0 ? boost[b] : cut[b]) - base[b]) * t;
        mag *= peak (freq[b], c.rate, q, g).magnitude (f, c.rate);
    }
    return 20.0 * std::log10 (mag);
}

// When the window holds whole cycles, 2|sum|/length recovers the sine's amplitude (0.1 gives −20
// dB); subtracting the input level leaves only the filter's gain.
double toneLevelDb (const std::vector<float>& x, double f, double rate, size_t start, size_t length)
{
    cd sum;
    for (size_t i = 0; i < length; ++i)
        sum += (double) x[start + i] * std::polar (1.0, -2.0 * pi * f * (double) i / rate);
    return 20.0 * std::log10 (2.0 * std::abs (sum) / (double) length);
}

// Runs a signal through the equaliser in host-sized blocks; the bypass target is set per block.
std::vector<float> run (CabinetEqualiser& eq, Settings& s, const std::vector<float>& input, int block = 256, int channels = 1)
{
    // Every channel gets the same input, but only channel 0 is copied back.
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (channels, block);
    for (size_t done = 0; done < input.size(); done += (size_t) block)
    {
        // The last block may be short; only n samples are passed, though the buffer keeps its full
        // block size.
        const int n = (int) std::min ((size_t) block, input.size() - done);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input.data() + done, n);
        eq.setBypassTarget (s.tabBypass.load() > 0.5f || s.bypass.load() > 0.5f);
        eq.processCabEq (juce::dsp::AudioBlock<float> (buffer), n, channels);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) done);
    }
    return out;
}

std::vector<float> sine (double f, double rate, int length, double amplitude = 0.1)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * f * i / rate));
    return x;
}
} // namespace

TEST (CabinetEqualiser, ResponseFollowsTheDesignFormulas)
{
    const Case cases[] = {
        { 48000.0, 20.0f, 20000.0f, { 0, 0, 0, 0, 0, 0, 0, 0 } },               // flat; low-pass held at 18 kHz
        { 48000.0, 80.0f, 9000.0f, { 6, 0, -12, 0, 12, 0, -6, 3 } },
        { 44100.0, 400.0f, 1000.0f, { -3, 9, 0, 4.5f, 0, -7.5f, 0, 0 } },
        { 32000.0, 120.0f, 20000.0f, { 0, 0, 0, 0, 0, 12, 12, -12 } },        // low-pass held at 0.45 x rate
        { 96000.0, 20.0f, 500.0f, { 12, 12, 12, 12, 12, 12, 12, 12 } },       // low-pass raised to 1 kHz
    };
    const double frequencies[] = { 20, 40, 60, 80, 125, 250, 400, 500, 1000, 2000, 4000, 8000, 12000, 14400, 16000, 18000 };

    for (const auto& c : cases)
    {
        Settings s;
        s.highPass = c.highPass;
        s.lowPass = c.lowPass;
        for (size_t b = 0; b < 8; ++b)
            s.bands[b] = c.bands[b];

        for (const double f : frequencies)
        {
            // Tones at or above Nyquist are skipped.
            if (f >= 0.5 * c.rate)
                continue;
            // A fresh equaliser for each tone means no filter state carries over from the previous
            // one.
            CabinetEqualiser eq;
            eq.setSources (s.sources());
            eq.prepare (c.rate, 256);
            // Every test frequency is a multiple of 5 Hz, so 0.2 s holds whole cycles (9600
            // samples at 48 kHz); the first two windows let the filters settle, and only the third
            // is measured.
            const int window = (int) (0.2 * c.rate); // whole cycles of every test frequency
            const auto in = sine (f, c.rate, 3 * window);
            const auto out = run (eq, s, in);
            const double measured = toneLevelDb (out, f, c.rate, (size_t) (2 * window), (size_t) window)
                                  - toneLevelDb (in, f, c.rate, (size_t) (2 * window), (size_t) window);
            // Float coefficients lose a little precision far below the sample rate.
            const double tolerance = f / c.rate < 1.0e-3 ? 0.2 : 0.05;
            EXPECT_NEAR (measured, expectedDb (c, f), tolerance) << "rate " << c.rate << " f " << f;
        }
    }
}

TEST (CabinetEqualiser, BandQMovesWithTheGainAndTheLowPassIsLimited)
{
    // bandTable[4] holds the base, boost and cut Q values used by bandQ.
    const auto& band = CabinetEqualiser::bandTable[4]; // 1 kHz: 0.6, 0.78, 1.25
    struct QCase { float gain, q; };
    for (const auto& c : { QCase { 0.0f, 0.6f }, QCase { 6.0f, 0.69f }, QCase { 12.0f, 0.78f }, QCase { 20.0f, 0.78f },
                           QCase { -6.0f, 0.925f }, QCase { -12.0f, 1.25f }, QCase { -100.0f, 1.25f } })
        EXPECT_NEAR (CabinetEqualiser::bandQ (band, c.gain), c.q, 1.0e-5f) << c.gain;

    struct LpCase { float setting; double rate; float design; };
    // In the last case, 0.45 × 2000 = 900 falls below the 1 kHz floor, and the limit set by the
    // rate wins.
    for (const auto& c : { LpCase { 20000.0f, 48000.0, 18000.0f }, LpCase { 20000.0f, 32000.0, 14400.0f },
                           LpCase { 9000.0f, 44100.0, 9000.0f }, LpCase { 999.0f, 44100.0, 1000.0f },
                           LpCase { 1500.0f, 2000.0, 900.0f } })
        EXPECT_NEAR (CabinetEqualiser::lowPassDesignFrequency (c.setting, c.rate), c.design, 1.0e-3f);
}

TEST (CabinetEqualiser, GainChangesRampOverTwentyThreeMilliseconds)
{
    Settings s;
    CabinetEqualiser eq;
    eq.setSources (s.sources());
    eq.prepare (48000.0, 64);
    // Silence first, so that everything is built at the 0 dB starting gain.
    run (eq, s, std::vector<float> (1024, 0.0f), 64);
    EXPECT_EQ (eq.getBuiltBandGain (4), 0.0f);

    s.bands[4] = 12.0f;
    s.dirty = true;
    // 1104 samples is 23 ms at 48 kHz; the gain expected to be built last is 513/1104 of the way
    // to 12 dB, about 5.58 dB.
    run (eq, s, std::vector<float> (576, 0.0f), 64); // nine slices; the ramp is 1104 samples long
    EXPECT_NEAR (eq.getBuiltBandGain (4), 12.0f * 513.0f / 1104.0f, 0.05f);
    // The ramp ends inside a slice; its final value is still built.
    run (eq, s, std::vector<float> (640, 0.0f), 64);
    // 576 + 640 = 1216 samples, which is past the end of the ramp.
    EXPECT_EQ (eq.getBuiltBandGain (4), 12.0f);
}

TEST (CabinetEqualiser, BypassCrossfadesToTheDrySignalAndBackWithoutAJump)
{
    Settings s, reference;
    for (auto* settings : { &s, &reference })
    {
        settings->bands[2] = 12.0f;
        settings->bands[6] = -9.0f;
    }
    CabinetEqualiser eq, wetOnly;
    eq.setSources (s.sources());
    wetOnly.setSources (reference.sources());
    eq.prepare (48000.0, 128);
    wetOnly.prepare (48000.0, 128);

    // A seeded generator gives reproducible noise in ±0.1.
    juce::Random rng (5);
    std::vector<float> in (48000);
    for (auto& x : in)
        x = 0.2f * (rng.nextFloat() - 0.5f);

    const auto chunk = [&] (size_t from, size_t to) { return std::vector<float> (in.begin() + (long) from, in.begin() + (long) to); };
    // The reference is never bypassed and has the same settings, so until the bypass switches, eq
    // must match it bit for bit.
    auto wet = run (wetOnly, reference, in, 128);

    auto out = run (eq, s, chunk (0, 4800), 128);
    EXPECT_EQ (out, std::vector<float> (wet.begin(), wet.begin() + 4800));

    // Switched off: a linear 23 ms crossfade to the dry signal.
    s.bypass = 1.0f;
    out = run (eq, s, chunk (4800, 9600), 128);
    const int length = 1104;
    for (int i = 0; i < 4800; ++i)
    {
        const float dry = in[4800 + (size_t) i], w = wet[4800 + (size_t) i];
        // The wet share falls from 1 − 1/1104 at the first sample to 0 at sample 1103, so the fade
        // starts without a jump.
        const float m = i < length ? 1.0f - (float) (i + 1) / length : 0.0f;
        EXPECT_NEAR (out[(size_t) i], dry + m * (w - dry), 1.0e-5f) << i;
    }

    // The tab bypass holds it off as well.
    s.bypass = 0.0f;
    s.tabBypass = 1.0f;
    // With only the tab bypass on, the output is exactly the input.
    out = run (eq, s, chunk (9600, 14400), 128);
    EXPECT_EQ (out, chunk (9600, 14400));

    // Back on: the filters kept running, so it fades into exactly the always-on output.
    s.tabBypass = 0.0f;
    out = run (eq, s, chunk (14400, 24000), 128);
    // (The block in which the fade ends still mixes, so exact equality starts with the next block.)
    for (int i = length; i < 9600; ++i)
    {
        // The fade ends at sample 1104, inside the block that spans 1024 to 1151, so that block
        // only has to be close; later blocks must be equal.
        if (i < 1152)
            ASSERT_NEAR (out[(size_t) i], wet[14400 + (size_t) i], 1.0e-6f) << i;
        else
            ASSERT_EQ (out[(size_t) i], wet[14400 + (size_t) i]) << i;
    }
}

TEST (CabinetEqualiser, ANewRateRebuildsEveryBand)
{
    Settings s;
    // Band 7 is the 8 kHz band, boosted by 12 dB.
    s.bands[7] = 12.0f; // 8 kHz
    CabinetEqualiser eq;
    eq.setSources (s.sources());
    eq.prepare (44100.0, 256);
    run (eq, s, sine (8000.0, 44100.0, 8820));

    // Re-preparing at 96 kHz must rebuild the band for the new rate, which the model below checks
    // at the default filter settings.
    eq.prepare (96000.0, 256);
    const auto in = sine (8000.0, 96000.0, 3 * 19200);
    const auto out = run (eq, s, in);
    const Case c { 96000.0, 80.0f, 9000.0f, { 0, 0, 0, 0, 0, 0, 0, 12 } };
    // 19200 samples is 0.2 s at 96 kHz, and the third window is the one measured.
    EXPECT_NEAR (toneLevelDb (out, 8000.0, 96000.0, 38400, 19200) - toneLevelDb (in, 8000.0, 96000.0, 38400, 19200),
                 expectedDb (c, 8000.0), 0.05);
}

// Each stereo channel must get the exact bits a mono equaliser gives it alone, with different
// signals on the two sides, over blocks of one sample, odd and long ones, while a band moves
// and the bypass fades; and the stereo pass never allocates or locks.
TEST (CabinetEqualiser, StereoChannelsAreFilteredIndependentlyWithoutAllocating)
{
    // All three equalisers share the same settings; the first processes stereo, and the other two
    // give the mono references for its left and right channels.
    std::array<Settings, 3> settings; // stereo, left alone, right alone
    std::array<CabinetEqualiser, 3> eqs;
    for (size_t e = 0; e < 3; ++e)
    {
        settings[e].bands[0] = 12.0f;
        eqs[e].setSources (settings[e].sources());
        eqs[e].prepare (48000.0, 512);
    }

    // Block sizes cycle through 1, odd sizes and 512, the largest size prepared.
    const int sizes[] = { 512, 1, 77, 64, 300, 13, 129 };
    juce::AudioBuffer<float> buffer (2, 512), left (1, 512), right (1, 512);
    juce::Random rng (3);
    std::size_t allocations = 0, locks = 0;
    for (int block = 0, start = 0; block < 50; ++block)
    {
        const int n = sizes[block % 7];
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, (float) std::sin (0.01 * (start + i)));
            // The right channel carries noise bursts for 500 of every 700 samples and silence
            // between them, so it differs from the left sine.
            buffer.setSample (1, i, (start + i) % 700 < 500 ? 0.5f * (rng.nextFloat() - 0.5f) : 0.0f);
        }
        left.copyFrom (0, 0, buffer, 0, 0, n);
        right.copyFrom (0, 0, buffer, 1, 0, n);
        for (size_t e = 0; e < 3; ++e)
        {
            // Band 3 steps from −3 dB to +3 dB across the seven-block cycle.
            settings[e].bands[3] = (float) (block % 7) - 3.0f;
            // The bypass target is on for blocks 5, 15, 25 and so on, so the fade runs both ways
            // during the test.
            eqs[e].setBypassTarget (block % 10 == 5);
        }
        {
            // Only the stereo call is counted, and both allocations and frees count toward the
            // total.
            kestrum::test::ScopedAllocationCounter counter;
            eqs[0].processCabEq (juce::dsp::AudioBlock<float> (buffer), n, 2);
            allocations += counter.allocations() + counter.frees();
            locks += counter.locks();
        }
        eqs[1].processCabEq (juce::dsp::AudioBlock<float> (left), n, 1);
        eqs[2].processCabEq (juce::dsp::AudioBlock<float> (right), n, 1);
        // memcmp requires identical bits, not just values that are close.
        ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (0), left.getReadPointer (0), (size_t) n * sizeof (float))) << block;
        ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (1), right.getReadPointer (0), (size_t) n * sizeof (float))) << block;
        start += n;
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}
