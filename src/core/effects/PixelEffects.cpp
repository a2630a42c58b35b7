#include "effects/PixelEffects.h"

#include "common/Cpu.h"
#include "common/Parallel.h"
#include "raster/Random.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tessaria {

void ColorNoise(TWorkBitmap& bmp, int a)
{
    if (a <= 0)
        return;
    const int half = a / 2;
    for (int y = 0; y < bmp.Height(); ++y) {
        uint8_t* p = bmp.Row(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 3) {
            const int rb = Random(a), rg = Random(a), rr = Random(a);
            p[0] = static_cast<uint8_t>(ClampByte(p[0] + rb - half));
            p[1] = static_cast<uint8_t>(ClampByte(p[1] + rg - half));
            p[2] = static_cast<uint8_t>(ClampByte(p[2] + rr - half));
        }
    }
}

void MonoNoise(TWorkBitmap& bmp, int a)
{
    if (a <= 0)
        return;
    for (int y = 0; y < bmp.Height(); ++y) {
        uint8_t* p = bmp.Row(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 3) {
            const int r = Random(a) - a / 2;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(ClampByte(p[c] + r));
        }
    }
}

namespace {
// The grey of one pixel exactly as the rule computes it in double precision.
inline uint8_t GreyOf(const uint8_t* p)
{
    return static_cast<uint8_t>(ClampByte(RoundEven(0.30 * p[2] + 0.59 * p[1] + 0.11 * p[0])));
}
} // namespace

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels per step: 30 R + 59 G + 11 B by pmaddubsw, the quotient by 100 by a multiply
// (exact for sums up to 25500), rounded up past 50; exact halves go through GreyOf. Reads
// four bytes beyond the eighth pixel, so it stops where that would leave the row.
__attribute__((target("sse4.1"))) int GreyRowSse41(uint8_t* row, int width)
{
    const __m128i pick = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i weights = _mm_setr_epi8(11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0, 11, 59, 30, 0);
    const __m128i div = _mm_set1_epi16(5243), hundred = _mm_set1_epi16(100), fifty = _mm_set1_epi16(50);
    const __m128i spreadLo = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i spreadHi = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; 3 * (x + 8) + 4 <= 3 * width; x += 8) {
        uint8_t* p = row + 3 * x;
        const __m128i a = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pick), weights);
        const __m128i b =
            _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), pick), weights);
        const __m128i sum = _mm_hadd_epi16(a, b); // eight sums 0 .. 25500
        const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 3);
        const __m128i rest = _mm_sub_epi16(sum, _mm_mullo_epi16(q, hundred));
        const __m128i g = _mm_sub_epi16(q, _mm_cmpgt_epi16(rest, fifty));
        const int ties = _mm_movemask_epi8(_mm_cmpeq_epi16(rest, fifty));
        alignas(16) uint8_t exact[8];
        if (ties) // the double rule for the exact halves, read before the row is overwritten
            for (int k = 0; k < 8; ++k)
                if (ties & (1 << (2 * k)))
                    exact[k] = GreyOf(p + 3 * k);
        const __m128i bytes = _mm_packus_epi16(g, g);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(bytes, spreadLo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(bytes, spreadHi));
        if (ties)
            for (int k = 0; k < 8; ++k)
                if (ties & (1 << (2 * k)))
                    p[3 * k] = p[3 * k + 1] = p[3 * k + 2] = exact[k];
    }
    return x;
}
#endif

void ToGrayscale(TWorkBitmap& bmp)
{
    // The grey is 30 R + 59 G + 11 B hundredths rounded; unless those end in exactly 50 the
    // double-precision sum lies at least 0.01 from a rounding boundary, far beyond its error,
    // so the integer quotient gives the same byte. The exact halves (marked 0x100 in the table)
    // take the double path.
    static const auto table = [] {
        std::vector<uint16_t> t(30 * 255 + 59 * 255 + 11 * 255 + 1);
        for (uint32_t s = 0; s < t.size(); ++s) {
            const uint32_t q = s / 100, rest = s % 100;
            t[s] = rest == 50 ? 0x100 : static_cast<uint16_t>(q + (rest > 50));
        }
        return t;
    }();
    const uint16_t* grey = table.data();
    const bool vector = UseSse41();
    ParallelFor(bmp.Height(), RowsPerTask(bmp.Width()), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = bmp.Row(y);
            int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
            if (vector) {
                x = GreyRowSse41(p, bmp.Width());
                p += 3 * x;
            }
#endif
            for (; x < bmp.Width(); ++x, p += 3) {
                uint32_t g = grey[30u * p[2] + 59u * p[1] + 11u * p[0]];
                if (g > 255)
                    g = GreyOf(p);
                p[0] = p[1] = p[2] = static_cast<uint8_t>(g);
            }
        }
    });
}


void SprayPixels(TWorkBitmap& bmp, int a)
{
    const int W = bmp.Width(), H = bmp.Height();
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y) {
            const int r = Random(a);
            const int u = Random(2 * r);
            const int v = Random(2 * r);
            const int sx = x + r - u, sy = y + r - v;
            if (sx >= 0 && sx < W && sy >= 0 && sy < H)
                std::memcpy(bmp.Row(y) + 3 * x, bmp.Row(sy) + 3 * sx, 3);
        }
    }
}

void MosaicBlocks(TWorkBitmap& bmp, int n)
{
    if (n <= 1)
        return;
    const int W = bmp.Width(), H = bmp.Height();
    for (int by = 0; by < H; by += n) {
        // The block's top-left pixels are read from row `by` before any of it is overwritten.
        std::vector<uint8_t> tops(bmp.Row(by), bmp.Row(by) + bmp.Stride());
        for (int y = by; y < std::min(H, by + n); ++y) {
            uint8_t* row = bmp.Row(y);
            for (int x = 0; x < W; ++x)
                std::memcpy(row + 3 * x, tops.data() + 3 * (x - x % n), 3);
        }
    }
}

void WaveRows(TWorkBitmap& bmp, int a, int k, int style)
{
    const int W = bmp.Width(), H = bmp.Height();
    if (a <= 0 || H - 1 - 2 * a < a)
        return;
    const TWorkBitmap c = bmp;
    const double f = (3.14159265358979323846 / 2) / a;
    for (int y = H - 1 - 2 * a; y >= a; --y) {
        int o = 0;
        for (int x = 0; x < W; ++x) {
            const int ty = y + a + o;
            if (ty >= 0 && ty < H)
                std::memcpy(bmp.Row(ty) + 3 * x, c.Row(y) + 3 * x, 3);
            const double s = std::sin(f * x);
            switch (style) {
            case 1: o = RoundEven(a * s * std::cos(f * x)); break;
            case 2: o = RoundEven(a * s * std::sin(k * f * x)); break;
            default: o = RoundEven(a * s); break;
            }
        }
    }
}

void InvertChannels(TWorkBitmap& bmp)
{
    ParallelFor(bmp.Height(), RowsPerTask(bmp.Width()), [&](int begin, int end) {
        uint8_t* p = bmp.Row(begin);
        const size_t n = bmp.Stride() * static_cast<size_t>(end - begin);
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(255 - p[i]);
    });
}

void Colorize(TWorkBitmap& bmp, uint32_t win)
{
    const double rc = win & 0xFF, gc = (win >> 8) & 0xFF, bc = (win >> 16) & 0xFF;
    // The result depends only on R + G + B (0..765): one table per channel.
    uint8_t tr[766], tg[766], tb[766];
    for (int sum = 0; sum <= 765; ++sum) {
        const double m = sum / 765.0;
        tr[sum] = static_cast<uint8_t>(ClampByte(RoundEven(rc * m)));
        tg[sum] = static_cast<uint8_t>(ClampByte(RoundEven(gc * m)));
        tb[sum] = static_cast<uint8_t>(ClampByte(RoundEven(bc * m)));
    }
    // One table of the three output bytes (blue, green, red from the low byte up).
    uint32_t bgr[766];
    for (int sum = 0; sum <= 765; ++sum)
        bgr[sum] = uint32_t(tb[sum]) | (uint32_t(tg[sum]) << 8) | (uint32_t(tr[sum]) << 16);
    ParallelFor(bmp.Height(), RowsPerTask(bmp.Width()), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* p = bmp.Row(y);
            const int w = bmp.Width();
            int x = 0;
            // Four pixels (12 bytes) are read whole before any is written.
            for (; x + 4 <= w; x += 4, p += 12) {
                uint8_t in[12];
                std::memcpy(in, p, 12);
                uint32_t out[4];
                for (int k = 0; k < 4; ++k)
                    out[k] = bgr[in[3 * k] + in[3 * k + 1] + in[3 * k + 2]];
                const uint64_t lo = uint64_t(out[0]) | (uint64_t(out[1]) << 24) | (uint64_t(out[2] & 0xFFFF) << 48);
                const uint32_t hi = (out[2] >> 16) | (out[3] << 8);
                std::memcpy(p, &lo, 8);
                std::memcpy(p + 8, &hi, 4);
            }
            for (; x < w; ++x, p += 3) {
                const uint32_t c = bgr[p[0] + p[1] + p[2]];
                p[0] = static_cast<uint8_t>(c);
                p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c >> 16);
            }
        }
    });
}

namespace {
// Applies f(value, channel) to the red, green and blue bytes of every pixel (alpha kept), through
// one 256-entry table per channel.
// Tone rules that are arithmetic, for the vector path: per channel (blue, green, red)
// r = v + sign(k) * floor(|k| * t / 255), t = v ("scale": brightness, smooth balance) or
// t = |127 - v| with the sign turned by v < 128 ("contrast"), then clamped to 0..255. Exact for
// |k| <= 255 (the products fit 16 bits); C++ division of k * t by 255 truncates the same way.
// "Offset" (the fast balance): s = v + k; r = s inside (0, 255) ? s : s <= 0 ? 0 : v; then 255
// where r + k >= 255 (the rule tests the moved value again).
struct TToneArithmetic {
    enum TKind { Scale, Contrast, Offset } kind = Scale;
    int k[3] = {0, 0, 0}; // blue, green, red
    bool Fits() const { return std::abs(k[0]) <= 255 && std::abs(k[1]) <= 255 && std::abs(k[2]) <= 255; }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels per 256-bit register in 16-bit lanes; floor(x / 255) for x <= 65025 as
// (x * 32897) >> 23 (mulhi then a shift). Returns the pixels done.
__attribute__((target("avx2"))) size_t ToneRowAvx2(TColor32* row, size_t n, const TToneArithmetic& t)
{
    const __m256i absK = _mm256_setr_epi16(
        short(std::abs(t.k[0])), short(std::abs(t.k[1])), short(std::abs(t.k[2])), 0, short(std::abs(t.k[0])),
        short(std::abs(t.k[1])), short(std::abs(t.k[2])), 0, short(std::abs(t.k[0])), short(std::abs(t.k[1])),
        short(std::abs(t.k[2])), 0, short(std::abs(t.k[0])), short(std::abs(t.k[1])), short(std::abs(t.k[2])), 0);
    auto sgn = [](int v) { return short(v > 0 ? 1 : v < 0 ? -1 : 0); };
    const __m256i signK = _mm256_setr_epi16(sgn(t.k[0]), sgn(t.k[1]), sgn(t.k[2]), 0, sgn(t.k[0]), sgn(t.k[1]),
                                            sgn(t.k[2]), 0, sgn(t.k[0]), sgn(t.k[1]), sgn(t.k[2]), 0, sgn(t.k[0]),
                                            sgn(t.k[1]), sgn(t.k[2]), 0);
    const __m256i magic = _mm256_set1_epi16(short(32897)), c127 = _mm256_set1_epi16(127);
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255), c254 = _mm256_set1_epi16(254);
    const __m256i offset = _mm256_setr_epi16(short(t.k[0]), short(t.k[1]), short(t.k[2]), 0, short(t.k[0]),
                                             short(t.k[1]), short(t.k[2]), 0, short(t.k[0]), short(t.k[1]),
                                             short(t.k[2]), 0, short(t.k[0]), short(t.k[1]), short(t.k[2]), 0);
    const bool contrast = t.kind == TToneArithmetic::Contrast;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            // Pixels i..i+1 and i+4..i+5 (low halves), i+2..i+3 and i+6..i+7 (high halves).
            const __m256i v = h ? _mm256_unpackhi_epi8(px, zero) : _mm256_unpacklo_epi8(px, zero);
            if (t.kind == TToneArithmetic::Offset) { // alpha lanes: offset 0 keeps every value
                const __m256i sum = _mm256_add_epi16(v, offset);
                const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(sum, zero), _mm256_cmpgt_epi16(c255, sum));
                __m256i r = _mm256_blendv_epi8(_mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(1), sum), v),
                                               sum, inside);
                r = _mm256_blendv_epi8(r, c255, _mm256_cmpgt_epi16(_mm256_add_epi16(r, offset), c254));
                half[h] = r;
                continue;
            }
            const __m256i base = contrast ? _mm256_abs_epi16(_mm256_sub_epi16(v, c127)) : v;
            const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(base, absK), magic), 7);
            __m256i d = _mm256_sign_epi16(q, signK); // alpha lanes: 0
            if (contrast) // away from the middle: down below 127, up above (at 127, d is 0)
                d = _mm256_sign_epi16(d, _mm256_sub_epi16(_mm256_cmpgt_epi16(c127, v), _mm256_cmpgt_epi16(v, c127)));
            half[h] = _mm256_add_epi16(v, d);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_packus_epi16(half[0], half[1]));
    }
    return i;
}
#endif

template <typename F>
void EachComponent(TBitmap32& bmp, F f, const TToneArithmetic* arithmetic = nullptr)
{
#if defined(__x86_64__) && defined(__GNUC__)
    const bool vector = arithmetic && arithmetic->Fits() && UseAvx2();
#else
    const bool vector = false;
#endif
    // Byte tables (768 bytes in all) keep the lookups clear of the stores' cache lines.
    alignas(64) uint8_t tr[256], tg[256], tb[256];
    for (int v = 0; v < 256; ++v) {
        tr[v] = static_cast<uint8_t>(f(v, 0));
        tg[v] = static_cast<uint8_t>(f(v, 1));
        tb[v] = static_cast<uint8_t>(f(v, 2));
    }
    ParallelFor(bmp.Height(), RowsPerTask(bmp.Width()), [&](int begin, int end) {
        TColor32* row = bmp.Row(begin);
        const size_t n = static_cast<size_t>(bmp.Width()) * static_cast<size_t>(end - begin);
        size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (vector)
            i = ToneRowAvx2(row, n, *arithmetic);
#endif
        for (; i < n; ++i) {
            const TColor32 p = row[i];
            row[i] = (p & 0xFF000000u) | (uint32_t(tr[(p >> 16) & 0xFF]) << 16) | (uint32_t(tg[(p >> 8) & 0xFF]) << 8) |
                     tb[p & 0xFF];
        }
    });
}
} // namespace

void AdjustContrast(TBitmap32& bmp, int a)
{
    if (a == 0)
        return;
    const TToneArithmetic arithmetic{TToneArithmetic::Contrast, {a, a, a}};
    EachComponent(
        bmp,
        [a](int v, int) {
            const int d = a * std::abs(127 - v) / 255;
            return v < 128 ? ClampByte(v - d) : ClampByte(v + d);
        },
        &arithmetic);
}

void AdjustBrightness(TBitmap32& bmp, int a)
{
    if (a == 0)
        return;
    const TToneArithmetic arithmetic{TToneArithmetic::Scale, {a, a, a}};
    EachComponent(bmp, [a](int v, int) { return ClampByte(v + a * v / 255); }, &arithmetic);
}

void BalanceSmooth(TBitmap32& bmp, int r, int g, int b)
{
    if (r == 0 && g == 0 && b == 0)
        return;
    const int o[3] = {r, g, b};
    const TToneArithmetic arithmetic{TToneArithmetic::Scale, {2 * b, 2 * g, 2 * r}};
    EachComponent(bmp, [&o](int v, int c) { return ClampByte(v + v * (2 * o[c]) / 255); }, &arithmetic);
}

void BalanceFast(TBitmap32& bmp, int r, int g, int b)
{
    if (r == 0 && g == 0 && b == 0)
        return;
    const int o[3] = {r, g, b};
    const TToneArithmetic arithmetic{TToneArithmetic::Offset, {b, g, r}};
    EachComponent(
        bmp,
        [&o](int v, int c) {
            const int off = o[c];
            if (v + off > 0 && v + off < 255)
                v += off;
            else if (v + off <= 0)
                v = 0;
            if (v + off >= 255)
                v = 255;
            return v;
        },
        &arithmetic);
}

void ApplyEffectToTarget(TDocument& doc, const std::function<void(TWorkBitmap&)>& routine)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    TBitmap32& target = layer ? layer->Bitmap : doc.Canvas;
    TWorkBitmap work = ToWorkBitmap(target);
    // A layer keeps its alpha: set aside byte by byte, and put back over whatever the routine did.
    std::vector<uint8_t> alphaKeep;
    if (layer) {
        const auto px = std::as_const(target).Pixels();
        alphaKeep.resize(px.size());
        for (size_t i = 0; i < px.size(); ++i)
            alphaKeep[i] = static_cast<uint8_t>(px[i] >> 24);
    }
    routine(work);
    FromWorkBitmap(work, target);
    if (layer) {
        const auto px = target.Pixels();
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = (px[i] & 0x00FFFFFFu) | (uint32_t(alphaKeep[i]) << 24);
    }
    doc.Changed();
}

} // namespace tessaria
