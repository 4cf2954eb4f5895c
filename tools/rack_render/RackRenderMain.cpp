// Renders the effects rack (every unit on, settings moving, units switched off and on) and the
// short room over four and a half seconds of the plucked test phrase, and compares two such renders.
//
//   KestrumRackRender --out <file.f32> [--block <samples>]
//   KestrumRackRender --compare <a.f32> <b.f32>
//
// A render file is raw 32-bit floats: the rack's left and right, then the room, one after another.
// The comparison prints the largest sample difference relative to the peak and the largest level
// difference in third-octave bands, for each of the three signals.
#include "TestPhrase.h"
#include "dsp/RackFx.h"
#include "dsp/ShortRoom.h"
#include "dsp/ParameterSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 4.5;

// The rack's settings at a moment of the render: every unit on, with knob moves, a tempo-synced
// division change, mode switches, a predelay jump, a chorus move and a unit switched off and on.
// After three seconds the delay moves in and out of resting: sync off and on, a jump in free time,
// a switch off and on, feedback over unity, a tempo change, the stereo mode back and no modulation.
ParameterSnapshot settingsAt (double t)
{
    ParameterSnapshot s;
    s.delayRackOn = s.reverbRackOn = s.chorusRackOn = true;
    s.delayRackTime = t < 0.8 ? 380.0f : (t < 1.0 ? 380.0f - 600.0f * (float) (t - 0.8) : (t < 3.2 ? 260.0f : 700.0f));
    s.delayRackFeedback = t < 3.7 ? 0.6f : 1.3f;
    s.delayRackMix = t < 1.2 ? 0.35f : 0.5f;
    s.delayRackModDepth = t < 4.3 ? 0.7f : 0.0f;
    s.delayRackModMode = t > 1.5 && t < 2.2;
    s.delayRackStereoMode = t < 2.4 || t > 4.2;
    s.delayRackSync = (t > 2.0 && t < 3.0) || t > 3.8;
    s.delayRackDivision = t < 2.3 ? 5 : (t < 3.0 ? 8 : 3);
    s.delayRackOn = ! (t > 3.4 && t < 3.55);
    s.tempoBpm = t < 4.0 ? 110.0f : 140.0f;
    s.reverbRackDecay = t < 1.0 ? 0.6f : 0.85f;
    s.reverbRackTail = t < 0.5 ? 0.5f : 0.8f;
    s.reverbRackMix = t < 1.6 ? 0.3f : 0.45f;
    s.reverbRackPredelay = t < 1.3 ? 20.0f : 90.0f;
    s.reverbRackHpf = t < 1.7 ? 100.0f : 300.0f;
    s.reverbRackLpf = 6000.0f;
    s.chorusRackMix = t < 3.3 ? 0.5f : 0.2f;
    s.chorusRackRate = t < 0.9 ? 0.8f : 2.5f;
    s.chorusRackDepth = t < 1.1 ? 0.4f : 0.7f;
    s.chorusRackPrePost = t < 1.8;
    s.chorusRackOn = ! (t > 2.5 && t < 2.7) && ! (t > 3.9 && t < 4.0);
    return s;
}

std::vector<float> render (int blockSize)
{
    const auto phrase = kestrum::sound::makePluckedPhrase (rate);
    const auto total = (int) (seconds * rate);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };

    RackFx rack;
    rack.prepare (spec);
    kestrum::amp::ShortRoom room;
    room.prepare (rate);

    std::vector<float> left ((size_t) total), right ((size_t) total), roomOut ((size_t) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> scratch ((size_t) blockSize), roomBlock ((size_t) blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        const auto t = start / rate;
        const auto snap = settingsAt (t);

        for (int i = 0; i < n; ++i)
        {
            // The right input a little delayed and darker, so the two sides differ.
            const auto at = [&] (int k) { return k >= 0 && k < phrase.getNumSamples() ? phrase.getSample (0, k) : 0.0f; };
            buffer.setSample (0, i, at (start + i));
            buffer.setSample (1, i, 0.5f * (at (start + i - 7) + at (start + i - 8)));
            roomBlock[(size_t) i] = at (start + i);
        }

        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, (size_t) n);
        rack.setParameters (snap, spec);
        rack.process (juce::dsp::ProcessContextReplacing<float> (block), spec, snap);

        const auto roomMix = t < 1.5 ? 0.3f : (t < 2.2 ? 0.8f : 0.0f);
        room.setMix (roomMix);
        room.process (roomBlock.data(), scratch.data(), n, roomMix);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) (start + i)] = buffer.getSample (0, i);
            right[(size_t) (start + i)] = buffer.getSample (1, i);
            roomOut[(size_t) (start + i)] = roomBlock[(size_t) i];
        }
    }

    std::vector<float> out;
    for (const auto* v : { &left, &right, &roomOut })
        out.insert (out.end(), v->begin(), v->end());
    return out;
}

std::vector<float> load (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> v;
    float x;
    while (in.read (reinterpret_cast<char*> (&x), sizeof x))
        v.push_back (x);
    return v;
}

// Energy in third-octave bands from 40 Hz to 20 kHz, in dB.
std::vector<double> bandLevels (const float* x, int n)
{
    constexpr int order = 17;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    std::copy (x, x + std::min (n, size), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::vector<double> levels;
    for (double low = 40.0; low < 20000.0; low *= std::pow (2.0, 1.0 / 3.0))
    {
        const auto high = low * std::pow (2.0, 1.0 / 3.0);
        double energy = 0.0;
        for (auto k = (int) (low * size / rate); k < (int) (high * size / rate) && k < size / 2; ++k)
            energy += (double) data[(size_t) k] * data[(size_t) k];
        levels.push_back (10.0 * std::log10 (energy + 1.0e-20));
    }
    return levels;
}

int compare (const char* pathA, const char* pathB)
{
    const auto a = load (pathA), b = load (pathB);

    if (a.size() != b.size() || a.empty())
    {
        std::cerr << "renders differ in length\n";
        return 1;
    }

    const auto n = (int) (a.size() / 3);
    const char* names[] = { "rack left", "rack right", "room" };

    for (int s = 0; s < 3; ++s)
    {
        const auto* x = a.data() + s * n;
        const auto* y = b.data() + s * n;
        double peak = 0.0, largest = 0.0;
        int differing = 0;

        for (int i = 0; i < n; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[i]));
            const auto d = std::abs ((double) x[i] - (double) y[i]);
            largest = std::max (largest, d);
            differing += x[i] != y[i] ? 1 : 0;
        }

        const auto la = bandLevels (x, n), lb = bandLevels (y, n);
        double bandDifference = 0.0;
        for (size_t k = 0; k < la.size(); ++k)
            bandDifference = std::max (bandDifference, std::abs (la[k] - lb[k]));

        std::printf ("%-10s peak %.4f  samples differing %d of %d  largest difference %.3g of peak (%.1f dB)  "
                     "largest third-octave level difference %.4f dB\n",
                     names[s], peak, differing, n, largest / std::max (peak, 1.0e-20),
                     20.0 * std::log10 (std::max (largest / std::max (peak, 1.0e-20), 1.0e-20)), bandDifference);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::ignoreUnused (juce);

    if (argc == 4 && juce::String (argv[1]) == "--compare")
        return compare (argv[2], argv[3]);

    if (argc >= 3 && juce::String (argv[1]) == "--out")
    {
        const auto block = argc == 5 && juce::String (argv[3]) == "--block" ? juce::String (argv[4]).getIntValue() : 128;
        const auto out = render (std::max (1, block));
        std::ofstream file (argv[2], std::ios::binary);
        file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
        return file ? 0 : 1;
    }

    std::cerr << "usage: KestrumRackRender --out <file.f32> [--block <samples>]\n"
                 "       KestrumRackRender --compare <a.f32> <b.f32>\n";
    return 2;
}
