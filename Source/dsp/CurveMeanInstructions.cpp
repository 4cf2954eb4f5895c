#include "CurveMeanKinds.h"

namespace kestrum::amp
{
namespace
{
bool avxUsable() noexcept
{
#if KESTRUM_CURVE_AVX
    // Also checks that the system saves the wide registers; the init makes this safe during loading.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}
} // namespace

std::atomic<bool> detail::avxMeans { avxUsable() };

bool selectMeanInstructions (MeanInstructions choice) noexcept
{
    if (choice == MeanInstructions::avx && ! avxUsable())
        return false;
    detail::avxMeans.store (choice == MeanInstructions::avx, std::memory_order_relaxed);
    return true;
}
} // namespace kestrum::amp
