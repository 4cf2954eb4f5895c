// The curves' means built for AVX. Everything compiled for AVX here lives in kestrum::amp::avx:
// the headers it shares with the baseline build are included again inside that namespace, after
// every library header they use, so no inline function or template compiled here can stand in
// for a baseline one at link time (tools/check_avx_confined.sh proves it on the built binaries).
#include "CurveMeanKinds.h"

#if KESTRUM_CURVE_AVX
    #include <cmath>
    #include <cstdint>
    #include <cstring>
    #include <emmintrin.h>
    #include <immintrin.h>

    #if defined(__clang__)
        #pragma clang attribute push (__attribute__ ((target ("avx"))), apply_to = function)
    #else
        #pragma GCC push_options
        #pragma GCC target ("avx")
    #endif

    #define KESTRUM_ISA_BEGIN namespace avx {
    #define KESTRUM_ISA_END }
    #define KESTRUM_FLOAT8_AVX 1
    #include "CurveMeans.h"

namespace kestrum::amp::avx
{
    #define KESTRUM_DEFINE_AVX_MEANS(K)                                                                  \
        void curveMeans (const float* x, float* y, int m, int start, const means::K& kind) noexcept      \
        {                                                                                                \
            meansOfChunk<Float8> (x, y, m, start, [kind] (auto x0, auto x1, int i) { return meanOf (kind, x0, x1, i); }); \
        }
KESTRUM_CURVE_MEAN_KINDS (KESTRUM_DEFINE_AVX_MEANS)
    #undef KESTRUM_DEFINE_AVX_MEANS
} // namespace kestrum::amp::avx

    #if defined(__clang__)
        #pragma clang attribute pop
    #else
        #pragma GCC pop_options
    #endif
#endif
