#include "raster/Sampling.h"

#include "common/Cpu.h"
#include "raster/BilinearVector.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaria {

double CubicKernel(double t)
{
    t = std::fabs(t);
    if (t < 1)
        return (1.5 * t - 2.5) * t * t + 1;
    if (t < 2)
        return ((-0.5 * t + 2.5) * t - 4) * t + 2;
    return 0;
}

AxisMap::AxisMap(double dstStart, double dstLen, int srcStart, int srcLen, int first, int count,
                 TStretchFilter filter)
{
    const double scale = static_cast<double>(srcLen) / dstLen;
    const int last = srcLen - 1;
    index0.resize(static_cast<size_t>(count));
    if (filter == TStretchFilter::Nearest) {
        for (int i = 0; i < count; ++i) {
            const double u = (first + i + 0.5 - dstStart) * scale;
            index0[i] = srcStart + std::clamp(static_cast<int>(std::floor(u)), 0, last);
        }
        return;
    }
    if (filter == TStretchFilter::Linear) {
        index1.resize(static_cast<size_t>(count));
        weight.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double u = (first + i + 0.5 - dstStart) * scale - 0.5;
            const auto f = static_cast<int64_t>(std::floor(u * 256.0 + 0.5));
            const int64_t whole = f >> 8; // floor division by 256
            weight[i] = static_cast<uint32_t>(f - whole * 256);
            index0[i] = srcStart + static_cast<int>(std::clamp<int64_t>(whole, 0, last));
            index1[i] = srcStart + static_cast<int>(std::clamp<int64_t>(whole + 1, 0, last));
        }
        if (srcLen >= 2) {
            pairStart.resize(static_cast<size_t>(count));
            pairWeight.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                const int a = index0[i], b = index1[i];
                if (b == a + 1) {
                    pairStart[i] = a;
                    pairWeight[i] = (weight[i] << 16) | (256 - weight[i]);
                } else if (a > srcStart) { // clamped at the far end
                    pairStart[i] = a - 1;
                    pairWeight[i] = 256u << 16;
                } else { // clamped at the near end
                    pairStart[i] = a;
                    pairWeight[i] = 256u;
                }
            }
        }
        return;
    }
    taps.resize(static_cast<size_t>(count) * 4);
    coeffs.resize(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        const double u = (first + i + 0.5 - dstStart) * scale - 0.5;
        const double fl = std::floor(u);
        const double t = u - fl;
        for (int k = 0; k < 4; ++k) {
            const int64_t idx = static_cast<int64_t>(fl) - 1 + k;
            taps[i * 4 + k] = srcStart + static_cast<int>(std::clamp<int64_t>(idx, 0, last));
            coeffs[i * 4 + k] = static_cast<float>(CubicKernel(t - (k - 1)));
        }
    }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels per step with AVX2 where the eight come from at most eight neighbouring source
// pixels (any enlargement, and slight reductions): those are loaded at once and put in place
// by one permutation. Other groups take the pixels one by one. Returns how many were done.
__attribute__((target("avx2"))) int SampleRowNearestAvx2(const TColor32* row, int rowWidth, const int* ix, int n,
                                                          TColor32* out)
{
    const __m256i seven = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const int first = ix[i];
        const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ix + i));
        const __m256i offset = _mm256_sub_epi32(idx, _mm256_set1_epi32(first));
        // Offsets from 0 to 7 in every lane (unsigned: a negative one is huge).
        const bool near = first + 8 <= rowWidth &&
                          _mm256_testz_si256(_mm256_andnot_si256(seven, offset), _mm256_set1_epi32(-1));
        if (near) {
            const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(pixels, offset));
        } else {
            for (int k = 0; k < 8; ++k)
                out[i + k] = row[ix[i + k]];
        }
    }
    return i;
}
#endif

} // namespace

void SampleRowNearest(const TBitmap32& src, const AxisMap& mx, int srcY, TColor32* out)
{
    const TColor32* row = src.Row(srcY);
    const int n = static_cast<int>(mx.index0.size());
    const int* ix = mx.index0.data();
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx2())
        i = SampleRowNearestAvx2(row, src.Width(), ix, n, out);
#endif
    for (; i < n; ++i)
        out[i] = row[ix[i]];
}

namespace {

void SampleRowLinearPlain(const TColor32* r0, const TColor32* r1, const AxisMap& mx, uint32_t wy, TColor32* out,
                          int from)
{
    const int n = static_cast<int>(mx.index0.size());
    for (int i = from; i < n; ++i) {
        const int a = mx.index0[i], b = mx.index1[i];
        out[i] = Bilinear4(r0[a], r0[b], r1[a], r1[b], mx.weight[i], wy);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same rule with SSE4.1, one pixel per step: the channel products are formed exactly in
// 32-bit lanes (pmaddwd over interleaved pairs), so the result is bit-identical.
__attribute__((target("sse4.1"))) void SampleRowLinearSse41(const TColor32* r0, const TColor32* r1, const AxisMap& mx,
                                                            uint32_t wy, TColor32* out)
{
    const int n = static_cast<int>(mx.index0.size());
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i iwyv = _mm_set1_epi32(static_cast<int>(256 - wy));
    const __m128i wyv = _mm_set1_epi32(static_cast<int>(wy));
    for (int i = 0; i < n; ++i) {
        const int a = mx.index0[i], b = mx.index1[i];
        const uint32_t wx = mx.weight[i];
        const __m128i wxv = _mm_set1_epi32(static_cast<int>((wx << 16) | (256 - wx))); // (iwx, wx) pairs
        // Interleave the two horizontal neighbours channel by channel: c0.B c1.B c0.G c1.G ...
        const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r0[a])),
                                                                _mm_cvtsi32_si128(static_cast<int>(r0[b]))),
                                              zero);
        const __m128i bot = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r1[a])),
                                                                _mm_cvtsi32_si128(static_cast<int>(r1[b]))),
                                              zero);
        const __m128i ht = _mm_madd_epi16(top, wxv); // 4 lanes: c0*iwx + c1*wx, up to 65280
        const __m128i hb = _mm_madd_epi16(bot, wxv);
        // Vertical: (ht*iwy + hb*wy + 32768) >> 16 in 32-bit lanes.
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(ht, iwyv), _mm_mullo_epi32(hb, wyv)), half);
        const __m128i res = _mm_srli_epi32(sum, 16);
        const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(res, zero), zero);
        out[i] = static_cast<TColor32>(_mm_cvtsi128_si32(packed));
    }
}

// Pixels i and i + 1 of a row from the neighbour pairs of the axis map.
__attribute__((target("avx2"), always_inline)) inline __m256i LinearTwoAvx2(const TColor32* r0, const TColor32* r1,
                                                                            const int* ps, const uint32_t* pw, int i,
                                                                            __m256i wy)
{
    const __m256i w = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pw + i))),
        _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    return BilinearTwoAvx2(LoadPairsAvx2(r0, ps[i], r0, ps[i + 1]), LoadPairsAvx2(r1, ps[i], r1, ps[i + 1]), w, wy);
}

// Four pixels per step with AVX2.
__attribute__((target("avx2"))) int SampleRowLinearAvx2(const TColor32* r0, const TColor32* r1, const AxisMap& mx,
                                                        uint32_t wy, TColor32* out)
{
    const int n = static_cast<int>(mx.index0.size());
    const int* ps = mx.pairStart.data();
    const uint32_t* pw = mx.pairWeight.data();
    const __m256i wyv = _mm256_set1_epi32(static_cast<int>(wy));
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         PackFourAvx2(LinearTwoAvx2(r0, r1, ps, pw, i, wyv), LinearTwoAvx2(r0, r1, ps, pw, i + 2, wyv)));
    return i;
}
#endif

} // namespace

void SampleRowLinear(const TBitmap32& src, const AxisMap& mx, int y0, int y1, uint32_t wy, TColor32* out)
{
    const TColor32* r0 = src.Row(y0);
    const TColor32* r1 = src.Row(y1);
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx2() && !mx.pairStart.empty()) {
        const int done = SampleRowLinearAvx2(r0, r1, mx, wy, out);
        SampleRowLinearPlain(r0, r1, mx, wy, out, done);
        return;
    }
    if (UseSse41()) {
        SampleRowLinearSse41(r0, r1, mx, wy, out);
        return;
    }
#endif
    SampleRowLinearPlain(r0, r1, mx, wy, out, 0);
}

} // namespace tessaria

namespace tessaria {

void CubicHorizontal(const TBitmap32& src, const AxisMap& mx, int srcY, float* out)
{
    const TColor32* row = src.Row(srcY);
    const int n = static_cast<int>(mx.index0.size());
    for (int i = 0; i < n; ++i) {
        float h[4] = {0, 0, 0, 0};
        for (int kx = 0; kx < 4; ++kx) {
            const TColor32 c = row[mx.taps[i * 4 + kx]];
            const float w = mx.coeffs[i * 4 + kx];
            h[0] += w * static_cast<float>(c & 0xFF);
            h[1] += w * static_cast<float>((c >> 8) & 0xFF);
            h[2] += w * static_cast<float>((c >> 16) & 0xFF);
            h[3] += w * static_cast<float>(c >> 24);
        }
        for (int ch = 0; ch < 4; ++ch)
            out[i * 4 + ch] = h[ch];
    }
}

void CubicVertical(const float* const rows[4], const float wy[4], int count, TColor32* out)
{
    for (int i = 0; i < count; ++i) {
        float acc[4] = {0, 0, 0, 0};
        for (int ky = 0; ky < 4; ++ky)
            for (int ch = 0; ch < 4; ++ch)
                acc[ch] += wy[ky] * rows[ky][i * 4 + ch];
        TColor32 o = 0;
        for (int ch = 0; ch < 4; ++ch)
            o |= static_cast<TColor32>(ClampByte(RoundEven(acc[ch]))) << (8 * ch);
        out[i] = o;
    }
}

} // namespace tessaria
