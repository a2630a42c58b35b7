// Tone and colour adjustments.
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "effects/Adjustments.h"
#include "effects/PixelEffects.h"
#include "history/History.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::RandomBitmap;
using tessaria::test::TempDir;

// Builds each expected picture from the same random backup, so the comparisons are of whole
// bitmaps and one wrong pixel fails. Passing false to RandomBitmap makes the backup opaque.
TEST(Adjustments, SliderOrderMattersAndZeroGivesTheBackup)
{
    const TBitmap32 backup = RandomBitmap(16, 8, 3, false);
    TBitmap32 t = backup;
    ApplyBrightnessContrast(t, backup, 0, 0, true);
    EXPECT_EQ(t, backup);
    TBitmap32 a = backup, b = backup;
    ApplyBrightnessContrast(a, backup, 200, -200, false); // contrast released last: applied first
    ApplyBrightnessContrast(b, backup, 200, -200, true);
    EXPECT_NE(a, b);
    // Zero shifts must give back the backup bit for bit on both paths, so neither may lose a level
    // to rounding.
    for (bool fast : {true, false}) {
        TBitmap32 c = backup;
        ApplyColorBalance(c, backup, 0, 0, 0, fast);
        EXPECT_EQ(c, backup);
    }
    TBitmap32 red = backup;
    ApplyColorBalance(red, backup, 30, 0, 0, true);
    // The call starts again from backup, not from what red already holds. The 30 of the call
    // before is therefore gone, and the result equals a single green shift of 20.
    ApplyColorBalance(red, backup, 0, 20, 0, true); // after Reset only green counts
    TBitmap32 green = backup;
    BalanceFast(green, 0, 20, 0);
    EXPECT_EQ(red, green);
}

TEST(Adjustments, SepiaOnWhiteAndColorize)
{
    TDocument doc;
    doc.ResetCanvas(4, 4, Color32(255, 255, 255));
    SimpleSepiaCommand(doc);
    EXPECT_EQ(doc.Canvas.Pixel(1, 1), Color32(255, 255, 189));
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Effect);
    PerformUndo(doc);
    EXPECT_EQ(doc.Canvas.Pixel(1, 1), Color32(255, 255, 255));
    // White stays white as a grey, so the inversion alone moves the pixel, from 255 to 0 in the
    // three channels.
    GrayscaleCommand(doc);
    InvertCommand(doc);
    EXPECT_EQ(doc.Canvas.Pixel(1, 1), Color32(0, 0, 0));
}

TEST(Adjustments, AncientPhotoFadesWithTheMaskAndMakesTheLayerOpaque)
{
    TempDir dir;
    // The mask is white in columns 0 to 4 and black in 5 to 9. Spread over a picture 20 wide, its
    // edge comes to x = 10, so x = 3 is read on the white side and x = 15 on the black side.
    TBitmap32 mask(10, 10, Color32(0, 0, 0));
    mask.FillRect(0, 0, 5, 10, Color32(255, 255, 255));
    SavePng24(dir.File("M12.png"), mask);
    TDocument doc;
    doc.ResetCanvas(20, 20, Color32(0, 0, 0));
    TBitmapLayer* l = doc.AddBitmapLayer();
    // Alpha 100, master alpha 128 and the linear filter all differ from the values expected below,
    // so a command that left one of them alone would fail.
    l->Bitmap.SetSize(20, 20, Color32(255, 255, 255, 100));
    l->Bitmap.MasterAlpha = 128;
    l->Bitmap.StretchFilter = TStretchFilter::Linear;
    doc.SelectLayer(l);
    AncientPhotoCommand(doc, dir.File("M12.png"));
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(3, 3)), 255u);
    EXPECT_EQ(l->Bitmap.MasterAlpha, 255);
    EXPECT_EQ(l->Bitmap.StretchFilter, TStretchFilter::Nearest);
    EXPECT_EQ(l->Bitmap.Pixel(15, 3), Color32(255, 255, 255)) << "white where the mask is black";
    EXPECT_NE(l->Bitmap.Pixel(3, 3), Color32(255, 255, 255)) << "sepia where the mask is white";
    EXPECT_EQ(l->Bitmap.DrawMode, TDrawMode::Blend) << "a layer draws in blend mode again";
    // On the canvas the result is opaque and stays so.
    TDocument canvasDoc;
    canvasDoc.ResetCanvas(20, 20, Color32(90, 60, 30));
    AncientPhotoCommand(canvasDoc, dir.File("M12.png"));
    EXPECT_EQ(canvasDoc.Canvas.DrawMode, TDrawMode::Opaque);
    EXPECT_EQ(canvasDoc.Canvas.StretchFilter, TStretchFilter::Nearest);
    EXPECT_EQ(canvasDoc.Canvas.Pixel(15, 3), Color32(255, 255, 255));
    // A missing mask keeps the sepia and reports the error.
    TDocument d2;
    d2.ResetCanvas(4, 4, Color32(255, 255, 255));
    // The error comes after the sepia is on the canvas and after its undo snapshot, which is why
    // the next lines find 189 in blue and one undo brings white back.
    EXPECT_THROW(AncientPhotoCommand(d2, dir.File("missing.png")), Error);
    EXPECT_EQ(d2.Canvas.Pixel(0, 0), Color32(255, 255, 189));
    PerformUndo(d2);
    EXPECT_EQ(d2.Canvas.Pixel(0, 0), Color32(255, 255, 255));
}
