#include "raster/Draw.h"

#include "common/Cpu.h"
#include "common/Parallel.h"
#include "raster/Blend.h"
#include "raster/BlendVector.h"
#include "raster/Sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaria {

namespace {

// How many rows ahead a reduction fetches its source rows.
constexpr int kPrefetchRows = 3;

// Asks for columns [from, to) of a row to be brought into the cache.
inline void PrefetchSpan(const TColor32* row, int from, int to)
{
    const char* p = reinterpret_cast<const char*>(row + from);
    const char* end = reinterpret_cast<const char*>(row + to);
    for (; p < end; p += 64)
        __builtin_prefetch(p, 0, 3);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels at a time with SSE4.1.
__attribute__((target("sse4.1"))) int BlendRowSse41(const TColor32* src, TColor32* dst, int count, uint32_t master)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), BlendFourSse41(s, d, master));
    }
    return i;
}

// The same with AVX2, eight pixels per step. Groups whose eight alphas are all opaque (with
// master 255) or all transparent are copied or skipped whole.
__attribute__((target("avx2"))) int BlendRowAvx2(const TColor32* src, TColor32* dst, int count, uint32_t master)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i c257 = _mm256_set1_epi16(257);
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i m = _mm256_set1_epi16(static_cast<short>(master));
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
#define div255(x, y) _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, y), c128), c257)
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i salpha = _mm256_and_si256(s, alphaBits);
        if (_mm256_testz_si256(salpha, salpha))
            continue; // all transparent: nothing changes
        if (master == 255 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(salpha, alphaBits)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i lohi[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i s16 = half ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
            const __m256i d16 = half ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
            const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);
            const __m256i a = div255(m, sa);
            const __m256i ia = _mm256_sub_epi16(c255, a);
            __m256i mixed = _mm256_add_epi16(div255(a, s16), div255(ia, d16));
            mixed = _mm256_blend_epi16(mixed, d16, 0x88);
            mixed = _mm256_blendv_epi8(mixed, s16, _mm256_cmpeq_epi16(a, c255));
            mixed = _mm256_blendv_epi8(mixed, d16, _mm256_cmpeq_epi16(a, zero));
            lohi[half] = mixed;
        }
        // The unpacks and the pack both work within 128-bit halves, so the order comes back.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lohi[0], lohi[1]));
    }
#undef div255
    return i;
}

// The same with 512-bit lanes, sixteen pixels per step.
__attribute__((target("avx512f,avx512bw"))) int BlendRowAvx512(const TColor32* src, TColor32* dst, int count,
                                                               uint32_t master)
{
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i salpha = _mm512_and_si512(s, alphaBits);
        if (_mm512_test_epi32_mask(salpha, salpha) == 0)
            continue; // all transparent: nothing changes
        if (master == 255 && _mm512_cmpeq_epi32_mask(salpha, alphaBits) == 0xFFFF) {
            _mm512_storeu_si512(dst + i, s);
            continue;
        }
        _mm512_storeu_si512(dst + i, BlendSixteenAvx512(s, _mm512_loadu_si512(dst + i), master));
    }
    return i;
}
#endif

} // namespace

void BlendRow(const TColor32* src, TColor32* dst, int count, uint32_t masterAlpha)
{
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx512())
        i = BlendRowAvx512(src, dst, count, masterAlpha);
    if (UseAvx2())
        i += BlendRowAvx2(src + i, dst + i, count - i, masterAlpha);
    else if (UseSse41())
        i = BlendRowSse41(src, dst, count, masterAlpha);
#endif
    for (; i < count; ++i)
        dst[i] = BlendPixel(src[i], dst[i], masterAlpha);
}

void CombineRow(const TColor32* src, TColor32* dst, int count, TDrawMode mode, uint32_t masterAlpha)
{
    if (count <= 0)
        return;
    if (mode == TDrawMode::Opaque)
        std::memmove(dst, src, static_cast<size_t>(count) * sizeof(TColor32));
    else if (masterAlpha != 0)
        BlendRow(src, dst, count, masterAlpha);
}

void CoveredSpan(double lo, double hi, int& first, int& last)
{
    if (std::isnan(lo) || std::isnan(hi)) {
        first = last = 0;
        return;
    }
    // Clamp first so that absurd coordinates cannot overflow int.
    lo = std::clamp(lo, -1e9, 1e9);
    hi = std::clamp(hi, -1e9, 1e9);
    first = static_cast<int>(std::ceil(lo - 0.5));
    last = static_cast<int>(std::ceil(hi - 0.5));
    if (last < first)
        last = first;
}

void Draw(TBitmap32& dst, int x, int y, const TRect& srcRect, const TBitmap32& src)
{
    Draw(dst, x, y, srcRect, src, TDrawSettings::Of(src));
}

void Draw(TBitmap32& dst, int x, int y, const TRect& srcRect, const TBitmap32& src, const TDrawSettings& how)
{
    TRect s = Intersect(srcRect, src.BoundsRect());
    if (s.IsEmpty())
        return;
    // Destination area, then clip back to the source.
    TRect d{x + (s.Left - srcRect.Left), y + (s.Top - srcRect.Top), 0, 0};
    d.Right = d.Left + s.Width();
    d.Bottom = d.Top + s.Height();
    TRect c = Intersect(d, dst.BoundsRect());
    if (c.IsEmpty())
        return;
    const int sx = s.Left + (c.Left - d.Left);
    const int sy = s.Top + (c.Top - d.Top);
    if (&src == &dst) { // drawing a bitmap onto itself reads a copy
        const TBitmap32 copy = src;
        Draw(dst, x, y, srcRect, copy, how);
        return;
    }
    ParallelFor(c.Height(), RowsPerTask(c.Width()), [&](int begin, int end) {
        for (int row = begin; row < end; ++row)
            CombineRow(src.Row(sy + row) + sx, dst.Row(c.Top + row) + c.Left, c.Width(), how.Mode, how.MasterAlpha);
    });
}

void Draw(TBitmap32& dst, int x, int y, const TBitmap32& src)
{
    Draw(dst, x, y, src.BoundsRect(), src);
}

void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TBitmap32& src)
{
    StretchDraw(dst, dstRect, dst.BoundsRect(), src, src.BoundsRect(), TDrawSettings::Of(src));
}

void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TBitmap32& src, const TDrawSettings& how)
{
    StretchDraw(dst, dstRect, dst.BoundsRect(), src, src.BoundsRect(), how);
}

void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRect)
{
    StretchDraw(dst, dstRect, clip, src, srcRect, TDrawSettings::Of(src));
}

void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRectIn, const TDrawSettings& how)
{
    if (&src == &dst) { // drawing a bitmap onto itself reads a copy
        const TBitmap32 copy = src;
        StretchDraw(dst, dstRect, clip, copy, srcRectIn, how);
        return;
    }
    const TRect srcRect = Intersect(srcRectIn, src.BoundsRect());
    if (srcRect.IsEmpty() || dst.Empty())
        return;
    const double dw = dstRect.Right - dstRect.Left;
    const double dh = dstRect.Bottom - dstRect.Top;
    if (!(dw > 0) || !(dh > 0) || !std::isfinite(dw) || !std::isfinite(dh) || !std::isfinite(dstRect.Left) ||
        !std::isfinite(dstRect.Top))
        return;
    int x0, x1, y0, y1;
    CoveredSpan(dstRect.Left, dstRect.Right, x0, x1);
    CoveredSpan(dstRect.Top, dstRect.Bottom, y0, y1);
    const TRect area = Intersect(Intersect(TRect{x0, y0, x1, y1}, clip), dst.BoundsRect());
    if (area.IsEmpty())
        return;
    if (how.Mode == TDrawMode::Blend && how.MasterAlpha == 0)
        return;
    // One destination pixel per source pixel on whole-pixel positions: every filter samples
    // exactly the source pixel, so this is a plain draw.
    if (dw == srcRect.Width() && dh == srcRect.Height() && dstRect.Left == std::floor(dstRect.Left) &&
        dstRect.Top == std::floor(dstRect.Top) && std::fabs(dstRect.Left) < 1e9 && std::fabs(dstRect.Top) < 1e9) {
        const int ox = static_cast<int>(dstRect.Left), oy = static_cast<int>(dstRect.Top);
        const TRect sub{area.Left - ox + srcRect.Left, area.Top - oy + srcRect.Top, area.Right - ox + srcRect.Left,
                        area.Bottom - oy + srcRect.Top};
        Draw(dst, area.Left, area.Top, sub, src, how);
        return;
    }

    const AxisMap mx(dstRect.Left, dw, srcRect.Left, srcRect.Width(), area.Left, area.Width(), how.Filter);
    const AxisMap my(dstRect.Top, dh, srcRect.Top, srcRect.Height(), area.Top, area.Height(), how.Filter);
    const int width = area.Width();
    const bool opaque = how.Mode == TDrawMode::Opaque;
    // Reductions read source rows far apart, which the processor does not fetch ahead by itself.
    const bool prefetch = how.Filter != TStretchFilter::Cubic && srcRect.Height() > area.Height() &&
                          !mx.index0.empty();
    const int spanBegin = prefetch ? mx.index0.front() : 0;
    const int spanEnd = prefetch ? (how.Filter == TStretchFilter::Linear ? mx.index1.back() : mx.index0.back()) + 1 : 0;
    // Linear rows made two at a time by the 512-bit sampler, which fetches the next two rows'
    // sources and targets as it goes. A row that repeats the one above is copied, or blended
    // again from the kept copy of the row made last (made into `kept` when the next row repeats
    // it).
    // The sampler's tables are made once for the whole draw; every band reads them.
    const TLinearRowSampler linear(mx, src.Width());
    auto linearRowsInPairs = [&](int rowBegin, int rowEnd, const auto& sameAsPrevious) {
        std::vector<TColor32> kept(opaque ? 0 : static_cast<size_t>(width));
        auto row = [&](int j) { return dst.Row(area.Top + j) + area.Left; };
        for (int j = rowBegin; j < rowEnd;) {
            if (sameAsPrevious(j)) {
                if (opaque)
                    std::memcpy(row(j), row(j - 1), static_cast<size_t>(width) * sizeof(TColor32));
                else
                    BlendRow(kept.data(), row(j), width, how.MasterAlpha);
                ++j;
                continue;
            }
            int count = 1;
            while (count < TLinearRowSampler::kMaxRows && j + count < rowEnd && !sameAsPrevious(j + count))
                ++count;
            const bool keep = !opaque && j + count < rowEnd && sameAsPrevious(j + count);
            TLinearRow rows[TLinearRowSampler::kMaxRows];
            for (int k = 0; k < count; ++k) {
                const bool last = k == count - 1;
                rows[k] = {my.index0[j + k], my.index1[j + k], my.weight[j + k],
                           keep && last ? kept.data() : row(j + k), !opaque && !(keep && last)};
            }
            const TColor32* aheadSrc[2 * TLinearRowSampler::kMaxRows];
            const TColor32* aheadOut[TLinearRowSampler::kMaxRows];
            int aheadSrcCount = 0, aheadOutCount = 0;
            for (int k = count; k < 2 * count && j + k < rowEnd; ++k) {
                if (prefetch && my.index0[j + k] != my.index0[j + k - 1]) {
                    aheadSrc[aheadSrcCount++] = src.Row(my.index0[j + k]);
                    aheadSrc[aheadSrcCount++] = src.Row(my.index1[j + k]);
                }
                if (!opaque)
                    aheadOut[aheadOutCount++] = row(j + k);
            }
            linear.Rows(src, rows, count, how.MasterAlpha, aheadSrc, aheadSrcCount, aheadOut, aheadOutCount);
            if (keep)
                BlendRow(kept.data(), row(j + count - 1), width, how.MasterAlpha);
            j += count;
        }
    };
    // Rows are independent; each band samples its own rows (large areas only).
    ParallelFor(area.Height(), RowsPerTask(width), [&](int rowBegin, int rowEnd) {
        std::vector<TColor32> line(opaque ? 0 : static_cast<size_t>(width));
        // Cubic: each source row's horizontal sums are kept while consecutive output rows need them.
        struct CachedRow {
            int y = -1;
            std::vector<float> sums;
        };
        CachedRow cache[8];
        // Returns the sums of source row y, computing them into a slot that none of `needed` uses
        // (8 slots, at most 4 rows needed at once).
        auto cubicRow = [&](int y, const int needed[4]) -> const float* {
            for (auto& c : cache)
                if (c.y == y)
                    return c.sums.data();
            CachedRow* victim = nullptr;
            for (auto& c : cache) {
                const bool inUse =
                    c.y >= 0 && (c.y == needed[0] || c.y == needed[1] || c.y == needed[2] || c.y == needed[3]);
                if (!inUse && (!victim || c.y < victim->y))
                    victim = &c;
            }
            victim->y = y;
            victim->sums.resize(static_cast<size_t>(width) * 4);
            CubicHorizontal(src, mx, y, victim->sums.data());
            return victim->sums.data();
        };
        // Two output rows that sample the same source rows with the same weights are equal.
        auto sameAsPrevious = [&](int j) {
            if (j == rowBegin)
                return false;
            switch (how.Filter) {
            case TStretchFilter::Nearest:
                return my.index0[j] == my.index0[j - 1];
            case TStretchFilter::Linear:
                return my.index0[j] == my.index0[j - 1] && my.index1[j] == my.index1[j - 1] &&
                       my.weight[j] == my.weight[j - 1];
            case TStretchFilter::Cubic:
                break;
            }
            return false;
        };
        if (linear.Suits()) {
            linearRowsInPairs(rowBegin, rowEnd, sameAsPrevious);
            return;
        }
        for (int j = rowBegin; j < rowEnd; ++j) {
            TColor32* target = dst.Row(area.Top + j) + area.Left;
            const bool repeat = sameAsPrevious(j);
            // The source rows of the row after next are fetched while this one is made.
            const int ahead = j + kPrefetchRows;
            if (prefetch && ahead < rowEnd && my.index0[ahead] != my.index0[ahead - 1]) {
                PrefetchSpan(src.Row(my.index0[ahead]), spanBegin, spanEnd);
                if (how.Filter == TStretchFilter::Linear)
                    PrefetchSpan(src.Row(my.index1[ahead]), spanBegin, spanEnd);
            }
            if (opaque && repeat) {
                std::memcpy(target, dst.Row(area.Top + j - 1) + area.Left, static_cast<size_t>(width) * sizeof(TColor32));
                continue;
            }
            TColor32* out = opaque ? target : line.data();
            if (!repeat) {
                switch (how.Filter) {
                case TStretchFilter::Nearest:
                    SampleRowNearest(src, mx, my.index0[j], out);
                    break;
                case TStretchFilter::Linear:
                    SampleRowLinear(src, mx, my.index0[j], my.index1[j], my.weight[j], out);
                    break;
                case TStretchFilter::Cubic: {
                    const float* rows[4];
                    float wy[4];
                    const int* needed = &my.taps[static_cast<size_t>(j) * 4];
                    for (int k = 0; k < 4; ++k) {
                        wy[k] = my.coeffs[static_cast<size_t>(j) * 4 + k];
                        rows[k] = cubicRow(needed[k], needed);
                    }
                    CubicVertical(rows, wy, width, out);
                    break;
                }
                }
            }
            if (!opaque)
                BlendRow(line.data(), target, width, how.MasterAlpha);
        }
    });
}

} // namespace tessaria
