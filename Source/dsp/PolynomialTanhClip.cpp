#include "PolynomialTanhClip.h"

#include <cmath>

namespace kestrum::amp
{
namespace
{
double polynomial (double z) noexcept
{
    const double z2 = z * z, z3 = z2 * z;
    return z + 0.2 * z2 - 0.6 * z3 + 0.4 * z3 * z2;
}

double slope (double z) noexcept
{
    const double t = std::tanh (polynomial (z));
    const double z2 = z * z;
    return (1.0 - t * t) * (1.0 + 0.4 * z - 1.8 * z2 + 2.0 * z2 * z2);
}
} // namespace

double PolynomialTanhClip::curve (double z) noexcept { return std::tanh (polynomial (z)); }

const PolynomialTanhClip& PolynomialTanhClip::table()
{
    static const PolynomialTanhClip instance;
    return instance;
}

PolynomialTanhClip::PolynomialTanhClip()
{
    const auto row = [this] (int piece) { return shapes.data() + 4 * piece; };
    row (0)[0] = -1.0f;
    row (pieces - 1)[0] = 1.0f;
    // Cubic Hermite pieces in the local coordinate t = (z - knot) / step.
    std::array<double, pieces> integral {}; // of each piece, from its float coefficients
    for (int p = 1; p < pieces - 1; ++p)
    {
        const double z0 = (double) firstKnot + (p - 1) * (double) step, z1 = z0 + step;
        const double f0 = curve (z0), f1 = curve (z1), d0 = step * slope (z0), d1 = step * slope (z1);
        float* c = row (p);
        c[0] = (float) f0;
        c[1] = (float) (d0 / 2.0);
        c[2] = (float) ((3.0 * (f1 - f0) - 2.0 * d0 - d1) / 3.0);
        c[3] = (float) ((2.0 * (f0 - f1) + d0 + d1) / 4.0);
        integral[(size_t) p] = step * ((double) c[0] + c[1] + c[2] + c[3]);
    }

    // The running integral from 0, a knot, to each knot: start[k] is at piece k's start.
    std::array<double, pieces + 1> start {};
    constexpr int zeroPiece = 1 + 144;
    for (int p = zeroPiece; p < pieces - 1; ++p)
        start[(size_t) p + 1] = start[(size_t) p] + integral[(size_t) p];
    for (int p = zeroPiece; p > 1; --p)
        start[(size_t) p - 1] = start[(size_t) p] - integral[(size_t) p - 1];
    start[0] = start[1]; // the flat pieces' outer ends are never used
    start[pieces] = start[pieces - 1];

    const auto split = [] (double v, float* out)
    {
        out[0] = (float) v;
        out[1] = (float) (v - (double) out[0]);
    };
    for (int p = 0; p < pieces; ++p)
    {
        float* s = sums.data() + 4 * p;
        split (start[(size_t) p + 1], s);
        split (start[(size_t) p], s + 2);
    }
}
} // namespace kestrum::amp
