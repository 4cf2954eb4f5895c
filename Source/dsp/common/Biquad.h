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

    // A section whose numerator is its denominator: from a zero state it passes its input bit for
    // bit, and with a state left by an earlier design that state dies away through the same poles.
    void setFlat (const std::array<float, 6>& c) noexcept
    {
        setCoefficients (c);
        b0 = 1.0f;
        b1 = a1;
        b2 = a2;
    }

    // True when processing would hand every finite input back unchanged and leave the state at zero,
    // so a caller may leave the section out.
    bool passesUnchanged() const noexcept { return b0 == 1.0f && b1 == a1 && b2 == a2 && s1 == 0.0f && s2 == 0.0f; }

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
            processSkewed<1, N> ({ &sections }, { data }, n);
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

    // Two cascades of the same length, each on its own run of n samples, in one pass: the same
    // bits as processCascade on each in turn. Both chains' sections share the vectors, so one
    // pass over the recursions serves the two.
    template <size_t N>
    static void processCascadePair (const std::array<Biquad*, N>& sectionsA, float* dataA,
                                    const std::array<Biquad*, N>& sectionsB, float* dataB, int n) noexcept
    {
        if (n <= 0)
            return;
#if defined(__SSE2__) || defined(_M_X64)
        processSkewed<2, N> ({ &sectionsA, &sectionsB }, { dataA, dataB }, n);
#else
        processCascade (sectionsA, dataA, n);
        processCascade (sectionsB, dataB, n);
#endif
    }

    // One section each for two runs: processCascadePair of one section.
    static void processPair (Biquad& a, float* dataA, Biquad& b, float* dataB, int n) noexcept
    {
        processCascadePair<1> ({ &a }, dataA, { &b }, dataB, n);
    }

#if defined(__SSE2__) || defined(_M_X64)
    // Four sections in the lanes of one vector, each fed its own sample per call, with
    // processSample's arithmetic per lane; their states go back, flushed as process leaves them,
    // when the lanes end.
    class Lanes
    {
    public:
        explicit Lanes (const std::array<Biquad*, 4>& toRun) noexcept : sections (toRun)
        {
            const auto gather = [this] (float Biquad::*member)
            { return _mm_setr_ps (sections[0]->*member, sections[1]->*member, sections[2]->*member, sections[3]->*member); };
            b0v = gather (&Biquad::b0), b1v = gather (&Biquad::b1), b2v = gather (&Biquad::b2);
            a1v = gather (&Biquad::a1), a2v = gather (&Biquad::a2), s1v = gather (&Biquad::s1), s2v = gather (&Biquad::s2);
        }

        ~Lanes()
        {
            alignas (16) float first[4], second[4];
            _mm_store_ps (first, s1v);
            _mm_store_ps (second, s2v);
            for (size_t k = 0; k < 4; ++k)
            {
                sections[k]->s1 = first[k];
                sections[k]->s2 = second[k];
                sections[k]->flushStateBelow (1.0e-8f);
            }
        }

        __m128 process (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0v, x), s1v);
            s1v = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1v, x), _mm_mul_ps (a1v, y)), s2v);
            s2v = _mm_sub_ps (_mm_mul_ps (b2v, x), _mm_mul_ps (a2v, y));
            return y;
        }

        // process where only the lanes set in keep (all bits) take their new state: the others
        // have no sample this step, as at the ends of sections run skewed in series.
        __m128 process (__m128 x, __m128 keep) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0v, x), s1v);
            const __m128 next1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1v, x), _mm_mul_ps (a1v, y)), s2v);
            const __m128 next2 = _mm_sub_ps (_mm_mul_ps (b2v, x), _mm_mul_ps (a2v, y));
            s1v = _mm_or_ps (_mm_and_ps (keep, next1), _mm_andnot_ps (keep, s1v));
            s2v = _mm_or_ps (_mm_and_ps (keep, next2), _mm_andnot_ps (keep, s2v));
            return y;
        }

    private:
        std::array<Biquad*, 4> sections;
        __m128 b0v, b1v, b2v, a1v, a2v, s1v, s2v;

        JUCE_DECLARE_NON_COPYABLE (Lanes)
    };
#endif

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
    // Section k of chain c sits in lane k * Chains + c of the vectors (four lanes each) and, at step
    // t, filters sample t - k: each step shifts every output Chains lanes on as the next section's
    // input. The arithmetic per section and sample is processSample's, so the result is bit for bit
    // that of the plain loop. The first and last N - 1 steps leave the sections with no sample
    // that step untouched.
    template <size_t Chains, size_t N>
    static void processSkewed (const std::array<const std::array<Biquad*, N>*, Chains>& chains,
                               const std::array<float*, Chains>& data, int n) noexcept
    {
        static_assert (Chains == 1 || Chains == 2);
        constexpr size_t lanes = N * Chains, V = (lanes + 3) / 4;
        constexpr size_t lastVector = (lanes - Chains) / 4;
        constexpr int lastLane = (int) ((lanes - Chains) % 4);

        alignas (16) float c[7][V * 4] = {};
        for (size_t ch = 0; ch < Chains; ++ch)
            for (size_t k = 0; k < N; ++k)
            {
                const auto& f = *(*chains[ch])[k];
                const size_t l = k * Chains + ch;
                c[0][l] = f.b0, c[1][l] = f.b1, c[2][l] = f.b2, c[3][l] = f.a1, c[4][l] = f.a2;
                c[5][l] = f.s1, c[6][l] = f.s2;
            }

        __m128 b0v[V], b1v[V], b2v[V], a1v[V], a2v[V], s1v[V], s2v[V], y[V];
        __m128i section[V];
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
            const int l = (int) (4 * v);
            constexpr int per = (int) Chains;
            section[v] = _mm_setr_epi32 (l / per, (l + 1) / per, (l + 2) / per, (l + 3) / per);
        }

        // One step: every section takes its input (the previous section's last output, the first
        // the new sample), writes its output to y and, where mask is set, its new state.
        const auto step = [&] (__m128 input, auto masked, __m128i t)
        {
            __m128 x[V];
            if constexpr (Chains == 1)
            {
                x[0] = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[0]), 4)), input);
                for (size_t v = 1; v < V; ++v)
                    x[v] = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y[v]), 4)),
                                        _mm_shuffle_ps (y[v - 1], y[v - 1], _MM_SHUFFLE (3, 3, 3, 3)));
            }
            else
            {
                x[0] = _mm_movelh_ps (input, y[0]);
                for (size_t v = 1; v < V; ++v)
                    x[v] = _mm_shuffle_ps (y[v - 1], y[v], _MM_SHUFFLE (1, 0, 3, 2));
            }

            for (size_t v = 0; v < V; ++v)
            {
                const __m128 out = _mm_add_ps (_mm_mul_ps (b0v[v], x[v]), s1v[v]);
                const __m128 next1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1v[v], x[v]), _mm_mul_ps (a1v[v], out)), s2v[v]);
                const __m128 next2 = _mm_sub_ps (_mm_mul_ps (b2v[v], x[v]), _mm_mul_ps (a2v[v], out));
                y[v] = out;
                if constexpr (decltype (masked)::value)
                {
                    // Section k holds a sample when 0 <= t - k < n.
                    const __m128 m = _mm_castsi128_ps (_mm_andnot_si128 (_mm_cmpgt_epi32 (section[v], t),
                                                                         _mm_cmpgt_epi32 (section[v], _mm_sub_epi32 (t, _mm_set1_epi32 (n)))));
                    s1v[v] = _mm_or_ps (_mm_and_ps (m, next1), _mm_andnot_ps (m, s1v[v]));
                    s2v[v] = _mm_or_ps (_mm_and_ps (m, next2), _mm_andnot_ps (m, s2v[v]));
                }
                else
                {
                    s1v[v] = next1;
                    s2v[v] = next2;
                }
            }
        };

        const auto laneOf = [] (__m128 v, auto lane)
        {
            constexpr int l = decltype (lane)::value;
            if constexpr (l == 0)
                return _mm_cvtss_f32 (v);
            else
                return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (l, l, l, l)));
        };

        constexpr int delay = (int) N - 1;
        const int steps = n + delay;
        for (int t = 0; t < steps; ++t)
        {
            __m128 input;
            if constexpr (Chains == 1)
                input = _mm_set_ss (t < n ? data[0][t] : 0.0f);
            else
                input = t < n ? _mm_unpacklo_ps (_mm_load_ss (data[0] + t), _mm_load_ss (data[1] + t)) : _mm_setzero_ps();

            if (t >= delay && t < n)
                step (input, std::false_type {}, _mm_setzero_si128());
            else
                step (input, std::true_type {}, _mm_set1_epi32 (t));

            if (t >= delay)
            {
                const __m128 last = y[lastVector];
                data[0][t - delay] = laneOf (last, std::integral_constant<int, lastLane> {});
                if constexpr (Chains == 2)
                    data[1][t - delay] = laneOf (last, std::integral_constant<int, lastLane + 1> {});
            }
        }

        for (size_t v = 0; v < V; ++v)
        {
            _mm_store_ps (c[5] + 4 * v, s1v[v]);
            _mm_store_ps (c[6] + 4 * v, s2v[v]);
        }
        for (size_t ch = 0; ch < Chains; ++ch)
            for (size_t k = 0; k < N; ++k)
            {
                auto& f = *(*chains[ch])[k];
                const size_t l = k * Chains + ch;
                f.s1 = c[5][l];
                f.s2 = c[6][l];
                f.flushStateBelow (1.0e-8f);
            }
    }
#endif

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace kestrum::dsp
