#pragma once

#include <atomic>
#include <type_traits>

// The curves whose means run over whole chunks of oversampled samples, named by their parameters
// only (no code here), so a chunk can be handed to the build of the means for the instruction set
// chosen at load. The means themselves are in CurveMeans.h.
namespace kestrum::amp
{
namespace means
{
// tanhMean (scale x0, scale x1)
struct Tanh
{
    static constexpr bool named = true;
    float scale = 1.0f;
};
struct SoftRational
{
    static constexpr bool named = true;
};
// gainCurveMean with a fixed drive.
struct GainCurve
{
    static constexpr bool named = true;
    float drive = 1.0f;
};
// gainCurveMean with drives[i] for host sample i.
struct RampedGainCurve
{
    static constexpr bool named = true;
    const float* drives = nullptr;
};
struct El84
{
    static constexpr bool named = true;
    float drive = 1.0f;
    bool crunch = false;
};
struct Type6973
{
    static constexpr bool named = true;
    float drive = 1.0f;
};
// The drive pedal's clip held within +-1 (PolynomialTanhPieces::clampedMean): the tables of its
// pieces, and for host sample i its gain and the values held past either end.
struct PolynomialTanh
{
    static constexpr bool named = true;
    const float* shapes = nullptr;
    const float* sums = nullptr;
    const float* gain = nullptr;
    const float* heldHigh = nullptr;
    const float* heldLow = nullptr;
};
// PolynomialTanh with one gain and held values for every host sample: a settled drive.
struct SettledPolynomialTanh
{
    static constexpr bool named = true;
    const float* shapes = nullptr;
    const float* sums = nullptr;
    float gain = 1.0f, heldHigh = 0.0f, heldLow = 0.0f;
};

template <typename T, typename = void>
inline constexpr bool isNamed = false;
template <typename T>
inline constexpr bool isNamed<T, std::void_t<decltype (T::named)>> = true;

#define KESTRUM_CURVE_MEAN_KINDS(X) X (Tanh) X (SoftRational) X (GainCurve) X (RampedGainCurve) X (El84) X (Type6973) X (PolynomialTanh) X (SettledPolynomialTanh)
} // namespace means

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    #define KESTRUM_CURVE_AVX 1
#else
    #define KESTRUM_CURVE_AVX 0
#endif

enum class MeanInstructions
{
    sse2,
    avx
};

namespace detail
{
extern std::atomic<bool> avxMeans;
}

// Set once at load from what the processor and the system support (AVX where both do).
inline MeanInstructions meanInstructions() noexcept
{
    return detail::avxMeans.load (std::memory_order_relaxed) ? MeanInstructions::avx : MeanInstructions::sse2;
}

// For tests, while no audio runs: false, and no change, where the processor cannot run them.
bool selectMeanInstructions (MeanInstructions) noexcept;

#if KESTRUM_CURVE_AVX
// The means of m host samples' oversampled inputs x + 4 into y (x[3] the one before), built for
// AVX; only to be called where meanInstructions() is avx.
namespace avx
{
    #define KESTRUM_DECLARE_AVX_MEANS(K) void curveMeans (const float* x, float* y, int m, int start, const means::K&) noexcept;
KESTRUM_CURVE_MEAN_KINDS (KESTRUM_DECLARE_AVX_MEANS)
    #undef KESTRUM_DECLARE_AVX_MEANS
} // namespace avx
#endif
} // namespace kestrum::amp
