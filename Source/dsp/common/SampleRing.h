#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace kestrum::dsp
{
// Third-order Lagrange interpolation of four neighbouring samples, `fraction` past the first, for
// one value or a register of them (the same bits either way, and the same as JUCE's Lagrange3rd).
template <typename T>
inline T lagrangeOf (T value1, T value2, T value3, T value4, T fraction) noexcept
{
    const T d1 = fraction - T (1.0f), d2 = fraction - T (2.0f), d3 = fraction - T (3.0f);
    const T six (6.0f), half (0.5f);
    const T c1 = -d1 * d2 * d3 / six;
    const T c2 = d2 * d3 * half;
    const T c3 = -d1 * d3 * half;
    const T c4 = d1 * d2 / six;
    return value1 * c1 + fraction * (value2 * c2 + value3 * c3 + value4 * c4);
}

// A circular buffer of one channel's samples for delays: push() stores the newest sample and
// ago (k) is the one pushed k pushes back (1 is the newest). The reads mirror JUCE's DelayLine
// arithmetic exactly, without its per-call range work and integer divisions. Memory is taken
// only by allocate(); everything else is safe on the audio thread.
class SampleRing
{
public:
    // Zeroed samples, at least 4. Writing the zeros also maps the memory now rather than on the
    // audio thread's first touch.
    void allocate (int samples)
    {
        size = std::max (4, samples);
        buffer.assign ((size_t) size, 0.0f);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    int getSize() const noexcept { return size; }

    forcedinline void push (float x) noexcept
    {
        buffer[(size_t) writeIndex] = x;

        if (++writeIndex == size)
            writeIndex = 0;
    }

    // Pushes a run of n samples (at most size), as n calls of push would.
    void pushRun (const float* x, int n) noexcept
    {
        const auto first = std::min (n, size - writeIndex);
        std::copy (x, x + first, buffer.data() + writeIndex);
        std::copy (x + first, x + n, buffer.data());
        writeIndex += n;

        if (writeIndex >= size)
            writeIndex -= size;
    }

    // The n samples from ago (age) on towards the newest, ago (age), ago (age - 1) ... (age at most
    // size, n at most age): a pointer into the buffer, or where they wrap round its end, into `window`.
    const float* span (int age, int n, float* window) const noexcept
    {
        auto index = writeIndex - age;

        if (index < 0)
            index += size;

        if (index + n <= size)
            return buffer.data() + index;

        const auto first = size - index;
        std::copy (buffer.data() + index, buffer.data() + size, window);
        std::copy (buffer.data(), buffer.data() + (n - first), window + first);
        return window;
    }

    // Ages 1 ... size.
    forcedinline float ago (int age) const noexcept
    {
        auto index = writeIndex - age;

        if (index < 0)
            index += size;

        return buffer[(size_t) index];
    }

    // Linear interpolation at ago (base + delay), delay >= 0: the same result as
    // DelayLine<Linear>::popSample, which reads with base 0 before its push and 1 after it.
    forcedinline float linear (float delay, int base) const noexcept
    {
        const auto whole = (int) std::floor (delay);
        const auto fraction = delay - (float) whole;
        const auto value1 = ago (base + whole);
        const auto value2 = ago (base + whole + 1);
        return value1 + fraction * (value2 - value1);
    }

    // Delays a run in place by `delay` samples (0 ... size - 2), read as linear() reads after each
    // push; the delay's whole and fractional parts are worked out once for the run. The run goes
    // into the ring a chunk at a time (at most as much as leaves every read still in the ring) and
    // is then read back in straight stretches, so the arithmetic runs over plain arrays.
    void delayRun (float* data, int n, float delay) noexcept
    {
        // Within the stated range the clamp changes nothing; beyond it, it keeps the reads inside.
        const auto whole = std::clamp ((int) std::floor (delay), 0, size - 2);
        const auto fraction = delay - (float) whole;
        const int chunk = size - 1 - whole;
        float* ring = buffer.data();

        for (int done = 0; done < n;)
        {
            const int count = std::min (n - done, chunk);
            float* out = data + done;

            // Where the chunk's first output reads its older sample (ago 2 + whole after its push).
            int read = writeIndex - whole - 1;
            if (read < 0)
                read += size;

            const int first = std::min (count, size - writeIndex);
            std::copy (out, out + first, ring + writeIndex);
            std::copy (out + first, out + count, ring);
            writeIndex += count;
            if (writeIndex >= size)
                writeIndex -= size;

            for (int i = 0; i < count;)
            {
                if (read == size - 1)
                {
                    const float value1 = ring[0], value2 = ring[size - 1];
                    out[i++] = value1 + fraction * (value2 - value1);
                    read = 0;
                    continue;
                }
                const int stretch = std::min (count - i, size - 1 - read);
                const float* older = ring + read;
                float* o = out + i;
                for (int k = 0; k < stretch; ++k)
                    o[k] = older[k + 1] + fraction * (older[k] - older[k + 1]);
                i += stretch;
                read += stretch;
            }
            done += count;
        }
    }

    // Third-order Lagrange interpolation at `delay` samples (1 ... size - 4) behind the next
    // push, read before that push: the same result as DelayLine<Lagrange3rd>::popSample.
    forcedinline float lagrange (float delay) const noexcept
    {
        auto whole = (int) std::floor (delay);
        auto fraction = delay - (float) whole;

        if (whole >= 1)
        {
            fraction++;
            whole--;
        }

        return lagrangeOf (ago (whole), ago (whole + 1), ago (whole + 2), ago (whole + 3), fraction);
    }

private:
    std::vector<float> buffer;
    int size = 0;
    int writeIndex = 0;
};
} // namespace kestrum::dsp
