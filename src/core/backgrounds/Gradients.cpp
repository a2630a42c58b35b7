/*
 * Paints two-colour ramps into bitmaps in two independent ways. For the numbered background kinds,
 * a 256-entry palette is built from the two colours, a small pattern is filled by turning each
 * pixel position into a palette index, and that pattern is stretched bilinearly over the canvas.
 * The plain across and down ramps skip palette and pattern and compute their colours straight from
 * the pixel position. Colours come in as words with red in the lowest byte, and no state is kept
 * between calls.
 */
#include "backgrounds/Gradients.h"

#include "raster/Rounding.h"
#include "raster/Sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tessaria {

namespace {

// A coordinate on a 362-pixel axis mirrored about its two middle pixels.
int Mirrored(int p) { return p <= 180 ? 180 - p : p - 181; }

// Distance from the origin, rounded to a whole palette index. The far corner of a 181-pixel
// quarter, (180, 180), gives 254.56 and so 255, which lets the corner reach the last entry.
int Radial(int dx, int dy) { return RoundEven(std::sqrt(double(dx) * dx + double(dy) * dy)); }

struct PatternSize {
    int w, h;
};

PatternSize SizeOf(int kind)
{
    // Indexed by kind and tied to the formulas in GradientIndex: each size keeps its formula
    // within 0..255. Kind 18, for example, is 129 wide, so 255 - x - y bottoms out at 255 - 128 -
    // 127 = 0. Change a size and its formula together.
    static const PatternSize sizes[kGradientKinds] = {
        {2, 2},     {362, 362}, {362, 181}, {362, 181}, {181, 362}, {181, 362}, {181, 181}, {181, 181},
        {181, 181}, {181, 181}, {256, 1},   {1, 256},   {1, 512},   {512, 1},   {128, 129}, {128, 129},
        {256, 256}, {256, 256}, {129, 256}, {129, 256}, {256, 129}, {256, 129}, {256, 256}, {256, 256}};
    return sizes[kind];
}

// With t = 0 this gives the start colour exactly. The callers pass position / length, which stays
// below 1, so the end colour is approached but not reached by t: from 0 to 200 over 4 pixels the
// last one is 150.
void ChannelLerp(uint32_t startWin, uint32_t endWin, double t, uint8_t out[3])
{
    for (int c = 0; c < 3; ++c) {
        const int s = int((startWin >> (8 * c)) & 0xFF), e = int((endWin >> (8 * c)) & 0xFF);
        out[c] = static_cast<uint8_t>(ClampByte(s - RoundEven(t * (s - e))));
    }
}

} // namespace

TGradientPalette GradientPalette(uint32_t startWin, uint32_t endWin)
{
    TGradientPalette p{};
    const int sr = startWin & 0xFF, sg = (startWin >> 8) & 0xFF, sb = (startWin >> 16) & 0xFF;
    const int er = endWin & 0xFF, eg = (endWin >> 8) & 0xFF, eb = (endWin >> 16) & 0xFF;
    // Multiplying before dividing makes entry 0 the exact start and entry 255 the exact end.
    // Division truncates toward zero, so falling channels also lean to the start: 200 to 100 at i
    // = 128 is 200 - 50 = 150.
    for (int i = 0; i < 256; ++i)
        p[static_cast<size_t>(i)] = Color32(static_cast<uint32_t>(sr + i * (er - sr) / 255),
                                            static_cast<uint32_t>(sg + i * (eg - sg) / 255),
                                            static_cast<uint32_t>(sb + i * (eb - sb) / 255));
    return p;
}

int GradientIndex(int kind, int x, int y)
{
    switch (kind) {
    case 1: return Radial(Mirrored(x), Mirrored(y));
    case 2: return Radial(Mirrored(x), y);
    case 3: return Radial(Mirrored(x), 180 - y);
    case 4: return Radial(x, Mirrored(y));
    case 5: return Radial(180 - x, Mirrored(y));
    case 6: return Radial(x, y);
    case 7: return Radial(180 - x, y);
    case 8: return Radial(x, 180 - y);
    case 9: return Radial(180 - x, 180 - y);
    case 10: return x;
    case 11: return y;
    // Rows 255 and 256 both give 0, so the start colour lies in the middle and the end colour at
    // both outer edges.
    case 12: return y <= 255 ? 255 - y : y - 256;
    case 13: return x <= 255 ? 255 - x : x - 256;
    case 14: return x + y;
    case 15: return 127 - x + y;
    case 16: return x + y < 255 ? 255 - (x + y) : x + y - 255;
    case 17: return std::abs(x - y);
    case 18: return y <= 127 ? 255 - x - y : y - x;
    case 19: return y <= 127 ? 127 + x - y : x + y - 128;
    case 20: return x <= 127 ? 255 - x - y : x - y;
    case 21: return x <= 127 ? 127 - x + y : x + y - 128;
    // Four quadrants meet at the centre with index 1 and rise to 255 in all four corners.
    case 22:
        if (y <= 127)
            return x <= 127 ? 255 - x - y : x - y;
        return x <= 127 ? y - x : x + y - 255;
    // Highest at the middle of the top and bottom edges, lowest at the middle of the left and
    // right edges; corners and centre lie near 128.
    case 23:
        if (y <= 127)
            return x <= 127 ? 128 + x - y : 383 - x - y;
        return x <= 127 ? x + y - 128 : 128 + y - x;
    default: return 0;
    }
}

TBitmap32 GradientPattern(int kind, const TGradientPalette& palette)
{
    if (kind < 0 || kind >= kGradientKinds)
        return {};
    // A checker of the two end colours, which GradientIndex has no formula for; the blend between
    // them comes only from the later stretch.
    if (kind == 0) {
        TBitmap32 p(2, 2);
        p.SetPixel(0, 0, palette[0]);
        p.SetPixel(1, 1, palette[0]);
        p.SetPixel(1, 0, palette[255]);
        p.SetPixel(0, 1, palette[255]);
        return p;
    }
    const PatternSize s = SizeOf(kind);
    TBitmap32 p;
    // Skipping initialization is fine because the loops below write every pixel.
    p.SetSizeUninitialized(s.w, s.h);
    for (int y = 0; y < s.h; ++y) {
        TColor32* row = p.Row(y);
        for (int x = 0; x < s.w; ++x)
            row[x] = palette[static_cast<size_t>(ClampByte(GradientIndex(kind, x, y)))];
    }
    return p;
}

bool RenderBackgroundGradient(TBitmap32& canvas, int kind, uint32_t startWin, uint32_t endWin)
{
    if (kind < 0 || kind >= kGradientKinds || canvas.Empty())
        return false;
    const TBitmap32 pattern = GradientPattern(kind, GradientPalette(startWin, endWin));
    // Corner-aligned linear stretch: the pattern's first and last pixel centres land on the
    // canvas's first and last pixel centres, so the edges show the ramp's end colours exactly.
    auto axis = [](int src, int dst, std::vector<int>& i0, std::vector<int>& i1, std::vector<uint32_t>& w) {
        i0.resize(static_cast<size_t>(dst));
        i1.resize(static_cast<size_t>(dst));
        w.resize(static_cast<size_t>(dst));
        for (int d = 0; d < dst; ++d) {
            // A one-pixel canvas axis takes the first pattern pixel, which also avoids dividing by
            // zero.
            const double u = dst > 1 ? double(d) * (src - 1) / (dst - 1) : 0.0;
            // Position in 1/256 steps: the high part picks the pixel, the low 8 bits weight its
            // right or lower neighbour. With 256 pattern pixels over 1001, d = 1 gives u = 0.255,
            // f = 65, so pixel 0 with weight 65.
            const auto f = static_cast<int64_t>(std::floor(u * 256.0 + 0.5));
            const int whole = static_cast<int>(f >> 8);
            w[static_cast<size_t>(d)] = static_cast<uint32_t>(f - int64_t(whole) * 256);
            i0[static_cast<size_t>(d)] = std::min(whole, src - 1);
            // At the far end whole + 1 would lie past the pattern, so both indices settle on the
            // last pixel.
            i1[static_cast<size_t>(d)] = std::min(whole + 1, src - 1);
        }
    };
    std::vector<int> x0, x1, y0, y1;
    std::vector<uint32_t> wx, wy;
    axis(pattern.Width(), canvas.Width(), x0, x1, wx);
    axis(pattern.Height(), canvas.Height(), y0, y1, wy);
    // Each pattern row is stretched across once; canvas rows blend two such rows.
    const size_t W = static_cast<size_t>(canvas.Width());
    std::vector<uint64_t> h0(W), h1(W);
    // Numbers of the pattern rows now held in h0 and h1; -1 matches no row and forces the first
    // stretch.
    int c0 = -1, c1 = -1;
    auto horizontal = [&](int r, std::vector<uint64_t>& h) {
        const TColor32* row = pattern.Row(r);
        for (size_t x = 0; x < W; ++x)
            h[x] = HorizontalLerp(row[x0[x]], row[x1[x]], wx[x]);
    };
    for (int y = 0; y < canvas.Height(); ++y) {
        const int a = y0[static_cast<size_t>(y)], b = y1[static_cast<size_t>(y)];
        const uint32_t v = wy[static_cast<size_t>(y)];
        TColor32* out = canvas.Row(y);
        // Equal upper row and weight imply an equal lower row, so the result is the same. Patterns
        // one pixel high are blended just once this way.
        if (y > 0 && a == y0[static_cast<size_t>(y - 1)] && v == wy[static_cast<size_t>(y - 1)]) {
            std::copy(canvas.Row(y - 1), canvas.Row(y - 1) + canvas.Width(), out);
            continue;
        }
        if (a != c0) {
            // Moving down, the old lower row often becomes the upper one and is swapped in rather
            // than stretched again. Settling a before b matters, since loading b first would
            // overwrite that row.
            if (a == c1) {
                std::swap(h0, h1);
                std::swap(c0, c1);
            } else {
                horizontal(a, h0);
                c0 = a;
            }
        }
        if (b != c1) {
            horizontal(b, h1);
            c1 = b;
        }
        for (size_t x = 0; x < W; ++x)
            out[x] = VerticalLerp(h0[x], h1[x], v);
    }
    return true;
}

void Gradient(uint32_t startWin, uint32_t endWin, TBitmap32& bitmap)
{
    const int w = bitmap.Width();
    if (bitmap.Empty())
        return;
    std::vector<TColor32> row(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        uint8_t c[3];
        ChannelLerp(startWin, endWin, double(x) / w, c);
        row[static_cast<size_t>(x)] = Color32(c[0], c[1], c[2]);
    }
    for (int y = 0; y < bitmap.Height(); ++y)
        std::copy(row.begin(), row.end(), bitmap.Row(y));
}

void GradientDown(uint32_t startWin, uint32_t endWin, TBitmap32& bitmap)
{
    const int h = bitmap.Height();
    for (int y = 0; y < h; ++y) {
        uint8_t c[3];
        ChannelLerp(startWin, endWin, double(y) / h, c);
        std::fill(bitmap.Row(y), bitmap.Row(y) + bitmap.Width(), Color32(c[0], c[1], c[2]));
    }
}

} // namespace tessaria
