/*
 * Computes a real FFT by packing the size real samples as half complex points, even samples as
 * real parts and odd samples as imaginary parts. It then runs a half-size Stockham transform and
 * untangles the two interleaved spectra with the postRe/postIm twiddles. The constructor builds
 * the radix-4 stage list and its twiddles; complexForward runs those stages, ping-ponging between
 * a working pair and a spare pair of arrays, and ends with a plain radix-2 stage when half is not
 * a power of 4. forward may fuse the even/odd split into the first stage's loads, and
 * inverseUnscaled runs the untangling backwards and reuses the forward transform through a
 * real/imaginary swap. Both directions share the same work arrays, so one object must not run two
 * transforms at once.
 */
#include "RealFft.h"
#include "Float4.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

RealFft::RealFft (int fftSize)
    : size (fftSize), half (fftSize / 2)
{
    // Sizes below 4 or not powers of two would break the stage plan and the radix-2 tail; this
    // check only exists in builds with asserts enabled.
    assert (size >= 4 && (size & (size - 1)) == 0);

    // Stockham stages of the half-size complex transform: radix 4 while possible, one radix 2 last.
    int length = half, stride = 1;
    // Each pass quarters the sub-transform length and quadruples the stride. For example, size 16
    // (half 8) gives one stage of length 8 and leaves length 2, so it ends with radix 2; size 8
    // (half 4) gives one stage of length 4 and ends at length 1.
    while (length >= 4)
    {
        const int quarter = length / 4;
        stages.push_back ({ length, stride, (int) twiddles.size() });
        twiddles.resize (twiddles.size() + (size_t) (6 * quarter));
        float* tw = twiddles.data() + stages.back().twiddleOffset;
        for (int p = 0; p < quarter; ++p)
        {
            for (int power = 1; power <= 3; ++power)
            {
                // The value is w^power with w = exp(-2 pi i p / length), the factor applied to
                // butterfly output number power of point p.
                const double angle = -twoPi * power * p / length;
                tw[(2 * power - 2) * quarter + p] = (float) std::cos (angle);
                tw[(2 * power - 1) * quarter + p] = (float) std::sin (angle);
            }
        }
        length /= 4;
        stride *= 4;
    }
    // After the loop, length is 1 or 2; only 2 leaves a size-2 sub-transform for radix2 to finish.
    finalRadix2 = length == 2;

    postRe.resize ((size_t) half);
    postIm.resize ((size_t) half);
    for (int k = 0; k < half; ++k)
    {
        const double angle = -twoPi * k / size;
        postRe[(size_t) k] = (float) std::cos (angle);
        postIm[(size_t) k] = (float) std::sin (angle);
    }

    // Each array has one slot past half, because forward writes Z[half] there so the mirrored
    // loads for bin 0 stay in range.
    for (auto* v : { &workRe, &workIm, &tempRe, &tempIm })
        v->assign ((size_t) half + 1, 0.0f);
}

namespace
{
using kestrum::amp::Float4;

// One radix-4 butterfly on four lanes: a..d in, y0..y3 out (y1..y3 twiddled).
template <typename T>
inline void butterfly4 (T ar, T ai, T br, T bi, T cr, T ci, T dr, T di,
                        T w1r, T w1i, T w2r, T w2i, T w3r, T w3i,
                        T& y0r, T& y0i, T& y1r, T& y1i, T& y2r, T& y2i, T& y3r, T& y3i) noexcept
{
    // This is a decimation-in-frequency radix-4 DFT: y0 = a+b+c+d, y1 = (a-c) - i(b-d), y2 = (a+c)
    // - (b+d) and y3 = (a-c) + i(b-d), after which y1..y3 are multiplied by w1..w3.
    const T apcR = ar + cr, apcI = ai + ci, amcR = ar - cr, amcI = ai - ci;
    const T bpdR = br + dr, bpdI = bi + di;
    const T jbmdR = di - bi, jbmdI = br - dr; // i * (b - d)
    const T t1r = amcR - jbmdR, t1i = amcI - jbmdI;
    const T t2r = apcR - bpdR, t2i = apcI - bpdI;
    const T t3r = amcR + jbmdR, t3i = amcI + jbmdI;
    y0r = apcR + bpdR;
    y0i = apcI + bpdI;
    y1r = w1r * t1r - w1i * t1i;
    y1i = w1r * t1i + w1i * t1r;
    y2r = w2r * t2r - w2i * t2i;
    y2i = w2r * t2i + w2i * t2r;
    y3r = w3r * t3r - w3i * t3i;
    y3i = w3r * t3i + w3i * t3r;
}
// A first stage (stride 1) of four butterflies side by side; their outputs, four apart, are put
// in place by a transpose. load (i, re, im) gives points i to i + 3.
template <typename Load>
inline void firstStage (int m, const float* tw, float* yr, float* yi, Load&& load) noexcept
{
    // Lane j holds butterfly p + j, so m must be a multiple of 4; in scalar form, output j of
    // butterfly p belongs at yr[4p + j].
    for (int p = 0; p < m; p += 4)
    {
        Float4 ar, ai, br, bi, cr, ci, dr, di;
        load (p, ar, ai);
        load (p + m, br, bi);
        load (p + 2 * m, cr, ci);
        load (p + 3 * m, dr, di);
        Float4 y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
        butterfly4 (ar, ai, br, bi, cr, ci, dr, di,
                    Float4::load (tw + p), Float4::load (tw + m + p), Float4::load (tw + 2 * m + p),
                    Float4::load (tw + 3 * m + p), Float4::load (tw + 4 * m + p), Float4::load (tw + 5 * m + p),
                    y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i);
        // After the two transposes, register j holds the four outputs of butterfly p + j, so each
        // register is stored contiguously at 4(p + j).
        kestrum::amp::transpose (y0r, y1r, y2r, y3r);
        kestrum::amp::transpose (y0i, y1i, y2i, y3i);
        float* outR = yr + 4 * p;
        float* outI = yi + 4 * p;
        y0r.store (outR);
        y1r.store (outR + 4);
        y2r.store (outR + 8);
        y3r.store (outR + 12);
        y0i.store (outI);
        y1i.store (outI + 4);
        y2i.store (outI + 8);
        y3i.store (outI + 12);
    }
}
} // namespace

void RealFft::radix4 (const Stage& stage, const float* tw, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    const int m = stage.length / 4;
    const int s = stage.stride;

    // A stride-1 stage can use the vector first stage only when m is a multiple of 4, i.e. when
    // length is a multiple of 16; a length-4 stage falls through to the scalar loop.
    if (s == 1 && m % 4 == 0)
    {
        firstStage (m, tw, yr, yi, [xr, xi] (int n, Float4& pointRe, Float4& pointIm) {
            pointRe = Float4::load (xr + n);
            pointIm = Float4::load (xi + n);
        });
        return;
    }

    if (s == 1)
    {
        for (int p = 0; p < m; ++p)
            butterfly4 (xr[p], xi[p], xr[p + m], xi[p + m], xr[p + 2 * m], xi[p + 2 * m], xr[p + 3 * m], xi[p + 3 * m],
                        tw[p], tw[m + p], tw[2 * m + p], tw[3 * m + p], tw[4 * m + p], tw[5 * m + p],
                        yr[4 * p], yi[4 * p], yr[4 * p + 1], yi[4 * p + 1], yr[4 * p + 2], yi[4 * p + 2], yr[4 * p + 3], yi[4 * p + 3]);
        return;
    }

    // Strides are powers of 4, so past the first stage every run of s is whole vectors.
    for (int p = 0; p < m; ++p)
    {
        // Stockham addressing: input point p + k m of each interleaved sub-transform sits at s (p
        // + k m) + q, and butterfly output j goes to s (4p + j) + q, so the result comes out in
        // order without a bit-reverse pass.
        const Float4 w1r (tw[p]), w1i (tw[m + p]), w2r (tw[2 * m + p]), w2i (tw[3 * m + p]);
        const Float4 w3r (tw[4 * m + p]), w3i (tw[5 * m + p]);
        const float* ar = xr + s * p;
        const float* ai = xi + s * p;
        const float* br = xr + s * (p + m);
        const float* bi = xi + s * (p + m);
        const float* cr = xr + s * (p + 2 * m);
        const float* ci = xi + s * (p + 2 * m);
        const float* dr = xr + s * (p + 3 * m);
        const float* di = xi + s * (p + 3 * m);
        float* y0r = yr + s * (4 * p);
        float* y0i = yi + s * (4 * p);

        for (int q = 0; q < s; q += 4)
        {
            Float4 o0r, o0i, o1r, o1i, o2r, o2i, o3r, o3i;
            butterfly4 (Float4::load (ar + q), Float4::load (ai + q), Float4::load (br + q), Float4::load (bi + q),
                        Float4::load (cr + q), Float4::load (ci + q), Float4::load (dr + q), Float4::load (di + q),
                        w1r, w1i, w2r, w2i, w3r, w3i, o0r, o0i, o1r, o1i, o2r, o2i, o3r, o3i);
            o0r.store (y0r + q);
            o0i.store (y0i + q);
            o1r.store (y0r + s + q);
            o1i.store (y0i + s + q);
            o2r.store (y0r + 2 * s + q);
            o2i.store (y0i + 2 * s + q);
            o3r.store (y0r + 3 * s + q);
            o3i.store (y0i + 3 * s + q);
        }
    }
}

void RealFft::radix2 (int s, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    // Length-2 butterflies need no twiddle. The scalar loop covers s below 4, as for size 4, where
    // s is 1.
    int q = 0;
    for (; q + 4 <= s; q += 4)
    {
        const auto ar = Float4::load (xr + q), ai = Float4::load (xi + q);
        const auto br = Float4::load (xr + s + q), bi = Float4::load (xi + s + q);
        (ar + br).store (yr + q);
        (ai + bi).store (yi + q);
        (ar - br).store (yr + s + q);
        (ai - bi).store (yi + s + q);
    }
    for (; q < s; ++q)
    {
        const float ar = xr[q], ai = xi[q], br = xr[s + q], bi = xi[s + q];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[s + q] = ar - br;
        yi[s + q] = ai - bi;
    }
}

// The stages alternate between the given arrays and the spare ones; returns where the result ends.
std::pair<float*, float*> RealFft::complexForward (float* re, float* im, float* spareRe, float* spareIm, size_t firstStage) noexcept
{
    float* xr = re;
    float* xi = im;
    float* yr = spareRe;
    float* yi = spareIm;

    // firstStage lets forward skip the stage it already ran while loading the input.
    for (size_t i = firstStage; i < stages.size(); ++i)
    {
        const auto& stage = stages[i];
        radix4 (stage, twiddles.data() + stage.twiddleOffset, xr, xi, yr, yi);
        // Each stage's output becomes the next stage's input, and the old input arrays become the
        // next destination.
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    // radix2 writes into the other pair, so the result ends there; with no radix-2 stage, the
    // result is in xr/xi after the last swap.
    if (finalRadix2)
        radix2 (half / 2, xr, xi, yr, yi);
    else
        return { xr, xi };
    return { yr, yi };
}

void RealFft::forward (const float* input, float* re, float* im) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();
    std::pair<float*, float*> result;
    int k = 0;
    // The fused path needs the first stage's m = length / 4 to be a multiple of 4; the stage list
    // is empty only for size 4.
    if (! stages.empty() && stages.front().length % 16 == 0)
    {
        // The even/odd split is done as the first stage loads its points.
        const int m = stages.front().length / 4;
        firstStage (m, twiddles.data() + stages.front().twiddleOffset, zr, zi, [input] (int n, Float4& pointRe, Float4& pointIm) {
            kestrum::amp::deinterleave (Float4::load (input + 2 * n), Float4::load (input + 2 * n + 4), pointRe, pointIm);
        });
        // complexForward starts at stage 1 because the fused load already ran stage 0 into zr/zi.
        result = complexForward (zr, zi, tempRe.data(), tempIm.data(), 1);
    }
    else
    {
        // Even samples become the real parts and odd samples the imaginary parts of half complex
        // points.
        for (; k + 4 <= half; k += 4)
        {
            Float4 even, odd;
            kestrum::amp::deinterleave (Float4::load (input + 2 * k), Float4::load (input + 2 * k + 4), even, odd);
            even.store (zr + k);
            odd.store (zi + k);
        }
        for (; k < half; ++k)
        {
            zr[k] = input[2 * k];
            zi[k] = input[2 * k + 1];
        }
        result = complexForward (zr, zi, tempRe.data(), tempIm.data(), 0);
    }
    const auto [fr, fi] = result;

    // Z[half] = Z[0], so bin 0 can run with the others before it is set exactly.
    fr[half] = fr[0];
    fi[half] = fi[0];

    const float* wr = postRe.data();
    const float* wi = postIm.data();
    k = 0;
    // This loop untangles the two packed spectra: X[k] = E[k] + W^k O[k], with E = (Z[k] + conj
    // Z[half-k]) / 2, O = (Z[k] - conj Z[half-k]) / 2i, and W^k taken from postRe/postIm.
    for (; k + 4 <= half; k += 4)
    {
        const auto ar = Float4::load (fr + k), ai = Float4::load (fi + k);
        // The reversed load gives lane j the value Z[half - k - j]; at k = 0 it reads Z[half],
        // which is why that slot was filled.
        const auto cr = kestrum::amp::reverse (Float4::load (fr + half - k - 3));
        const auto ci = -kestrum::amp::reverse (Float4::load (fi + half - k - 3)); // conj (Z[half - k])
        const Float4 h (0.5f);
        const auto evenR = h * (ar + cr), evenI = h * (ai + ci);
        const auto oddR = h * (ai - ci), oddI = -h * (ar - cr); // (Z - conj) / 2i
        const auto vr = Float4::load (wr + k), vi = Float4::load (wi + k);
        (evenR + vr * oddR - vi * oddI).store (re + k);
        (evenI + vr * oddI + vi * oddR).store (im + k);
    }
    // If half < 4, no vector pass ran and k is still 0; starting at 1 skips bin 0, which is
    // written exactly below.
    for (k = std::max (k, 1); k < half; ++k)
    {
        const float ar = fr[k], ai = fi[k];
        const float cr = fr[half - k], ci = -fi[half - k];
        const float evenR = 0.5f * (ar + cr), evenI = 0.5f * (ai + ci);
        const float oddR = 0.5f * (ai - ci), oddI = -0.5f * (ar - cr);
        re[k] = evenR + wr[k] * oddR - wi[k] * oddI;
        im[k] = evenI + wr[k] * oddI + wi[k] * oddR;
    }

    // Bins 0 and half are real: they are the sum and the difference of Z[0]'s two parts. This
    // overwrites the bin 0 that the vector loop produced.
    re[0] = fr[0] + fi[0];
    im[0] = 0.0f;
    re[half] = fr[0] - fi[0];
    im[half] = 0.0f;
}

void RealFft::inverseUnscaled (const float* re, const float* im, float* output) noexcept
{
    float* zr = workRe.data();
    float* zi = workIm.data();
    const float* wr = postRe.data();
    const float* wi = postIm.data();

    int k = 0;
    // This reverses the untangling without the factor 1/2: zr + i zi = (X[k] + conj X[half-k]) + i
    // conj(W^k)(X[k] - conj X[half-k]), which is twice Z[k]. The half-size transform then adds a
    // factor of half, so the overall factor is size.
    for (; k + 4 <= half; k += 4)
    {
        const auto ar = Float4::load (re + k), ai = Float4::load (im + k);
        const auto cr = kestrum::amp::reverse (Float4::load (re + half - k - 3));
        const auto ci = -kestrum::amp::reverse (Float4::load (im + half - k - 3)); // conj (X[half - k])
        const auto evenR = ar + cr, evenI = ai + ci;
        const auto dr = ar - cr, di = ai - ci;
        const auto vr = Float4::load (wr + k), vi = Float4::load (wi + k);
        const auto oddR = dr * vr + di * vi, oddI = di * vr - dr * vi; // d * conj (w)
        (evenR - oddI).store (zr + k);
        (evenI + oddR).store (zi + k);
    }
    // k = 0 is included here and reads X[half], the last of the getNumBins() input bins.
    for (; k < half; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float cr = re[half - k], ci = -im[half - k];
        const float evenR = ar + cr, evenI = ai + ci;
        const float dr = ar - cr, di = ai - ci;
        const float oddR = dr * wr[k] + di * wi[k], oddI = di * wr[k] - dr * wi[k];
        zr[k] = evenR - oddI;
        zi[k] = evenI + oddR;
    }

    // The inverse is the forward transform with real and imaginary parts swapped.
    const auto [swappedIm, swappedRe] = complexForward (zi, zr, tempIm.data(), tempRe.data(), 0);

    k = 0;
    for (; k + 4 <= half; k += 4)
    {
        Float4 lo, hi;
        // Each point's real and imaginary parts become the even and odd output samples.
        kestrum::amp::interleave (Float4::load (swappedRe + k), Float4::load (swappedIm + k), lo, hi);
        lo.store (output + 2 * k);
        hi.store (output + 2 * k + 4);
    }
    for (; k < half; ++k)
    {
        output[2 * k] = swappedRe[k];
        output[2 * k + 1] = swappedIm[k];
    }
}
