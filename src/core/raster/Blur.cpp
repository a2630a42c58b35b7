#include "raster/Blur.h"

#include "common/Cpu.h"
#include "common/Parallel.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaria {

namespace {
// The pixels the blur works on: `channels` bytes a pixel (3 for colour, 1 for a grey plane),
// rows `stride` bytes apart.
struct TPlane {
    uint8_t* Data = nullptr;
    int Width = 0, Height = 0, Channels = 3;
    size_t Stride = 0;
    uint8_t* Row(int y) const { return Data + static_cast<size_t>(y) * Stride; }
};

TPlane PlaneOf(TWorkBitmap& bmp) { return TPlane{bmp.Bytes().data(), bmp.Width(), bmp.Height(), 3, bmp.Stride()}; }

// One pixel by the rule, with the safe fallback where the rule would leave the picture.
inline void BlurPixel(const uint8_t* U, const uint8_t* D, uint8_t* row, int x, int d, int W, int C)
{
    const int l = x - d >= 0 ? x - d : x;
    int r = x + d < W ? x + d : W - x;
    if (r >= W || r < 0)
        r = x;
    for (int c = 0; c < C; ++c)
        row[C * x + c] = static_cast<uint8_t>((U[C * l + c] + D[C * l + c] + U[C * r + c] + D[C * r + c]) >> 2);
}

// row[i] = (U[i - off] + D[i - off] + U[i + off] + D[i + off]) >> 2 for i in [begin, end), where
// row is neither U nor D.
void BlurBytesPlain(uint8_t* row, const uint8_t* U, const uint8_t* D, int off, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        row[i] = static_cast<uint8_t>((U[i - off] + D[i - off] + U[i + off] + D[i + off]) >> 2);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two bytes per step in 16-bit lanes (the sum of four bytes fits); exact.
__attribute__((target("avx2"))) int BlurBytesAvx2(uint8_t* row, const uint8_t* U, const uint8_t* D, int off, int begin,
                                                  int end)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = begin;
    for (; i + 32 <= end; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(U + i - off));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(D + i - off));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(U + i + off));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(D + i + off));
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)),
                             _mm256_add_epi16(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(e, zero))),
            2);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)),
                             _mm256_add_epi16(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(e, zero))),
            2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Sixty-four bytes per step, the same arithmetic in 512-bit registers.
__attribute__((target("avx512f,avx512bw"))) int BlurBytesAvx512(uint8_t* row, const uint8_t* U, const uint8_t* D,
                                                               int off, int begin, int end)
{
    const __m512i zero = _mm512_setzero_si512();
    int i = begin;
    for (; i + 64 <= end; i += 64) {
        const __m512i a = _mm512_loadu_si512(U + i - off);
        const __m512i b = _mm512_loadu_si512(D + i - off);
        const __m512i c = _mm512_loadu_si512(U + i + off);
        const __m512i e = _mm512_loadu_si512(D + i + off);
        const __m512i lo = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero)),
                             _mm512_add_epi16(_mm512_unpacklo_epi8(c, zero), _mm512_unpacklo_epi8(e, zero))),
            2);
        const __m512i hi = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero)),
                             _mm512_add_epi16(_mm512_unpackhi_epi8(c, zero), _mm512_unpackhi_epi8(e, zero))),
            2);
        _mm512_storeu_si512(row + i, _mm512_packus_epi16(lo, hi));
    }
    return i;
}
#endif

void BlurBytes(uint8_t* row, const uint8_t* U, const uint8_t* D, int off, int begin, int end)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseAvx512())
        begin = BlurBytesAvx512(row, U, D, off, begin, end);
    if (UseAvx2())
        begin = BlurBytesAvx2(row, U, D, off, begin, end);
#endif
    BlurBytesPlain(row, U, D, off, begin, end);
}

// Row y of one pass. `below` stands in for the lower row the rule reads when given.
void BlurRow(const TPlane& bmp, int y, int d, const uint8_t* below)
{
    const int W = bmp.Width, H = bmp.Height, C = bmp.Channels;
    const int u = y - d >= 0 ? y - d : y;
    int dn = y + d < H ? y + d : H - y;
    if (dn >= H || dn < 0)
        dn = y;
    const uint8_t* U = bmp.Row(u);
    const uint8_t* D = below ? below : bmp.Row(dn);
    uint8_t* row = bmp.Row(y);
    if (u == y || dn == y || d < 0) {
        // The row reads itself: strictly in order, pixel by pixel.
        for (int x = 0; x < W; ++x)
            BlurPixel(U, D, row, x, d, W, C);
        return;
    }
    // The row reads only other rows, so its interior is one straight loop over bytes
    // (columns d .. W - d - 1 have both neighbours inside).
    const int first = std::min(d, W), last = std::max(first, W - d);
    for (int x = 0; x < first; ++x)
        BlurPixel(U, D, row, x, d, W, C);
    BlurBytes(row, U, D, C * d, C * first, C * last);
    for (int x = last; x < W; ++x)
        BlurPixel(U, D, row, x, d, W, C);
}

void SplitBlurPlane(const TPlane& bmp, int d)
{
    if (d == 0)
        return;
    for (int y = 0; y < bmp.Height; ++y)
        BlurRow(bmp, y, d, nullptr);
}
} // namespace

void SplitBlur(TWorkBitmap& bmp, int d) { SplitBlurPlane(PlaneOf(bmp), d); }

namespace {
// Many passes of the blur at once, giving exactly the bytes of one pass after another.
// Row y of pass q reads row y - d as pass q left it and row y + d as pass q - 1 left it, so
// pass q may do row y once pass q - 1 has done rows 0 .. y + d; then nothing still needs the
// old row y either. The last d rows read rows H - y (1 .. d) as their own pass left them, which
// later passes overwrite early: each pass keeps a copy of those rows for its end.
// Passes go in groups that sweep down the picture together a few rows apart (the rows they
// share stay in the cache); groups are taken in order by the pool's threads, each waiting
// for the group before it where it must.
void PipelinedBlur(const TPlane& bmp, int passes, int d)
{
    const int H = bmp.Height;
    const size_t stride = bmp.Stride;
    const int lag = d + 1;
    const int perGroup = 16;
    const int groups = (passes + perGroup - 1) / perGroup;
    std::vector<uint8_t> topRows(static_cast<size_t>(passes) * d * stride);
    auto top = [&](int pass, int r) { return topRows.data() + (static_cast<size_t>(pass) * d + (r - 1)) * stride; };
    std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[static_cast<size_t>(passes)]);
    for (int q = 0; q < passes; ++q)
        done[q].store(0, std::memory_order_relaxed);
    std::atomic<int> nextGroup{0};
    auto waitFor = [&](int pass, int rows) {
        for (int spins = 0; done[pass].load(std::memory_order_acquire) < rows; ++spins) {
            if (spins < 64)
                Pause();
            else
                std::this_thread::yield();
        }
    };
    auto runGroup = [&](int g) {
        const int first = g * perGroup, count = std::min(perGroup, passes - first);
        for (int t = 0; t < H + (count - 1) * lag; ++t) {
            for (int k = 0; k < count; ++k) {
                const int y = t - k * lag;
                if (y < 0 || y >= H)
                    continue;
                const int q = first + k;
                if (k == 0 && q > 0)
                    waitFor(q - 1, std::min(H, y + d + 1));
                const uint8_t* below = y + d >= H ? top(q, H - y) : nullptr;
                BlurRow(bmp, y, d, below);
                if (y >= 1 && y <= d)
                    std::memcpy(top(q, y), bmp.Row(y), stride);
                done[q].store(y + 1, std::memory_order_release);
            }
        }
    };
    ParallelFor(2, 1, [&](int, int) {
        for (int g; (g = nextGroup.fetch_add(1)) < groups;)
            runGroup(g);
    });
}

void RepeatPlane(const TPlane& bmp, int n)
{
    const int passes = n + 1, d = 3;
    if (passes <= 0)
        return;
    // Small pictures (where the last rows' partners are not the first few) go pass by pass.
    if (bmp.Height < 4 * d + 8 || bmp.Width < 1) {
        for (int i = 0; i < passes; ++i)
            SplitBlurPlane(bmp, d);
        return;
    }
    PipelinedBlur(bmp, passes, d);
}
} // namespace

void RepeatSplitBlur(TWorkBitmap& bmp, int n) { RepeatPlane(PlaneOf(bmp), n); }

void BlurBitmap(TBitmap32& bmp, int v)
{
    TWorkBitmap work = ToWorkBitmap(bmp);
    RepeatSplitBlur(work, RoundEven(v * (work.Width() / 800.0)));
    FromWorkBitmap(work, bmp);
}

void BlurGreyBitmap(TBitmap32& bmp, int v)
{
    const int W = bmp.Width(), H = bmp.Height();
    if (W <= 0 || H <= 0)
        return;
    // The three channels are alike, and the blur treats each on its own: one is blurred.
    std::vector<uint8_t, TPixelAllocator<uint8_t>> grey(static_cast<size_t>(W) * H);
    ParallelFor(H, RowsPerTask(W), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const TColor32* s = bmp.Row(y);
            uint8_t* d = grey.data() + static_cast<size_t>(y) * W;
            for (int x = 0; x < W; ++x)
                d[x] = static_cast<uint8_t>(s[x]);
        }
    });
    RepeatPlane(TPlane{grey.data(), W, H, 1, static_cast<size_t>(W)}, RoundEven(v * (W / 800.0)));
    ParallelFor(H, RowsPerTask(W), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* s = grey.data() + static_cast<size_t>(y) * W;
            TColor32* d = bmp.Row(y);
            for (int x = 0; x < W; ++x)
                d[x] = 0xFF000000u | (uint32_t(s[x]) * 0x010101u);
        }
    });
}

} // namespace tessaria
