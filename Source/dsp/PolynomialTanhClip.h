#pragma once

#include "CurveMeanKinds.h"
#include "PolynomialTanhPieces.h"

#include <array>

namespace kestrum::amp
{
// The drive pedal's first clip, tanh (z + 0.2 z^2 - 0.6 z^3 + 0.4 z^5), and its mean between
// consecutive oversampled inputs in float, as a template over float, Float4 and Float8 (same bits
// for each). Its antiderivative has no closed form, so the curve is held as cubic pieces 1/64
// wide (value and slope exact at each knot, within 6e-8 of the curve between; +-1 past +-2.25,
// where it is that to float precision). Within a piece the mean comes from the cubic's
// coefficients in a form that stays exact as the ends meet; whole pieces between the ends come
// from a running integral kept as a float and its rounding error, so their difference keeps its
// digits too and the quotient by the span loses none.
class PolynomialTanhClip
{
public:
    static const PolynomialTanhClip& table();

    // The curve itself in double, the reference the pieces are made from.
    static double curve (double z) noexcept;

    // Mean of the curve over [z0, z1] (either order, equal ends allowed).
    template <typename T>
    T mean (T z0, T z1) const noexcept
    {
        return pieceTables().mean (z0, z1);
    }

    // Mean over [x0, x1] of the curve of gain * x with x held within +-1, past there its values
    // heldHigh and heldLow (the curve at +-gain). Each argument may differ lane by lane.
    template <typename T>
    T clampedMean (T x0, T x1, T gain, T heldHigh, T heldLow) const noexcept
    {
        return pieceTables().clampedMean (x0, x1, gain, heldHigh, heldLow);
    }

    // The pieces' value at z, as mean gives it for equal ends.
    float at (float z) const noexcept { return mean (z, z); }

    // clampedMean as a named curve, with per host sample i gain[i], heldHigh[i] and heldLow[i].
    means::PolynomialTanh meanWith (const float* gain, const float* heldHigh, const float* heldLow) const noexcept
    {
        return { shapes.data(), sums.data(), gain, heldHigh, heldLow };
    }

    // meanWith for one gain over every host sample, with its held values: the same bits as
    // meanWith given that gain and those values throughout.
    means::SettledPolynomialTanh settledMeanWith (float gain) const noexcept
    {
        return { shapes.data(), sums.data(), gain, at (gain), at (-gain) };
    }

private:
    PolynomialTanhClip();

    PolynomialTanhPieces pieceTables() const noexcept { return { shapes.data(), sums.data() }; }

    static constexpr float firstKnot = PolynomialTanhPieces::firstKnot, step = PolynomialTanhPieces::step;
    static constexpr int pieces = PolynomialTanhPieces::pieces;

    alignas (16) std::array<float, 4 * pieces> shapes {};
    alignas (16) std::array<float, 4 * pieces> sums {};
};
} // namespace kestrum::amp
