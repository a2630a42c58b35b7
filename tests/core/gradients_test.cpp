// Gradient fills: the ramp, every kind's pattern rules, the stretch to the canvas, and the two
// plain linear gradients.
#include "backgrounds/Gradients.h"

#include <gtest/gtest.h>

using namespace tessaria;

TEST(Gradients, PaletteEndsAndTruncation)
{
    const auto p = GradientPalette(0x000000, 0x000064); // red 0 -> 100
    EXPECT_EQ(p[0], Color32(0, 0, 0));
    EXPECT_EQ(p[255], Color32(100, 0, 0));
    EXPECT_EQ(RedOf(p[128]), 50u) << "12800 / 255 truncated";
    const auto down = GradientPalette(0xFFFFFF, 0x000000);
    EXPECT_EQ(RedOf(down[1]), 254u) << "255 + (-255) / 255";
    const auto def = GradientPalette(kDefaultGradientStart, kDefaultGradientEnd);
    EXPECT_EQ(def[0], Color32(255, 0, 128));
    EXPECT_EQ(def[255], Color32(0, 84, 227));
}

TEST(Gradients, EveryKindStaysInTheRampAndEqualColoursAreUniform)
{
    for (int kind = 1; kind < kGradientKinds; ++kind) {
        const TBitmap32 pattern = GradientPattern(kind, GradientPalette(0, 0xFFFFFF));
        int lo = 999, hi = -1;
        for (int y = 0; y < pattern.Height(); ++y)
            for (int x = 0; x < pattern.Width(); ++x) {
                const int i = GradientIndex(kind, x, y);
                lo = std::min(lo, i);
                hi = std::max(hi, i);
            }
        EXPECT_GE(lo, 0) << kGradientNames[kind];
        EXPECT_LE(hi, 255) << kGradientNames[kind];
    }
    for (int kind = 0; kind < kGradientKinds; ++kind) {
        TBitmap32 canvas(37, 23, 0);
        ASSERT_TRUE(RenderBackgroundGradient(canvas, kind, 0x336699, 0x336699));
        for (TColor32 px : canvas.Pixels())
            ASSERT_EQ(px, Color32(0x99, 0x66, 0x33)) << kGradientNames[kind];
    }
}

TEST(Gradients, NamedPatternRules)
{
    // Radial - Central: start in the middle, end in the corners, largest index 255.
    EXPECT_EQ(GradientIndex(1, 180, 180), 0);
    EXPECT_EQ(GradientIndex(1, 181, 181), 0);
    EXPECT_EQ(GradientIndex(1, 0, 0), 255);
    EXPECT_EQ(GradientIndex(1, 361, 0), 255);
    // Arrow - Left: start at the middle of the right edge, end in the left corners.
    EXPECT_EQ(GradientIndex(18, 128, 127), 0);
    EXPECT_EQ(GradientIndex(18, 0, 0), 255);
    EXPECT_EQ(GradientIndex(18, 0, 255), 255);
    // Diamond never reaches index 0: its four middle pixels are 1.
    for (auto [x, y] : {std::pair{127, 127}, {128, 127}, {127, 128}, {128, 128}})
        EXPECT_EQ(GradientIndex(22, x, y), 1);
    // Butterfy: the lower-left quadrant is one index lower than its mirror images.
    EXPECT_EQ(GradientIndex(23, 127, 127), 128);
    EXPECT_EQ(GradientIndex(23, 127, 128), 127);
    EXPECT_EQ(GradientIndex(23, 128, 127), 128);
    EXPECT_EQ(GradientIndex(23, 128, 128), 128);
    EXPECT_STREQ(kGradientNames[23], "Butterfy");
}

TEST(Gradients, CanvasRendering)
{
    // Kind 0: start at top-left and bottom-right, end at the other corners, the mean between.
    TBitmap32 canvas(100, 60);
    ASSERT_TRUE(RenderBackgroundGradient(canvas, 0, 0x000000, 0x0000C8));
    EXPECT_EQ(canvas.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(99, 59), Color32(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(99, 0), Color32(200, 0, 0));
    EXPECT_NEAR(RedOf(canvas.Pixel(50, 30)), 100, 3);
    // Linear - Horizontal: start at the left edge, end at the right edge.
    ASSERT_TRUE(RenderBackgroundGradient(canvas, 10, 0x0000FF, 0xFF0000));
    EXPECT_EQ(canvas.Pixel(0, 30), Color32(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(99, 30), Color32(0, 0, 255));
    EXPECT_EQ(AlphaOf(canvas.Pixel(50, 30)), 255u);
    // Radial - Central follows the canvas's proportions and is symmetric.
    ASSERT_TRUE(RenderBackgroundGradient(canvas, 1, 0x000000, 0xFFFFFF));
    EXPECT_EQ(canvas.Pixel(10, 7), canvas.Pixel(89, 52));
    EXPECT_LT(RedOf(canvas.Pixel(50, 30)), 5u);
    // An index outside 0..23 draws nothing.
    const TBitmap32 before = canvas;
    EXPECT_FALSE(RenderBackgroundGradient(canvas, 24, 0, 0));
    EXPECT_FALSE(RenderBackgroundGradient(canvas, -1, 0, 0));
    EXPECT_EQ(canvas, before);
}

TEST(Gradients, PlainLinearGradients)
{
    TBitmap32 one(1, 5);
    Gradient(0x102030, 0xFFFFFF, one);
    EXPECT_EQ(one.Pixel(0, 4), Color32(0x30, 0x20, 0x10)) << "one pixel wide: the start colour";
    TBitmap32 four(4, 2);
    Gradient(0x000000, 0x0000FF, four);
    EXPECT_EQ(RedOf(four.Pixel(3, 1)), 191u) << "0 - round(0.75 x (0 - 255)), one step short of the end";
    EXPECT_EQ(RedOf(four.Pixel(2, 0)), 128u) << "127.5 rounds to even";
    TBitmap32 flat(3, 1);
    GradientDown(0x0000FF, 0x000000, flat);
    EXPECT_EQ(flat.Pixel(2, 0), Color32(255, 0, 0));
    TBitmap32 tall(2, 4);
    GradientDown(0x0000FF, 0x000000, tall);
    EXPECT_EQ(RedOf(tall.Pixel(1, 1)), 191u);
}

TEST(Gradients, PatternSizes)
{
    const int sizes[kGradientKinds][2] = {{2, 2},     {362, 362}, {362, 181}, {362, 181}, {181, 362}, {181, 362},
                                          {181, 181}, {181, 181}, {181, 181}, {181, 181}, {256, 1},   {1, 256},
                                          {1, 512},   {512, 1},   {128, 129}, {128, 129}, {256, 256}, {256, 256},
                                          {129, 256}, {129, 256}, {256, 129}, {256, 129}, {256, 256}, {256, 256}};
    const auto palette = GradientPalette(0, 0xFFFFFF);
    for (int kind = 0; kind < kGradientKinds; ++kind) {
        const TBitmap32 p = GradientPattern(kind, palette);
        EXPECT_EQ(p.Width(), sizes[kind][0]) << kGradientNames[kind];
        EXPECT_EQ(p.Height(), sizes[kind][1]) << kGradientNames[kind];
    }
    EXPECT_TRUE(GradientPattern(24, palette).Empty());
}
