// The pixel effects library.
#include "SimdUtil.h"
#include "TestUtil.h"
#include "effects/PixelEffects.h"
#include "raster/Random.h"
#include "raster/Rounding.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;

namespace {
TWorkBitmap Work(const TBitmap32& b) { return ToWorkBitmap(b); }
// Goes through a 32-bit picture, so a plain colour takes the same conversion as the random
// pictures from Work.
TWorkBitmap Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    return ToWorkBitmap(TBitmap32(w, h, Color32(r, g, b)));
}
// The sizes are compared first because std::equal walks as many bytes as a holds and does not
// check where b ends; the && stops before that walk when the sizes differ.
bool Same(const TWorkBitmap& a, const TWorkBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin());
}
} // namespace

TEST(Effects, ZeroAmountsChangeNothing)
{
    const TWorkBitmap original = Work(RandomBitmap(13, 7, 1));
    // Each case runs on its own copy of the 13 by 7 picture, so one that changed something could
    // not hide or spoil the next. RepeatSplitBlur runs n + 1 passes, which makes -1, not 0, its
    // count for doing nothing.
    const struct {
        const char* name;
        std::function<void(TWorkBitmap&)> run;
    } cases[] = {{"ColorNoise 0", [](TWorkBitmap& b) { ColorNoise(b, 0); }},
                 {"MonoNoise 0", [](TWorkBitmap& b) { MonoNoise(b, 0); }},
                 {"SplitBlur 0", [](TWorkBitmap& b) { SplitBlur(b, 0); }},
                 {"Mosaic 0", [](TWorkBitmap& b) { MosaicBlocks(b, 0); }},
                 {"Mosaic 1", [](TWorkBitmap& b) { MosaicBlocks(b, 1); }},
                 {"Wave on a short picture", [](TWorkBitmap& b) { WaveRows(b, 50, 2, 0); }},
                 {"Invert twice", [](TWorkBitmap& b) { InvertChannels(b); InvertChannels(b); }},
                 {"RepeatSplitBlur -1", [](TWorkBitmap& b) { RepeatSplitBlur(b, -1); }}};
    for (const auto& c : cases) {
        TWorkBitmap b = original;
        c.run(b);
        EXPECT_TRUE(Same(b, original)) << c.name;
    }
    // 150 rows is the tallest picture that still meets the condition in the message below: 151
    // rows would give 50, which is no longer less than 50.
    TWorkBitmap tall = Work(RandomBitmap(5, 150, 2));
    const TWorkBitmap tallCopy = tall;
    WaveRows(tall, 50, 1, 0);
    EXPECT_TRUE(Same(tall, tallCopy)) << "H - 1 - 2a = 49 < 50";
    TBitmap32 t = RandomBitmap(9, 4, 3);
    const TBitmap32 tc = t;
    AdjustContrast(t, 0);
    AdjustBrightness(t, 0);
    BalanceFast(t, 0, 0, 0);
    BalanceSmooth(t, 0, 0, 0);
    EXPECT_EQ(t, tc);
}

// Every one of the 16.7 million colours gets exactly the grey of the double-precision rule.
TEST(Effects, GrayscaleEqualsTheDoubleRuleForEveryColour)
{
    // 4096 * 4096 is 2^24, so the picture has exactly one pixel for each 24-bit colour.
    TWorkBitmap all(4096, 4096);
    for (int y = 0; y < 4096; ++y) {
        uint8_t* p = all.Row(y);
        for (int x = 0; x < 4096; ++x, p += 3) {
            // The pixel's position is its colour, with the low byte going to blue, the first byte
            // in memory. For y = 1, x = 2 the number is 4098, giving blue 2, green 16 and red 0. A
            // failing index printed below can be turned back into its colour the same way.
            const uint32_t c = static_cast<uint32_t>(y) * 4096 + static_cast<uint32_t>(x);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    }
    // The expected greys are worked out once, outside the lambda, because they don't depend on the
    // vector level and the lambda runs again for each one.
    std::vector<uint8_t> want(size_t(1) << 24);
    for (int y = 0; y < 4096; ++y) {
        const uint8_t* s = all.Row(y);
        for (int x = 0; x < 4096; ++x)
            want[size_t(y) * 4096 + x] =
                static_cast<uint8_t>(ClampByte(RoundEven(0.30 * s[3 * x + 2] + 0.59 * s[3 * x + 1] + 0.11 * s[3 * x])));
    }
    tessaria::test::AtEverySimdLevel([&] {
        TWorkBitmap grey = all;
        ToGrayscale(grey);
        for (int y = 0; y < 4096; ++y) {
            const uint8_t* g = grey.Row(y);
            for (int x = 0; x < 4096; ++x) {
                const uint8_t w = want[size_t(y) * 4096 + x];
                // All three bytes are compared, as a grey pixel must carry the same value in each
                // channel. FAIL leaves only the lambda, so a level stops at its first wrong colour
                // instead of reporting millions.
                if (g[3 * x] != w || g[3 * x + 1] != w || g[3 * x + 2] != w)
                    FAIL() << "colour " << (y * 4096 + x);
            }
        }
    });
}

// Every row width from 1 to 64 (the vector and four-pixel loops and their tails), against the
// rules pixel by pixel.
TEST(Effects, GreyAndColorizeAtEveryWidth)
{
    for (int w = 1; w <= 64; ++w) {
        // The width doubles as the seed, so a failure at some width comes back with the same
        // pixels.
        const TWorkBitmap start = Work(RandomBitmap(w, 3, static_cast<uint32_t>(w)));
        tessaria::test::AtEverySimdLevel([&] {
            TWorkBitmap grey = start;
            ToGrayscale(grey);
            TWorkBitmap tinted = start;
            // Red sits in the low byte of the colour number: 200 + 191 * 256 + 119 * 65536 =
            // 7847880.
            Colorize(tinted, 7847880); // R 200, G 191, B 119
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* s = start.Row(y) + 3 * x;
                    const int g = ClampByte(RoundEven(0.30 * s[2] + 0.59 * s[1] + 0.11 * s[0]));
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(grey.Row(y)[3 * x + c], g) << "width " << w;
                    // The plain mean of the channels as a share of 255, unlike the weighted sum
                    // used for grey. Channels 30, 60 and 90 add up to 180, so m is about 0.235 and
                    // red becomes 200 * m = 47.06, rounded to 47.
                    const double m = (s[0] + s[1] + s[2]) / 765.0;
                    ASSERT_EQ(tinted.Row(y)[3 * x + 2], ClampByte(RoundEven(200 * m))) << "width " << w;
                    ASSERT_EQ(tinted.Row(y)[3 * x + 1], ClampByte(RoundEven(191 * m))) << "width " << w;
                    ASSERT_EQ(tinted.Row(y)[3 * x], ClampByte(RoundEven(119 * m))) << "width " << w;
                }
        });
    }
}

TEST(Effects, GrayscaleInvertColorize)
{
    // The pure colours show the weights one at a time: 0.59 * 255 = 150.45 gives 150, and 0.11 *
    // 255 = 28.05 gives 28. Equal channels must come back as they were, since the weights add up
    // to 1.
    const struct {
        uint8_t r, g, b, grey;
    } cases[] = {{0, 255, 0, 150}, {0, 0, 255, 28}, {77, 77, 77, 77}, {255, 255, 255, 255}};
    for (const auto& c : cases) {
        TWorkBitmap b = Solid(2, 1, c.r, c.g, c.b);
        ToGrayscale(b);
        EXPECT_EQ(b.Row(0)[0], c.grey);
        EXPECT_EQ(b.Row(0)[2], c.grey);
    }
    TWorkBitmap white = Solid(1, 1, 255, 255, 255);
    Colorize(white, 7847880); // (200, 191, 119)
    EXPECT_EQ(white.Row(0)[2], 200);
    EXPECT_EQ(white.Row(0)[1], 191);
    EXPECT_EQ(white.Row(0)[0], 119);
    TWorkBitmap black = Solid(1, 1, 0, 0, 0);
    Colorize(black, 7847880);
    EXPECT_EQ(black.Row(0)[2], 0);
    TWorkBitmap inv = Solid(1, 1, 10, 20, 30);
    InvertChannels(inv);
    EXPECT_EQ(inv.Row(0)[2], 245);
}

TEST(Effects, SplitBlurIsInPlaceAndSafeAtTheEdges)
{
    // One channel-equal column of rows 0, 40, 80, 120 (width 1): d = 3 on 4 rows.
    TWorkBitmap b(1, 4);
    for (int y = 0; y < 4; ++y)
        std::fill(b.Row(y), b.Row(y) + 3, uint8_t(40 * y));
    // Row 3 is what proves the blur works in place. It reads rows 0 and 1 after they were
    // rewritten; from the untouched values it would be (0 + 40 + 0 + 40) >> 2 = 20.
    SplitBlur(b, 3);
    // Row 0: U = 0 (itself), D = 3; columns: d >= W, so its own column. (0 + 120 + 0 + 120) >> 2 = 60.
    EXPECT_EQ(b.Row(0)[0], 60);
    // Row 1: U = 1 (1 - 3 < 0), D = H - y = 3: (40 + 120 + 40 + 120) >> 2 = 80.
    EXPECT_EQ(b.Row(1)[0], 80);
    // Row 3: U = 0 (already blurred: 60), D = H - 3 = 1 (already blurred: 80): (60 + 80 + 60 + 80) >> 2 = 70.
    EXPECT_EQ(b.Row(3)[0], 70);
    // d larger than the picture reads nothing outside it (checked by the sanitizers).
    TWorkBitmap small = Work(RandomBitmap(3, 2, 4));
    SplitBlur(small, 10);
    RepeatSplitBlur(small, 2);
}

namespace ref {
// The in-place rule pixel by pixel, as written down.
void SplitBlur(TWorkBitmap& b, int d)
{
    // At distance 0 all four samples would be the pixel itself, so leaving early gives the same
    // result.
    if (d == 0)
        return;
    const int W = b.Width(), H = b.Height();
    // The order of the walk is part of the rule: top to bottom, left to right, with later pixels
    // reading earlier results. Another order would give other bytes.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int u = y - d >= 0 ? y - d : y;
            // Past the bottom edge the sample row is H - y, counted from the top, and not the last
            // row. With H = 4 and d = 3, row 1 reads row 3 and row 3 reads row 1. At y = 0 that
            // count is H itself, one past the end, so the next test falls back to the pixel's own
            // row.
            int dn = y + d < H ? y + d : H - y;
            if (dn >= H)
                dn = y;
            const int l = x - d >= 0 ? x - d : x;
            // The columns follow the same pattern, and W - x reaches W only at x = 0.
            int r = x + d < W ? x + d : W - x;
            if (r >= W)
                r = x;
            // The four reads are summed as int, at most 1020, and the shift drops the remainder,
            // so the result fits a byte without clamping.
            for (int c = 0; c < 3; ++c)
                b.Row(y)[3 * x + c] = static_cast<uint8_t>(
                    (b.Row(u)[3 * l + c] + b.Row(dn)[3 * l + c] + b.Row(u)[3 * r + c] + b.Row(dn)[3 * r + c]) >> 2);
        }
}
} // namespace ref

TEST(Effects, FastSplitBlurEqualsThePlainRule)
{
    // The seed keeps counting across vector levels, so each level gets fresh pictures. That is
    // sound because both results are made from the same start picture.
    int seed = 1;
    tessaria::test::AtEverySimdLevel([&] {
    for (int w : {1, 2, 3, 4, 5, 6, 7, 9, 16, 33, 64})
        for (int h : {1, 2, 3, 4, 6, 7, 13, 40})
            for (int d : {1, 2, 3, 5, 10}) {
                TWorkBitmap fast = Work(RandomBitmap(w, h, static_cast<uint32_t>(seed++)));
                TWorkBitmap plain = fast;
                SplitBlur(fast, d);
                ref::SplitBlur(plain, d);
                ASSERT_TRUE(Same(fast, plain)) << w << "x" << h << " d " << d;
            }
    });
}

// Many passes at once (pipelined over threads, vector interior) give exactly the bytes of one
// plain pass after another; heights around the switch to the pipeline, widths 1 to 64 and a
// few wide ones, pass counts that fill groups partly.
TEST(Effects, RepeatedBlurEqualsPassAfterPass)
{
    int seed = 100;
    std::vector<std::pair<int, int>> sizes;
    // Widths go 1 to 12 one by one, then 21, 30, 39, 48 and 57, with heights from 20 to 26.
    for (int w = 1; w <= 64; w += (w < 12 ? 1 : 9))
        sizes.push_back({w, 20 + w % 7});
    for (auto wh : {std::pair{700, 19}, std::pair{700, 20}, std::pair{301, 97}, std::pair{600, 130}})
        sizes.push_back(wh);
    for (auto [w, h] : sizes)
        for (int n : {0, 6, 7, 8, 21}) {
            const TWorkBitmap start = Work(RandomBitmap(w, h, static_cast<uint32_t>(seed++)));
            TWorkBitmap plain = start;
            // The <= matters: n stands for n + 1 passes, so the counts tried are 1, 7, 8, 9 and
            // 22. The distance is fixed at 3, the one RepeatSplitBlur has to match.
            for (int i = 0; i <= n; ++i)
                ref::SplitBlur(plain, 3);
            tessaria::test::AtEverySimdLevel([&] {
                tessaria::test::WithOneAndAllThreads([&] {
                    TWorkBitmap fast = start;
                    RepeatSplitBlur(fast, n);
                    ASSERT_TRUE(Same(fast, plain)) << w << "x" << h << " n " << n;
                });
            });
        }
}

// Contrast, brightness and both balances against their rules for every channel value and every
// amount from -300 to 300 (past 255 the vector path steps aside), at every vector level; the
// alpha byte never changes. Widths that leave tails after the eight-pixel steps.
TEST(Effects, ToneRulesForEveryValueAndAmount)
{
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // Pushes values away from the middle, or towards it when a is negative, and the integer
    // division drops the fraction. For v = 100 and a = 200, d = 200 * 27 / 255 = 21, giving 79.
    auto contrast = [&](int v, int a) {
        const int d = a * std::abs(127 - v) / 255;
        return v < 128 ? clamp(v - d) : clamp(v + d);
    };
    auto scale = [&](int v, int k) { return clamp(v + v * k / 255); };
    auto fast = [](int v, int off) {
        if (v + off > 0 && v + off < 255)
            v += off;
        else if (v + off <= 0)
            v = 0;
        // This test sees v after the offset was added, so the offset counts twice here. 100 with
        // offset 50 stops at 150, as 200 is below 255, but 100 with offset 80 becomes 180 and then
        // jumps to 255, as 260 is not.
        if (v + off >= 255)
            v = 255;
        return v;
    };
    TBitmap32 start(259, 1);
    // The factors 7, 13 and 31 are odd, so each channel still passes through all 256 values while
    // the channels of one pixel differ.
    for (int x = 0; x < 259; ++x) // every value in every channel, alpha varied
        start.SetPixel(x, 0, Color32(x % 256, (x * 7 + 3) % 256, (x * 13 + 5) % 256, (x * 31) % 256));
    tessaria::test::AtEverySimdLevel([&] {
        // The amounts are -300, -280, -260 and -240, then one by one up to 260, then 280 and 300.
        for (int a = -300; a <= 300; a += (a > -260 && a < 260 ? 1 : 20)) {
            // Each channel gets a different amount, so a mix-up of channels would show. For a =
            // 100 they are 100, 33 and -50.
            const int g = a / 3, b = -a / 2;
            TBitmap32 c = start, br = start, sm = start, fa = start;
            AdjustContrast(c, a);
            AdjustBrightness(br, a);
            // Halving drops the odd unit, so the expected red uses 2 * (a / 2) and not a: an
            // amount of 7 is passed as 3 and acts as 6.
            BalanceSmooth(sm, a / 2, g, b); // amounts doubled by the rule
            BalanceFast(fa, a, g, b);
            for (int x = 0; x < 259; ++x) {
                const TColor32 p = start.Pixel(x, 0);
                const int rv = int(RedOf(p)), gv = int(GreenOf(p)), bv = int(BlueOf(p));
                ASSERT_EQ(c.Pixel(x, 0), Color32(contrast(rv, a), contrast(gv, a), contrast(bv, a), AlphaOf(p))) << a;
                ASSERT_EQ(br.Pixel(x, 0), Color32(scale(rv, a), scale(gv, a), scale(bv, a), AlphaOf(p))) << a;
                ASSERT_EQ(sm.Pixel(x, 0), Color32(scale(rv, 2 * (a / 2)), scale(gv, 2 * g), scale(bv, 2 * b), AlphaOf(p)))
                    << a;
                ASSERT_EQ(fa.Pixel(x, 0), Color32(fast(rv, a), fast(gv, g), fast(bv, b), AlphaOf(p))) << a;
            }
        }
    });
}

TEST(Effects, MosaicCutsBlocksAtTheEdge)
{
    TWorkBitmap b = Work(RandomBitmap(10, 5, 5));
    const TWorkBitmap before = b;
    // Each block takes the colour of its top left pixel, not a mean. Size 4 does not divide 10 by
    // 5, so the last blocks are 2 wide and 1 high; pixel (9, 4) takes its colour from (8, 4).
    MosaicBlocks(b, 4);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(b.Row(y)[3 * x + c], before.Row(y - y % 4)[3 * (x - x % 4) + c]) << x << "," << y;
}

TEST(Effects, NoiseStaysInRangeAndFollowsTheSequence)
{
    RandSeed(7);
    TWorkBitmap a = Solid(8, 8, 128, 128, 128);
    ColorNoise(a, 21);
    // The generator's state is shared, so seeding it again with the same number is what makes the
    // second run draw the same noise.
    RandSeed(7);
    TWorkBitmap b = Solid(8, 8, 128, 128, 128);
    ColorNoise(b, 21);
    EXPECT_TRUE(Same(a, b));
    int lo = 255, hi = 0;
    for (uint8_t v : a.Bytes()) {
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    EXPECT_GE(lo, 128 - 10);
    EXPECT_LE(hi, 128 + 10);
    // The start values lie far enough from 0 and 255 for the check below, since green minus blue
    // stays at -10 only if both get the same shift and neither is clamped.
    TWorkBitmap m = Solid(8, 8, 10, 20, 30);
    MonoNoise(m, 9);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(m.Row(i / 8)[3 * (i % 8) + 1] - m.Row(i / 8)[3 * (i % 8)], -10) << "one value for all channels (G 20, B 30)";
    TWorkBitmap s = Work(RandomBitmap(6, 6, 8));
    SprayPixels(s, 3);
}

TEST(Effects, ToneRoutines)
{
    // The inputs sit where the rules turn. At 127 and 128 the contrast shift is 0, from 200 * 0 /
    // 255 and 200 * 1 / 255; at 0 and 255 the clamp holds the value. Brightness drops the
    // fraction: 200 * 70 / 255 is 54, giving 254. Alpha 77 must come through unchanged.
    const struct {
        const char* name;
        std::function<void(TBitmap32&)> run;
        uint32_t in, out;
    } cases[] = {
        {"contrast keeps 127", [](TBitmap32& b) { AdjustContrast(b, 200); }, 127, 127},
        {"contrast keeps 128", [](TBitmap32& b) { AdjustContrast(b, 200); }, 128, 128},
        {"contrast 0 stays", [](TBitmap32& b) { AdjustContrast(b, 200); }, 0, 0},
        {"contrast 255 stays", [](TBitmap32& b) { AdjustContrast(b, 200); }, 255, 255},
        {"brightness 100 -> 127", [](TBitmap32& b) { AdjustBrightness(b, 70); }, 100, 127},
        {"brightness 200 -> 254", [](TBitmap32& b) { AdjustBrightness(b, 70); }, 200, 254},
    };
    for (const auto& c : cases) {
        TBitmap32 b(1, 1, Color32(c.in, c.in, c.in, 77));
        c.run(b);
        EXPECT_EQ(b.Pixel(0, 0), Color32(c.out, c.out, c.out, 77)) << c.name;
    }
    TBitmap32 r(3, 1);
    r.SetPixel(0, 0, Color32(200, 30, 0));
    r.SetPixel(1, 0, Color32(100, 30, 0));
    // Red 200 becomes 250, and the second look at the offset lifts it to 255; red 100 stays at
    // 150. Green 30 - 50 falls below zero and ends at 0.
    BalanceFast(r, 50, -50, 0);
    EXPECT_EQ(RedOf(r.Pixel(0, 0)), 255u);
    EXPECT_EQ(RedOf(r.Pixel(1, 0)), 150u);
    EXPECT_EQ(GreenOf(r.Pixel(0, 0)), 0u);
    TBitmap32 smooth(1, 1, Color32(100, 100, 100));
    // The amount is doubled before scaling: 100 * 102 / 255 = 40, so red rises to 140 and blue
    // falls to 60, while green with amount 0 stays.
    BalanceSmooth(smooth, 51, 0, -51);
    EXPECT_EQ(smooth.Pixel(0, 0), Color32(140, 100, 60));
}

TEST(Effects, ApplyToTargetKeepsTheLayersAlpha)
{
    TDocument doc;
    doc.ResetCanvas(4, 4, Color32(10, 20, 30));
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap = MixedAlphaBitmap(6, 5, 9);
    const TBitmap32 before = l->Bitmap;
    doc.SelectLayer(l);
    // The effect itself works on three bytes a pixel with no place for alpha, so the layer's alpha
    // has to be put back afterwards. The mixed alpha values in this layer make any loss visible.
    ApplyEffectToTarget(doc, InvertChannels);
    for (size_t i = 0; i < before.Pixels().size(); ++i) {
        ASSERT_EQ(AlphaOf(l->Bitmap.Pixels()[i]), AlphaOf(before.Pixels()[i])) << "alpha given back exactly";
        ASSERT_EQ(RedOf(l->Bitmap.Pixels()[i]), 255 - RedOf(before.Pixels()[i]));
    }
    // With no layer selected the effect goes to the canvas instead. Its channels start out
    // different, so red equal to green shows that the grey reached it.
    doc.SelectLayer(nullptr);
    ApplyEffectToTarget(doc, ToGrayscale);
    EXPECT_EQ(AlphaOf(doc.Canvas.Pixel(0, 0)), 255u);
    EXPECT_EQ(RedOf(doc.Canvas.Pixel(0, 0)), GreenOf(doc.Canvas.Pixel(0, 0)));
}
