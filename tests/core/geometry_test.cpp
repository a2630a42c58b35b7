// Free rotation, layer crop, canvas cut and the perspective distortions.
#include "DocUtil.h"
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "decorations/Geometry.h"
#include "document/Interaction.h"
#include "history/History.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;
using tessaria::test::AddSelectedLayer;
using tessaria::test::TempDir;

TEST(FreeRotation, SizesFollowTheBoundingBox)
{
    const struct {
        int degrees, w, h;
    } cases[] = {{0, 400, 300}, {90, 300, 400}, {-90, 300, 400}, {45, 495, 495}, {180, 400, 300}, {-30, 496, 460}};
    for (const auto& c : cases) {
        TBitmap32 b(400, 300, 0xFF336699u);
        RotateBitmapFree(b, c.degrees, true);
        EXPECT_EQ(b.Width(), c.w) << c.degrees;
        EXPECT_EQ(b.Height(), c.h) << c.degrees;
    }
}

TEST(FreeRotation, EdgesFadeCornersClearAndHalfTurnsAgree)
{
    const TBitmap32 photo = RandomBitmap(40, 30, 3, false);
    TBitmap32 same = photo;
    // A turn by 0 is not a shortcut that leaves the bitmap alone: it still fades the edges. On
    // this 40 x 30 picture x 2 to 37 and y 2 to 27 stay opaque, which is why (2, 2) and (37, 27)
    // are the corners checked below.
    RotateBitmapFree(same, 0, true);
    for (int x = 0; x < 40; ++x)
        for (const int y : {0, 1, 28, 29})
            EXPECT_EQ(AlphaOf(same.Pixel(x, y)), 0u) << "the outer two rows become transparent: " << x << ", " << y;
    for (int y = 0; y < 30; ++y)
        for (const int x : {0, 1, 38, 39})
            EXPECT_EQ(AlphaOf(same.Pixel(x, y)), 0u) << "and the outer two columns: " << x << ", " << y;
    EXPECT_EQ(AlphaOf(same.Pixel(2, 2)), 255u);
    EXPECT_EQ(AlphaOf(same.Pixel(37, 27)), 255u);
    EXPECT_EQ(AlphaOf(same.Pixel(20, 15)), 255u);
    // Alpha is masked out, so this compares colour alone and does not depend on the edge fade.
    EXPECT_EQ(same.Pixel(20, 15) & 0xFFFFFF, photo.Pixel(20, 15) & 0xFFFFFF) << "a = 0 keeps the picture";
    TBitmap32 plus = photo, minus = photo;
    RotateBitmapFree(plus, 180, true);
    RotateBitmapFree(minus, -180, true);
    EXPECT_EQ(plus, minus);
    // A half turn takes (x, y) to (39 - x, 29 - y), so the pixel now at (20, 15) was at (19, 14).
    EXPECT_EQ(plus.Pixel(20, 15) & 0xFFFFFF, photo.Pixel(19, 14) & 0xFFFFFF) << "upside down";
    // At 45 degrees the corners of the box lie outside the picture.
    TBitmap32 turned = photo;
    RotateBitmapFree(turned, 45, true);
    EXPECT_EQ(AlphaOf(turned.Pixel(0, 0)), 0u);
    EXPECT_EQ(turned.StretchFilter, TStretchFilter::Linear);
    // Nearest sampling: alpha is 0 or the picture's own, nothing between.
    TBitmap32 stepped = photo;
    // One uniform alpha makes blending visible: any mix of a picture pixel with the clear
    // surroundings would give a value between 0 and 200.
    stepped.ResetAlpha(200);
    RotateBitmapFree(stepped, 30, false);
    EXPECT_EQ(stepped.StretchFilter, TStretchFilter::Nearest);
    bool sawInside = false;
    for (const TColor32 p : std::as_const(stepped).Pixels()) {
        const uint32_t a = AlphaOf(p);
        ASSERT_TRUE(a == 0 || a == 200) << a;
        sawInside |= a == 200;
    }
    // Without this check a fully transparent result would pass the loop above.
    EXPECT_TRUE(sawInside);
}

TEST(FreeRotation, TheShownLayerGrowsFromItsCorner)
{
    // The 800 x 600 bitmap is shown at 400 x 300. RotateLayerShown works at the shown size, so a
    // quarter turn gives 300 x 400 pixels, not 600 x 800. The top left corner stays at (10, 20),
    // which puts the other corner at (310, 420).
    TDocument doc;
    doc.ResetCanvas(1000, 1000, 0xFFFFFFFFu);
    TBitmapLayer* l = AddSelectedLayer(doc, RandomBitmap(800, 600, 4, false), {10, 20, 410, 320}); // half size
    RotateLayerShown(doc, 90, true);
    EXPECT_EQ(l->Bitmap.Width(), 300) << "resampled to the shown size first";
    EXPECT_EQ(l->Bitmap.Height(), 400);
    EXPECT_EQ(l->Location.Left, 10);
    EXPECT_EQ(l->Location.Top, 20);
    EXPECT_NEAR(l->Location.Right, 310, 1e-3);
    EXPECT_NEAR(l->Location.Bottom, 420, 1e-3);
    // The selection frame has its own location, so it must follow whenever the layer's changes.
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location);
    // Templates: the bitmap turns, the location is the caller's.
    TBitmapLayer* m = AddSelectedLayer(doc, RandomBitmap(100, 50, 5, false), {0, 0, 100, 50});
    // The bitmap becomes 50 x 100 while the location still describes 100 x 50. A caller has to set
    // a matching location itself, or the picture is shown stretched.
    RotateLayerFree(doc, 90, false);
    EXPECT_EQ(m->Bitmap.Width(), 50);
    EXPECT_EQ(m->Location, (TFloatRect{0, 0, 100, 50}));
}

TEST(LayerCrop, KeepsTheScaleTheCornerAndTheSoftEdges)
{
    TDocument doc;
    doc.ResetCanvas(1000, 1000, 0xFFFFFFFFu);
    const TBitmap32 photo = MixedAlphaBitmap(1000, 800, 6);
    TBitmapLayer* l = AddSelectedLayer(doc, photo, {50, 60, 550, 460}); // shown at 500 x 400
    // The crop rectangle is in bitmap pixels, not canvas units. The layer is shown at half scale,
    // so the 400 x 300 pixels kept cover 200 x 150 on the canvas. The top left corner stays at
    // (50, 60) even though the cut starts at (100, 100), which gives {50, 60, 250, 210}.
    CropLayer(doc, TFloatRect{100, 100, 500, 400}, false);
    ASSERT_EQ(l->Bitmap.Width(), 400);
    ASSERT_EQ(l->Bitmap.Height(), 300);
    EXPECT_EQ(l->Bitmap.Pixel(0, 0), photo.Pixel(100, 100)) << "all four bytes kept, soft alpha too";
    EXPECT_EQ(l->Bitmap.Pixel(399, 299), photo.Pixel(499, 399));
    EXPECT_EQ(l->Location, (TFloatRect{50, 60, 250, 210}));
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Geom);
    PerformUndo(doc);
    EXPECT_EQ(l->Bitmap, photo);
    EXPECT_EQ(l->Location, (TFloatRect{50, 60, 550, 460}));
    // Partly outside: only the inside; locked: no snapshot and the location stays.
    doc.Undo.Kind = TUndoKind::None;
    // Clipped to the 1000 x 800 bitmap this leaves x 0 to 100 and y 700 to 800, so 100 x 100
    // pixels.
    CropLayer(doc, TFloatRect{-50, 700, 100, 900}, true);
    EXPECT_EQ(l->Bitmap.Width(), 100);
    EXPECT_EQ(l->Bitmap.Height(), 100);
    EXPECT_EQ(l->Location, (TFloatRect{50, 60, 550, 460}));
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
    // Wholly outside, or less than a pixel: refused, nothing changes.
    for (const TFloatRect r : {TFloatRect{200, 200, 300, 300}, TFloatRect{10, 10, 10.3f, 50}}) {
        // The bitmap is 100 x 100 by now, so the first rectangle misses it. In the second, 10 and
        // 10.3 both round to 10, which leaves no column. The error has to come before the snapshot
        // is taken, or Undo would offer a step that changed nothing.
        EXPECT_THROW(CropLayer(doc, r, false), Error);
        EXPECT_EQ(l->Bitmap.Width(), 100);
        EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
    }
}

TEST(CanvasCut, MovesAndClipsTheLayersAndUndoes)
{
    TDocument doc;
    doc.ResetCanvas(200, 150, 0xFF112233u);
    // A single marked pixel at the corner of the coming cut shows that the copy starts exactly
    // there.
    doc.Canvas.SetPixel(40, 30, 0xFFAABBCCu);
    TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(10, 10, 0xFF0000FFu), {50, 50, 60, 60});
    doc.SelectLayer(nullptr);
    TToolRectangle* cut = doc.CreateToolRectangle(100, 75);
    // This is the same tag PlaceCutRectangle gives its rectangle.
    cut->Tag = kTagCutRect;
    CutCanvas(doc, TFloatRect{40, 30, 140, 110});
    EXPECT_EQ(doc.Canvas.Width(), 100);
    EXPECT_EQ(doc.Canvas.Height(), 80);
    EXPECT_EQ(doc.Canvas.Pixel(0, 0), 0xFFAABBCCu);
    EXPECT_EQ(doc.FirstToolRectangle(), nullptr) << "the cut rectangle is removed";
    // Layers move by the cut's corner: 50 - 40 = 10 and 50 - 30 = 20.
    EXPECT_EQ(l->Location, (TFloatRect{10, 20, 20, 30}));
    // The flag is set even though this layer still lies wholly inside the 100 x 80 canvas.
    EXPECT_TRUE(l->Cropped);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Crop);
    // The snapshot keeps the offset so that Undo can move the layers back, here 10 + 40 = 50 and
    // 20 + 30 = 50.
    EXPECT_EQ(doc.Undo.CropOffsetX, 40);
    EXPECT_EQ(doc.Undo.CropOffsetY, 30);
    PerformUndo(doc);
    EXPECT_EQ(doc.Canvas.Width(), 200);
    EXPECT_EQ(l->Location, (TFloatRect{50, 50, 60, 60}));
    EXPECT_THROW(CutCanvas(doc, TFloatRect{300, 300, 400, 400}), Error);
    EXPECT_EQ(doc.Canvas.Width(), 200);
}

// With fractional edges the new picture is as large as the region copied into it, from
// round(Left) to round(Right): 30.6 ... 170.5 copies 139 columns (31 ... 169), where
// round(170.5 - 30.6) would give 140 and leave an empty column.
TEST(CanvasCut, FractionalEdgesGiveThePictureTheSizeOfTheRegionCopied)
{
    const struct {
        TFloatRect r;
        int left, top, w, h;
    } cases[] = {
        {{30.6f, 30.6f, 170.5f, 170.5f}, 31, 31, 139, 139},
        {{10.5f, 11.5f, 20.5f, 21.5f}, 10, 12, 10, 10}, // ties to even: 10, 12, 20, 22
        {{0.4f, 5.5f, 3.5f, 6.5f}, 0, 6, 4, 0},          // 5.5 and 6.5 both round to 6: nothing left
    };
    const TBitmap32 photo = MixedAlphaBitmap(200, 180, 9);
    for (const auto& c : cases) {
        TDocument doc;
        doc.ResetCanvas(200, 180, 0xFFFFFFFFu);
        TBitmapLayer* l = AddSelectedLayer(doc, photo, {0, 0, 200, 180});
        // An expected height of 0 marks the refused case. It is tried on the layer crop and skips
        // the canvas cut below.
        if (c.h == 0) {
            EXPECT_THROW(CropLayer(doc, c.r, false), Error);
            continue;
        }
        CropLayer(doc, c.r, false);
        ASSERT_EQ(l->Bitmap.Width(), c.w) << c.r.Left;
        ASSERT_EQ(l->Bitmap.Height(), c.h) << c.r.Left;
        EXPECT_EQ(l->Bitmap.Pixel(0, 0), photo.Pixel(c.left, c.top));
        EXPECT_EQ(l->Bitmap.Pixel(c.w - 1, c.h - 1), photo.Pixel(c.left + c.w - 1, c.top + c.h - 1)) << "no empty edge";

        TDocument cut;
        cut.ResetCanvas(200, 180, 0xFFFFFFFFu);
        // The canvas gets the same picture at the same size, so the layer crop and the canvas cut
        // must agree on the same numbers.
        cut.Canvas = photo;
        CutCanvas(cut, c.r);
        ASSERT_EQ(cut.Canvas.Width(), c.w);
        ASSERT_EQ(cut.Canvas.Height(), c.h);
        EXPECT_EQ(cut.Canvas.Pixel(c.w - 1, c.h - 1), photo.Pixel(c.left + c.w - 1, c.top + c.h - 1));
    }
}

TEST(Perspective, PresetsMoveTheCornersAndKeepTheSize)
{
    // Corners run clockwise from the top left. Preset 0 moves the two upper ones inwards by 15 %
    // of the width: 0.15 x 400 = 60, and 400 - 60 = 340.
    const auto c0 = GeometryPresetCorners(0, 400, 300);
    EXPECT_DOUBLE_EQ(c0[0].X, 60);
    EXPECT_DOUBLE_EQ(c0[1].X, 340);
    EXPECT_DOUBLE_EQ(c0[2].X, 400);
    EXPECT_DOUBLE_EQ(c0[3].Y, 300);
    const auto c2 = GeometryPresetCorners(2, 400, 300);
    EXPECT_DOUBLE_EQ(c2[3].Y, 255) << "the left edge spans 0...255";
    EXPECT_DOUBLE_EQ(c2[1].Y, 45) << "the right edge 45...300";
    TDocument doc;
    doc.ResetCanvas(600, 600, 0xFFFFFFFFu);
    TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(400, 300, 0xFF2040A0u), {5, 5, 205, 155});
    ApplyGeometryPreset(doc, 0, "");
    ASSERT_EQ(l->Bitmap.Width(), 400);
    // The left edge runs from (60, 0) to (0, 300), so in row 10 the picture starts near x = 58 and
    // 20 lies outside it. The right side mirrors this, ending near 342.
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(20, 10)), 0u) << "upper corner triangles are transparent";
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(380, 10)), 0u);
    EXPECT_EQ(l->Bitmap.Pixel(200, 150), 0xFF2040A0u);
    EXPECT_GT(AlphaOf(l->Bitmap.Pixel(200, 0)), 0u);
    EXPECT_LT(AlphaOf(l->Bitmap.Pixel(200, 0)), 255u) << "the distorted edge fades";
    EXPECT_EQ(l->Location, (TFloatRect{5, 5, 205, 155}));
    EXPECT_EQ(l->Bitmap.StretchFilter, TStretchFilter::Linear);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Geom);
    PerformUndo(doc);
    EXPECT_EQ(l->Bitmap, TBitmap32(400, 300, 0xFF2040A0u));
    // The kind is cleared by hand so that a later check cannot be satisfied by a value left from
    // an earlier step.
    doc.Undo.Kind = TUndoKind::None;
    ApplyGeometryPreset(doc, 2, "");
    // Near x = 2 the lower edge is at about y = 255, so 250 is inside and 280 outside. Near x =
    // 397 the upper edge is at about y = 45, so 20 is outside and 70 inside.
    EXPECT_GT(AlphaOf(l->Bitmap.Pixel(2, 250)), 200u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(2, 280)), 0u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(397, 20)), 0u);
    EXPECT_GT(AlphaOf(l->Bitmap.Pixel(397, 70)), 200u);
    // No preset: nothing, no snapshot.
    PerformUndo(doc);
    doc.Undo.Kind = TUndoKind::None;
    for (int bad : {-1, 8})
        ApplyGeometryPreset(doc, bad, "");
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
    EXPECT_EQ(l->Bitmap, TBitmap32(400, 300, 0xFF2040A0u));
    // The canvas blends onto opaque white.
    doc.SelectLayer(nullptr);
    // With no layer selected the preset works on the canvas, and the snapshot is of the Holst kind
    // instead of Geom.
    ApplyGeometryPreset(doc, 0, "");
    EXPECT_EQ(doc.Canvas.Pixel(20, 10), 0xFFFFFFFFu);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Holst);
}

TEST(Perspective, RoundCornersMaskComesFirst)
{
    TempDir dir;
    TBitmap32 mask(10, 10, Color32(255, 255, 255));
    // The mask is much smaller than the picture and is scaled up to it: 3 of 10 pixels become
    // roughly 120 x 90 of the 400 x 300.
    mask.FillRect(0, 0, 3, 3, Color32(0, 0, 0));
    SavePng24(dir.File("M01.png"), mask);
    TDocument doc;
    doc.ResetCanvas(600, 600, 0xFFFFFFFFu);
    TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(400, 300, 0xFF2040A0u), {0, 0, 400, 300});
    ApplyGeometryPreset(doc, 2, dir.File("M01.png"));
    // Preset 2 alone would leave this pixel inside the picture, since its upper edge is near y = 2
    // here. The transparency therefore comes from the mask.
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(20, 30)), 0u) << "the mask's corner, distorted with the picture";
    EXPECT_GT(AlphaOf(l->Bitmap.Pixel(200, 150)), 200u);
}

// A press grabs the first corner less than 3 pixels from it in both x and y; exactly 3 away is
// outside, and then all four corners move together (4).
TEST(Perspective, APressGrabsACornerLessThanThreePixelsAway)
{
    const std::array<TFloatPoint, 4> c{TFloatPoint{10, 10}, {110, 10}, {110, 60}, {10, 60}};
    // The limit holds for each axis separately, not for the straight distance: (12.99, 7.01) is
    // about 4.2 from the first corner and still grabs it, while (13, 10) does not.
    const struct {
        double x, y;
        int want;
    } cases[] = {
        {10, 10, 0},     {12.99, 7.01, 0}, {13, 10, 4},    {10, 7, 4},     {7.5, 12.5, 0}, {112.5, 57.5, 2},
        {113, 60, 4},    {107, 63, 4},     {10, 62.9, 3},  {60, 35, 4},    {109, 11, 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(GrabbedCorner(c, k.x, k.y), k.want) << k.x << ", " << k.y;
    // Corners closer together than 3 pixels: the first in order wins.
    const std::array<TFloatPoint, 4> close{TFloatPoint{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    EXPECT_EQ(GrabbedCorner(close, 1, 1), 0);
}

TEST(Perspective, DraggedCornersGiveTheirBoundingBox)
{
    TDocument doc;
    doc.ResetCanvas(400, 300, 0xFF808080u);
    // Identity corners on a preview half the size: the same size comes back.
    const std::array<TFloatPoint, 4> same{TFloatPoint{0, 0}, {200, 0}, {200, 150}, {0, 150}};
    // The corners are in preview pixels, and the preview's width of 200 gives the scale: 400 / 200
    // = 2.
    ApplyPerspective(doc, same, 200, true, 0x00FFFFFFu);
    EXPECT_EQ(doc.Canvas.Width(), 400);
    EXPECT_EQ(doc.Canvas.Height(), 300);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Holst);
    // Spread corners: the bounding box scaled back; the background fills the rest.
    const std::array<TFloatPoint, 4> wide{TFloatPoint{-20, 0}, {200, -10}, {220, 150}, {0, 150}};
    ApplyPerspective(doc, wide, 200, true, 0x000000FFu);
    // The box spans x -20 to 220 and y -10 to 150, so 240 x 160 on the preview and 480 x 320 at
    // scale 2. Corners may lie at negative positions, because the box's own corner becomes the new
    // origin.
    EXPECT_EQ(doc.Canvas.Width(), 480);
    EXPECT_EQ(doc.Canvas.Height(), 320);
    // On the preview this pixel is at about (215, -9), right of the edge that starts at (200,
    // -10). The background value holds red in its lowest byte, so 0x000000FF is red.
    EXPECT_EQ(doc.Canvas.Pixel(470, 2), Color32(255, 0, 0)) << "the background colour";
    // Collapsed: refused, nothing changes.
    const std::array<TFloatPoint, 4> line{TFloatPoint{0, 0}, {200, 0}, {200, 0}, {0, 0}};
    // All four corners have y = 0, so the bounding box has no height.
    EXPECT_THROW(ApplyPerspective(doc, line, 200, true, 0), Error);
    EXPECT_EQ(doc.Canvas.Width(), 480);
}

TEST(CanvasCut, TheRectangleFollowsTheProportions)
{
    const struct {
        int item;
        bool portrait;
        float width, height;
    } cases[] = {{4, false, 300, 200}, {4, true, 300, 450}, {2, false, 161.8f, 100}, {1, false, 120, 120}, {0, false, 64, 64}};
    for (const auto& c : cases) {
        TDocument doc;
        doc.ResetCanvas(1000, 1000, 0xFFFFFFFFu);
        TToolRectangle* r = PlaceCutRectangle(doc, 500, 500);
        EXPECT_EQ(r->Tag, kTagCutRect);
        EXPECT_EQ(doc.SelectedLayer(), r);
        // Changing the width by hand leaves the bottom edge and the selection frame out of date.
        // FitCutRectangle then works out the height from the width: at 3:2 a width of 300 gives
        // 200, and in portrait 450.
        r->Location.Right = r->Location.Left + c.width;
        FitCutRectangle(doc, CropRatio(c.item, c.portrait));
        EXPECT_FLOAT_EQ(r->Location.Bottom - r->Location.Top, c.height) << kCropItems[c.item];
        EXPECT_EQ(doc.SelectionFrame()->Location, r->Location) << "the frame is attached again";
    }
}
