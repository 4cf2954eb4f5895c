/*
 * Runs the room's mono reverb in runs of at most runLength samples. Each run's input is scaled by
 * gain and fed through eight damped combs in parallel, whose delayed samples are summed. The sum
 * then goes through four allpasses in series and is mixed with the dry sample by the smoothed wet
 * and dry gains. Every line is at least runLength long, so a run reads all its delayed samples
 * before it writes any. That lets the combs work four lines to a register and the allpasses four
 * samples at a time.
 */
#include "RoomReverb.h"

#include "Float4.h"

namespace kestrum::amp
{
namespace
{
forcedinline float undenormalised (float x) noexcept
{
    // Adding and removing 0.1 turns a denormal into exactly 0: for x = 1e-40, 0.1f + x rounds to
    // 0.1f and the difference is 0, so the feedback loops never decay into denormal arithmetic.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

forcedinline Float4 undenormalised (Float4 x) noexcept { return (x + Float4 (0.1f)) - Float4 (0.1f); }

// Short copies inline, in place of a library call per line and run.
forcedinline void copyFloats (const float* from, float* to, int count) noexcept
{
    int k = 0;

    for (; k + 4 <= count; k += 4)
        Float4::load (from + k).store (to + k);

    for (; k < count; ++k)
        to[k] = from[k];
}

// The n samples of a circular buffer from index on (n at most its size), out or in.
forcedinline void readFrom (const std::vector<float>& buffer, int index, float* out, int n) noexcept
{
    // Copies up to the buffer's end, then the rest from index 0. With size 10, index 8 and n 4, it
    // takes 2 samples from index 8 and 2 from index 0. n must not exceed the buffer's size.
    const auto first = std::min (n, (int) buffer.size() - index);
    copyFloats (buffer.data() + index, out, first);
    copyFloats (buffer.data(), out + first, n - first);
}

forcedinline void writeTo (std::vector<float>& buffer, int index, const float* in, int n) noexcept
{
    const auto first = std::min (n, (int) buffer.size() - index);
    copyFloats (in, buffer.data() + index, first);
    copyFloats (in + first, buffer.data(), n - first);
}

// One compare is enough because index < size and n <= size: size 225, index 200, n 64 gives 39.
forcedinline int advanced (int index, int n, int size) noexcept { return index + n >= size ? index + n - size : index + n; }
} // namespace

RoomReverb::RoomReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    static constexpr short combTunings[numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }; // at 44.1 kHz
    static constexpr short allPassTunings[numAllPasses] = { 556, 441, 341, 225 };
    const auto rate = (int) sampleRate;

    for (int i = 0; i < numCombs; ++i)
    {
        auto& c = combs[(size_t) i];
        // Lengths scale with the rate and truncate: at 48 kHz the first comb is 1116 * 48000 /
        // 44100 = 1214 samples.
        c.size = std::max (1, (rate * combTunings[i]) / 44100);
        c.buffer.assign ((size_t) c.size, 0.0f);
        c.index = 0;
        c.last = 0.0f;
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        auto& a = allPasses[(size_t) i];
        a.size = std::max (1, (rate * allPassTunings[i]) / 44100);
        a.buffer.assign ((size_t) a.size, 0.0f);
        a.index = 0;
    }

    // The shortest line, capped at maxRun; at 44.1 kHz the shortest allpass has 225 samples, so
    // runs are 64 long. A run no longer than a line reads only samples stored before the run.
    runLength = maxRun;

    for (const auto& c : combs)
        runLength = std::min (runLength, c.size);

    for (const auto& a : allPasses)
        runLength = std::min (runLength, a.size);

    // Each control glides to a new target over 10 ms; this reset also snaps its current value to
    // its target.
    for (auto* s : { &damping, &feedback, &dryGain, &wetGain })
        s->reset (sampleRate, 0.01);
}

void RoomReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    // Freeze makes gain 0 at once, holds feedback at 1 and turns damping off, so the stored sound
    // circulates unchanged. Otherwise roomSize 0.5 gives feedback 0.84, and wetLevel 1 with width
    // 1 gives a wet gain of 0.5 * 3 * 2 = 3.
    const auto frozen = p.freezeMode >= 0.5f;
    const auto wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain.setTargetValue (0.5f * wet * (1.0f + p.width));
    gain = frozen ? 0.0f : 0.015f;
    parameters = p;
    damping.setTargetValue (frozen ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void RoomReverb::reset() noexcept
{
    // Zeroes the stored samples and the combs' damping state but leaves the positions and the
    // smoothed controls as they are.
    for (auto& c : combs)
    {
        std::fill (c.buffer.begin(), c.buffer.end(), 0.0f);
        c.last = 0.0f;
    }

    for (auto& a : allPasses)
        std::fill (a.buffer.begin(), a.buffer.end(), 0.0f);
}

void RoomReverb::processMono (float* samples, int numSamples) noexcept
{
    // While any control still glides, each sample takes its own values; otherwise the path that
    // reads each control once is used.
    if (damping.isSmoothing() || feedback.isSmoothing() || dryGain.isSmoothing() || wetGain.isSmoothing())
        run<true> (samples, numSamples);
    else
        run<false> (samples, numSamples);
}

template <bool smoothing>
void RoomReverb::run (float* samples, int numSamples) noexcept
{
    // Settled controls return their targets from getNextValue, so reading them once is the same.
    float input[maxRun], output[maxRun], damp[maxRun], feedbackLevel[maxRun], dry[maxRun], wet[maxRun];
    damp[0] = damping.getTargetValue();
    feedbackLevel[0] = feedback.getTargetValue();
    dry[0] = dryGain.getTargetValue();
    wet[0] = wetGain.getTargetValue();

    for (int start = 0; start < numSamples; start += runLength)
    {
        // The last run may be shorter: 100 samples with runLength 64 run as 64 and then 36.
        const auto n = std::min (runLength, numSamples - start);
        auto* x = samples + start;

        for (int i = 0; i < n; ++i)
            input[i] = x[i] * gain;

        // The per-sample values overwrite the targets read above, and each control advances
        // exactly once per sample.
        if constexpr (smoothing)
        {
            for (int i = 0; i < n; ++i)
            {
                damp[i] = damping.getNextValue();
                feedbackLevel[i] = feedback.getNextValue();
                dry[i] = dryGain.getNextValue();
                wet[i] = wetGain.getNextValue();
            }
        }

        runCombs<smoothing> (input, output, n, damp, feedbackLevel);
        runAllPasses (output, n);

        // x still holds the dry input here, because the combs and allpasses work in input and
        // output; settled controls use entry 0.
        for (int i = 0; i < n; ++i)
            x[i] = output[i] * wet[smoothing ? i : 0] + x[i] * dry[smoothing ? i : 0];
    }
}

// Each comb's damped feedback depends on its previous sample, but the eight combs are
// independent: they run side by side, four to a register, over the run's samples turned into
// columns. The output adds the combs' delayed samples in comb order, as one sample at a time does.
template <bool smoothing>
void RoomReverb::runCombs (const float* input, float* output, int n, const float* damp, const float* feedbackLevel) noexcept
{
    // delayed[k] holds the n samples comb k wrote size samples ago, all read before this run
    // writes; stored[k] collects what the run writes back.
    float delayed[numCombs][maxRun], stored[numCombs][maxRun];

    for (int k = 0; k < numCombs; ++k)
        readFrom (combs[(size_t) k].buffer, combs[(size_t) k].index, delayed[k], n);

    // The damping state of combs 0 to 3 and 4 to 7, one comb per lane.
    Float4 last[2] = { Float4::of (combs[0].last, combs[1].last, combs[2].last, combs[3].last),
                       Float4::of (combs[4].last, combs[5].last, combs[6].last, combs[7].last) };

    const auto step = [&] (int i, const Float4 (&d)[2], Float4 (&s)[2])
    {
        const auto j = smoothing ? i : 0;
        const Float4 dampNow (damp[j]), keep (1.0f - damp[j]), feedbackNow (feedbackLevel[j]), in (input[i]);

        for (int g = 0; g < 2; ++g)
        {
            // Per comb: last = delayed * (1 - damp) + last * damp, then stored = input + last *
            // feedback; the delayed sample itself goes to the output.
            last[g] = undenormalised ((d[g] * keep) + (last[g] * dampNow));
            s[g] = undenormalised (in + (last[g] * feedbackNow));
        }
    };

    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        Float4 columns[2][4], results[2][4];

        for (int g = 0; g < 2; ++g)
        {
            for (int k = 0; k < 4; ++k)
                columns[g][k] = Float4::load (delayed[4 * g + k] + i);

            // Before this, columns[g][k] holds four successive samples of comb 4g + k; after it,
            // columns[g][t] holds sample i + t of the four combs, as step needs.
            transpose (columns[g][0], columns[g][1], columns[g][2], columns[g][3]);
        }

        for (int t = 0; t < 4; ++t)
        {
            Float4 s[2];
            step (i + t, { columns[0][t], columns[1][t] }, s);
            results[0][t] = s[0];
            results[1][t] = s[1];
        }

        for (int g = 0; g < 2; ++g)
        {
            // Turns each group back into four successive samples per comb, for the comb's own row.
            transpose (results[g][0], results[g][1], results[g][2], results[g][3]);

            for (int k = 0; k < 4; ++k)
                results[g][k].store (stored[4 * g + k] + i);
        }
    }

    for (; i < n; ++i)
    {
        const Float4 d[2] = { Float4::of (delayed[0][i], delayed[1][i], delayed[2][i], delayed[3][i]),
                              Float4::of (delayed[4][i], delayed[5][i], delayed[6][i], delayed[7][i]) };
        Float4 s[2];
        step (i, d, s);
        float lanes[8];
        s[0].store (lanes);
        s[1].store (lanes + 4);

        for (int k = 0; k < numCombs; ++k)
            stored[k][i] = lanes[k];
    }

    float lastLanes[8];
    last[0].store (lastLanes);
    last[1].store (lastLanes + 4);

    // State and samples go back only after the whole run; the row write wraps at the buffer's end
    // as the read did.
    for (int k = 0; k < numCombs; ++k)
    {
        auto& c = combs[(size_t) k];
        c.last = lastLanes[k];
        writeTo (c.buffer, c.index, stored[k], n);
        c.index = advanced (c.index, n, c.size);
    }

    i = 0;

    for (; i + 4 <= n; i += 4)
    {
        auto sum = Float4 (0.0f);

        // Adds combs 0 to 7 in order from 0, as the tail loop does, so the rounding matches a
        // sample-by-sample sum.
        for (int k = 0; k < numCombs; ++k)
            sum = sum + Float4::load (delayed[k] + i);

        sum.store (output + i);
    }

    for (; i < n; ++i)
    {
        auto sum = 0.0f;

        for (int k = 0; k < numCombs; ++k)
            sum += delayed[k][i];

        output[i] = sum;
    }
}

// In series, but within a run each allpass only reads samples stored before the run, so each
// takes the whole run four samples at a time before the next.
void RoomReverb::runAllPasses (float* samples, int n) noexcept
{
    // Each allpass takes the whole run before the next one starts.
    for (auto& a : allPasses)
    {
        for (int done = 0; done < n;)
        {
            // Stops at the buffer's end so line stays contiguous: index 200 of 225 with 64 samples
            // left takes 25 here, then 39 from index 0.
            const auto m = std::min (n - done, a.size - a.index);
            auto* line = a.buffer.data() + a.index;
            auto* x = samples + done;
            int i = 0;

            for (; i + 4 <= m; i += 4)
            {
                // Each position is loaded before it is stored, and its sample was written a.size
                // samples earlier. Stored is input + delayed * 0.5, and the output is delayed -
                // input.
                const auto delayed = Float4::load (line + i), in = Float4::load (x + i);
                undenormalised (in + (delayed * Float4 (0.5f))).store (line + i);
                (delayed - in).store (x + i);
            }

            for (; i < m; ++i)
            {
                const auto delayed = line[i];
                line[i] = undenormalised (x[i] + (delayed * 0.5f));
                x[i] = delayed - x[i];
            }

            done += m;
            a.index = advanced (a.index, m, a.size);
        }
    }
}

} // namespace kestrum::amp
