/*
 * Scales the 32-bit outputs of one shared generator to the caller's range.
 */
#include "raster/Random.h"

namespace tessaria {

namespace {
// PCG32 (O'Neill): small state, good statistics, fast enough for per-channel noise.
struct Pcg32 {
    uint64_t state = 0x853c49e6748fea9bULL;
    uint64_t inc = 0xda3e39cb94b95bdbULL;
    uint32_t Next()
    {
        uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<uint32_t>(old >> 59u);
        // The mask keeps the left shift below 32 when rot is 0.
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
};
Pcg32 g_random;
} // namespace

int Random(int n)
{
    if (n <= 0)
        return 0;
    // The product's high half is always below n: 0x80000000 with n = 6 gives 3.
    return static_cast<int>((static_cast<uint64_t>(g_random.Next()) * static_cast<uint64_t>(n)) >> 32);
}

void RandSeed(uint64_t seed)
{
    g_random.state = 0;
    // The increment must be odd for the full period.
    g_random.inc = (seed << 1u) | 1u;
    g_random.Next();
    g_random.state += seed;
    g_random.Next();
}

} // namespace tessaria
