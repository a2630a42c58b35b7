// Selector layers and clip art.
#include "backgrounds/Selectors.h"
#include "history/History.h"

#include <gtest/gtest.h>

using namespace tessaria;

// Checks how AddSelectorLayer and AddClipArt build a bitmap layer, place it in the document and
// treat undo. A selector goes in at index 0, beneath the photos, and leaves the undo state alone.
// Clip art records an Effect step, which PerformUndo takes back. Both leave their new layer
// selected.
TEST(Selectors, GeometryAndPlaceUnderThePhotos)
{
    TDocument doc;
    doc.ResetCanvas(1000, 800, 0xFFFFFFFFu);
    TBitmapLayer* photo = doc.AddBitmapLayer();
    photo->Bitmap.SetSize(10, 10, 0xFF000000u);
    TBitmapLayer* s1 = AddSelectorLayer(doc, TSelectorFill::SolidColor, 0x0000FF, 0, 0);
    ASSERT_NE(s1, nullptr);
    // The bitmap takes 90% of the canvas (1000 to 900, 800 to 720), but Location leaves 30 pixels
    // on each side, a 940 by 740 rectangle.
    EXPECT_EQ(s1->Bitmap.Width(), 900);
    EXPECT_EQ(s1->Bitmap.Height(), 720);
    EXPECT_EQ(s1->Location, (TFloatRect{30, 30, 970, 770}));
    EXPECT_EQ(doc.IndexOf(s1), 0) << "below every photo";
    EXPECT_EQ(doc.SelectedLayer(), s1);
    EXPECT_EQ(s1->Bitmap.Pixel(5, 5), Color32(255, 0, 0));
    TBitmapLayer* s2 = AddSelectorLayer(doc, TSelectorFill::GradientVertical, 0, 0x0000FF, 0xFF0000);
    EXPECT_EQ(doc.IndexOf(s2), 0) << "a second selector goes below the first";
    EXPECT_EQ(doc.IndexOf(s1), 1);
    EXPECT_EQ(s2->Bitmap.Pixel(100, 0), Color32(255, 0, 0)) << "Panel7 on the top row";
    EXPECT_GT(BlueOf(s2->Bitmap.Pixel(100, 719)), 250u) << "approaching Panel8 at the bottom";
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::None) << "no snapshot of its own";
}

TEST(ClipArt, PlacementAndKeyColour)
{
    TDocument doc;
    doc.ResetCanvas(800, 600, 0xFFFFFFFFu);
    TBitmap32 art(120, 90, Color32(255, 255, 255, 40)); // its own transparency is dropped
    art.SetPixel(60, 45, Color32(254, 255, 255));        // near white stays
    art.SetPixel(10, 10, Color32(200, 0, 0));
    TBitmapLayer* l = AddClipArt(doc, art);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Location, (TFloatRect{8, 8, 128, 98}));
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 0u) << "pure white becomes transparent";
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(60, 45)), 255u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(10, 10)), 255u);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Effect);
    EXPECT_EQ(doc.SelectedLayer(), l);
    // The corner comes back with alpha 255, not its original 40, so the order is fixed: make the
    // art opaque, take the snapshot, then key out white.
    PerformUndo(doc);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 255u) << "the snapshot holds the opaque picture";
}
