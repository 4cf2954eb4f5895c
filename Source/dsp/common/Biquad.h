#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace kestrum::dsp
{
// One second-order IIR section in transposed direct form II, coefficients normalised to a0 = 1.
// Setting coefficients never allocates and never clears the state, so the audio thread can redesign
// it while it runs.
class Biquad
{
public:
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    // b0, b1, b2, a1, a2 for a0 = 1.
    void setNormalised (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
    }

    // b0, b1, b2, a0, a1, a2 as the design formulas give them.
    void setCoefficients (const std::array<float, 6>& c) noexcept
    {
        const auto a0Inverse = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
        setNormalised (c[0] * a0Inverse, c[1] * a0Inverse, c[2] * a0Inverse, c[4] * a0Inverse, c[5] * a0Inverse);
    }

    void setPeak (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makePeakFilter (rate, freq, q, gainFactor));
    }
    void setLowShelf (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makeLowShelf (rate, freq, q, gainFactor));
    }
    void setHighShelf (double rate, float freq, float q, float gainFactor) noexcept
    {
        setCoefficients (Designs::makeHighShelf (rate, freq, q, gainFactor));
    }
    void setLowPass (double rate, float freq, float q) noexcept { setCoefficients (Designs::makeLowPass (rate, freq, q)); }
    void setHighPass (double rate, float freq, float q) noexcept { setCoefficients (Designs::makeHighPass (rate, freq, q)); }

    float processSample (float x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Filters a run in place, then drops state too small to hear (and a state gone non-finite),
    // so a decaying filter does not sink into denormals.
    void process (float* data, int n) noexcept
    {
        if (n <= 0)
            return;

        for (int i = 0; i < n; ++i)
            data[i] = processSample (data[i]);

        flushStateBelow (1.0e-8f);
    }

    // Filters a run through several sections in series; same result as one section after the other.
    template <size_t N>
    static void processCascade (const std::array<Biquad*, N>& sections, float* data, int n) noexcept
    {
        if (n <= 0)
            return;

#if defined(__SSE2__) || defined(_M_X64)
        // From five sections on, each section's own recursion, not the arithmetic, sets the pace of a
        // sample-by-sample loop: the sections then run side by side, four to a vector.
        if constexpr (N >= 5)
        {
            processCascadeSkewed (sections, data, n);
            return;
        }
#endif
        std::array<Biquad, N> local;
        for (size_t k = 0; k < N; ++k)
            local[k] = *sections[k];

        for (int i = 0; i < n; ++i)
        {
            float x = data[i];
            for (auto& f : local)
                x = f.processSample (x);
            data[i] = x;
        }

        for (size_t k = 0; k < N; ++k)
        {
            local[k].flushStateBelow (1.0e-8f);
            *sections[k] = local[k];
        }
    }

    // Zeroes each state value whose magnitude is not above limit (NaN included).
    void flushStateBelow (float limit) noexcept
    {
        if (! (s1 < -limit || s1 > limit))
            s1 = 0.0f;
        if (! (s2 < -limit || s2 > limit))
            s2 = 0.0f;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

private:
#if defined(__SSE2__) || defined(_M_X64)
    // Section k sits in lane k % 4 of vector k / 4 and, at step t, filters sample t - k: each step
    // shifts every section's output one lane on as the next section's input. The arithmetic per
    // section and sample is processSample's, so the result is bit for bit that of the plain loop.
    // The first and last N - 1 steps leave the sections with no sample that step untouched.
    template <size_t N>
    static void processCascadeSkewed (const std::array<Biquad*, N>& sections, float* data, int n) noexcept
    {
        constexpr size_t V = (N + 3) / 4;
        constexpr int lastVector = (int) ((N - 1) / 4), lastLane = (int) ((N - 1) % 4);

        alignas (16) float c[7][V * 4] = {};
        for (size_t k = 0; k < N; ++k)
        {
            const auto& f = *sections[k];
            c[0][k] = f.b0, c[1][k] = f.b1, c[2][k] = f.b2, c[3][k] = f.a1, c[4][k] = f.a2;
            c[5][k] = f.s1, c[6][k] = f.s2;
        }

        __m128 b0v[V], b1v[V], b2v[V], a1v[V], a2v[V], s1v[V], s2v[V], y[V];
        __m128i lane[V];
        for (size_t v = 0; v < V; ++v)
        {
            b0v[v] = _mm_load_ps (c[0] + 4 * v);
            b1v[v] = _mm_load_ps (c[1] + 4 * v);
            b2v[v] = _mm_load_ps (c[2] + 4 * v);
            a1v[v] = _mm_load_ps (c[3] + 4 * v);
            a2v[v] = _mm_load_ps (c[4] + 4 * v);
            s1v[v] = _mm_load_ps (c[5] + 4 * v);
            s2v[v] = _mm_load_ps (c[6] + 4 * v);
            y[v] = _mm_setzero_ps();
            lane[v] = _mm_setr_epi32 ((int) (4 * v), (int) (4 * v + 1), (int) (4 * v + 2), (int) (4 * v + 3));
        }

        // One step: every section takes its input (the previous section's last output, the first
        // the new sample), writes its output to y and, where mask is set, its new state.
        const auto step = [&] (float input, auto masked, __m128i t)
        {
            __m128 x[V];
            x[0] = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[0]), 4)), _mm_set_ss (input));
            for (size_t v = 1; v < V; ++v)
                x[v] = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[v]), 4)),
                                    _mm_shuffle_ps (y[v - 1], y[v - 1], _MM_SHUFFLE (3, 3, 3, 3)));

            for (size_t v = 0; v < V; ++v)
            {
                const __m128 out = _mm_add_ps (_mm_mul_ps (b0v[v], x[v]), s1v[v]);
                const __m128 s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1v[v], x[v]), _mm_mul_ps (a1v[v], out)), s2v[v]);
                const __m128 s2 = _mm_sub_ps (_mm_mul_ps (b2v[v], x[v]), _mm_mul_ps (a2v[v], out));
                y[v] = out;
                if constexpr (decltype (masked)::value)
                {
                    // Lane k holds a sample when 0 <= t - k < n.
                    const __m128 m = _mm_castsi128_ps (_mm_andnot_si128 (_mm_cmpgt_epi32 (lane[v], t),
                                                                         _mm_cmpgt_epi32 (lane[v], _mm_sub_epi32 (t, _mm_set1_epi32 (n)))));
                    s1v[v] = _mm_or_ps (_mm_and_ps (m, s1), _mm_andnot_ps (m, s1v[v]));
                    s2v[v] = _mm_or_ps (_mm_and_ps (m, s2), _mm_andnot_ps (m, s2v[v]));
                }
                else
                {
                    s1v[v] = s1;
                    s2v[v] = s2;
                }
            }
        };

        const auto output = [&]
        {
            const __m128 l = y[lastVector];
            return _mm_cvtss_f32 (_mm_shuffle_ps (l, l, _MM_SHUFFLE (lastLane, lastLane, lastLane, lastLane)));
        };

        constexpr int delay = (int) N - 1;
        const int steps = n + delay;
        for (int t = 0; t < steps; ++t)
        {
            const bool full = t >= delay && t < n;
            const float input = t < n ? data[t] : 0.0f;
            if (full)
                step (input, std::false_type {}, _mm_setzero_si128());
            else
                step (input, std::true_type {}, _mm_set1_epi32 (t));
            if (t >= delay)
                data[t - delay] = output();
        }

        for (size_t v = 0; v < V; ++v)
        {
            _mm_store_ps (c[5] + 4 * v, s1v[v]);
            _mm_store_ps (c[6] + 4 * v, s2v[v]);
        }
        for (size_t k = 0; k < N; ++k)
        {
            auto& f = *sections[k];
            f.s1 = c[5][k];
            f.s2 = c[6][k];
            f.flushStateBelow (1.0e-8f);
        }
    }
#endif

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace kestrum::dsp
