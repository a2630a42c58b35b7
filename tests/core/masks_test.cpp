// Masks, the dialogs' backup, and the shadow/halo blur.
#include "PngUtil.h"
#include "SimdUtil.h"
#include "TestUtil.h"
#include "decorations/Masks.h"
#include "effects/PixelEffects.h"
#include "history/History.h"
#include "raster/Draw.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::RandomBitmap;

// Each mask is one flat colour, so stretching 3 x 3 over 8 x 4 cannot blur the result: every
// target pixel must end with the same alpha, whatever its random colour was.
TEST(Masks, IntensityBecomesAlphaAndColoursStay)
{
    const struct {
        TColor32 mask;
        bool invert;
        uint32_t alpha;
    } cases[] = {{Color32(255, 255, 255), false, 255}, {Color32(0, 0, 0), false, 0},
                 {Color32(128, 128, 128), false, 128}, {Color32(255, 255, 255), true, 0},
                 {Color32(0, 0, 0), true, 255},        {Color32(0, 0, 0, 0), false, 0}};
    for (const auto& c : cases) {
        TBitmap32 target = RandomBitmap(8, 4, 1);
        const TBitmap32 before = target;
        TBitmap32 mask(3, 3, c.mask);
        // ApplyMaskBitmap is given no invert flag here; inversion is done on the mask itself
        // beforehand, so white becomes black and yields alpha 0.
        if (c.invert)
            InvertAllChannels(mask);
        ApplyMaskBitmap(mask, target);
        for (size_t i = 0; i < target.Pixels().size(); ++i) {
            ASSERT_EQ(AlphaOf(target.Pixels()[i]), c.alpha);
            // The low 24 bits hold the colour and the top byte the alpha, so this compares colour
            // alone.
            ASSERT_EQ(target.Pixels()[i] & 0xFFFFFF, before.Pixels()[i] & 0xFFFFFF);
        }
    }
}

// Goes through a real PNG on disk, because the flattening over black belongs to LoadMaskPicture
// and not to ApplyMaskBitmap. Each channel is scaled by alpha / 255: 200, 100, 50 at alpha 51 (one
// fifth) gives 40, 20, 10.
TEST(Masks, PartsTransparentInTheFileCountAsBlack)
{
    test::TempDir dir;
    TBitmap32 file(4, 1);
    const TColor32 pixels[] = {Color32(255, 255, 255, 0), Color32(255, 255, 255, 255), Color32(255, 255, 255, 128),
                               Color32(200, 100, 50, 51)};
    std::copy(std::begin(pixels), std::end(pixels), file.Pixels().begin());
    const std::string path = dir.File("mask.png");
    test::WriteBytes(path, test::EncodeRgbaPng(file));
    const TBitmap32 mask = LoadMaskPicture(path);
    ASSERT_EQ(mask.Width(), 4);
    EXPECT_EQ(mask.Pixel(0, 0), Color32(0, 0, 0)) << "fully transparent white loads as black";
    EXPECT_EQ(mask.Pixel(1, 0), Color32(255, 255, 255));
    EXPECT_EQ(mask.Pixel(2, 0), Color32(128, 128, 128)) << "half transparent white lies half over black";
    EXPECT_EQ(mask.Pixel(3, 0), Color32(40, 20, 10));
    // The target has the mask's own size, so each mask pixel decides exactly one target pixel.
    TBitmap32 target(4, 1, Color32(10, 20, 30));
    ApplyMaskBitmap(mask, target);
    EXPECT_EQ(AlphaOf(target.Pixel(0, 0)), 0u);
    EXPECT_EQ(AlphaOf(target.Pixel(1, 0)), 255u);
}

// Column 50 of the mask lands on 50 * 800 / 100 = 400, so x = 399 still reads white and x = 400
// already reads black.
TEST(Masks, StretchedNearestToTheLayerAndASecondMaskReplaces)
{
    TBitmap32 mask(100, 100, Color32(0, 0, 0));
    mask.FillRect(0, 0, 50, 100, Color32(255, 255, 255)); // left half white
    TBitmap32 layer(800, 400, Color32(9, 9, 9));
    ApplyMaskBitmap(mask, layer);
    EXPECT_EQ(AlphaOf(layer.Pixel(399, 200)), 255u);
    EXPECT_EQ(AlphaOf(layer.Pixel(400, 200)), 0u) << "the edge follows the layer's proportions";
    // The second mask's edge is horizontal, at 5 * 400 / 10 = 200. Both points checked below had
    // the opposite alpha after the first mask, so combining the two masks instead of replacing
    // would fail.
    TBitmap32 top(10, 10, Color32(0, 0, 0));
    top.FillRect(0, 0, 10, 5, Color32(255, 255, 255));
    ApplyMaskBitmap(top, layer);
    EXPECT_EQ(AlphaOf(layer.Pixel(700, 100)), 255u) << "only the second mask's shape remains";
    EXPECT_EQ(AlphaOf(layer.Pixel(100, 300)), 0u);
}

// The plain rule: stretch the mask to the target (nearest), then each stretched pixel's
// intensity becomes the alpha. Sizes up and down, odd ratios, one-pixel masks, and a target
// large enough to be split over threads.
TEST(Masks, MaskApplicationEqualsStretchThenIntensity)
{
    const struct {
        int mw, mh, tw, th;
    } sizes[] = {{1, 1, 7, 5}, {3, 2, 64, 1}, {37, 23, 700, 450}, {700, 450, 37, 23}, {13, 400, 611, 97}};
    tessaria::test::WithOneAndAllThreads([&] {
        for (const auto& z : sizes) {
            const TBitmap32 mask = tessaria::test::MixedAlphaBitmap(z.mw, z.mh, 3);
            TBitmap32 target = RandomBitmap(z.tw, z.th, 4);
            TBitmap32 expect = target;
            TBitmap32 stretched(z.tw, z.th);
            TBitmap32 opaque = mask;
            // The drawing settings travel with the source bitmap, so they are set on a copy and
            // the mask handed to ApplyMaskBitmap keeps its own.
            opaque.StretchFilter = TStretchFilter::Nearest;
            opaque.DrawMode = TDrawMode::Opaque;
            StretchDraw(stretched, TDoubleRect{0, 0, double(z.tw), double(z.th)}, opaque);
            for (size_t i = 0; i < expect.Pixels().size(); ++i)
                expect.Pixels()[i] = (expect.Pixels()[i] & 0xFFFFFF) | (MaskIntensity(stretched.Pixels()[i]) << 24);
            ApplyMaskBitmap(mask, target);
            // A fatal assertion inside the lambda leaves only the lambda, so the other thread
            // setting is still tried.
            ASSERT_EQ(target, expect) << z.mw << "x" << z.mh << " onto " << z.tw << "x" << z.th;
        }
    });
}

TEST(Masks, RemoveMaskAndUndo)
{
    TDocument doc;
    doc.ResetCanvas(10, 10, 0xFFFFFFFFu);
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(4, 4, Color32(1, 2, 3, 40));
    // RemoveMask and the backup take only the document, so the selection is what tells them which
    // layer to work on.
    doc.SelectLayer(l);
    RemoveMask(doc);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 255u) << "also where the photo had its own transparency";
    PerformUndo(doc);
    // The pointer from before the undo is read again, so undo has to bring back the pixels in the
    // same layer object.
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 40u);
}

// One backup object serves twice: with a layer selected it must bring back both pixels and
// location, and with nothing selected the canvas. The second Take has to replace what the first
// one held.
TEST(Masks, BackupRestoresLayerOrCanvas)
{
    TDocument doc;
    doc.ResetCanvas(6, 6, Color32(5, 5, 5));
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(4, 4, Color32(1, 2, 3));
    l->Location = TFloatRect{1, 1, 5, 5};
    doc.SelectLayer(l);
    TTargetBackup backup;
    backup.Take(doc);
    l->Bitmap.Clear(0);
    l->Location = TFloatRect{0, 0, 1, 1};
    backup.Restore(doc);
    EXPECT_EQ(l->Bitmap.Pixel(2, 2), Color32(1, 2, 3));
    EXPECT_EQ(l->Location, (TFloatRect{1, 1, 5, 5}));
    doc.SelectLayer(nullptr);
    backup.Take(doc);
    doc.Canvas.Clear(0);
    backup.Restore(doc);
    EXPECT_EQ(doc.Canvas.Pixel(0, 0), Color32(5, 5, 5));
}

// The grey blur (one channel for the three alike) gives BlurBitmap's pixels for grey pictures:
// sizes around the switch to the pipelined passes, widths that leave tails after the vector steps,
// levels from one pass to many, any alpha, at every vector level with one and all threads.
TEST(Blur, GreyBlurEqualsTheColourBlurForGreyPictures)
{
    // The fixed seed gives the same pictures on every run, so a failing size can be repeated.
    std::mt19937 rng(11);
    const struct {
        int w, h, level;
    } cases[] = {{1, 1, 15}, {7, 19, 15}, {7, 20, 15}, {65, 33, 0}, {130, 97, 15}, {801, 41, 30},
                 {803, 300, 15}, {2, 500, 100}, {1601, 23, 7}};
    for (const auto& c : cases) {
        TBitmap32 grey(c.w, c.h);
        for (TColor32& p : grey.Pixels()) {
            const uint32_t g = rng() & 0xFF;
            // Multiplying by 0x010101 copies the grey level into all three channels (0x7F becomes
            // 0x7F7F7F); the alpha comes from a separate draw.
            p = (rng() & 0xFF000000u) | g * 0x010101u;
        }
        // The reference is blurred once, outside the loops over SIMD levels and threads, so every
        // variant is held to the same pixels.
        TBitmap32 colour = grey;
        BlurBitmap(colour, c.level);
        tessaria::test::AtEverySimdLevel([&] {
            tessaria::test::WithOneAndAllThreads([&] {
                // The blur works in place, so each variant starts from a fresh copy.
                TBitmap32 fast = grey;
                BlurGreyBitmap(fast, c.level);
                ASSERT_TRUE(fast == colour) << c.w << "x" << c.h << " level " << c.level;
            });
        });
    }
}

TEST(Blur, PassesFollowTheWidthAndAlphaBecomesOpaque)
{
    TBitmap32 flat(40, 30, Color32(50, 60, 70, 10));
    BlurBitmap(flat, 15);
    EXPECT_EQ(flat.Pixel(20, 15), Color32(50, 60, 70)) << "a flat picture stays flat; alpha 255";
    TBitmap32 spot(40, 40, Color32(0, 0, 0));
    spot.SetPixel(10, 10, Color32(255, 255, 255));
    BlurBitmap(spot, 0); // one pass
    // The white point must lose brightness to its black neighbours, which shows that even level 0
    // blurs.
    EXPECT_LT(RedOf(spot.Pixel(10, 10)), 255u);
}
