#include "RealFft.h"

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
    assert (size >= 4 && (size & (size - 1)) == 0);

    // Stockham stages of the half-size complex transform: radix 4 while possible, one radix 2 last.
    int length = half, stride = 1;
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
                const double angle = -twoPi * power * p / length;
                tw[(2 * power - 2) * quarter + p] = (float) std::cos (angle);
                tw[(2 * power - 1) * quarter + p] = (float) std::sin (angle);
            }
        }
        length /= 4;
        stride *= 4;
    }
    finalRadix2 = length == 2;

    postRe.resize ((size_t) half);
    postIm.resize ((size_t) half);
    for (int k = 0; k < half; ++k)
    {
        const double angle = -twoPi * k / size;
        postRe[(size_t) k] = (float) std::cos (angle);
        postIm[(size_t) k] = (float) std::sin (angle);
    }

    for (auto* v : { &workRe, &workIm, &tempRe, &tempIm })
        v->assign ((size_t) half + 1, 0.0f);
}

void RealFft::radix4 (const Stage& stage, const float* tw, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    const int m = stage.length / 4;
    const int s = stage.stride;

    if (s == 1)
    {
        for (int p = 0; p < m; ++p)
        {
            const float ar = xr[p], ai = xi[p], br = xr[p + m], bi = xi[p + m];
            const float cr = xr[p + 2 * m], ci = xi[p + 2 * m], dr = xr[p + 3 * m], di = xi[p + 3 * m];
            const float apcR = ar + cr, apcI = ai + ci, amcR = ar - cr, amcI = ai - ci;
            const float bpdR = br + dr, bpdI = bi + di;
            const float jbmdR = -(bi - di), jbmdI = br - dr; // i * (b - d)
            const float w1r = tw[p], w1i = tw[m + p], w2r = tw[2 * m + p], w2i = tw[3 * m + p];
            const float w3r = tw[4 * m + p], w3i = tw[5 * m + p];
            const float t1r = amcR - jbmdR, t1i = amcI - jbmdI;
            const float t2r = apcR - bpdR, t2i = apcI - bpdI;
            const float t3r = amcR + jbmdR, t3i = amcI + jbmdI;
            yr[4 * p] = apcR + bpdR;
            yi[4 * p] = apcI + bpdI;
            yr[4 * p + 1] = w1r * t1r - w1i * t1i;
            yi[4 * p + 1] = w1r * t1i + w1i * t1r;
            yr[4 * p + 2] = w2r * t2r - w2i * t2i;
            yi[4 * p + 2] = w2r * t2i + w2i * t2r;
            yr[4 * p + 3] = w3r * t3r - w3i * t3i;
            yi[4 * p + 3] = w3r * t3i + w3i * t3r;
        }
        return;
    }

    for (int p = 0; p < m; ++p)
    {
        const float w1r = tw[p], w1i = tw[m + p], w2r = tw[2 * m + p], w2i = tw[3 * m + p];
        const float w3r = tw[4 * m + p], w3i = tw[5 * m + p];
        const float* __restrict ar = xr + s * p;
        const float* __restrict ai = xi + s * p;
        const float* __restrict br = xr + s * (p + m);
        const float* __restrict bi = xi + s * (p + m);
        const float* __restrict cr = xr + s * (p + 2 * m);
        const float* __restrict ci = xi + s * (p + 2 * m);
        const float* __restrict dr = xr + s * (p + 3 * m);
        const float* __restrict di = xi + s * (p + 3 * m);
        float* __restrict y0r = yr + s * (4 * p);
        float* __restrict y0i = yi + s * (4 * p);
        float* __restrict y1r = y0r + s;
        float* __restrict y1i = y0i + s;
        float* __restrict y2r = y1r + s;
        float* __restrict y2i = y1i + s;
        float* __restrict y3r = y2r + s;
        float* __restrict y3i = y2i + s;

        for (int q = 0; q < s; ++q)
        {
            const float apcR = ar[q] + cr[q], apcI = ai[q] + ci[q];
            const float amcR = ar[q] - cr[q], amcI = ai[q] - ci[q];
            const float bpdR = br[q] + dr[q], bpdI = bi[q] + di[q];
            const float jbmdR = di[q] - bi[q], jbmdI = br[q] - dr[q];
            const float t1r = amcR - jbmdR, t1i = amcI - jbmdI;
            const float t2r = apcR - bpdR, t2i = apcI - bpdI;
            const float t3r = amcR + jbmdR, t3i = amcI + jbmdI;
            y0r[q] = apcR + bpdR;
            y0i[q] = apcI + bpdI;
            y1r[q] = w1r * t1r - w1i * t1i;
            y1i[q] = w1r * t1i + w1i * t1r;
            y2r[q] = w2r * t2r - w2i * t2i;
            y2i[q] = w2r * t2i + w2i * t2r;
            y3r[q] = w3r * t3r - w3i * t3i;
            y3i[q] = w3r * t3i + w3i * t3r;
        }
    }
}

void RealFft::radix2 (int s, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    const float* __restrict ar = xr;
    const float* __restrict ai = xi;
    const float* __restrict br = xr + s;
    const float* __restrict bi = xi + s;
    float* __restrict y0r = yr;
    float* __restrict y0i = yi;
    float* __restrict y1r = yr + s;
    float* __restrict y1i = yi + s;
    for (int q = 0; q < s; ++q)
    {
        y0r[q] = ar[q] + br[q];
        y0i[q] = ai[q] + bi[q];
        y1r[q] = ar[q] - br[q];
        y1i[q] = ai[q] - bi[q];
    }
}

void RealFft::complexForward (float* re, float* im) noexcept
{
    float* xr = re;
    float* xi = im;
    float* yr = tempRe.data();
    float* yi = tempIm.data();

    for (const auto& stage : stages)
    {
        radix4 (stage, twiddles.data() + stage.twiddleOffset, xr, xi, yr, yi);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (finalRadix2)
    {
        radix2 (half / 2, xr, xi, yr, yi);
        std::swap (xr, yr);
        std::swap (xi, yi);
    }

    if (xr != re)
    {
        std::copy (xr, xr + half, re);
        std::copy (xi, xi + half, im);
    }
}

void RealFft::forward (const float* input, float* re, float* im) noexcept
{
    float* __restrict zr = workRe.data();
    float* __restrict zi = workIm.data();
    for (int k = 0; k < half; ++k)
    {
        zr[k] = input[2 * k];
        zi[k] = input[2 * k + 1];
    }

    complexForward (zr, zi);

    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0f;

    const float* __restrict wr = postRe.data();
    const float* __restrict wi = postIm.data();
    for (int k = 1; k < half; ++k)
    {
        const float ar = zr[k], ai = zi[k];
        const float cr = zr[half - k], ci = -zi[half - k]; // conj (Z[half - k])
        const float evenR = 0.5f * (ar + cr), evenI = 0.5f * (ai + ci);
        const float oddR = 0.5f * (ai - ci), oddI = -0.5f * (ar - cr); // (Z - conj) / 2i
        re[k] = evenR + wr[k] * oddR - wi[k] * oddI;
        im[k] = evenI + wr[k] * oddI + wi[k] * oddR;
    }
}

void RealFft::inverseUnscaled (const float* re, const float* im, float* output) noexcept
{
    float* __restrict zr = workRe.data();
    float* __restrict zi = workIm.data();
    const float* __restrict wr = postRe.data();
    const float* __restrict wi = postIm.data();

    for (int k = 0; k < half; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float cr = re[half - k], ci = -im[half - k]; // conj (X[half - k])
        const float evenR = ar + cr, evenI = ai + ci;
        const float dr = ar - cr, di = ai - ci;
        const float oddR = dr * wr[k] + di * wi[k], oddI = di * wr[k] - dr * wi[k]; // d * conj (w)
        zr[k] = evenR - oddI;
        zi[k] = evenI + oddR;
    }

    // The inverse is the forward transform with real and imaginary parts swapped.
    complexForward (zi, zr);

    for (int k = 0; k < half; ++k)
    {
        output[2 * k] = zr[k];
        output[2 * k + 1] = zi[k];
    }
}
