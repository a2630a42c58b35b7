/*
 * Asks the processor which vector instructions it has, keeps the answer in function-local statics,
 * and gives the fast paths the lower of that level and an adjustable ceiling. Builds that are not
 * x86-64 with GNU builtins report Scalar and no VBMI.
 */
#include "common/Cpu.h"

#include <atomic>

namespace tessaria {

namespace {
std::atomic<int> g_ceiling{static_cast<int>(TSimdLevel::Avx512)};
}

TSimdLevel DetectedSimd()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const TSimdLevel level = [] {
        __builtin_cpu_init();
        // Tested from widest to narrowest, and the first match wins: a processor with avx512f but
        // not avx512bw falls through to the Avx2 test.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2"))
            return TSimdLevel::Avx512;
        if (__builtin_cpu_supports("avx2"))
            return TSimdLevel::Avx2;
        if (__builtin_cpu_supports("sse4.1"))
            return TSimdLevel::Sse41;
        return TSimdLevel::Scalar;
    }();
    return level;
#else
    return TSimdLevel::Scalar;
#endif
}

// The ceiling does not apply here, so this can be true while ActiveSimd is below Avx512.
bool HasAvx512Vbmi()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi") != 0;
    }();
    return has;
#else
    return false;
#endif
}

TSimdLevel ActiveSimd()
{
    const int detected = static_cast<int>(DetectedSimd());
    const int ceiling = g_ceiling.load(std::memory_order_relaxed);
    return static_cast<TSimdLevel>(detected < ceiling ? detected : ceiling);
}

void SetSimdCeiling(TSimdLevel ceiling) { g_ceiling.store(static_cast<int>(ceiling), std::memory_order_relaxed); }

} // namespace tessaria
