#include "raster/Sampling.h"

#include "common/Cpu.h"
#include "raster/BilinearVector.h"
#include "raster/BlendVector.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

// Spans of memory to bring into the cache a few lines at a time while other work goes on: in
// rounds, each the next line of every span, from their starts on. Keep it in a local variable
// where it is stepped, so that its state stays in registers.
class TFetchAhead {
public:
    static constexpr int kMaxSpans = 6;
    void Add(const void* p, size_t bytes)
    {
        if (count_ == kMaxSpans || bytes == 0)
            return;
        starts_[count_] = static_cast<const char*>(p);
        ends_[count_++] = bytes;
        end_ = std::max(end_, bytes);
    }
    // The rounds it takes to fetch every span whole.
    size_t Rounds() const { return (end_ + 63) / 64; }
    void Step(int rounds)
    {
        for (; rounds > 0 && offset_ < end_; --rounds, offset_ += 64)
            for (int s = 0; s < count_; ++s)
                if (offset_ < ends_[s])
                    __builtin_prefetch(starts_[s] + offset_, 0, 3);
    }

private:
    const char* starts_[kMaxSpans] = {};
    size_t ends_[kMaxSpans] = {};
    int count_ = 0;
    size_t offset_ = 0, end_ = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels of a row from four groups of four (see TLinearRowSampler's tables), from the
// source rows r0 and r1 with the vertical weight wy. Each group reads sixteen columns of each row
// at once (64 bytes, fewer at the row's end) and one byte permutation puts its pixels' neighbour
// pairs in place, channel by channel as words: (c0.B, c1.B, c0.G, c1.G, ...). Then, as
// Bilinear4: h = c0 (256 - wx) + c1 wx per row by pmaddwd, and (h0 (256 - wy) + h1 wy + 32768)
// >> 16 in 32-bit lanes, worked out as (256 h0 + (h1 - h0) wy + 32768) >> 16 with one product.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i SixteenLinearAvx512(
    const TColor32* r0, const TColor32* r1, const __m512i& wy, const TLinearTables& t, int g0)
{
    const __m512i half = _mm512_set1_epi32(32768);
    // The zero-masked forms with every lane kept: the same instructions, without the unset
    // pass-through operand that this compiler's plain forms warn about.
    constexpr __mmask16 kAll = 0xFFFF;
    constexpr __mmask64 kLowBytes = 0x5555555555555555ull;
    __m512i r[4];
    for (int k = 0; k < 4; ++k) {
        const size_t g = static_cast<size_t>(g0 + k);
        const int base = t.groupBase[g];
        const __mmask16 load = t.groupLoad[g];
        const __m512i index = _mm512_loadu_si512(t.groupIndex.data() + g * 64);
        const __m512i w = _mm512_loadu_si512(t.groupWeight.data() + g * 16);
        const __m512i top = _mm512_maskz_permutexvar_epi8(kLowBytes, index, _mm512_maskz_loadu_epi32(load, r0 + base));
        const __m512i bottom =
            _mm512_maskz_permutexvar_epi8(kLowBytes, index, _mm512_maskz_loadu_epi32(load, r1 + base));
        const __m512i h0 = _mm512_madd_epi16(top, w);
        const __m512i h1 = _mm512_madd_epi16(bottom, w);
        const __m512i low = _mm512_mullo_epi32(_mm512_sub_epi32(h1, h0), wy);
        const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(_mm512_maskz_slli_epi32(kAll, h0, 8), low), half);
        r[k] = _mm512_maskz_srli_epi32(kAll, sum, 16);
    }
    // After the packs, lane L holds pixels L, L + 4, L + 8, L + 12: put them back in order.
    const __m512i inOrder = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i bytes = _mm512_packus_epi16(_mm512_packus_epi32(r[0], r[1]), _mm512_packus_epi32(r[2], r[3]));
    return _mm512_maskz_permutexvar_epi32(kAll, inOrder, bytes);
}

// K rows at once, sixteen pixels of each in turn, so that 2 K source rows stream from memory side
// by side; the rows ahead are fetched at an even pace throughout. The pixels are stored in `out`
// or blended onto it; the last, partial run touches only its own.
template <int K>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LinearRowsAvx512(const TColor32* const* r0,
                                                                             const TColor32* const* r1,
                                                                             const uint32_t* wy, const TLinearTables& t,
                                                                             int n, const TLinearRow* rows,
                                                                             uint32_t master, TFetchAhead fetch,
                                                                             int fetchPerStep)
{
    __m512i wv[K];
    for (int k = 0; k < K; ++k)
        wv[k] = _mm512_set1_epi32(static_cast<int>(wy[k]));
    for (int i = 0; i < n; i += 16) {
        const __mmask16 mine =
            n - i < 16 ? static_cast<__mmask16>((1u << (n - i)) - 1) : static_cast<__mmask16>(0xFFFF);
        for (int k = 0; k < K; ++k) {
            fetch.Step(fetchPerStep);
            TColor32* out = rows[k].out + i;
            __m512i pixels = SixteenLinearAvx512(r0[k], r1[k], wv[k], t, i / 4);
            if (rows[k].blend)
                pixels = BlendSixteenAvx512(pixels, _mm512_maskz_loadu_epi32(mine, out), master);
            _mm512_mask_storeu_epi32(out, mine, pixels);
        }
    }
}
#endif

} // namespace

TLinearRowSampler::TLinearRowSampler(const AxisMap& mx, int srcWidth)
{
#if defined(__x86_64__) && defined(__GNUC__)
    const int n = static_cast<int>(mx.pairStart.size());
    if (ActiveSimd() < TSimdLevel::Avx512 || !HasAvx512Vbmi() || n < 16)
        return;
    // Whole runs of sixteen, the last padded with copies of the last pixel.
    const int padded = (n + 15) / 16 * 16;
    const int groups = padded / 4;
    t_.groupBase.resize(static_cast<size_t>(groups));
    t_.groupLoad.resize(static_cast<size_t>(groups));
    t_.groupIndex.resize(static_cast<size_t>(groups) * 64);
    t_.groupWeight.resize(static_cast<size_t>(groups) * 16);
    for (int g = 0; g < groups; ++g) {
        int ps[4];
        for (int k = 0; k < 4; ++k) {
            const size_t at = static_cast<size_t>(std::min(4 * g + k, n - 1));
            ps[k] = mx.pairStart[at];
            for (int c = 0; c < 4; ++c)
                t_.groupWeight[static_cast<size_t>(g) * 16 + static_cast<size_t>(k) * 4 + c] = mx.pairWeight[at];
        }
        // Only groups whose four pairs lie within sixteen columns.
        if (ps[3] + 2 - ps[0] > 16)
            return;
        t_.groupBase[static_cast<size_t>(g)] = ps[0];
        const int columns = std::min(16, srcWidth - ps[0]);
        t_.groupLoad[static_cast<size_t>(g)] = static_cast<uint16_t>((1u << columns) - 1);
        for (int k = 0; k < 4; ++k)
            for (int ch = 0; ch < 4; ++ch) {
                // Bytes 4 ch and 4 ch + 2 of pixel k's sixteen: the channel of its first and second
                // neighbour (the odd bytes are zeroed).
                const int first = (ps[k] - ps[0]) * 4 + ch;
                uint8_t* index = t_.groupIndex.data() + static_cast<size_t>(g) * 64 + static_cast<size_t>(k) * 16;
                index[4 * ch] = static_cast<uint8_t>(first);
                index[4 * ch + 2] = static_cast<uint8_t>(first + 4);
            }
    }
    count_ = n;
    from_ = mx.pairStart.front();
    to_ = mx.pairStart.back() + 2;
    suits_ = true;
#else
    (void)mx;
    (void)srcWidth;
#endif
}

void TLinearRowSampler::Rows(const TBitmap32& src, const TLinearRow* rows, int count, uint32_t master,
                             const TColor32* const* aheadSrc, int aheadSrcCount, const TColor32* const* aheadOut,
                             int aheadOutCount) const
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (!suits_)
        return;
    count = std::min(count, kMaxRows);
    const TColor32* r0[kMaxRows];
    const TColor32* r1[kMaxRows];
    uint32_t wy[kMaxRows];
    for (int k = 0; k < count; ++k) {
        r0[k] = src.Row(rows[k].y0);
        r1[k] = src.Row(rows[k].y1);
        wy[k] = rows[k].wy;
    }
    // The rows ahead are fetched at an even pace, so that memory is busy while the pixels are
    // worked out too.
    TFetchAhead fetch;
    for (int k = 0; k < std::min(aheadSrcCount, 2 * kMaxRows); ++k)
        fetch.Add(aheadSrc[k] + from_, static_cast<size_t>(to_ - from_) * sizeof(TColor32));
    for (int k = 0; k < std::min(aheadOutCount, kMaxRows); ++k)
        fetch.Add(aheadOut[k], static_cast<size_t>(count_) * sizeof(TColor32));
    const size_t steps = static_cast<size_t>(count) * static_cast<size_t>((count_ + 15) / 16);
    const int perStep = static_cast<int>((fetch.Rounds() + steps - 1) / std::max<size_t>(steps, 1));
    if (count == 2)
        LinearRowsAvx512<2>(r0, r1, wy, t_, count_, rows, master, fetch, perStep);
    else
        LinearRowsAvx512<1>(r0, r1, wy, t_, count_, rows, master, fetch, perStep);
#else
    (void)src, (void)rows, (void)count, (void)master, (void)aheadSrc, (void)aheadSrcCount, (void)aheadOut,
        (void)aheadOutCount;
#endif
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
