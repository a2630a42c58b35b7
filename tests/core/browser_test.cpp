// The effects browser's previews and effects, and the atmosphere overlay.
#include "TestUtil.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "effects/Browser.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;
using tessaria::test::TempDir;

// Preview files are checked through their raw bytes, and effects through the pixels they leave in
// a document or bitmap. Random and mixed-alpha bitmaps serve where only sizes, depths or unchanged
// values matter, flat colours where the result must be exact.
TEST(Browser, ThumbnailSourceSize)
{
    EXPECT_EQ(BrowserThumbnailSource(TBitmap32(1000, 500)).Height(), 50);
    // The width is fixed at 100, even for a tall picture: 1000 x 100 / 300 = 333.
    EXPECT_EQ(BrowserThumbnailSource(TBitmap32(300, 1000)).Height(), 333);
    EXPECT_EQ(BrowserThumbnailSource(TBitmap32(300, 1000)).Width(), 100);
}

TEST(Browser, NinePreviewFilesWithTheirDepths)
{
    TempDir dir;
    WriteBrowserPreviews(dir.Path().string() + "/", BrowserThumbnailSource(RandomBitmap(200, 120, 1)));
    for (int i = 0; i < kBrowserEffectCount; ++i) {
        const auto bytes = ReadWholeFile(dir.File(kBrowserEffects[i].File));
        // BMP headers take 54 bytes, and byte 28 is the low byte of the bits per pixel. The
        // assertion must come first, as it also keeps that index in range.
        ASSERT_GT(bytes.size(), 54u) << kBrowserEffects[i].File;
        EXPECT_EQ(bytes[28], (i == 2 || i == 4) ? 32 : 24) << kBrowserEffects[i].File;
    }
    EXPECT_THROW(WriteBrowserPreviews("/nonexistent-folder/", TBitmap32(4, 4)), Error);
}

TEST(Browser, EffectsKeepASoftMask)
{
    for (int index : {3, 2, 4, 6}) {
        TDocument doc;
        doc.ResetCanvas(30, 30, 0xFFFFFFFFu);
        TBitmapLayer* l = doc.AddBitmapLayer();
        l->Bitmap = MixedAlphaBitmap(20, 10, 5);
        const TBitmap32 before = l->Bitmap;
        // The effect call names no layer, so the target has to be selected beforehand.
        doc.SelectLayer(l);
        ApplyBrowserEffect(doc, index);
        for (size_t i = 0; i < before.Pixels().size(); ++i)
            ASSERT_EQ(AlphaOf(l->Bitmap.Pixels()[i]), AlphaOf(before.Pixels()[i])) << kBrowserEffects[index].Title;
    }
}

TEST(Atmosphere, BlackLeavesWhiteCovers)
{
    const TBitmap32 target = RandomBitmap(30, 20, 2, false);
    TBitmap32 t = target;
    // The overlay is smaller than the target, so these checks also cover spreading it over the
    // whole picture.
    PlasmaOverlay(t, TBitmap32(7, 3, Color32(0, 0, 0)));
    EXPECT_EQ(t, target);
    PlasmaOverlay(t, TBitmap32(7, 3, Color32(255, 255, 255)));
    for (TColor32 p : t.Pixels())
        ASSERT_EQ(p, Color32(255, 255, 255));
    EXPECT_EQ(PlasmaFile(1), "Plasma/03.jpg");
    EXPECT_EQ(PlasmaFile(9), "Plasma/s003.jpg");
    // Numbers just outside 1 to 9 give an empty path.
    EXPECT_EQ(PlasmaFile(0), "");
    EXPECT_EQ(PlasmaFile(10), "");
}
