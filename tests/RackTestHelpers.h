#pragma once

#include "dsp/ParameterSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

// Signals and measurements shared by the rack tests.
namespace kestrum::test::rack
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

inline int samples (double seconds) { return (int) std::lround (seconds * rate); }

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (int n = 0) : left ((size_t) n, 0.0f), right ((size_t) n, 0.0f) {}
    int size() const { return (int) left.size(); }
};

inline Stereo noise (int n, float amplitude, int seed)
{
    Stereo s (n);
    juce::Random rng (seed);

    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] = amplitude * (2.0f * rng.nextFloat() - 1.0f);
        s.right[(size_t) i] = amplitude * (2.0f * rng.nextFloat() - 1.0f);
    }

    return s;
}

inline Stereo sine (int n, float amplitude, double hz)
{
    Stereo s (n);

    for (int i = 0; i < n; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);

    return s;
}

// Runs `signal` through `process` in place, block by block; `beforeBlock` gets the block's first
// sample index.
inline void runBlocks (Stereo& signal, const std::function<void (juce::dsp::AudioBlock<float>)>& process,
                       const std::function<void (int)>& beforeBlock = {}, int block = blockSize)
{
    for (int start = 0; start < signal.size(); start += block)
    {
        const auto n = std::min (block, signal.size() - start);

        if (beforeBlock)
            beforeBlock (start);

        float* channels[2] = { signal.left.data() + start, signal.right.data() + start };
        process (juce::dsp::AudioBlock<float> (channels, 2, (size_t) n));
    }
}

inline double rms (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (e / std::max (1, to - from));
}

inline double energy (const Stereo& s, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
    return e;
}

inline int argMaxAbs (const std::vector<float>& x, int from, int to)
{
    auto best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

inline bool allFinite (const Stereo& s)
{
    for (int i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[(size_t) i]) || ! std::isfinite (s.right[(size_t) i]))
            return false;
    return true;
}

inline double maxAbs (const Stereo& s, int from = 0, int to = -1)
{
    if (to < 0)
        to = s.size();
    double m = 0.0;
    for (int i = from; i < to; ++i)
        m = std::max ({ m, (double) std::abs (s.left[(size_t) i]), (double) std::abs (s.right[(size_t) i]) });
    return m;
}

// One rack unit fed by a snapshot the way the rack feeds it: prepared for two channels at the test
// rate; update() hands it the snapshot (a transport start counts once), run() plays a signal
// through it block by block, and each unit's rig says how the rack calls it.
template <typename Unit>
class UnitRig
{
public:
    Unit unit;
    ParameterSnapshot snap;

    UnitRig() { unit.prepare ({ rate, (juce::uint32) blockSize, 2 }); }
    virtual ~UnitRig() = default;

    void update()
    {
        pushParameters();
        snap.playbackStarted = false;
    }

    void run (Stereo& s, const std::function<void (int)>& beforeBlock = {})
    {
        runBlocks (s, [this] (juce::dsp::AudioBlock<float> b) { processBlock (b); }, beforeBlock);
    }

protected:
    virtual void pushParameters() = 0;
    virtual void processBlock (juce::dsp::AudioBlock<float>) = 0;
};
} // namespace kestrum::test::rack
