// Aliasing of the amp chain at full gain: a pure tone in, every spectral line that is not one of
// its harmonics counted as an alias, measured against the fundamental. The pedals are measured on
// their own, each at its most driven setting.

#include "AmpMeasure.h"
#include "dsp/AmpChain.h"
#include "dsp/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace kestrum::test::amp;

namespace
{
constexpr int fftOrder = 15;
constexpr int fftSize = 1 << fftOrder;

struct AliasFigures
{
    double largestDb = 0.0; // largest aliased line against the fundamental
    double totalDb = 0.0;   // all aliased energy against the fundamental
};

// Blackman-Harris (four terms): sidelobes below -92 dB, so harmonics do not leak into the gaps.
std::vector<double> blackmanHarris (int n)
{
    std::vector<double> w ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double p = 2.0 * pi * i / (n - 1);
        w[(size_t) i] = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
    }
    return w;
}

AliasFigures measureAliases (const std::vector<float>& out, int start, double toneHz, double rate)
{
    static const auto window = blackmanHarris (fftSize);
    std::vector<float> buffer (2 * fftSize, 0.0f);
    for (int i = 0; i < fftSize; ++i)
        buffer[(size_t) i] = (float) (out[(size_t) (start + i)] * window[(size_t) i]);
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (buffer.data(), true);

    const double binHz = rate / fftSize;
    const double guardHz = 8.0 * binHz; // the window's main lobe with margin
    double fundamental = 0.0, largest = 0.0, energy = 0.0;
    for (int b = 1; b < fftSize / 2; ++b)
    {
        const double hz = b * binHz;
        const double m = buffer[(size_t) b];
        const double harmonic = std::round (hz / toneHz) * toneHz;
        if (std::abs (hz - toneHz) < guardHz)
            fundamental = std::max (fundamental, m);
        // Below 30 Hz sit the DC offset of the asymmetric curves and its high-pass settling.
        if (hz < 30.0 || std::abs (hz - harmonic) < guardHz)
            continue;
        largest = std::max (largest, m);
        energy += m * m;
    }
    // The window's energy spreads a line over about two bins of equivalent noise bandwidth.
    return { db (largest / fundamental), 10.0 * std::log10 (energy / 2.0 / (fundamental * fundamental)) };
}

enum class Pedal
{
    none,
    driveMode0,
    driveMode1,
    compressor,
    overdrive
};

const char* nameOf (Pedal p, bool crunch)
{
    switch (p)
    {
        case Pedal::none: return crunch ? "CRUNCH" : "CLEAN";
        case Pedal::driveMode0: return "drive pedal mode 0";
        case Pedal::driveMode1: return "drive pedal mode 1";
        case Pedal::compressor: return "compressor pedal";
        case Pedal::overdrive: return "overdrive pedal";
    }
    return "";
}

std::vector<float> renderFullGain (bool crunch, Pedal pedal, double toneHz, double rate, int length)
{
    ParameterSnapshot s;
    s.channelSwitch = crunch;
    s.tarkoPedalOn = pedal == Pedal::driveMode0 || pedal == Pedal::driveMode1;
    s.tarkoPedalType = pedal == Pedal::driveMode1;
    s.tarkoPedalDrive = 10.0f;
    // The compressor drives its clip hardest with the least squash (no reduction at this level)
    // and the most output; the overdrive at full drive, its tone and bite fully open.
    s.pronkPedalOn = pedal == Pedal::compressor;
    s.pronkPedalSensitivity = 0.0f;
    s.pronkPedalOutput = 16.0f;
    s.vantoriPedalOn = pedal == Pedal::overdrive;
    s.vantoriPedalDrive = 10.0f;
    s.vantoriPedalTone = 10.0f;
    s.vantoriPedalBite = 10.0f;
    // The pedal's own aliases: the amp behind it is bypassed.
    s.tabBypassAmp = pedal != Pedal::none;
    s.gain1 = s.gain2 = 10.0f;
    s.cab1On = s.cab2On = false;
    s.shortRoomMix = 0.0f;

    AmpChain chain;
    constexpr int block = 128;
    chain.prepare ({ rate, (juce::uint32) block, 1 });
    chain.setParameters (s, rate);

    auto x = sine (length, fromDb (-12.0), toneHz, rate);
    for (int offset = 0; offset < length; offset += block)
    {
        float* channels[] = { x.data() + offset };
        juce::dsp::AudioBlock<float> b (channels, 1, (size_t) std::min (block, length - offset));
        chain.process (juce::dsp::ProcessContextReplacing<float> (b), s);
    }
    return x;
}
} // namespace

TEST (AmpAliasing, FullGainToneHasNoAudibleAliasesOnEitherChannel)
{
    struct Case
    {
        bool crunch;
        Pedal pedal;
        double rate, toneHz, limitDb;
    };
    constexpr auto none = Pedal::none, mode0 = Pedal::driveMode0, mode1 = Pedal::driveMode1;
    constexpr auto compressor = Pedal::compressor, overdrive = Pedal::overdrive;
    // Tones whose aliases fall between their harmonics at both rates; the pedals at full drive.
    const Case cases[] = {
        { true, none, 48000.0, 997.0, -60.0 },   { true, none, 48000.0, 3500.0, -45.0 },
        { false, none, 48000.0, 997.0, -60.0 },  { false, none, 48000.0, 3500.0, -45.0 },
        { true, none, 44100.0, 997.0, -60.0 },   { true, none, 44100.0, 3500.0, -45.0 },
        { false, none, 44100.0, 997.0, -60.0 },  { false, none, 44100.0, 3500.0, -45.0 },
        { false, mode0, 48000.0, 997.0, -60.0 }, { false, mode0, 48000.0, 3500.0, -45.0 },
        { false, mode0, 44100.0, 997.0, -60.0 }, { false, mode0, 44100.0, 3500.0, -45.0 },
        { false, mode1, 48000.0, 997.0, -60.0 }, { false, mode1, 48000.0, 3500.0, -45.0 },
        { false, mode1, 44100.0, 997.0, -60.0 }, { false, mode1, 44100.0, 3500.0, -45.0 },
        { false, compressor, 48000.0, 997.0, -60.0 }, { false, compressor, 48000.0, 3500.0, -45.0 },
        { false, compressor, 44100.0, 997.0, -60.0 }, { false, compressor, 44100.0, 3500.0, -45.0 },
        { false, overdrive, 48000.0, 997.0, -60.0 }, { false, overdrive, 48000.0, 3500.0, -45.0 },
        { false, overdrive, 44100.0, 997.0, -60.0 }, { false, overdrive, 44100.0, 3500.0, -45.0 },
    };

    for (const auto& c : cases)
    {
        const int settle = (int) (0.3 * c.rate);
        const auto out = renderFullGain (c.crunch, c.pedal, c.toneHz, c.rate, settle + fftSize);
        const auto a = measureAliases (out, settle, c.toneHz, c.rate);
        const char* what = nameOf (c.pedal, c.crunch);
        std::cout << what << ", " << c.rate << " Hz, " << c.toneHz
                  << " Hz tone: largest alias " << a.largestDb << " dB, all aliases " << a.totalDb << " dB\n";
        EXPECT_LT (a.largestDb, c.limitDb) << what << " at " << c.rate << " Hz, "
                                           << c.toneHz << " Hz tone";
    }
}
