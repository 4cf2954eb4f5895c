#pragma once

#include "CurveAntialiasing.h"

#include <algorithm>
#include <utility>

// Two channels' oversampled curves, their half-band filters run together: one register holds
// [a direct path, a delayed path, b direct path, b delayed path], so each allpass step serves four
// scalar sections at once. Every lane does the scalar arithmetic exactly (multiply, then add), so
// each channel gives the same bits as its own OversampledCurve.
namespace kestrum::amp
{
// The sections of two paths of two channels, one lane each, for one block. A lane whose path is
// shorter passes its value through the extra steps untouched.
template <int Direct, int Delayed>
struct AllpassLanes
{
    static constexpr int steps = std::max (Direct, Delayed), shared = std::min (Direct, Delayed);

    Float4 c[(size_t) steps], s[(size_t) steps];
    Mask4 live[(size_t) steps];

    AllpassLanes (const AllpassPath<Direct>& aDirect, const AllpassPath<Delayed>& aDelayed,
                  const AllpassPath<Direct>& bDirect, const AllpassPath<Delayed>& bDelayed) noexcept
    {
        for (int k = 0; k < steps; ++k)
        {
            alignas (16) float cl[4], sl[4], on[4];
            const auto lane = [&] (int i, const auto& path)
            {
                const bool has = k < (int) path.coefficients.size();
                cl[i] = has ? path.coefficients[(size_t) k] : 0.0f;
                sl[i] = has ? path.state[(size_t) k] : 0.0f;
                on[i] = has ? 1.0f : 0.0f;
            };
            lane (0, aDirect);
            lane (1, aDelayed);
            lane (2, bDirect);
            lane (3, bDelayed);
            c[k] = Float4::load (cl);
            s[k] = Float4::load (sl);
            live[k] = Float4::load (on) > Float4 (0.5f);
        }
    }

    void store (AllpassPath<Direct>& aDirect, AllpassPath<Delayed>& aDelayed, AllpassPath<Direct>& bDirect,
                AllpassPath<Delayed>& bDelayed) const noexcept
    {
        for (int k = 0; k < steps; ++k)
        {
            alignas (16) float sl[4];
            s[k].store (sl);
            const auto lane = [&] (int i, auto& path)
            {
                if (k < (int) path.state.size())
                    path.state[(size_t) k] = sl[i];
            };
            lane (0, aDirect);
            lane (1, aDelayed);
            lane (2, bDirect);
            lane (3, bDelayed);
        }
    }

    // Section k alone, one step.
    Float4 section (int k, Float4 x) noexcept
    {
        const Float4 out = c[k] * x + s[k];
        s[k] = x - c[k] * out;
        return out;
    }

    Float4 run (Float4 x) noexcept
    {
        for (int k = 0; k < steps; ++k)
        {
            const Float4 out = section (k, x);
            x = k < shared ? out : select (live[k], out, x);
        }
        return x;
    }

    // run for paths one section apart, without the choice per lane: the longer paths' lanes of the
    // result, the shorter ones' of passed (what the last section took in), for the caller's shuffle.
    Float4 runOpen (Float4 x, Float4& passed) noexcept
    {
        static_assert (steps == shared + 1);
        for (int k = 0; k < steps; ++k)
        {
            const Float4 out = section (k, x);
            if (k == shared)
                passed = x;
            x = out;
        }
        return x;
    }
};

// Runs pipe.slot<g> (i) for g = To down to From. Slot g takes what slot g - 1 left at step i - 1,
// so the slots of one step do not wait for one another.
template <int From, int To, typename Pipe>
inline void runSlots (Pipe& pipe, int i) noexcept
{
    if constexpr (To >= From)
    {
        pipe.template slot<To> (i);
        runSlots<From, To - 1> (pipe, i);
    }
}

template <typename Pipe, int... P>
inline void fillSlots (Pipe& pipe, std::integer_sequence<int, P...>) noexcept
{
    (runSlots<0, P> (pipe, P), ...);
}

template <typename Pipe, int... Q>
inline void drainSlots (Pipe& pipe, int m, std::integer_sequence<int, Q...>) noexcept
{
    (runSlots<Q + 1, Pipe::lastSlot> (pipe, m + Q), ...);
}

// m samples through a pipe of slots, slot g on sample i - g at step i: the sections of consecutive
// samples overlap instead of each sample waiting for the whole chain before it. Every slot sees
// its samples in order, so the bits are those of the plain loop. m >= Pipe::lastSlot.
template <typename Pipe>
inline void runSkewed (Pipe& pipe, int m) noexcept
{
    constexpr int last = Pipe::lastSlot;
    fillSlots (pipe, std::make_integer_sequence<int, last>());
    for (int i = last; i < m; ++i)
        runSlots<0, last> (pipe, i);
    drainSlots (pipe, m, std::make_integer_sequence<int, last>());
}

class OversampledCurvePair
{
public:
    // OversampledCurve::process for both channels: fnA and fnB each see their own channel's
    // oversampled samples in the order they would alone.
    template <typename FnA, typename FnB>
    static void process (OversampledCurve& a, OversampledCurve& b, float* dataA, float* dataB, int n, FnA&& fnA,
                         FnB&& fnB) noexcept
    {
        const auto each = [] (auto& fn) { return [&fn] (float* v, int i)
                                          {
                                              for (int k = 0; k < factor; ++k)
                                                  v[k] = fn (v[k], i);
                                          }; };
        processFour (a, b, dataA, dataB, n, each (fnA), each (fnB));
    }

    // OversampledCurve::processFour for both channels.
    template <typename FnA, typename FnB>
    static void processFour (OversampledCurve& a, OversampledCurve& b, float* dataA, float* dataB, int n, FnA&& fnA,
                             FnB&& fnB) noexcept
    {
        if (n <= 0)
            return;

        Up up (a, b);
        Down down (a, b);
        for (int i = 0; i < n; ++i)
        {
            alignas (16) float va[factor], vb[factor];
            up.run (dataA[i], dataB[i], va, vb);
            fnA (va, i);
            fnB (vb, i);
            down.run (va, vb, dataA[i], dataB[i]);
        }
        up.store (a, b);
        down.store (a, b);
        a.flushDenormals();
        b.flushDenormals();
    }

    // OversampledCurve::upsample for both channels.
    template <typename MapA, typename MapB>
    static void upsample (OversampledCurve& a, OversampledCurve& b, const float* inA, const float* inB, float* outA,
                          float* outB, int m, MapA&& mapA, MapB&& mapB) noexcept
    {
        Up up (a, b);
        if (m < UpSlots::lastSlot)
            for (int i = 0; i < m; ++i)
                up.run (inA[i], inB[i], outA + factor * i, outB + factor * i);
        else
        {
            UpSlots slots { up, inA, inB, outA, outB };
            runSkewed (slots, m);
        }
        up.store (a, b);
        for (int k = 0; k < factor * m; ++k)
            outA[k] = mapA (outA[k]);
        for (int k = 0; k < factor * m; ++k)
            outB[k] = mapB (outB[k]);
    }

    // OversampledCurve::downsample for both channels.
    template <typename PostA, typename PostB>
    static void downsample (OversampledCurve& a, OversampledCurve& b, const float* inA, const float* inB,
                            float* outA, float* outB, int m, PostA&& postA, PostB&& postB) noexcept
    {
        Down down (a, b);
        for (int i = 0; i < m; ++i)
        {
            alignas (16) float va[factor], vb[factor];
            for (int k = 0; k < factor; ++k)
                va[k] = postA (inA[factor * i + k]);
            for (int k = 0; k < factor; ++k)
                vb[k] = postB (inB[factor * i + k]);
            down.run (va, vb, outA[i], outB[i]);
        }
        down.store (a, b);
    }

private:
    static constexpr int factor = OversampledCurve::factor;
    using Outer = OversampledCurve::OuterStage;
    using Inner = OversampledCurve::InnerStage;

    // Both channels' way up, taken from their states and given back after a block.
    struct Up
    {
        AllpassLanes<Outer::numUpDirect, Outer::numUpDelayed> outer;
        AllpassLanes<Inner::numUpDirect, Inner::numUpDelayed> inner;

        Up (const OversampledCurve& a, const OversampledCurve& b) noexcept
            : outer (a.outer.upDirect, a.outer.upDelayed, b.outer.upDirect, b.outer.upDelayed),
              inner (a.inner.upDirect, a.inner.upDelayed, b.inner.upDirect, b.inner.upDelayed)
        {
        }

        void store (OversampledCurve& a, OversampledCurve& b) const noexcept
        {
            outer.store (a.outer.upDirect, a.outer.upDelayed, b.outer.upDirect, b.outer.upDelayed);
            inner.store (a.inner.upDirect, a.inner.upDelayed, b.inner.upDirect, b.inner.upDelayed);
        }

        // One host sample of each channel up to its four oversampled samples, in time order.
        void run (float xa, float xb, float* va, float* vb) noexcept
        {
            // The direct paths are one section longer than the delayed ones (lanes 0 and 2 of each
            // result, the delayed paths' in lanes 1 and 3 of the value passed to that section).
            static_assert (Outer::numUpDirect == Outer::numUpDelayed + 1 && Inner::numUpDirect == Inner::numUpDelayed + 1);
            // [a h0, a h1, b h0, b h1], then each half through the inner stage in time order.
            Float4 delayed, firstDelayed, secondDelayed;
            const Float4 direct = outer.runOpen (Float4::of (xa, xa, xb, xb), delayed);
            const Float4 first = inner.runOpen (shuffle<0, 0, 2, 2> (direct, direct), firstDelayed);
            const Float4 second = inner.runOpen (shuffle<1, 1, 3, 3> (delayed, delayed), secondDelayed);
            // [direct 0, direct 2, delayed 1, delayed 3] of each half, then a's samples and b's.
            const Float4 f = shuffle<0, 2, 1, 3> (first, firstDelayed), s = shuffle<0, 2, 1, 3> (second, secondDelayed);
            shuffle<0, 2, 0, 2> (f, s).store (va);
            shuffle<1, 3, 1, 3> (f, s).store (vb);
        }
    };

    // Both channels' way down, with the delayed paths' last outputs: [a, b, -, -] per stage.
    struct Down
    {
        AllpassLanes<Inner::numDownDirect, Inner::numDownDelayed> inner;
        AllpassLanes<Outer::numDownDirect, Outer::numDownDelayed> outer;
        Float4 innerDelay, outerDelay;

        Down (const OversampledCurve& a, const OversampledCurve& b) noexcept
            : inner (a.inner.downDirect, a.inner.downDelayed, b.inner.downDirect, b.inner.downDelayed),
              outer (a.outer.downDirect, a.outer.downDelayed, b.outer.downDirect, b.outer.downDelayed),
              innerDelay (Float4::of (a.inner.downDelay, b.inner.downDelay, 0.0f, 0.0f)),
              outerDelay (Float4::of (a.outer.downDelay, b.outer.downDelay, 0.0f, 0.0f))
        {
        }

        void store (OversampledCurve& a, OversampledCurve& b) const noexcept
        {
            inner.store (a.inner.downDirect, a.inner.downDelayed, b.inner.downDirect, b.inner.downDelayed);
            outer.store (a.outer.downDirect, a.outer.downDelayed, b.outer.downDirect, b.outer.downDelayed);
            alignas (16) float delays[4];
            innerDelay.store (delays);
            a.inner.downDelay = delays[0];
            b.inner.downDelay = delays[1];
            outerDelay.store (delays);
            a.outer.downDelay = delays[0];
            b.outer.downDelay = delays[1];
        }

        // Four oversampled samples of each channel down to one host sample.
        void run (const float* va, const float* vb, float& ya, float& yb) noexcept
        {
            const Float4 pa = Float4::load (va), pb = Float4::load (vb);
            // [a v0, a v1, b v0, b v1] and [a v2, a v3, b v2, b v3] through the inner stage.
            const Float4 r1 = inner.run (shuffle<0, 1, 0, 1> (pa, pb));
            const Float4 r2 = inner.run (shuffle<2, 3, 2, 3> (pa, pb));
            // [a d0, b d0, a d1, b d1]: each direct output meets the delayed output before it.
            const Float4 d = (shuffle<0, 1, 1, 3> (innerDelay, r1) + shuffle<0, 2, 0, 2> (r1, r2)) * 0.5f;
            innerDelay = shuffle<1, 3, 1, 3> (r2, r2);

            const Float4 r = outer.run (shuffle<0, 2, 1, 3> (d, d));
            alignas (16) float y[4];
            ((outerDelay + shuffle<0, 2, 0, 2> (r, r)) * 0.5f).store (y);
            outerDelay = shuffle<1, 3, 1, 3> (r, r);
            ya = y[0];
            yb = y[1];
        }
    };

    // Up::run as a pipe of slots, one per section: the outer stage's, then the inner stage's (each
    // taking both halves of its sample, as run does). The inputs wait there for their slot.
    struct UpSlots
    {
        static constexpr int outerSlots = Outer::numUpDirect, lastSlot = outerSlots + Inner::numUpDirect - 1;

        Up& up;
        const float *inA, *inB;
        float *outA, *outB;
        Float4 outerInputs[(size_t) outerSlots] {}, firstInputs[(size_t) Inner::numUpDirect] {},
            secondInputs[(size_t) Inner::numUpDirect] {};

        template <int G>
        void slot (int i) noexcept
        {
            if constexpr (G < outerSlots)
            {
                Float4 x;
                if constexpr (G == 0)
                    x = Float4::of (inA[i], inA[i], inB[i], inB[i]);
                else
                    x = outerInputs[G];
                const Float4 out = up.outer.section (G, x);
                if constexpr (G + 1 < outerSlots)
                    outerInputs[G + 1] = out;
                else
                {
                    // The delayed paths' outputs are what the last direct section took in.
                    firstInputs[0] = shuffle<0, 0, 2, 2> (out, out);
                    secondInputs[0] = shuffle<1, 1, 3, 3> (x, x);
                }
            }
            else
            {
                constexpr int k = G - outerSlots;
                const Float4 first = up.inner.section (k, firstInputs[k]);
                const Float4 second = up.inner.section (k, secondInputs[k]);
                if constexpr (G < lastSlot)
                {
                    firstInputs[k + 1] = first;
                    secondInputs[k + 1] = second;
                }
                else
                {
                    const int j = i - G;
                    const Float4 f = shuffle<0, 2, 1, 3> (first, firstInputs[k]);
                    const Float4 s = shuffle<0, 2, 1, 3> (second, secondInputs[k]);
                    shuffle<0, 2, 0, 2> (f, s).store (outA + factor * j);
                    shuffle<1, 3, 1, 3> (f, s).store (outB + factor * j);
                }
            }
        }
    };
};
} // namespace kestrum::amp
