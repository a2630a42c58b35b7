// The process-wide pseudo-random generator behind Random(n), seedable for tests.
#pragma once
#include <cstdint>

namespace tessaria {

// Uniform integer in 0 .. n-1; Random(0) (and any n <= 0) is 0.
int Random(int n);
// Restarts the shared sequence; the same seed gives the same sequence.
void RandSeed(uint64_t seed);

} // namespace tessaria
