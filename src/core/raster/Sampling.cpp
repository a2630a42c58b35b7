#include "raster/Sampling.h"

#include "common/Cpu.h"
#include "raster/BilinearVector.h"
#include "raster/Blend.h"
#include "raster/BlendVector.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

namespace {

// The vertical half of the rule, kept as 16-bit words: v = c0 (256 - wy) + c1 wy is below 65536,
// and stored as v - 32768 so that the horizontal half can multiply it as a signed word.
inline void VerticalWordsPlain(const TColor32* r0, const TColor32* r1, int from, int to, uint32_t wy, int16_t* out)
{
    const uint32_t iwy = 256 - wy;
    for (int x = from; x < to; ++x, out += 4)
        for (int ch = 0; ch < 4; ++ch) {
            const uint32_t v = ((r0[x] >> (8 * ch)) & 0xFF) * iwy + ((r1[x] >> (8 * ch)) & 0xFF) * wy;
            out[ch] = static_cast<int16_t>(static_cast<int32_t>(v) - 32768);
        }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The vertical half for columns [x, x + 16) of K row pairs (64 bytes of each row).
template <int K>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void VerticalStepAvx512(
    const TColor32* const* r0, const TColor32* const* r1, const __m512i* iw, const __m512i* w, int16_t* const* out,
    int from, int x)
{
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(0x8000));
    for (int k = 0; k < K; ++k)
        for (int half = 0; half < 2; ++half) {
            const __m512i a =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0[k] + x + 8 * half)));
            const __m512i b =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1[k] + x + 8 * half)));
            // The true sum is below 65536, so the wrapping 16-bit products and sum are exact.
            const __m512i v = _mm512_add_epi16(_mm512_mullo_epi16(a, iw[k]), _mm512_mullo_epi16(b, w[k]));
            _mm512_storeu_si512(out[k] + static_cast<ptrdiff_t>(x - from) * 4 + 32 * half, _mm512_xor_si512(v, bias));
        }
}

// The horizontal half from the words: (v0 - 32768) iwx + (v1 - 32768) wx is the true sum less
// 32768 * 256 (iwx + wx = 256 for every pair), so the result is (that + 32768 * 257) >> 16.
// Sixteen pixels from four groups of four (see TLinearRowSampler's tables); `Near`: each group's
// pairs lie within the sixteen columns from its base, so one permutation of two registers
// picks its words, already interleaved pair by pair.
template <bool Near>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i SixteenFromWordsAvx512(
    const int16_t* words, const int* base, const int16_t* index, const uint32_t* weight, const int* ps)
{
    const __m512i round = _mm512_set1_epi32(32768 * 257);
    // The zero-masked forms with every lane kept: the same instructions, without the unset
    // pass-through operand that this compiler's plain forms warn about.
    constexpr __mmask16 kAll = 0xFFFF;
    __m512i r[4];
    for (int k = 0; k < 4; ++k) {
        __m512i v;
        if (Near) {
            const int16_t* w = words + static_cast<ptrdiff_t>(base[k]) * 4;
            v = _mm512_permutex2var_epi16(_mm512_loadu_si512(w), _mm512_loadu_si512(index + 32 * k),
                                          _mm512_loadu_si512(w + 32));
        } else {
            // [v0.B v0.G v0.R v0.A v1.B ...] per pixel, then interleaved within each 128-bit lane.
            auto pair = [&](int i) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + static_cast<ptrdiff_t>(ps[i]) * 4));
            };
            v = _mm512_zextsi128_si512(pair(4 * k));
            v = _mm512_inserti32x4(v, pair(4 * k + 1), 1);
            v = _mm512_inserti32x4(v, pair(4 * k + 2), 2);
            v = _mm512_inserti32x4(v, pair(4 * k + 3), 3);
            const __m512i order = _mm512_set4_epi32(0x0F0E0706, 0x0D0C0504, 0x0B0A0302, 0x09080100);
            v = _mm512_shuffle_epi8(v, order);
        }
        const __m512i wv = _mm512_loadu_si512(weight + 16 * k);
        r[k] = _mm512_maskz_srli_epi32(kAll, _mm512_add_epi32(_mm512_madd_epi16(v, wv), round), 16);
    }
    // After the packs, lane L holds pixels L, L + 4, L + 8, L + 12: put them back in order.
    const __m512i inOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(r[0], r[1]), _mm512_packus_epi32(r[2], r[3]));
    return _mm512_maskz_permutexvar_epi32(kAll, inOrder, bytes);
}

// K rows at once. The two halves go hand in hand: before each run of sixteen output pixels, the
// vertical half is carried just far enough for their pairs, so the words are read back while
// still in the nearest cache, and the rows ahead are fetched at an even pace throughout. The
// pixels are stored in `out` or blended onto it; the last, partial run touches only its own.
template <int K, bool Near>
__attribute__((target("avx512f,avx512bw"))) void LinearRowsAvx512(const TColor32* const* r0, const TColor32* const* r1,
                                                                  const uint32_t* wy, int16_t* const* words, int from,
                                                                  int to, const TLinearTables& t, int n,
                                                                  const TLinearRow* rows, uint32_t master,
                                                                  TFetchAhead& fetch, int fetchPerStep)
{
    __m512i iw[K], w[K];
    for (int k = 0; k < K; ++k) {
        iw[k] = _mm512_set1_epi16(static_cast<short>(256 - wy[k]));
        w[k] = _mm512_set1_epi16(static_cast<short>(wy[k]));
    }
    int done = from; // the words of columns [from, done) are made
    for (int i = 0; i < n; i += 16) {
        const int need = t.pairStart[static_cast<size_t>(std::min(i + 15, n - 1))] + 2 + from;
        for (; done < need && done + 16 <= to; done += 16) {
            fetch.Step(fetchPerStep);
            VerticalStepAvx512<K>(r0, r1, iw, w, words, from, done);
        }
        if (done < need) {
            for (int k = 0; k < K; ++k)
                VerticalWordsPlain(r0[k], r1[k], done, to, wy[k], words[k] + static_cast<ptrdiff_t>(done - from) * 4);
            done = to;
        }
        const int g = i / 4;
        const __mmask16 mine = n - i < 16 ? static_cast<__mmask16>((1u << (n - i)) - 1) : static_cast<__mmask16>(0xFFFF);
        for (int k = 0; k < K; ++k) {
            fetch.Step(fetchPerStep);
            TColor32* out = rows[k].out + i;
            __m512i pixels = SixteenFromWordsAvx512<Near>(words[k], t.groupBase.data() + g,
                                                          t.groupIndex.data() + static_cast<size_t>(g) * 32,
                                                          t.groupWeight.data() + static_cast<size_t>(g) * 16,
                                                          t.pairStart.data() + i);
            if (rows[k].blend)
                pixels = BlendSixteenAvx512(pixels, _mm512_maskz_loadu_epi32(mine, out), master);
            _mm512_mask_storeu_epi32(out, mine, pixels);
        }
    }
}
#endif

} // namespace

TLinearRowSampler::TLinearRowSampler(const AxisMap& mx) : mx_(mx)
{
#if defined(__x86_64__) && defined(__GNUC__)
    const int n = static_cast<int>(mx.pairStart.size());
    if (!UseAvx512() || n < 16)
        return;
    from_ = mx.pairStart.front();
    to_ = mx.pairStart.back() + 2;
    if (static_cast<int64_t>(to_ - from_) > static_cast<int64_t>(n) * kLinearRowsSpan)
        return;
    // Whole runs of sixteen, the last padded with copies of the last pixel.
    const int padded = (n + 15) / 16 * 16;
    const int groups = padded / 4;
    t_.pairStart.resize(static_cast<size_t>(padded));
    t_.groupBase.resize(static_cast<size_t>(groups));
    t_.groupIndex.resize(static_cast<size_t>(groups) * 32);
    t_.groupWeight.resize(static_cast<size_t>(groups) * 16);
    near_ = true;
    for (int i = 0; i < padded; ++i) {
        const int at = std::min(i, n - 1);
        t_.pairStart[static_cast<size_t>(i)] = mx.pairStart[static_cast<size_t>(at)] - from_;
        for (int k = 0; k < 4; ++k)
            t_.groupWeight[static_cast<size_t>(i) * 4 + k] = mx.pairWeight[static_cast<size_t>(at)];
    }
    for (int g = 0; g < groups; ++g) {
        const int* ps = t_.pairStart.data() + 4 * g;
        t_.groupBase[static_cast<size_t>(g)] = ps[0];
        if (ps[3] + 2 - ps[0] > 16)
            near_ = false;
        for (int k = 0; k < 4; ++k)
            for (int ch = 0; ch < 4; ++ch) {
                // Word 2 ch of pixel k is its first neighbour's channel, word 2 ch + 1 the second's.
                const int column = ps[k] - ps[0];
                t_.groupIndex[static_cast<size_t>(g) * 32 + 8 * k + 2 * ch] = static_cast<int16_t>(column * 4 + ch);
                t_.groupIndex[static_cast<size_t>(g) * 32 + 8 * k + 2 * ch + 1] =
                    static_cast<int16_t>(column * 4 + 4 + ch);
            }
    }
    // Rows of words, each with sixteen spare columns that the two-register reads may touch.
    stride_ = static_cast<size_t>(to_ - from_ + 16) * 4;
    words_.resize(stride_ * kMaxRows);
    suits_ = true;
#endif
}

void TLinearRowSampler::Rows(const TBitmap32& src, const TLinearRow* rows, int count, uint32_t master,
                             const TColor32* const* aheadSrc, int aheadSrcCount, const TColor32* const* aheadOut,
                             int aheadOutCount)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (suits_) {
        count = std::min(count, kMaxRows);
        const TColor32* r0[kMaxRows];
        const TColor32* r1[kMaxRows];
        uint32_t wy[kMaxRows];
        int16_t* words[kMaxRows];
        for (int k = 0; k < count; ++k) {
            r0[k] = src.Row(rows[k].y0);
            r1[k] = src.Row(rows[k].y1);
            wy[k] = rows[k].wy;
            words[k] = words_.data() + stride_ * static_cast<size_t>(k);
        }
        const int n = static_cast<int>(mx_.pairStart.size());
        // The rows ahead are fetched at an even pace over both halves, so that memory is busy
        // while the pixels are worked out too.
        TFetchAhead fetch;
        for (int k = 0; k < std::min(aheadSrcCount, 2 * kMaxRows); ++k)
            fetch.Add(aheadSrc[k] + from_, static_cast<size_t>(to_ - from_) * sizeof(TColor32));
        for (int k = 0; k < std::min(aheadOutCount, kMaxRows); ++k)
            fetch.Add(aheadOut[k], static_cast<size_t>(n) * sizeof(TColor32));
        const size_t steps = static_cast<size_t>((to_ - from_) / 16 + count * ((n + 15) / 16));
        const int perStep = static_cast<int>((fetch.Lines() + steps - 1) / std::max<size_t>(steps, 1));
        auto run = [&](auto k, auto near) {
            LinearRowsAvx512<decltype(k)::value, decltype(near)::value>(r0, r1, wy, words, from_, to_, t_, n, rows,
                                                                         master, fetch, perStep);
        };
        auto withK = [&](auto near) {
            switch (count) {
            case 1: run(std::integral_constant<int, 1>{}, near); break;
            case 2: run(std::integral_constant<int, 2>{}, near); break;
            case 3: run(std::integral_constant<int, 3>{}, near); break;
            default: run(std::integral_constant<int, 4>{}, near); break;
            }
        };
        if (near_)
            withK(std::true_type{});
        else
            withK(std::false_type{});
        return;
    }
#endif
    for (int k = 0; k < count; ++k) {
        if (!rows[k].blend) {
            SampleRowLinear(src, mx_, rows[k].y0, rows[k].y1, rows[k].wy, rows[k].out);
            continue;
        }
        std::vector<TColor32> line(mx_.index0.size());
        SampleRowLinear(src, mx_, rows[k].y0, rows[k].y1, rows[k].wy, line.data());
        BlendRow(line.data(), rows[k].out, static_cast<int>(line.size()), master);
    }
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
