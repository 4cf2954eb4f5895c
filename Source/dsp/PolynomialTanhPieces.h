#pragma once

#include "Float4.h"
#include "TableRows.h"

// The drive pedal's clip as cubic pieces, read from tables PolynomialTanhClip builds, apart from
// that class so the means can also be built for wider instruction sets.
namespace kestrum::amp
{
KESTRUM_ISA_BEGIN
struct PolynomialTanhPieces
{
    static constexpr float firstKnot = -2.25f, step = 1.0f / 64.0f, perStep = 64.0f;
    // The flat piece below firstKnot, the cubic pieces up to +2.25, the flat piece above.
    static constexpr int pieces = 288 + 2;

    // shapes: per piece the row (c0, c1 / 2, c2 / 3, c3 / 4) of its cubic in t = (z - knot) / step.
    // sums: per piece the integral of the pieces from 0 to its end and to its start, each as a
    // float and its rounding error.
    const float* shapes = nullptr;
    const float* sums = nullptr;

    // Mean of the curve over [z0, z1] (either order, equal ends allowed).
    template <typename T>
    T mean (T z0, T z1) const noexcept
    {
        const T first = pieceOf (z0), last = pieceOf (z1);
        // Within one piece the cubic's mean is symmetric in its ends: no need to order them.
        const auto within = [&] (const T (&a)[4], T knot) { return cubicMean (a, (z0 - knot) * perStep, (z1 - knot) * perStep); };
        const auto samePiece = first == last;
        if (everyLane (samePiece))
        {
            T a[4];
            rowsAt (shapes, rowStarts (first), a);
            return within (a, knotOf (first));
        }
        // Across pieces, from the lower end's piece to the higher one's. Lanes within one piece
        // have from == first, so where some are, they read the rows gathered here too.
        const T lo = lowerOf (z0, z1), hi = upperOf (z0, z1);
        const T from = lowerOf (first, last), to = upperOf (first, last);
        const auto fromRows = rowStarts (from), toRows = rowStarts (to);
        T a[4], b[4], ends[4];
        rowsAt (shapes, fromRows, a);
        rowsAt (shapes, toRows, b);
        halvesAt (sums, fromRows, toRows, ends); // from's integral to its end, to's to its start
        const T fromKnot = knotOf (from), toKnot = knotOf (to);
        const T head = (fromKnot + step - lo) * cubicMean (a, (lo - fromKnot) * perStep, T (1.0f));
        const T tail = (hi - toKnot) * cubicMean (b, T (0.0f), (hi - toKnot) * perStep);
        const T whole = (ends[2] - ends[0]) + (ends[3] - ends[1]);
        const T across = (head + whole + tail) / (hi - lo);
        return anyLane (samePiece) ? select (samePiece, within (a, fromKnot), across) : across;
    }

    // Mean over [x0, x1] of the curve of gain * x with x held within +-1: past there it holds its
    // values heldHigh and heldLow (the curve at +-gain), which weigh in by the lengths of the span
    // beyond each end; those lengths and the one within add up to the span with like signs, so
    // nothing cancels. Each argument may differ lane by lane.
    template <typename T>
    T clampedMean (T x0, T x1, T gain, T heldHigh, T heldLow) const noexcept
    {
        const T c0 = clampUnit (x0), c1 = clampUnit (x1);
        const T inside = mean (gain * c0, gain * c1);
        return choose (
            abs (x0 - c0) + abs (x1 - c1) == T (0.0f), [&] { return inside; },
            [&]
            {
                const auto below = [] (T x) { return select (x < T (-1.0f), x, T (-1.0f)); };
                const auto above = [] (T x) { return select (x > T (1.0f), x, T (1.0f)); };
                const T weighted = ((below (x1) - below (x0)) * heldLow + (c1 - c0) * inside + (above (x1) - above (x0)) * heldHigh)
                                   / (x1 - x0);
                return select (x0 == x1, inside, weighted);
            });
    }

private:
    template <typename T>
    static T clampUnit (T x) noexcept
    {
        // A NaN lands on -1, so the piece index below stays within the table.
        return clampWithin (x, -1.0f, 1.0f);
    }

    // The piece holding z, as a whole number in float: the first cubic piece starts at firstKnot.
    template <typename T>
    static T pieceOf (T z) noexcept
    {
        return wholePart (clampWithin ((z - firstKnot) * perStep + 1.0f, 0.0f, pieces - 1.0f));
    }

    template <typename T>
    static T knotOf (T piece) noexcept
    {
        return firstKnot + (piece - 1.0f) * step;
    }

    // Mean of c0 + c1 t + c2 t^2 + c3 t^3 over [t0, t1] of the piece, from the row
    // (c0, c1 / 2, c2 / 3, c3 / 4): every term is a sum of like-signed products for t within the piece.
    template <typename T>
    static T cubicMean (const T (&c)[4], T t0, T t1) noexcept
    {
        const T s = t0 + t1, q = t0 * t0 + t1 * t1;
        return c[0] + s * (c[1] + c[3] * q) + c[2] * (q + t0 * t1);
    }
};
KESTRUM_ISA_END
} // namespace kestrum::amp
