#pragma once

#include "Float4.h"
#include "TableRows.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// One delay line of the reverb core: a circular float buffer written once per sample, read at
// fractional delays with linear interpolation, and usable as a Schroeder allpass.
// Every value read or stored is made safe: non-finite becomes 0 and the rest is held to ±8, so a
// bad sample can never lock a feedback loop at NaN or infinity.
class ReverbLine
{
public:
    static forcedinline float safe (float x) noexcept
    {
        // Scalar comparisons, not the vector form: for one sample that moved the value through an
        // integer register, on the audio path's dependent chains.
        return std::abs (x) < INFINITY ? kestrum::amp::clampWithin (x, -8.0f, 8.0f) : 0.0f;
    }

    // The same rule on four samples.
    static forcedinline kestrum::amp::Float4 safe (kestrum::amp::Float4 x) noexcept
    {
#if KESTRUM_FLOAT4_SSE2
        // As the single-sample form; a NaN or infinite lane ends up 0 whatever the clamp made of it.
        const auto clamped = _mm_min_ps (_mm_max_ps (x.v, _mm_set1_ps (-8.0f)), _mm_set1_ps (8.0f));
        const auto finite = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v), _mm_set1_ps (INFINITY));
        return _mm_and_ps (finite, clamped);
#else
        using kestrum::amp::Float4;
        const Float4 limit (8.0f);
        const auto clamped = select (x < -limit, -limit, select (limit < x, limit, x));
        return select (abs (x) < Float4 (INFINITY), clamped, Float4 (0.0f));
#endif
    }

    // Allocates `capacity` zeroed samples (at least 16), and one past them that always holds a
    // copy of the first, so a read of two neighbours never has to wrap round.
    void allocate (int capacity)
    {
        size = std::max (16, capacity);
        buffer.assign ((size_t) size + 1, 0.0f);
        writeIndex = 0;
        fresh = size;
    }

    // Silences the line at once: samples written before the clear read as 0 until they are
    // overwritten. The long tank lines hold seconds of audio, and zeroing them on the audio
    // thread when a preset switches the reverb took several milliseconds of one block.
    void clear() noexcept
    {
        writeIndex = 0;
        fresh = 0;
    }

    int getSize() const noexcept { return size; }

    // A read position worked out from a delay: which stored sample and how far towards the next.
    // Working it out once serves every sample while the delay holds still.
    struct Tap
    {
        int back = -1; // samples behind the write index; -1 for a non-finite delay
        float frac = 0.0f;
    };

    forcedinline Tap tapAt (float delaySamples) const noexcept
    {
        if (! std::isfinite (delaySamples))
            return {};

        const auto d = std::clamp (delaySamples, 1.0f, (float) (size - 3));
        const auto whole = (int) d;
        const auto fraction = d - (float) whole;

        // Integer and fractional parts are kept apart so long lines keep sub-sample precision.
        if (fraction <= 0.0f)
            return { whole, 0.0f };

        return { whole + 1, 1.0f - fraction };
    }

    float read (const Tap& tap) const noexcept
    {
        if (tap.back < 0)
            return safe (at (0));

        auto index = writeIndex - tap.back;

        if (index < 0)
            index += size;

        auto next = index + 1;

        if (next >= size)
            next = 0;

        // What at() decides from the positions, decided from the ages (back and back - 1, where
        // an age of 0 wraps round to the oldest sample).
        const auto nextAge = tap.back > 1 ? tap.back - 1 : size;
        const auto first = tap.back <= fresh ? buffer[(size_t) index] : 0.0f;
        const auto second = nextAge <= fresh ? buffer[(size_t) next] : 0.0f;
        return safe (first + (second - first) * tap.frac);
    }

    // Read before this sample's write: the sample written `delaySamples` samples earlier; after
    // the write it is one sample less. The delay is held to 1 ... size - 3.
    float read (float delaySamples) const noexcept { return read (tapAt (delaySamples)); }

    // The sample `distance` positions behind the write index, without interpolation.
    float readWhole (int distance) const noexcept
    {
        auto index = writeIndex - std::clamp (distance, 1, size - 3);

        if (index < 0)
            index += size;

        return safe (at (index));
    }

    forcedinline void write (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;

        if (writeIndex == 0)
            buffer[(size_t) size] = x;

        if (fresh < size)
            ++fresh;

        if (++writeIndex >= size)
            writeIndex = 0;
    }

    // (z^-D - g) / (1 - g z^-D) at delay D, with its own delay and gain unless given.
    float allpass (float x, float g, float delaySamples) noexcept { return allpass (x, g, tapAt (delaySamples)); }

    float allpass (float x, float g, const Tap& tap) noexcept
    {
        float stored;
        const auto y = allpassStep (x, g, read (tap), stored);
        write (stored);
        return y;
    }

    // The allpass on its delayed sample v, already read: returns the output and leaves the sample
    // the line takes in `stored`.
    template <typename T>
    static forcedinline T allpassStep (T x, T g, T v, T& stored) noexcept
    {
        const auto in = safe (x);
        const auto y = safe (v - g * in);
        stored = safe (in + g * y);
        return y;
    }

    // Runs of samples. While every read of a run reaches only samples stored before the run, the
    // reads can all be taken first, out of the way of the feedback chain, and the run's samples
    // stored together after it; the results are those of reading and writing sample by sample.
    static constexpr int maxRun = 32;

    // Whether the reads at `tap` for a run of n samples, the k-th read taken after `written` + k
    // of the run's writes, reach only samples stored before the run.
    static bool readsAhead (const Tap& tap, int n, int written) noexcept { return tap.back >= n + written + 1; }

    // What read (tap) gives at each of the n samples of such a run (n <= maxRun).
    void readAhead (const Tap& tap, int n, int written, float* out) const noexcept
    {
        // Read k takes source[k] and source[k + 1]. Samples not written since the last clear read
        // as 0, and a run across the end of the buffer is gathered into a window first.
        const auto zeros = std::clamp (tap.back - fresh - written, 0, n + 1);
        auto position = writeIndex + written - tap.back;

        if (position < 0)
            position += size;

        const float* source = buffer.data() + position;
        float window[maxRun + 1];

        if (zeros > 0 || position + n > size)
        {
            for (int k = 0; k <= n; ++k)
                window[k] = k < zeros ? 0.0f : buffer[(size_t) ((position + k) % size)];

            source = window;
        }

        using kestrum::amp::Float4;
        const Float4 frac (tap.frac);
        int j = 0;

        for (; j + 4 <= n; j += 4)
        {
            const auto first = Float4::load (source + j);
            const auto second = Float4::load (source + j + 1);
            safe (first + (second - first) * frac).store (out + j);
        }

        for (; j < n; ++j)
            out[j] = safe (source[j] + (source[j + 1] - source[j]) * tap.frac);
    }

    // The same for a tap that moves from sample to sample: the j-th read at modulatedTap (m[j],
    // depthSamples), taken after j of the run's writes. False, and nothing read, unless every one
    // of them reaches only samples stored before the run.
    bool readAheadModulated (const float* m, float depthSamples, int n, float* out) const noexcept
    {
#if KESTRUM_FLOAT4_SSE2
        if (fresh >= size)
            return readAheadModulatedFull (m, depthSamples, n, out);
#endif
        int back[maxRun];
        float frac[maxRun];

        if (! modulatedTaps (m, depthSamples, n, back, frac))
            return false;

        // Samples not written since the last clear read as 0; once the line is full none are.
        float first[maxRun], second[maxRun];
        const auto* samples = buffer.data();

        if (fresh >= size)
        {
            for (int j = 0; j < n; ++j)
            {
                const auto position = writeIndex + j - back[j];
                const auto index = position < 0 ? position + size : position;
                first[j] = samples[index];
                second[j] = samples[index + 1 < size ? index + 1 : 0];
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                auto index = writeIndex + j - back[j];

                if (index < 0)
                    index += size;

                const auto next = index + 1 < size ? index + 1 : 0;
                first[j] = back[j] <= fresh + j ? samples[index] : 0.0f;
                second[j] = back[j] - 1 <= fresh + j ? samples[next] : 0.0f;
            }
        }

        using kestrum::amp::Float4;
        int j = 0;

        for (; j + 4 <= n; j += 4)
        {
            const auto a = Float4::load (first + j), b = Float4::load (second + j);
            safe (a + (b - a) * Float4::load (frac + j)).store (out + j);
        }

        for (; j < n; ++j)
            out[j] = safe (first[j] + (second[j] - first[j]) * frac[j]);

        return true;
    }

    // Stores a run of samples, as n calls of write would.
    void writeRun (const float* x, int n) noexcept
    {
        for (int k = 0; k < n;)
        {
            const auto count = std::min (n - k, size - writeIndex);
            copy (x + k, buffer.data() + writeIndex, count);
            k += count;
            writeIndex += count;

            if (writeIndex >= size)
                writeIndex = 0;
        }

        buffer[(size_t) size] = buffer[0];
        fresh = std::min (size, fresh + n);
    }

    float allpass (float x) noexcept { return allpass (x, gain, delay); }

    // Allpass whose gain is scaled for this sample only, at its own delay given as a tap.
    float scaledAllpass (float x, float scale, const Tap& ownDelay) noexcept
    {
        return allpass (x, std::clamp (gain * scale, -0.999f, 0.999f), ownDelay);
    }

    // Allpass whose delay moves with a modulation signal m (depth in samples).
    float modulatedAllpass (float x, float g, float m, float depthSamples) noexcept
    {
        return allpass (x, g, modulatedTap (m, depthSamples));
    }

    forcedinline Tap modulatedTap (float m, float depthSamples) const noexcept { return tapAt (std::max (1.0f, delay + m * depthSamples)); }

    // modulatedTap (m[j], depthSamples) for the n samples of a run, as back and frac; whether
    // every one of them reaches only samples stored before the run (back > n).
    bool modulatedTaps (const float* m, float depthSamples, int n, int* back, float* frac) const noexcept
    {
        int j = 0;
        auto ahead = true;
#if KESTRUM_FLOAT4_SSE2
        for (; j + 4 <= n; j += 4)
        {
            __m128i backs;
            __m128 fracs;
            modulatedTaps4 (m + j, depthSamples, backs, fracs);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (back + j), backs);
            _mm_storeu_ps (frac + j, fracs);
            ahead = ahead && _mm_movemask_epi8 (_mm_cmpgt_epi32 (backs, _mm_set1_epi32 (n))) == 0xffff;
        }
#endif
        for (; j < n; ++j)
        {
            const auto tap = modulatedTap (m[j], depthSamples);
            back[j] = tap.back;
            frac[j] = tap.frac;
            ahead = ahead && readsAhead (tap, n, 0);
        }

        return ahead;
    }

    float delay = 1.0f; // in samples
    float gain = 0.0f;

private:
#if KESTRUM_FLOAT4_SSE2
    // The taps of four samples from their modulation: back (-1 for a non-finite delay) and frac,
    // as modulatedTap works them out. max and min keep their second operand where a lane is NaN,
    // as the comparisons do.
    forcedinline void modulatedTaps4 (const float* m, float depthSamples, __m128i& back, __m128& frac) const noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto wanted = _mm_add_ps (_mm_set1_ps (delay), _mm_mul_ps (_mm_loadu_ps (m), _mm_set1_ps (depthSamples)));
        const auto d0 = _mm_max_ps (wanted, one);
        const auto finite = _mm_castps_si128 (_mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), d0), _mm_set1_ps (INFINITY)));
        const auto d = _mm_min_ps (d0, _mm_set1_ps ((float) (size - 3)));
        const auto whole = _mm_cvttps_epi32 (d);
        const auto fraction = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
        const auto between = _mm_cmplt_ps (_mm_setzero_ps(), fraction);
        const auto backs = _mm_sub_epi32 (whole, _mm_castps_si128 (between));
        back = _mm_or_si128 (_mm_and_si128 (finite, backs), _mm_andnot_si128 (finite, _mm_set1_epi32 (-1)));
        frac = _mm_and_ps (_mm_castsi128_ps (finite), _mm_and_ps (between, _mm_sub_ps (one, fraction)));
    }

    // readAheadModulated on a full line, where every stored sample reads as itself: the reads'
    // positions are worked out four at a time with their taps, and each read's two neighbours
    // come in one load, the copy past the end standing in for the first sample.
    bool readAheadModulatedFull (const float* m, float depthSamples, int n, float* out) const noexcept
    {
        alignas (16) int index[maxRun];
        alignas (16) float frac[maxRun];
        const auto sizes = _mm_set1_epi32 (size), runLength = _mm_set1_epi32 (n);
        auto positions = _mm_add_epi32 (_mm_set1_epi32 (writeIndex), _mm_setr_epi32 (0, 1, 2, 3));
        auto ahead = _mm_set1_epi32 (-1);
        int j = 0;

        for (; j + 4 <= n; j += 4)
        {
            __m128i back;
            __m128 fracs;
            modulatedTaps4 (m + j, depthSamples, back, fracs);
            ahead = _mm_and_si128 (ahead, _mm_cmpgt_epi32 (back, runLength));
            const auto position = _mm_sub_epi32 (positions, back);
            const auto wrapped = _mm_add_epi32 (position, _mm_and_si128 (_mm_cmplt_epi32 (position, _mm_setzero_si128()), sizes));
            _mm_store_si128 (reinterpret_cast<__m128i*> (index + j), wrapped);
            _mm_store_ps (frac + j, fracs);
            positions = _mm_add_epi32 (positions, _mm_set1_epi32 (4));
        }

        auto tailAhead = true;

        for (int k = j; k < n; ++k)
        {
            const auto tap = modulatedTap (m[k], depthSamples);
            tailAhead = tailAhead && readsAhead (tap, n, 0);
            const auto position = writeIndex + k - tap.back;
            index[k] = position < 0 ? position + size : position;
            frac[k] = tap.frac;
        }

        if (_mm_movemask_epi8 (ahead) != 0xffff || ! tailAhead)
            return false;

        const auto* samples = buffer.data();
        const auto neighbours = [samples] (int at) noexcept
        {
            double both;
            std::memcpy (&both, samples + at, sizeof both);
            return _mm_castpd_ps (_mm_set_sd (both));
        };
        int k = 0;

        for (; k + 4 <= n; k += 4)
        {
            // (first, second) of each read, two reads to a register, then all firsts and all seconds.
            const auto reads01 = _mm_movelh_ps (neighbours (index[k]), neighbours (index[k + 1]));
            const auto reads23 = _mm_movelh_ps (neighbours (index[k + 2]), neighbours (index[k + 3]));
            const kestrum::amp::Float4 first = _mm_shuffle_ps (reads01, reads23, _MM_SHUFFLE (2, 0, 2, 0));
            const kestrum::amp::Float4 second = _mm_shuffle_ps (reads01, reads23, _MM_SHUFFLE (3, 1, 3, 1));
            safe (first + (second - first) * kestrum::amp::Float4::load (frac + k)).store (out + k);
        }

        for (; k < n; ++k)
        {
            const auto a = samples[index[k]], b = samples[index[k] + 1];
            out[k] = safe (a + (b - a) * frac[k]);
        }

        return true;
    }
#endif

    // A short copy inline, in place of a library call per run.
    static void copy (const float* from, float* to, int count) noexcept
    {
        int k = 0;

        for (; k + 4 <= count; k += 4)
            kestrum::amp::Float4::load (from + k).store (to + k);

        for (; k < count; ++k)
            to[k] = from[k];
    }

    std::vector<float> buffer;
    int size = 0;
    int writeIndex = 0;
    int fresh = 0; // samples written since the last clear, at most size

    // A stored sample, or 0 when it was written before the last clear.
    float at (int index) const noexcept
    {
        if (fresh >= size)
            return buffer[(size_t) index];

        auto age = writeIndex - index; // 1 for the newest sample, size for the oldest
        if (age <= 0)
            age += size;
        return age <= fresh ? buffer[(size_t) index] : 0.0f;
    }
};
