// Image size: the linked numbers and the resampling with layers following.
#include "effects/ImageSize.h"
#include "history/History.h"

#include <gtest/gtest.h>

using namespace tessaria;

// Checks the linked width, height and size numbers on a bare model, then resizes a whole document
// with two layers. The model keeps its state between calls, so an Activate with a real size sets
// the ratio that later setters use. The document test resizes, undoes and resizes again with each
// filter, so each pass must begin from the same state.
TEST(ImageSize, LinkedNumbers)
{
    TImageSizeModel m;
    m.Activate(1000, 750);
    // Size counts four bytes a pixel in units of 1024: 1000 * 750 * 4 / 1024 = 2929.7, which
    // rounds to 2930.
    EXPECT_EQ(m.Size(), 2930);
    m.SetWidth(500);
    EXPECT_EQ(m.Height(), 375);
    EXPECT_EQ(m.Size(), 732);
    m.Activate(1000, 750);
    // Working back, 732 * 1024 / 4 = 187392 pixels; at ratio 4:3 the width is sqrt(249856) =
    // 499.9, hence 500.
    m.SetSize(732);
    EXPECT_EQ(m.Width(), 500);
    EXPECT_EQ(m.Height(), 375);
    m.Activate(6000, 4000);
    EXPECT_EQ(m.Size(), 32000) << "shown as the range's maximum";
    m.KeepProportions = false;
    m.SetHeight(100);
    EXPECT_EQ(m.Width(), 6000);
    // The kept 1.5 is 6000 / 4000 from the last Activate; the unlinked SetHeight(100) did not turn
    // it into 60.
    m.Activate(0, 0);
    EXPECT_DOUBLE_EQ(m.SizeRatio(), 1.5) << "an empty canvas keeps the previous ratio";
}

TEST(ImageSize, LayersFollowAndUndoRestores)
{
    TDocument doc;
    doc.ResetCanvas(1000, 750, Color32(1, 2, 3));
    TBitmapLayer* a = doc.AddBitmapLayer();
    a->Bitmap.SetSize(10, 10);
    a->Location = TFloatRect{100, 100, 300, 250};
    TBitmapLayer* b = doc.AddBitmapLayer();
    b->Bitmap.SetSize(10, 10);
    b->Location = TFloatRect{101, 0, 201, 10};
    for (auto method : {TStretchFilter::Nearest, TStretchFilter::Linear, TStretchFilter::Cubic}) {
        doc.Undo.Kind = TUndoKind::None;
        ResizeImage(doc, 500, 375, method);
        EXPECT_EQ(doc.Canvas.Width(), 500);
        EXPECT_EQ(doc.Canvas.Pixel(250, 200), Color32(1, 2, 3));
        EXPECT_EQ(a->Location, (TFloatRect{50, 50, 150, 125}));
        EXPECT_EQ(b->Location, (TFloatRect{50, 0, 100, 5})) << "50.5 and 100.5 round to even";
        EXPECT_EQ(a->Bitmap.Width(), 10) << "layer bitmaps are not resampled";
        PerformUndo(doc);
        EXPECT_EQ(doc.Canvas.Width(), 1000);
        EXPECT_EQ(a->Location, (TFloatRect{100, 100, 300, 250}));
        // Doubling the rounded edges 50 and 100 would give 100 and 200, so b is set afresh to keep
        // the .5 cases in every pass.
        b->Location = TFloatRect{101, 0, 201, 10};
    }
    ResizeImage(doc, 1000, 750, TStretchFilter::Nearest);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Size) << "unchanged size still records the snapshot";
}
