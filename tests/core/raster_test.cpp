// Raster layer: every fast loop is checked against a plain version of its rule.
#include "SimdUtil.h"
#include "TestUtil.h"
#include "raster/Bitmap32.h"
#include "raster/Blend.h"
#include "raster/Draw.h"
#include "raster/Orient.h"
#include "raster/Random.h"
#include "raster/Rounding.h"
#include "raster/Sampling.h"
#include "raster/Transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <utility>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;

namespace ref {

// The cubic rule for one output row, all sixteen taps per pixel in one go.
void CubicRow(const TBitmap32& src, const AxisMap& mx, const AxisMap& my, int j, TColor32* out)
{
    const TColor32* rows[4];
    float wy[4];
    for (int k = 0; k < 4; ++k) {
        // Taps and weights lie in flat arrays, four to each output position, so row j owns entries
        // j * 4 to j * 4 + 3. Row 2, for instance, uses entries 8 to 11.
        rows[k] = src.Row(my.taps[j * 4 + k]);
        wy[k] = my.coeffs[j * 4 + k];
    }
    const int n = static_cast<int>(mx.index0.size());
    for (int i = 0; i < n; ++i) {
        // Sums run across each source row first and then down the four rows. Float addition rounds
        // at every step, so another order could change the last bits, and the caller compares for
        // exact equality.
        float acc[4] = {0, 0, 0, 0};
        for (int ky = 0; ky < 4; ++ky) {
            float h[4] = {0, 0, 0, 0};
            for (int kx = 0; kx < 4; ++kx) {
                const TColor32 c = rows[ky][mx.taps[i * 4 + kx]];
                const float w = mx.coeffs[i * 4 + kx];
                h[0] += w * static_cast<float>(c & 0xFF);
                h[1] += w * static_cast<float>((c >> 8) & 0xFF);
                h[2] += w * static_cast<float>((c >> 16) & 0xFF);
                h[3] += w * static_cast<float>(c >> 24);
            }
            for (int ch = 0; ch < 4; ++ch)
                acc[ch] += wy[ky] * h[ch];
        }
        TColor32 o = 0;
        // Cubic weights can push a sum below 0 or above 255. Clamping before the shift keeps such
        // a channel from spilling into its neighbours.
        for (int ch = 0; ch < 4; ++ch)
            o |= static_cast<TColor32>(ClampByte(RoundEven(acc[ch]))) << (8 * ch);
        out[i] = o;
    }
}

// Rounds x * y / 255 to the nearest integer: D(200, 128) is 25600 / 255 = 100.39, so 100. Since
// 255 is odd the quotient never ends in exactly .5, and the tie rule of RoundEven plays no part
// here.
uint32_t D(uint32_t x, uint32_t y) { return static_cast<uint32_t>(RoundEven(x * y / 255.0)); }

// The blend rule for one pixel. Source alpha is scaled by the master alpha m first, and that
// single product then decides between keeping, copying and mixing.
TColor32 Blend(TColor32 s, TColor32 d, uint32_t m)
{
    // With m = 200 and a source alpha of 128 this gives 100. With m = 1, source alphas up to 127
    // round to 0 and leave the destination alone, while 128 rounds to 1.
    const uint32_t a = D(m, s >> 24);
    if (a == 0)
        return d;
    // Reached only when both m and the source alpha are 255, as 255 * 254 already gives 254. The
    // whole source pixel replaces the destination, alpha included, whereas the mixing below keeps
    // the destination's alpha.
    if (a == 255)
        return s;
    TColor32 out = d & 0xFF000000u;
    // The two products are rounded separately, as the rule demands. Their sum cannot pass 255,
    // because at full channels they come to a + (255 - a), so no carry reaches the next channel.
    for (int sh = 0; sh < 24; sh += 8)
        out |= (D(a, (s >> sh) & 0xFF) + D(255 - a, (d >> sh) & 0xFF)) << sh;
    return out;
}

// Opaque mode stores the sample as it is, with its alpha, and ignores MasterAlpha. Any other mode
// goes through Blend.
TColor32 Combine(TColor32 s, TColor32 d, const TBitmap32& src)
{
    return src.DrawMode == TDrawMode::Opaque ? s : Blend(s, d, src.MasterAlpha);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Samples between four pixels in 8-bit fixed point. u and v count from pixel centres, so 0 is the
// middle of the first pixel and callers subtract 0.5 beforehand. The limits il, it, ir and ib are
// inclusive.
TColor32 Bilinear(const TBitmap32& src, double u, double v, int il, int it, int ir, int ib)
{
    // Positions are rounded to 1/256 of a pixel, halves upwards: u = 2.3 gives 588.8, hence 589,
    // which is pixel 2 with weight 77.
    const auto fu = static_cast<int64_t>(std::floor(u * 256.0 + 0.5));
    const auto fv = static_cast<int64_t>(std::floor(v * 256.0 + 0.5));
    // The double remainder makes this a floor division. For u = -0.5, fu is -128, the remainder
    // becomes 128 and the pixel -1, with weight 128. Plain division would cut towards zero and
    // give pixel 0 with a negative weight.
    const int64_t xu = (fu - ((fu % 256) + 256) % 256) / 256, yv = (fv - ((fv % 256) + 256) % 256) / 256;
    const int wx = static_cast<int>(fu - xu * 256), wy = static_cast<int>(fv - yv * 256);
    // Only the indices are clamped, after the weights are fixed. Beyond an edge both neighbours
    // become the edge pixel, so the border colour simply continues.
    const int x0 = Clamp(int(xu), il, ir), x1 = Clamp(int(xu) + 1, il, ir);
    const int y0 = Clamp(int(yv), it, ib), y1 = Clamp(int(yv) + 1, it, ib);
    TColor32 out = 0;
    // Alpha is interpolated like the colour channels, and colours are not weighted by it.
    for (int sh = 0; sh < 32; sh += 8) {
        auto c = [&](int x, int y) { return int((src.Pixel(x, y) >> sh) & 0xFF); };
        // Two passes with weights summing to 256 scale the result by 65536. The largest value, 255
        // * 65536 + 32768, fits an int, and adding 32768 rounds the final shift to nearest.
        const int top = c(x0, y0) * (256 - wx) + c(x1, y0) * wx;
        const int bot = c(x0, y1) * (256 - wx) + c(x1, y1) * wx;
        out |= static_cast<TColor32>((top * (256 - wy) + bot * wy + 32768) >> 16) << sh;
    }
    return out;
}

// Stretch drawing written pixel by pixel straight from the documented conventions.
void Stretch(TBitmap32& dst, const TDoubleRect& r, const TRect& clip, const TBitmap32& src)
{
    const int sw = src.Width(), sh = src.Height();
    const double dw = r.Right - r.Left, dh = r.Bottom - r.Top;
    for (int y = 0; y < dst.Height(); ++y) {
        for (int x = 0; x < dst.Width(); ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Left and top edges count as inside, right and bottom ones do not, so adjoining
            // rectangles never share a pixel. An empty or inverted rectangle contains no centre,
            // which means the divisions by dw and dh below are not reached for it.
            if (!(cx >= r.Left && cx < r.Right && cy >= r.Top && cy < r.Bottom))
                continue;
            if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom)
                continue;
            TColor32 s;
            if (src.StretchFilter == TStretchFilter::Nearest) {
                // The clamp matters when a centre just inside the right edge is scaled and the
                // product rounds up to sw, one past the last column.
                const int ix = Clamp(int(std::floor((cx - r.Left) * (sw / dw))), 0, sw - 1);
                const int iy = Clamp(int(std::floor((cy - r.Top) * (sh / dh))), 0, sh - 1);
                s = src.Pixel(ix, iy);
            } else {
                // Subtracting 0.5 turns edge-based coordinates into centre-based ones. Enlarging 5
                // pixels to 10 puts the first centre at 0.5 * 0.5 - 0.5 = -0.25, which the edge
                // clamp in Bilinear takes care of.
                s = Bilinear(src, (cx - r.Left) * (sw / dw) - 0.5, (cy - r.Top) * (sh / dh) - 0.5, 0, 0, sw - 1, sh - 1);
            }
            dst.SetPixel(x, y, Combine(s, dst.Pixel(x, y), src));
        }
    }
}

// Transform drawing: the source point of each destination centre is found by solving the
// forward mapping (Cramer's rule on the affine matrix), not by the code's own inverse.
// Pixels whose source point lies within rounding noise of a pixel boundary may go either way;
// they are marked in `ambiguous` and not compared.
void AffineDraw(TBitmap32& dst, const TBitmap32& src, const TAffineTransformation& t, std::vector<bool>& ambiguous)
{
    // One flag per destination pixel in row order, so an index into dst.Bits() also serves here.
    // The old contents are dropped on each call.
    ambiguous.assign(static_cast<size_t>(dst.Width()) * dst.Height(), false);
    // True when a lies within 1e-7 steps of a multiple of step, from either side: the fraction is
    // close to 0 just above a multiple and close to 1 just below.
    auto nearInt = [](double a, double step) {
        const double f = a / step - std::floor(a / step);
        return f < 1e-7 || f > 1 - 1e-7;
    };
    const TMatrix3& m = t.Matrix();
    // The matrix must be invertible, as u and v are divided by this determinant without a check.
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
            // Taking off the translation first leaves a plain two by two system for u and v.
            const double px = x + 0.5 - m[0][2], py = y + 0.5 - m[1][2];
            const double u = (px * m[1][1] - m[0][1] * py) / det;
            const double v = (m[0][0] * py - m[1][0] * px) / det;
            // Nearest sampling changes its result at whole pixels, the linear filter at each 1/256
            // step where its weight moves on.
            const double step = src.StretchFilter == TStretchFilter::Nearest ? 1.0 : 1.0 / 256;
            // Bilinear receives u - 0.5 and floors it after adding half a step, so its switching
            // points are where u - 0.5 + 0.5 / 256 is a multiple of 1/256. The shift lines nearInt
            // up with them.
            const double shift = src.StretchFilter == TStretchFilter::Nearest ? 0.0 : 0.5 / 256 - 0.5;
            // The whole-pixel checks apply to both filters, since they also cover the source
            // borders at 0 and Width(). This has to come before the inside test: a point just
            // outside may be judged inside by the code under test.
            if (nearInt(u, 1.0) || nearInt(v, 1.0) || nearInt(u + shift, step) || nearInt(v + shift, step))
                ambiguous[static_cast<size_t>(y) * dst.Width() + x] = true;
            if (!(u >= 0 && u < src.Width() && v >= 0 && v < src.Height()))
                continue;
            TColor32 s = src.StretchFilter == TStretchFilter::Nearest
                             ? src.Pixel(int(std::floor(u)), int(std::floor(v)))
                             : Bilinear(src, u - 0.5, v - 0.5, 0, 0, src.Width() - 1, src.Height() - 1);
            dst.SetPixel(x, y, Combine(s, dst.Pixel(x, y), src));
        }
}

// The transform rule pixel by pixel over the whole bounding box: every destination centre is
// mapped back with the inverse matrix; outside the source rectangle nothing changes.
void Transform(TBitmap32& dst, const TBitmap32& src, const TTransformation& t)
{
    // Taken once for the whole picture. Unlike AffineDraw, this reference shares the inverse with
    // the library, which is what makes a bit for bit comparison possible without an ambiguity
    // list.
    const TMatrix3 m = t.InverseMatrix();
    // The source rectangle is cut to the bitmap, so no sample can lie outside the pixels.
    const double sl = std::max(0.0, t.SrcTopLeft.X), st = std::max(0.0, t.SrcTopLeft.Y);
    const double sr = std::min<double>(src.Width(), t.SrcBottomRight.X);
    const double sb = std::min<double>(src.Height(), t.SrcBottomRight.Y);
    // First and last pixel touched by the rectangle, inclusive. A rectangle from 0.5 to 16.5 gives
    // il = 0 and ir = 16, as half-covered edge pixels still belong to it; a right edge at exactly
    // 4 gives ir = 3.
    const int il = int(std::floor(sl)), it = int(std::floor(st));
    const int ir = int(std::ceil(sr)) - 1, ib = int(std::ceil(sb)) - 1;
    for (int y = 0; y < dst.Height(); ++y)
        for (int x = 0; x < dst.Width(); ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double w = m[2][0] * px + m[2][1] * py + m[2][2];
            // Under perspective w changes from pixel to pixel, and where it is zero there is no
            // finite source point to sample.
            if (w == 0)
                continue;
            const double u = (m[0][0] * px + m[0][1] * py + m[0][2]) / w;
            const double v = (m[1][0] * px + m[1][1] * py + m[1][2]) / w;
            // Written as a negated "inside" test so that a NaN coordinate is skipped too.
            if (!(u >= sl && u < sr && v >= st && v < sb))
                continue;
            // Points that pass the test above already floor into il to ir, and it to ib. The
            // limits do their work in Bilinear, where a neighbour outside the source rectangle
            // must not bleed in.
            const TColor32 s = src.StretchFilter == TStretchFilter::Nearest
                                   ? src.Pixel(Clamp(int(std::floor(u)), il, ir), Clamp(int(std::floor(v)), it, ib))
                                   : Bilinear(src, u - 0.5, v - 0.5, il, it, ir, ib);
            dst.SetPixel(x, y, Combine(s, dst.Pixel(x, y), src));
        }
}

} // namespace ref

TEST(Rounding, RoundEvenTiesToEven)
{
    // Rounding half up would turn 2.5 into 3 and fail the first pair. The last entries fix what
    // happens outside the int range, where a bare cast is undefined: large values saturate and NaN
    // becomes 0.
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49999, 0}, {1.5, 2}, {494.97, 495}, {-0.5, 0},
                 {1e20, 2147483647}, {-1e20, -2147483647} /* never INT_MIN: std::abs stays defined */, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundEven(c.in), c.out) << c.in;
}

TEST(Rounding, ClampByteAndMulDiv255)
{
    EXPECT_EQ(ClampByte(-1), 0);
    EXPECT_EQ(ClampByte(256), 255);
    EXPECT_EQ(ClampByte(17), 17);
    // All 65536 pairs are tried, so the integer shortcut is checked over its whole range against
    // the floating-point definition.
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            ASSERT_EQ(MulDiv255(x, y), ref::D(x, y)) << x << "*" << y;
}

TEST(Blend, PixelRuleMatchesReference)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const TColor32 s = rng(), d = rng();
        // Every fourth round uses a master alpha of 255. The copy branch needs 255 in both alphas,
        // which random values alone would hit only about once in 65536 rounds.
        const uint32_t m = (i & 3) == 0 ? 255 : rng() & 0xFF;
        ASSERT_EQ(BlendPixel(s, d, m), ref::Blend(s, d, m));
    }
}

TEST(Blend, EdgeRulesOfAlpha)
{
    // An alpha of 40 differs from every source alpha used below, so it shows whose alpha survived.
    const TColor32 dst = Color32(10, 20, 30, 40);
    EXPECT_EQ(BlendPixel(Color32(200, 100, 50, 0), dst, 255), dst) << "a = 0 keeps the destination";
    EXPECT_EQ(BlendPixel(Color32(200, 100, 50, 255), dst, 255), Color32(200, 100, 50, 255)) << "a = 255 copies";
    EXPECT_EQ(BlendPixel(Color32(200, 100, 50, 255), dst, 0), dst) << "master alpha 0";
    // Half transparent: colour mixes, destination alpha stays.
    EXPECT_EQ(AlphaOf(BlendPixel(Color32(200, 100, 50, 128), dst, 255)), 40u);
}

TEST(Blend, RowMatchesReferenceAtEveryWidth)
{
    // Mixed alpha, then runs that are wholly opaque or wholly clear (the vector paths copy or
    // skip those whole), each with a master alpha of 255, 0 and in between.
    enum { Mixed, Opaque, Clear };
    // A failed ASSERT returns from this lambda only, so later calls of it still run and report.
    tessaria::test::AtEverySimdLevel([] {
        for (int kind : {Mixed, Opaque, Clear})
            for (uint32_t m : {255u, 0u, 1u, 200u})
                for (int w = 1; w <= 64; ++w) {
                    TBitmap32 src = MixedAlphaBitmap(w, 1, w);
                    // Only the alpha byte is forced; the colours stay random. A clear pixel that
                    // was wrongly mixed or copied would therefore show up.
                    if (kind != Mixed)
                        for (TColor32& p : src.Pixels())
                            p = kind == Opaque ? (p | 0xFF000000u) : (p & 0x00FFFFFFu);
                    // The row is drawn at columns 8 to 7 + w, leaving eight untouched pixels on
                    // either side. Comparing the whole bitmap catches a store that runs past an
                    // end.
                    TBitmap32 dst = RandomBitmap(w + 16, 1, 100 + w); // guard band on both sides
                    // The copy has to be taken before BlendRow changes dst, because the reference
                    // blends onto the same starting pixels.
                    TBitmap32 expect = dst;
                    BlendRow(src.Row(0), dst.Row(0) + 8, w, m);
                    for (int x = 0; x < w; ++x)
                        expect.SetPixel(x + 8, 0, ref::Blend(src.Pixel(x, 0), expect.Pixel(x + 8, 0), m));
                    ASSERT_EQ(dst, expect) << "kind " << kind << " master " << m << " width " << w;
                }
    });
}

TEST(Draw, IntegerDrawClipsAtEveryEdge)
{
    TBitmap32 src = MixedAlphaBitmap(5, 4, 3);
    src.DrawMode = TDrawMode::Blend;
    src.MasterAlpha = 200;
    // The offsets reach from wholly outside to wholly outside: at -6 the five columns end before
    // column 0, and 8 starts past column 6. Vertically, -5 and 7 do the same for four rows on a
    // height of 6.
    for (int ox = -6; ox <= 8; ox += 2)
        for (int oy = -5; oy <= 7; oy += 3) {
            TBitmap32 dst = RandomBitmap(7, 6, 11);
            TBitmap32 expect = dst;
            Draw(dst, ox, oy, src);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    if (ox + x >= 0 && ox + x < 7 && oy + y >= 0 && oy + y < 6)
                        expect.SetPixel(ox + x, oy + y, ref::Blend(src.Pixel(x, y), expect.Pixel(ox + x, oy + y), 200));
            ASSERT_EQ(dst, expect) << ox << "," << oy;
        }
}

// One set of draw settings for the parameterised stretch tests; the suite instantiation further
// down lists the values.
struct StretchCase {
    TStretchFilter filter;
    TDrawMode mode;
    uint8_t master;
};

class StretchTest : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTest, MatchesReferenceOverWidthsAndOffsets)
{
    tessaria::test::AtEverySimdLevel([this] {
    const StretchCase c = GetParam();
    // Created inside the lambda, so each run at another SIMD level sees the same sequence of sizes
    // and rectangles.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> frac(-3.0, 3.0);
    for (int w = 1; w <= 64; ++w) {
        // Sources of up to 13 by 9 pixels against widths of 1 to 64 give reductions as well as
        // enlargements.
        TBitmap32 src = MixedAlphaBitmap(1 + static_cast<int>(rng() % 13), 1 + static_cast<int>(rng() % 9), w);
        src.StretchFilter = c.filter;
        src.DrawMode = c.mode;
        src.MasterAlpha = c.master;
        const int guard = 5;
        TBitmap32 dst = RandomBitmap(w + guard, 12, 500 + w);
        TBitmap32 expect = dst;
        const double left = frac(rng);
        // The width differs from w by less than 0.9 and the edges are fractional, so the outermost
        // columns may or may not be covered. At w = 1 the rectangle can even miss every pixel
        // centre.
        const TDoubleRect r{left, frac(rng), left + w + frac(rng) * 0.3, 12 + frac(rng)};
        const TRect clip{0, 1, w, 11}; // the guard columns and first/last rows must stay untouched
        StretchDraw(dst, r, clip, src, src.BoundsRect());
        ref::Stretch(expect, r, clip, src);
        ASSERT_EQ(dst, expect) << "width " << w;
    }
    // Edges exactly on pixel centres (k + 0.5): random edges never hit these ties, where a
    // centre on the left or top edge is covered and one on the right or bottom edge is not.
    const TDoubleRect ties[] = {{0.5, 1.5, 7.5, 11.5}, {-0.5, -0.5, 3.5, 10.5}, {2.5, 0.5, 9.5, 12.5},
                                {1.5, 2.5, 2.5, 3.5},  {-2.5, 3.5, 0.5, 4.5},   {4.5, -1.5, 12.5, 5.5}};
    // Worked cases: {1.5, 2.5, 2.5, 3.5} covers the single pixel (1, 2), and {-2.5, 3.5, 0.5, 4.5}
    // covers none, as the centre of column 0 lies exactly on its right edge.
    for (const TDoubleRect& r : ties) {
        TBitmap32 src = MixedAlphaBitmap(5, 4, 77);
        src.StretchFilter = c.filter;
        src.DrawMode = c.mode;
        src.MasterAlpha = c.master;
        TBitmap32 dst = RandomBitmap(12, 12, 78);
        TBitmap32 expect = dst;
        // The clip spans the whole bitmap here, leaving the rectangle's own edges to decide
        // coverage.
        const TRect clip{0, 0, 12, 12};
        StretchDraw(dst, r, clip, src, src.BoundsRect());
        ref::Stretch(expect, r, clip, src);
        ASSERT_EQ(dst, expect) << r.Left << "," << r.Top << " - " << r.Right << "," << r.Bottom;
    }
    });
}

// Large enough to be split over the worker threads; sources of one and two pixels across hit
// the edge cases of the pair sampler.
TEST_P(StretchTest, LargeAreasMatchReferenceOnThreads)
{
    const StretchCase c = GetParam();
    struct Size {
        int sw, sh;
        TDoubleRect r;
    };
    const Size sizes[] = {{37, 23, {-3.25, 1.5, 697.75, 385.0}},
                          {1, 5, {0.5, 0, 611, 300}},
                          {2, 2, {-1, -1, 640, 333.3}},
                          {900, 700, {2.7, 3.1, 610.2, 390.9}},
                          // slight reductions and sources just wider than eight pixels: groups of
                          // eight outputs from eight neighbouring pixels or not, and the row's end
                          {700, 50, {-0.4, 0, 650.3, 390}},
                          {10, 3, {0.3, 0, 9.1, 200}},
                          {9, 4, {-2.2, 0.5, 690, 390}}};
    tessaria::test::AtEverySimdLevel([&] {
        tessaria::test::WithOneAndAllThreads([&] {
            for (const Size& z : sizes) {
                TBitmap32 src = MixedAlphaBitmap(z.sw, z.sh, static_cast<uint32_t>(z.sw * 7 + z.sh));
                src.StretchFilter = c.filter;
                src.DrawMode = c.mode;
                src.MasterAlpha = c.master;
                TBitmap32 dst = RandomBitmap(700, 400, 9);
                TBitmap32 expect = dst;
                // Leaves three columns on the left, five on the right, two rows above and four
                // below that must keep their random content, whichever thread draws next to them.
                const TRect clip{3, 2, 695, 396};
                StretchDraw(dst, z.r, clip, src, src.BoundsRect());
                ref::Stretch(expect, z.r, clip, src);
                ASSERT_EQ(dst, expect) << z.sw << "x" << z.sh;
            }
        });
    });
}

// Linear reductions as a fit-to-window view of large photos makes them, against the reference:
// groups of four output pixels that read at most sixteen neighbouring columns (down to a scale
// of 3/14, on both sides of it) and ones that read more, rows of sixteen and fifteen pixels after the
// clip (the fewest the 512-bit path takes, and one less), runs of sixteen pixels with a partial
// one at the end, the .5 weights of an exact halving, a clipped start, and rows that repeat (the
// height enlarged). Sources of mixed alpha and wholly opaque ones (photos), stored and blended,
// and a source rectangle inside a wider picture, whose columns past its edge must not count.
TEST(Stretch, LinearReductionsMatchReference)
{
    struct Size {
        int sw, sh;
        TDoubleRect r;
    };
    // Scales to note: 1000 to 500 puts every sample midway between two pixels (1.5 * 2 - 0.5 =
    // 2.5); 215 and 210 out of 1000 lie just above and just below 3/14 = 0.2143; the sources 17
    // and 16 wide fill exactly sixteen and fifteen columns from column 1.
    const Size sizes[] = {{2003, 151, {-1.3, 0.5, 539.51, 41.2}}, {3001, 97, {2.5, 1.5, 430.5, 60.0}},
                          {1000, 80, {0.0, 0.0, 500.0, 40.0}},    {130, 41, {0.25, 3.0, 47.75, 30.5}},
                          {17, 9, {1.5, 0.5, 17.5, 8.5}},         {16, 9, {1.5, 0.5, 16.5, 8.5}},
                          {257, 33, {-50.0, 2.0, 120.0, 20.0}},
                          {800, 8, {0.0, 0.0, 100.3, 95.0}},      {1000, 7, {0.5, 1.0, 215.5, 99.0}},
                          {1000, 7, {0.0, 1.0, 210.0, 99.0}}};
    // With an opaque source, master 255 turns blending into a copy while 200 still mixes, so the
    // two opaque ways take different branches of the blend rule.
    struct Way {
        bool opaqueSource;
        TDrawMode mode;
        uint8_t master;
    };
    const Way ways[] = {{false, TDrawMode::Blend, 200}, {false, TDrawMode::Opaque, 255},
                        {true, TDrawMode::Blend, 200},  {true, TDrawMode::Blend, 255}};
    // Column 0 and columns 556 to 559 lie outside the clip and serve as guard bands.
    const TRect clip{1, 0, 556, 100};
    tessaria::test::AtEverySimdLevel([&] {
        tessaria::test::WithOneAndAllThreads([&] {
            for (const Way& way : ways)
                for (const Size& z : sizes) {
                    TBitmap32 src = MixedAlphaBitmap(z.sw, z.sh, static_cast<uint32_t>(z.sw + z.sh));
                    if (way.opaqueSource)
                        for (TColor32& p : src.Pixels())
                            p |= 0xFF000000u;
                    src.StretchFilter = TStretchFilter::Linear;
                    src.DrawMode = way.mode;
                    src.MasterAlpha = way.master;
                    TBitmap32 dst = RandomBitmap(560, 100, 5);
                    TBitmap32 expect = dst;
                    StretchDraw(dst, z.r, clip, src, src.BoundsRect());
                    ref::Stretch(expect, z.r, clip, src);
                    // The cast prints the master alpha as a number; a uint8_t would be streamed as
                    // a character.
                    ASSERT_EQ(dst, expect) << z.sw << "x" << z.sh << (way.opaqueSource ? " opaque" : " mixed")
                                           << " master " << int(way.master);
                }
            // Columns 40 to 1039 of a picture 1057 wide against the same columns on their own.
            TBitmap32 wide = MixedAlphaBitmap(1057, 21, 8);
            wide.StretchFilter = TStretchFilter::Linear;
            wide.DrawMode = TDrawMode::Blend;
            wide.MasterAlpha = 200;
            const TRect part{40, 2, 1040, 19};
            // ref::Stretch has no source rectangle and samples the whole bitmap, so the part is
            // copied out to give it real edges at the same columns.
            TBitmap32 alone(part.Width(), part.Height());
            for (int y = 0; y < alone.Height(); ++y)
                for (int x = 0; x < alone.Width(); ++x)
                    alone.SetPixel(x, y, wide.Pixel(part.Left + x, part.Top + y));
            // The settings belong to the bitmap and do not come along with the pixels copied
            // above.
            alone.StretchFilter = wide.StretchFilter;
            alone.DrawMode = wide.DrawMode;
            alone.MasterAlpha = wide.MasterAlpha;
            const TDoubleRect to{0.7, 0.2, 270.2, 60.9};
            TBitmap32 dst = RandomBitmap(560, 100, 6);
            TBitmap32 expect = dst;
            StretchDraw(dst, to, clip, wide, part, TDrawSettings::Of(wide));
            ref::Stretch(expect, to, clip, alone);
            ASSERT_EQ(dst, expect) << "columns of a wider picture";
        });
    });
}

// Both filters are run stored and blended. Cubic cannot simply be added: ref::Stretch treats
// everything but Nearest as bilinear, so it would be compared with the wrong rule.
INSTANTIATE_TEST_SUITE_P(Filters, StretchTest,
                         ::testing::Values(StretchCase{TStretchFilter::Nearest, TDrawMode::Opaque, 255},
                                           StretchCase{TStretchFilter::Nearest, TDrawMode::Blend, 255},
                                           StretchCase{TStretchFilter::Linear, TDrawMode::Blend, 180},
                                           StretchCase{TStretchFilter::Linear, TDrawMode::Opaque, 255}));

// At scale 1 each destination centre falls on a source centre, for example 0.5 * 1 - 0.5 = 0, so
// neighbours get no weight and the copy must be exact, not just close.
TEST(Stretch, IdentityScaleCopiesExactlyWithEveryFilter)
{
    for (auto f : {TStretchFilter::Nearest, TStretchFilter::Linear, TStretchFilter::Cubic}) {
        TBitmap32 src = RandomBitmap(9, 7, 5);
        src.StretchFilter = f;
        TBitmap32 dst(9, 7);
        StretchDraw(dst, TDoubleRect{0, 0, 9, 7}, src);
        EXPECT_EQ(dst, src) << static_cast<int>(f);
    }
}

TEST(Stretch, CubicRowCacheEqualsThePerPixelSampler)
{
    // Source and destination sizes: enlarged both ways, reduced across but enlarged down, same
    // width with fewer rows, a single pixel whose taps all have to land on it, and a larger
    // enlargement.
    for (auto [sw, sh, dw, dh] : {std::array{5, 4, 13, 11}, std::array{20, 9, 7, 30}, std::array{3, 17, 3, 5},
                                  std::array{1, 1, 4, 3}, std::array{64, 40, 130, 81}}) {
        TBitmap32 src = MixedAlphaBitmap(sw, sh, static_cast<uint32_t>(sw * 31 + dh));
        src.StretchFilter = TStretchFilter::Cubic;
        // Opaque mode stores the samples unchanged, so they can be compared directly with the
        // output of CubicRow.
        src.DrawMode = TDrawMode::Opaque;
        TBitmap32 fast(dw, dh, 0);
        StretchDraw(fast, TDoubleRect{0, 0, double(dw), double(dh)}, src);
        // The plain version takes its taps and weights from the library's AxisMap instead of
        // deriving them. What this test checks is how they are applied, not the cubic curve
        // itself.
        const AxisMap mx(0, dw, 0, sw, 0, dw, TStretchFilter::Cubic);
        const AxisMap my(0, dh, 0, sh, 0, dh, TStretchFilter::Cubic);
        TBitmap32 plain(dw, dh, 0);
        for (int j = 0; j < dh; ++j)
            ref::CubicRow(src, mx, my, j, plain.Row(j));
        ASSERT_EQ(fast, plain) << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
}

TEST(Stretch, CubicKeepsFlatAreasFlatAndStaysInRange)
{
    // A flat picture stays flat only if the weights at every position add up to 1 closely enough
    // to vanish in rounding.
    TBitmap32 src(6, 6, Color32(90, 140, 200));
    src.StretchFilter = TStretchFilter::Cubic;
    TBitmap32 dst(17, 13);
    StretchDraw(dst, TDoubleRect{0, 0, 17, 13}, src);
    for (TColor32 p : dst.Pixels())
        ASSERT_EQ(p, Color32(90, 140, 200));
    // A hard edge overshoots in float; the result is clamped to bytes, never wrapped.
    TBitmap32 edge(4, 1);
    edge.SetPixel(0, 0, Color32(0, 0, 0));
    edge.SetPixel(1, 0, Color32(0, 0, 0));
    edge.SetPixel(2, 0, Color32(255, 255, 255));
    edge.SetPixel(3, 0, Color32(255, 255, 255));
    edge.StretchFilter = TStretchFilter::Cubic;
    TBitmap32 wide(40, 1);
    StretchDraw(wide, TDoubleRect{0, 0, 40, 1}, edge);
    // Red must never fall from left to right across the step from 0 to 255. An undershoot of -10
    // that wrapped would become 246 and break the order at the next lower pixel.
    for (int x = 1; x < 40; ++x)
        EXPECT_GE(RedOf(wide.Pixel(x, 0)), RedOf(wide.Pixel(x - 1, 0))) << "monotone, no wrap-around at " << x;
}

TEST(Stretch, EmptyOrInvertedRectanglesDrawNothing)
{
    TBitmap32 src = RandomBitmap(4, 4, 1);
    TBitmap32 dst = RandomBitmap(8, 8, 2);
    const TBitmap32 before = dst;
    // In turn: no width, right edge left of the left one, and coordinates far beyond the int
    // range, which must not be converted before they are clipped. In the last case columns 0 and 1
    // have centres 0.5 and 1.5, both outside 0.6 to 1.4.
    StretchDraw(dst, TDoubleRect{5, 5, 5, 9}, src);
    StretchDraw(dst, TDoubleRect{6, 1, 2, 7}, src);
    StretchDraw(dst, TDoubleRect{1e12, 1e12, 2e12, 2e12}, src);
    StretchDraw(dst, TDoubleRect{0.6, 0, 1.4, 8}, src); // covers no pixel centre
    EXPECT_EQ(dst, before);
}

struct AffineCase {
    double angle;
    TStretchFilter filter;
    TDrawMode mode;
};

class AffineTest : public ::testing::TestWithParam<AffineCase> {};

TEST_P(AffineTest, MatchesReference)
{
    const AffineCase c = GetParam();
    // Widths 1 to 16 one by one, then 23, 30 and so on up to 58.
    for (int w = 1; w <= 64; w += (w < 16 ? 1 : 7)) {
        TBitmap32 src = MixedAlphaBitmap(w, 1 + w % 11, 77 + w);
        src.StretchFilter = c.filter;
        src.DrawMode = c.mode;
        src.MasterAlpha = 230;
        TAffineTransformation t;
        t.SetSrcRect(0, 0, src.Width(), src.Height());
        // Centring the source on the origin first makes it turn about its own middle. The uneven
        // scale after the rotation also shears it, so all four matrix entries matter at slanted
        // angles.
        t.Translate(-src.Width() / 2.0, -src.Height() / 2.0);
        t.Rotate(c.angle);
        t.Scale(1.3, 0.9);
        t.Translate(40.25, 30.5);
        TBitmap32 dst = RandomBitmap(90, 70, 9);
        TBitmap32 expect = dst;
        Transform(dst, src, t);
        std::vector<bool> ambiguous;
        ref::AffineDraw(expect, src, t, ambiguous);
        int compared = 0;
        for (int i = 0; i < 90 * 70; ++i) {
            if (ambiguous[i])
                continue;
            ++compared;
            ASSERT_EQ(dst.Bits()[i], expect.Bits()[i]) << "width " << w << " pixel " << i;
        }
        // Guards against an empty success: if the ambiguity test marked too much, the loop above
        // would compare little and still pass.
        ASSERT_GT(compared, 90 * 70 / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, AffineTest,
                         ::testing::Values(AffineCase{10, TStretchFilter::Linear, TDrawMode::Blend},
                                           AffineCase{10, TStretchFilter::Nearest, TDrawMode::Opaque},
                                           AffineCase{-47, TStretchFilter::Linear, TDrawMode::Opaque},
                                           AffineCase{180, TStretchFilter::Nearest, TDrawMode::Blend}));

// Random turns, scales, shears and perspective quads over every source width from 1 to 64: the
// drawn pixels equal the rule evaluated over the whole destination, bit for bit, at every
// vector level and on one or all threads (the destination is wider than the picture, so the
// untouched margin is the guard band).
TEST(Transform, EveryPathEqualsThePlainRuleBitForBit)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int w = 1; w <= 64; ++w) {
        TBitmap32 src = MixedAlphaBitmap(w, 1 + static_cast<int>(rng() % 40), 900 + w);
        // The low two bits of w walk through all four pairs of filter and mode. As 3 and 4 share
        // no factor, each pair meets both affine and projective mappings.
        src.StretchFilter = (w & 1) ? TStretchFilter::Linear : TStretchFilter::Nearest;
        src.DrawMode = (w & 2) ? TDrawMode::Blend : TDrawMode::Opaque;
        src.MasterAlpha = static_cast<uint8_t>(rng() % 256);
        std::unique_ptr<TTransformation> t;
        if (w % 3 == 0) {
            auto p = std::make_unique<TProjectiveTransformation>();
            // Corners go round from top left to top right, bottom right and bottom left. Their
            // ranges keep them apart: left ones stay at or below x = 40, right ones start at 60,
            // and upper ones end at y = 25 with lower ones from 45.
            p->Corners = {TFloatPoint{10 + 30 * unit(rng), 5 + 20 * unit(rng)},
                          TFloatPoint{60 + 30 * unit(rng), 3 + 20 * unit(rng)},
                          TFloatPoint{70 + 20 * unit(rng), 50 + 20 * unit(rng)},
                          TFloatPoint{2 + 20 * unit(rng), 45 + 25 * unit(rng)}};
            t = std::move(p);
        } else {
            auto a = std::make_unique<TAffineTransformation>();
            a->Translate(-w / 2.0, -src.Height() / 2.0);
            a->Rotate(360 * unit(rng));
            // The factors start at 0.3, so the matrix never collapses and can be inverted.
            a->Scale(0.3 + 2 * unit(rng), 0.3 + 2 * unit(rng));
            a->Translate(45 + 3 * unit(rng), 40 + 3 * unit(rng));
            t = std::move(a);
        }
        // Part of the source only, sometimes at fractional edges.
        const double l = (w % 4 == 1) ? 0.5 : 0, top = (w % 5 == 2) ? 0.25 : 0;
        // At w = 17 the rectangle runs from 0.5 to 16.5, cutting the outer columns in half. Such
        // edges decide which centres are drawn, while the halved pixels remain available for
        // sampling.
        t->SetSrcRect(l, top, src.Width() - ((w % 7 == 3) ? 0.5 : 0), src.Height());
        const TBitmap32 before = RandomBitmap(95, 85, 31 + w);
        TBitmap32 expect = before;
        // Worked out once per width, since the expected pixels depend on neither the vector level
        // nor the thread count.
        ref::Transform(expect, src, *t);
        tessaria::test::AtEverySimdLevel([&] {
            tessaria::test::WithOneAndAllThreads([&] {
                // Each run needs a fresh copy: blending onto an already drawn picture would give
                // different pixels.
                TBitmap32 dst = before;
                Transform(dst, src, *t);
                ASSERT_EQ(dst, expect) << "width " << w;
            });
        });
    }
}

TEST(Affine, RotationIsClockwiseOnScreen)
{
    TAffineTransformation t;
    t.Rotate(90);
    const TFloatPoint p = t.Transform({1, 0});
    EXPECT_NEAR(p.X, 0, 1e-9);
    EXPECT_NEAR(p.Y, 1, 1e-9) << "x axis turns towards +y (down the screen)";
}

TEST(Projective, CornersMapOntoTheQuad)
{
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, 400, 300);
    // A trapezoid, 280 wide at the top and 400 at the bottom, which no affine mapping can produce.
    t.Corners = {TFloatPoint{60, 0}, TFloatPoint{340, 0}, TFloatPoint{400, 300}, TFloatPoint{0, 300}};
    // Same order as Corners. These are the outer edges of the source rectangle, not pixel centres,
    // so the right edge is 400 and not 399.
    const TFloatPoint src[4] = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
    for (int i = 0; i < 4; ++i) {
        const TFloatPoint p = t.Transform(src[i]);
        EXPECT_NEAR(p.X, t.Corners[i].X, 1e-6);
        EXPECT_NEAR(p.Y, t.Corners[i].Y, 1e-6);
    }
}

TEST(Projective, AxisAlignedQuadEqualsNearestStretch)
{
    TBitmap32 src = RandomBitmap(13, 7, 3);
    src.StretchFilter = TStretchFilter::Nearest;
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, 13, 7);
    // Exactly twice the source size, so sample points fall at 0.25, 0.75, 1.25 and so on. None
    // comes near a pixel boundary where rounding in the perspective division could pick the other
    // neighbour.
    t.Corners = {TFloatPoint{0, 0}, TFloatPoint{26, 0}, TFloatPoint{26, 14}, TFloatPoint{0, 14}};
    TBitmap32 a(30, 16, 0x12345678), b(30, 16, 0x12345678);
    Transform(a, src, t);
    StretchDraw(b, TDoubleRect{0, 0, 26, 14}, src);
    EXPECT_EQ(a, b);
}

TEST(Projective, OutsideTheQuadStaysUntouched)
{
    TBitmap32 src(40, 30, Color32(255, 0, 0));
    src.StretchFilter = TStretchFilter::Linear;
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, 40, 30);
    // The left side runs from (6, 0) to (0, 30). At the centre of row 0 it stands at x = 5.9,
    // leaving pixel 0 outside; at row 29 it has reached 0.1, so the centre 0.5 is inside.
    t.Corners = {TFloatPoint{6, 0}, TFloatPoint{34, 0}, TFloatPoint{40, 30}, TFloatPoint{0, 30}};
    TBitmap32 dst(40, 30, 0);
    Transform(dst, src, t);
    EXPECT_EQ(dst.Pixel(0, 0), 0u) << "upper corner triangle";
    EXPECT_EQ(dst.Pixel(39, 0), 0u);
    EXPECT_EQ(dst.Pixel(20, 15), Color32(255, 0, 0));
    EXPECT_EQ(dst.Pixel(0, 29), Color32(255, 0, 0));
}

TEST(Projective, CollapsedQuadDrawsNothing)
{
    TBitmap32 src(4, 4, Color32(1, 2, 3));
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, 4, 4);
    // All corners coincide, so the mapping has no inverse. The call must return with the fill
    // value 7 intact.
    t.Corners = {TFloatPoint{1, 1}, TFloatPoint{1, 1}, TFloatPoint{1, 1}, TFloatPoint{1, 1}};
    TBitmap32 dst(8, 8, 7);
    Transform(dst, src, t);
    for (TColor32 p : dst.Pixels())
        ASSERT_EQ(p, 7u);
}

TEST(Orient, QuarterTurnsOfA4x2Bitmap)
{
    TBitmap32 b(4, 2);
    // Eight different values, so any misplaced pixel is noticed.
    for (int i = 0; i < 8; ++i)
        b.Bits()[i] = i + 1;
    TBitmap32 cw = b;
    RotateClockwise90(cw);
    ASSERT_EQ(cw.Width(), 2);
    ASSERT_EQ(cw.Height(), 4);
    EXPECT_EQ(cw.Pixel(1, 0), b.Pixel(0, 0)) << "top-right is the old top-left";
    // A clockwise turn sends (x, y) to (height - 1 - y, x) with the old height of 2: the last
    // pixel (3, 1) arrives at (0, 3).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(cw.Pixel(2 - 1 - y, x), b.Pixel(x, y));
    TBitmap32 ccw = b;
    RotateCounterclockwise90(ccw);
    // The opposite turn sends (x, y) to (y, width - 1 - x) with the old width of 4, so (3, 1)
    // arrives at (1, 0).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ccw.Pixel(y, 4 - 1 - x), b.Pixel(x, y));
    RotateCounterclockwise90(cw);
    EXPECT_EQ(cw, b) << "turning back restores it exactly";
}

TEST(Orient, FlipsAndHalfTurnAreExactAndReversible)
{
    // Steps of 3 alternate between odd and even widths. In an odd row the middle pixel stays in
    // place, in an even one every pixel moves.
    for (int w = 1; w <= 40; w += 3) {
        const TBitmap32 b = RandomBitmap(w, 1 + w % 7, w);
        TBitmap32 h = b, v = b, r = b;
        FlipHorizontal(h);
        FlipVertical(v);
        Rotate180(r);
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(h.Pixel(x, y), b.Pixel(w - 1 - x, y));
                ASSERT_EQ(v.Pixel(x, y), b.Pixel(x, b.Height() - 1 - y));
                ASSERT_EQ(r.Pixel(x, y), b.Pixel(w - 1 - x, b.Height() - 1 - y));
            }
        FlipHorizontal(h);
        FlipVertical(v);
        EXPECT_EQ(h, b);
        EXPECT_EQ(v, b);
    }
}

TEST(WorkBitmap, ConversionDropsAlphaAndSetsItBack)
{
    const TBitmap32 b = MixedAlphaBitmap(7, 3, 4);
    const TWorkBitmap w = ToWorkBitmap(b);
    // Seven pixels of three bytes each, with no padding at the end of a row.
    ASSERT_EQ(w.Stride(), 21u);
    // Pixel 4 starts at byte 12 and its channels are stored blue, green, red, hence offset 2 for
    // red and 0 for blue.
    EXPECT_EQ(w.Row(2)[3 * 4 + 2], RedOf(b.Pixel(4, 2)));
    EXPECT_EQ(w.Row(2)[3 * 4 + 0], BlueOf(b.Pixel(4, 2)));
    TBitmap32 back;
    FromWorkBitmap(w, back);
    // The 21 here counts pixels, 7 by 3. Colours survive the round trip, and alpha comes back as
    // 255 whatever it was before.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(back.Bits()[i], b.Bits()[i] | 0xFF000000u);
}

TEST(Helpers, MaskIntensityAndWindowsColours)
{
    EXPECT_EQ(MaskIntensity(Color32(255, 255, 255)), 255u);
    EXPECT_EQ(MaskIntensity(Color32(0, 0, 0, 255)), 0u);
    // The weights 61, 174 and 21 add up to 256, which is why white gives exactly 255. Here the sum
    // is 6100 + 8700 + 4200 = 19000, and shifting by 8 gives 74.
    EXPECT_EQ(MaskIntensity(Color32(100, 50, 200)), (100u * 61 + 50 * 174 + 200 * 21) >> 8);
    // 7847880 is 0x77BFC8: a Windows colour value holds red in its lowest byte and blue in the
    // third, so the channels have to be reordered both ways.
    EXPECT_EQ(Color32FromWinColor(7847880), Color32(0xC8, 0xBF, 0x77));
    EXPECT_EQ(WinColorFromColor32(Color32(0xC8, 0xBF, 0x77)), 7847880u);
}

TEST(Random, RangeAndSeeding)
{
    // A range of zero or less yields 0, so callers need no check of their own.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    RandSeed(123);
    std::vector<int> first;
    int seen[10] = {0};
    for (int i = 0; i < 2000; ++i) {
        const int r = Random(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        ++seen[r];
        first.push_back(r);
    }
    // 2000 draws over ten values average 200 each, so 120 leaves wide room for chance.
    for (int k = 0; k < 10; ++k)
        EXPECT_GT(seen[k], 120) << "roughly uniform";
    // Seeding again must restart the same sequence. The generator's state is shared between calls,
    // so an extra Random call between the seeding and the loop would shift every value.
    RandSeed(123);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(Random(10), first[i]);
}

TEST(Bitmap, FillRectClipsAndSizesAreSane)
{
    TBitmap32 b(4, 3, 1);
    // The arguments are left, top, right, bottom and colour, with right and bottom exclusive.
    // Clipped to the bitmap this fills columns 0 and 1 of rows 1 and 2.
    b.FillRect(-2, 1, 2, 10, 9);
    EXPECT_EQ(b.Pixel(0, 0), 1u);
    EXPECT_EQ(b.Pixel(1, 2), 9u);
    EXPECT_EQ(b.Pixel(2, 2), 1u);
    // One negative side empties the bitmap, and both sides then read 0, so the valid height of 5
    // is not kept.
    TBitmap32 e(-3, 5);
    EXPECT_TRUE(e.Empty());
    EXPECT_EQ(e.Width(), 0);
    EXPECT_EQ(e.Height(), 0);
}

// A large block given back is used again for the next picture of its size (no page faults),
// and the new picture still starts with its fill colour.
TEST(Bitmap, LargeBlocksAreReusedAndStillFilled)
{
    // Holds only the address for comparison. It outlives the bitmap it came from and must not be
    // read through.
    const TColor32* first = nullptr;
    {
        TBitmap32 a(2000, 1000, 0x12345678u);
        first = a.Bits();
    }
    // Equal size and no other large bitmap in between are what let this one receive the block just
    // given back.
    TBitmap32 b(2000, 1000, 0xFF00FF00u);
    EXPECT_EQ(static_cast<const TColor32*>(b.Bits()), first);
    for (TColor32 p : std::as_const(b).Pixels())
        ASSERT_EQ(p, 0xFF00FF00u);
    TBitmap32 c(2000, 1000, 7); // another of the size while b holds the kept block
    EXPECT_NE(static_cast<const TColor32*>(c.Bits()), first);
    EXPECT_EQ(c.Pixel(1999, 999), 7u);
}

namespace {

TEST(Bitmap, FreedLargeBlocksAreKeptForReuseAndCanBeGivenBack)
{
    using namespace tessaria;
    // Earlier tests may have left blocks behind, so the cache is emptied first to make the counts
    // below start from zero.
    ReleaseCachedPixels();
    ASSERT_EQ(CachedPixelBytes(), 0u);
    {
        TBitmap32 big(1500, 1000, Color32(1, 2, 3)); // 6 MB: a large block
    }
    EXPECT_GE(CachedPixelBytes(), size_t(1500) * 1000 * 4) << "kept for the next picture of the size";
    {
        TBitmap32 again(1500, 1000, Color32(4, 5, 6)); // takes the kept block
        // The count covers idle blocks only; one that is handed to a bitmap leaves it.
        EXPECT_EQ(CachedPixelBytes(), 0u);
        EXPECT_EQ(again.Pixel(1499, 999), Color32(4, 5, 6));
    }
    // The block went back into the cache when again was destroyed at the end of its scope, so
    // there is something to release here.
    ReleaseCachedPixels();
    EXPECT_EQ(CachedPixelBytes(), 0u);
    // Allocation has to work from an empty cache as well, with the fill colour in place.
    TBitmap32 fresh(1500, 1000, Color32(7, 8, 9));
    EXPECT_EQ(fresh.Pixel(0, 0), Color32(7, 8, 9));
}

} // namespace
