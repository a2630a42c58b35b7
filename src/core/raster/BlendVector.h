// The blend rule (see BlendPixel) on four pixels in an SSE register and on sixteen in an AVX-512
// one: every product is rounded on its own as round(x * y / 255) = ((x * y + 128) * 257) >> 16 in
// 16-bit lanes, which equals the two-step form for every product of two bytes. x86-64 only;
// callers check the processor.
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

namespace tessaria {

__attribute__((target("sse4.1"), always_inline)) inline __m128i BlendFourSse41(__m128i s, __m128i d, uint32_t master)
{
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), c257 = _mm_set1_epi16(257),
                  c255 = _mm_set1_epi16(255), m = _mm_set1_epi16(static_cast<short>(master));
    __m128i result[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i s16 = half ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
        const __m128i d16 = half ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
        // Each pixel's source alpha spread over its four lanes, then a = D(master, alpha).
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(m, sa), c128), c257);
        const __m128i ia = _mm_sub_epi16(c255, a);
        __m128i mixed = _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, s16), c128), c257),
                                      _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(ia, d16), c128), c257));
        // The destination keeps its alpha when it is mixed.
        mixed = _mm_blend_epi16(mixed, d16, 0x88);
        // a = 255: the source whole; a = 0: the destination whole.
        mixed = _mm_blendv_epi8(mixed, s16, _mm_cmpeq_epi16(a, c255));
        result[half] = _mm_blendv_epi8(mixed, d16, _mm_cmpeq_epi16(a, zero));
    }
    return _mm_packus_epi16(result[0], result[1]);
}

// round(x * y / 255) in each 16-bit lane, as above.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i MulDiv255Avx512(__m512i x, __m512i y)
{
    return _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(x, y), _mm512_set1_epi16(128)),
                              _mm512_set1_epi16(257));
}

// The same on sixteen pixels with 512-bit lanes.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i BlendSixteenAvx512(__m512i s, __m512i d,
                                                                                              uint32_t master)
{
    const __m512i zero = _mm512_setzero_si512(), c255 = _mm512_set1_epi16(255),
                  m = _mm512_set1_epi16(static_cast<short>(master));
    constexpr __mmask32 alphaWords = 0x88888888u;
    // Sixteen opaque source pixels (photos): a = D(master, 255) = master for each.
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const bool opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, alphaBits), alphaBits) == 0xFFFF;
    if (opaque && master == 255)
        return s;
    if (opaque && master == 0)
        return d;
    __m512i result[2];
    for (int half = 0; half < 2; ++half) {
        const __m512i s16 = half ? _mm512_unpackhi_epi8(s, zero) : _mm512_unpacklo_epi8(s, zero);
        const __m512i d16 = half ? _mm512_unpackhi_epi8(d, zero) : _mm512_unpacklo_epi8(d, zero);
        if (opaque) {
            const __m512i mixed =
                _mm512_add_epi16(MulDiv255Avx512(m, s16), MulDiv255Avx512(_mm512_sub_epi16(c255, m), d16));
            result[half] = _mm512_mask_blend_epi16(alphaWords, mixed, d16);
            continue;
        }
        const __m512i sa = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m512i a = MulDiv255Avx512(m, sa);
        __m512i mixed = _mm512_add_epi16(MulDiv255Avx512(a, s16), MulDiv255Avx512(_mm512_sub_epi16(c255, a), d16));
        // The destination keeps its alpha when it is mixed; a = 255: the source whole; a = 0:
        // the destination whole.
        mixed = _mm512_mask_blend_epi16(alphaWords, mixed, d16);
        mixed = _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(a, c255), mixed, s16);
        result[half] = _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(a, zero), mixed, d16);
    }
    // The unpacks and the pack both work within 128-bit lanes, so the order comes back.
    return _mm512_packus_epi16(result[0], result[1]);
}

} // namespace tessaria
#endif
