// Background sources: tiling, textures at each size, pictures and album pages.
#include "TestUtil.h"
#include "backgrounds/Backgrounds.h"
#include "codecs/Picture.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::RandomBitmap;
using tessaria::test::TempDir;

// Small bitmaps with predictable colours go through the background functions, and a few chosen
// pixels of the result are then compared. Sizes and names are checked first as pure calculations,
// then tiling, which the texture tests build on, then whole pictures and album pages. The apply
// functions change the canvas passed in, sometimes its size too, so a fresh canvas is made for
// each separate case.
TEST(Backgrounds, GalleryNamesAreTidyFileNames)
{
    // A leading number goes only when a separator and more text follow: "01 rose" loses it, "03"
    // and "3D frame" do not. Only the last extension is cut, so "a.b.c.png" keeps its inner dots.
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"01 rose.png", "Rose"},     {"_mask016.jpg", "Mask016"}, {"M01.png", "M01"},
                 {"03.jpg", "03"},            {"10.jpg", "10"},            {"3D frame.bmp", "3D frame"},
                 {"12_snow-flake.png", "Snow flake"}, {"noext", "Noext"}, {"a.b.c.png", "A.b.c"}};
    for (const auto& c : cases)
        EXPECT_EQ(GalleryName(c.file), c.name) << c.file;
}

TEST(Backgrounds, TileSizesForEachOption)
{
    // The width comes from the canvas and the height follows the texture's shape: option 1 gives
    // 1000 / 10 = 100 wide and 100 x 200 / 300 = 66.7, rounded to 67. Option 0 keeps the texture's
    // own size.
    const struct {
        int option, canvasW, texW, texH, tileW, tileH;
    } cases[] = {{4, 800, 50, 50, 200, 200}, {1, 1000, 300, 200, 100, 67}, {2, 1000, 300, 300, 149, 149},
                 {3, 1000, 10, 20, 200, 400}, {0, 1000, 30, 20, 30, 20}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        TextureTileSize(c.option, c.canvasW, c.texW, c.texH, w, h);
        EXPECT_EQ(w, c.tileW) << c.option;
        EXPECT_EQ(h, c.tileH) << c.option;
    }
}

TEST(Backgrounds, TilesStartTopLeftAndEdgeCopiesAreCut)
{
    // Neither side divides evenly: 8 = 3 + 3 + 2 and 5 = 2 + 2 + 1, so the last column and row of
    // copies must be cut.
    const TBitmap32 tile = RandomBitmap(3, 2, 1, false);
    TBitmap32 target(8, 5, 0);
    TileBitmap(tile, target);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(target.Pixel(x, y), tile.Pixel(x % 3, y % 2));
    // A square texture at 25 % on an 800-wide canvas: 200 x 200 tiles.
    TBitmap32 canvas(800, 450, 0);
    TBitmap32 texture(64, 64);
    // The halves differ in colour so that a probe tells which part of a tile it hit. After
    // stretching to 200, the change falls near x 100, well away from the probes.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texture.SetPixel(x, y, x < 32 ? Color32(255, 0, 0) : Color32(0, 0, 255));
    ApplyTexture(canvas, texture, 4, 800);
    EXPECT_EQ(canvas.Pixel(10, 10), Color32(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(190, 10), Color32(0, 0, 255));
    EXPECT_EQ(canvas.Pixel(210, 410), Color32(255, 0, 0)) << "a new tile starts at x 200, y 400";
}

TEST(Backgrounds, MissingTextureFileLeavesTheTarget)
{
    TempDir dir;
    // A distinctive start colour shows whether a failed load cleared or partly painted the target.
    TBitmap32 target(4, 4, 0xFF123456u);
    EXPECT_FALSE(TilePictureFile(dir.File("none.jpg"), target));
    EXPECT_EQ(target.Pixel(3, 3), 0xFF123456u);
    // The tile is 2 x 2, so pixel (3, 3) changes only if the picture is repeated.
    SavePng24(dir.File("t.png"), TBitmap32(2, 2, Color32(9, 9, 9)));
    EXPECT_TRUE(TilePictureFile(dir.File("t.png"), target));
    EXPECT_EQ(target.Pixel(3, 3), Color32(9, 9, 9));
}

TEST(Backgrounds, PictureOptions)
{
    const TBitmap32 picture(40, 30, Color32(0, 0, 0));
    TBitmap32 canvas(100, 80, Color32(10, 10, 10));
    TPictureOptions pale;
    pale.FitToCanvas = false;
    pale.Pale = true;
    ApplyPictureBackground(canvas, picture, pale, {});
    EXPECT_EQ(canvas.Width(), 40) << "not fitted: the canvas takes the picture's size";
    EXPECT_EQ(canvas.Height(), 30);
    EXPECT_EQ(RedOf(canvas.Pixel(5, 5)), 255u - 88u) << "black at 88/255 over white";
    TBitmap32 fitted(100, 80, Color32(10, 10, 10));
    ApplyPictureBackground(fitted, TBitmap32(4, 4, Color32(0, 200, 0)), TPictureOptions{}, {});
    EXPECT_EQ(fitted.Pixel(99, 79), Color32(0, 200, 0)) << "fitted: stretched over the whole canvas";
    TBitmap32 textured(20, 20, 0);
    TPictureOptions tex;
    tex.Texturize = true;
    // The picture lies at 85/255 over the texture, so black over white gives 255 - 85 = 170.
    ApplyPictureBackground(textured, TBitmap32(4, 4, Color32(0, 0, 0)), tex, TBitmap32(3, 3, Color32(255, 255, 255)));
    EXPECT_EQ(RedOf(textured.Pixel(7, 7)), 255u - 85u);
}

TEST(Backgrounds, AlbumPages)
{
    TBitmap32 page(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            page.SetPixel(x, y, x < 30 ? Color32(255, 0, 0) : Color32(0, 0, 255));
    // A half spread on a landscape canvas of odd width: the seam at round(W / 2), mirrored left.
    TBitmap32 canvas(101, 40, 0);
    // 101 / 2 = 50.5 puts the seam at 50: the mirror image fills columns 0 to 49 and the page
    // columns 50 to 100. Red therefore meets red at the seam.
    ApplyAlbumPage(canvas, page, 3, false);
    EXPECT_EQ(canvas.Pixel(0, 20), Color32(0, 0, 255)) << "the mirror image on the left";
    EXPECT_EQ(canvas.Pixel(49, 20), Color32(255, 0, 0));
    EXPECT_EQ(canvas.Pixel(50, 20), Color32(255, 0, 0)) << "the page itself from x 50";
    EXPECT_EQ(canvas.Pixel(100, 20), Color32(0, 0, 255));
    // Fit canvas size: positions 0..2 landscape keep W and take the page's shape.
    TBitmap32 fit(300, 100, 0);
    // The new height is 300 x 40 / 60 = 200. Position 5 below keeps its height of 100 although the
    // same flag is set.
    ApplyAlbumPage(fit, page, 1, true);
    EXPECT_EQ(fit.Width(), 300);
    EXPECT_EQ(fit.Height(), 200);
    TBitmap32 spread(300, 100, 0);
    ApplyAlbumPage(spread, page, 5, true);
    EXPECT_EQ(spread.Height(), 100);
    // Portrait: the page is turned clockwise first.
    TBitmap32 portrait(40, 60, 0);
    ApplyAlbumPage(portrait, page, 0, false);
    EXPECT_EQ(portrait.Pixel(20, 5), Color32(255, 0, 0)) << "the page's left half is now on top";
    EXPECT_EQ(portrait.Pixel(20, 55), Color32(0, 0, 255));
}
