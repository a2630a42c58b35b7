// The bilinear rule (see Bilinear4) on two pixels at once with AVX2, from each pixel's pair of
// horizontal neighbours. x86-64 only; callers check the processor.
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

namespace tessaria {

// `top` and `bottom` hold the (c0, c1) pairs of pixels a (low 8 bytes) and b (high 8 bytes) from
// the upper and lower source row; `w` holds each pixel's (256 - wx, wx) word pair in its four
// 32-bit lanes ([a x4 | b x4]) and `wy` its vertical weight likewise. The channels of a pair are
// interleaved (c0.B c1.B c0.G c1.G ...) and multiplied by pmaddwd, then the rows combine in 32-bit
// lanes: the same integer sums, so the same bits. Returns [a: B G R A | b: B G R A].
__attribute__((target("avx2"), always_inline)) inline __m256i BilinearTwoAvx2(__m128i top, __m128i bottom, __m256i w,
                                                                              __m256i wy)
{
    const __m256i wordOrder = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                               10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i h0 = _mm256_madd_epi16(_mm256_shuffle_epi8(_mm256_cvtepu8_epi16(top), wordOrder), w);
    const __m256i h1 = _mm256_madd_epi16(_mm256_shuffle_epi8(_mm256_cvtepu8_epi16(bottom), wordOrder), w);
    const __m256i sum = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(h0, _mm256_sub_epi32(_mm256_set1_epi32(256), wy)), _mm256_mullo_epi32(h1, wy)),
        _mm256_set1_epi32(32768));
    return _mm256_srli_epi32(sum, 16);
}

// Four pixels in order from two BilinearTwoAvx2 results (pixels i, i + 1 and i + 2, i + 3).
__attribute__((target("avx2"), always_inline)) inline __m128i PackFourAvx2(__m256i first, __m256i second)
{
    // The packs work per 128-bit half: dwords come out as i, i + 2 (low) and i + 1, i + 3 (high).
    const __m256i words = _mm256_packus_epi32(first, second);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0)));
}

// Pixel a's pair starting at column pa of rowA and pixel b's at pb of rowB.
__attribute__((target("avx2"), always_inline)) inline __m128i LoadPairsAvx2(const uint32_t* rowA, int pa,
                                                                            const uint32_t* rowB, int pb)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + pa)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + pb)));
}

} // namespace tessaria
#endif
