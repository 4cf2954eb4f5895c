// A function built for AVX under a name outside kestrum::amp::avx: the confinement check must
// report it.
#include <immintrin.h>

extern "C" __attribute__ ((target ("avx"))) float wideSumUnderASharedName (const float* p)
{
    const __m256 v = _mm256_loadu_ps (p);
    const __m128 s = _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
    return _mm_cvtss_f32 (_mm_add_ps (s, _mm_movehl_ps (s, s)));
}
