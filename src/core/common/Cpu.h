// Which vector instructions the fast paths may use. Detected once; tests and benchmarks can
// lower the ceiling to run the narrower paths on the same machine.
#pragma once

namespace tessaria {

enum class TSimdLevel { Scalar = 0, Sse41 = 1, Avx2 = 2, Avx512 = 3 }; // Avx512: with byte and word lanes (BW)

// The best level the processor has, limited by SetSimdCeiling.
TSimdLevel ActiveSimd();
// The best level the processor has.
TSimdLevel DetectedSimd();
// Whether the processor has AVX-512's byte permutations (VBMI), which some Avx512 paths use
// besides BW.
bool HasAvx512Vbmi();
// Limits ActiveSimd (Avx512 lifts the limit). Not thread-safe against running fast paths.
void SetSimdCeiling(TSimdLevel ceiling);

// A short pause inside a spin-wait loop.
inline void Pause()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_ia32_pause();
#endif
}

inline bool UseAvx512() { return ActiveSimd() >= TSimdLevel::Avx512; }
inline bool UseAvx2() { return ActiveSimd() >= TSimdLevel::Avx2; }
inline bool UseSse41() { return ActiveSimd() >= TSimdLevel::Sse41; }

} // namespace tessaria
