// Canvas interaction rules and the layer commands, with their undo snapshots.
#include "TestUtil.h"
#include "document/Interaction.h"
#include "edit/LayerCommands.h"
#include "history/History.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;

namespace {

// Builds small documents and runs the frame rules, layer commands, clipboard and menu states on
// them, comparing exact rectangles and pixels. Most tests add layers, select one, run a command on
// the selection, then look at the layer, the selection frame and the pending undo snapshot in the
// document. Commands act on the selected layer, so the selection has to be made first. Undo and
// redo go through that one snapshot, which a later recording command replaces and some commands
// drop. Layers are added bottom up, so the first one has index 0.
TBitmapLayer* Add(TDocument& d, int w, int h, TColor32 c, TFloatRect r)
{
    TBitmapLayer* l = d.AddBitmapLayer();
    l->Bitmap.SetSize(w, h, c);
    l->Location = r;
    return l;
}

} // namespace

TEST(FrameResizing, RulesTable)
{
    const TFloatRect old{0, 0, 100, 60};
    struct Case {
        const char* name;
        TFloatRect proposed;
        TResizeContext ctx;
        TFloatRect expect;
    };
    TResizeContext ctrlRight;
    ctrlRight.Handle = 4;
    ctrlRight.Ctrl = true;
    // Same context as the plain Ctrl case; only the proposed edge differs. The centre of old is x
    // = 50 and the right edge comes in at 20, so the half-width stops at 2 and gives 48 to 52.
    TResizeContext ctrlPast = ctrlRight;
    // The proportions come from the bitmap, not from the old frame: width 200 gives 200 * 300 /
    // 400 = 150, while the frame's own 100 x 60 would give 120.
    TResizeContext keep;
    keep.Handle = 4;
    keep.KeepProportions = true;
    keep.BitmapWidth = 400;
    keep.BitmapHeight = 300;
    // The width leads here: 90 / 0.5624 = 160.02, and the expected bottom edge is the whole number
    // 160.
    TResizeContext cinema;
    cinema.Handle = 5;
    cinema.CropPanel = true;
    cinema.Ratio = CropRatio(3, true);
    // Ctrl is set to show that a move wins over the mirroring that the same key causes on a
    // resize.
    TResizeContext move;
    move.Handle = kHandleMove;
    move.Ctrl = true;
    // Differs from the first case only in AnyDown, so the unchanged left edge, 0 instead of -10,
    // comes from that flag alone.
    TResizeContext noKey = ctrlRight;
    noKey.AnyDown = false;
    // Each axis mirrors by its own change: left moved by -10, so right becomes 110; top moved by
    // -5, so bottom becomes 65.
    TResizeContext ctrlCorner;
    ctrlCorner.Handle = 1;
    ctrlCorner.Ctrl = true;
    const Case cases[] = {
        {"Ctrl grows both sides", {0, 0, 110, 60}, ctrlRight, {-10, 0, 110, 60}},
        {"past the centre: half-size 2", {0, 0, 20, 60}, ctrlPast, {48, 0, 52, 60}},
        {"keep proportions 400 x 300", {0, 0, 200, 60}, keep, {0, 0, 200, 150}},
        {"Cinema 16:9 portrait", {0, 0, 90, 60}, cinema, {0, 0, 90, 160}},
        {"a move is left alone", {5, 5, 105, 65}, move, {5, 5, 105, 65}},
        {"no key or button: nothing", {0, 0, 110, 60}, noKey, {0, 0, 110, 60}},
        {"Ctrl corner sets both axes", {-10, -5, 100, 60}, ctrlCorner, {-10, -5, 110, 65}},
    };
    for (const auto& c : cases) {
        // The function rewrites the rectangle in place, so each case works on a copy of its
        // proposed one.
        TFloatRect r = c.proposed;
        SelectionFrameResizing(old, r, c.ctx);
        EXPECT_EQ(r, c.expect) << c.name;
    }
    // Width and height are rounded after subtracting: 90.4 gives 90 and 60.6 gives 61.
    EXPECT_EQ(CropSizeText(TFloatRect{10, 5, 100.4f, 65.6f}), "90x61");
}

TEST(FrameResizing, CropRatios)
{
    EXPECT_FALSE(CropRatio(0, false).has_value()) << "Free";
    EXPECT_DOUBLE_EQ(*CropRatio(1, true), 1.0);
    EXPECT_DOUBLE_EQ(*CropRatio(2, false), 1.618);
    // With true as second argument the ratio is below one: this is 1 / 1.778, and index 5 gives 5
    // / 7.
    EXPECT_DOUBLE_EQ(*CropRatio(3, true), 0.562429696287964);
    EXPECT_DOUBLE_EQ(*CropRatio(5, true), 0.7142857142857143);
    // An index past the last ratio gives no value, the same result as Free.
    EXPECT_FALSE(CropRatio(6, false).has_value());
}

TEST(LayerCommands, AddPhotoScalesTallPicturesAndCentres)
{
    TDocument doc;
    doc.ResetCanvas(800, 600, 0xFFFFFFFFu);
    // Only the height decides about scaling. The picture is far wider than the canvas but 20 high
    // against 600, so it keeps 3000 x 20 and is centred on (400, 300): 400 - 1500 = -1100.
    TBitmapLayer* l = AddPhotoLayer(doc, MixedAlphaBitmap(3000, 20, 1), 400, 300);
    EXPECT_EQ(l->Location, (TFloatRect{-1100, 290, 1900, 310})) << "not higher than the canvas: own size";
    TBitmap32 tall(30, 20);
    tall.SetSize(3000, 2000, 0x10203040u);
    TBitmapLayer* p = AddPhotoLayer(doc, tall, 400, 300);
    // A picture higher than the canvas is fitted to nine tenths of its height: 600 * 0.9 = 540, a
    // factor of 0.27, so the width is 810 and the left edge 400 - 405 = -5.
    EXPECT_FLOAT_EQ(p->Location.Right - p->Location.Left, 810);
    EXPECT_FLOAT_EQ(p->Location.Bottom - p->Location.Top, 540);
    EXPECT_FLOAT_EQ(p->Location.Left, -5);
    EXPECT_EQ(AlphaOf(p->Bitmap.Pixel(0, 0)), 255u) << "every pixel made opaque";
    EXPECT_EQ(p->Bitmap.StretchFilter, TStretchFilter::Linear);
    EXPECT_EQ(doc.SelectedLayer(), p);
}

TEST(LayerCommands, ReorderLimits)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    TBitmapLayer* a = Add(doc, 2, 2, 1, {0, 0, 2, 2});
    TBitmapLayer* b = Add(doc, 2, 2, 2, {0, 0, 2, 2});
    doc.SelectLayer(a);
    // The second argument picks the move: 1 to the front, 2 to the back, 3 one level up, 4 one
    // level down.
    ReorderSelected(doc, 4);
    EXPECT_EQ(doc.IndexOf(a), 0) << "One Level Down on the lowest layer";
    doc.SelectLayer(b);
    // The selection frame is in the layer list too, so the top place for content is below the
    // frame, here index 1.
    ReorderSelected(doc, 1);
    EXPECT_EQ(doc.IndexOf(b), 1) << "Bring To Front on the top content layer";
    ReorderSelected(doc, 2);
    EXPECT_EQ(doc.IndexOf(b), 0);
    ReorderSelected(doc, 3);
    EXPECT_EQ(doc.IndexOf(b), 1);
    const TMenuStates m = ComputeMenuStates(doc, false, true);
    EXPECT_FALSE(m.BringToFront);
    EXPECT_FALSE(m.LevelUp);
    EXPECT_TRUE(m.SendToBack);
}

TEST(LayerCommands, UndoAfterAReorderRestoresTheLayerItWasRecordedFor)
{
    // Layers A under B (and C on top); A is turned, then the list changes; Undo must give A
    // its picture back and leave the others alone.
    const struct {
        const char* name;
        // Runs between the turn and the undo. A snapshot tied to a list index instead of the layer
        // would put A's picture into whichever layer had moved there.
        std::function<void(TDocument&, TBitmapLayer* a)> change;
    } cases[] = {
        {"Bring To Front", [](TDocument& d, TBitmapLayer*) { ReorderSelected(d, 1); }},
        {"Send To Back after moving up", [](TDocument& d, TBitmapLayer*) { ReorderSelected(d, 3); ReorderSelected(d, 2); }},
        {"One Level Up", [](TDocument& d, TBitmapLayer*) { ReorderSelected(d, 3); }},
        {"another layer sent to the back", [](TDocument& d, TBitmapLayer*) {
             // Index 2 is the top layer; sending it to the back pushes A from index 0 to 1.
             d.SelectLayer(d.Layer(2));
             ReorderSelected(d, 2);
         }},
        {"another layer one level down", [](TDocument& d, TBitmapLayer*) {
             d.SelectLayer(d.Layer(1));
             ReorderSelected(d, 4);
         }},
        {"paste", [](TDocument& d, TBitmapLayer*) { PasteLayer(d, TBitmap32(3, 3, 0xFF000000u), 5, 5); }},
        {"duplicate", [](TDocument& d, TBitmapLayer*) { DuplicateSelected(d, 5, 5); }},
        {"a selection rectangle made and removed", [](TDocument& d, TBitmapLayer* a) {
             // The rectangle is moved below A and then removed, so A's index goes up and comes
             // back. A is selected again at the end.
             d.SelectLayer(nullptr);
             SelectRectangle(d, 5, 5);
             d.MoveLayer(d.IndexOf(d.FirstToolRectangle()), 0);
             d.RemoveToolRectangle();
             d.SelectLayer(a);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDocument doc;
        doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
        TBitmapLayer* a = Add(doc, 4, 2, 0, {10, 10, 18, 14});
        a->Bitmap = RandomBitmap(4, 2, 7);
        TBitmapLayer* b = Add(doc, 6, 6, 0xFF00FF00u, {0, 0, 6, 6});
        TBitmapLayer* top = Add(doc, 2, 2, 0xFF0000FFu, {1, 1, 3, 3});
        // Copied before the turn, since the layer's own bitmap is replaced by it.
        const TBitmap32 original = a->Bitmap;
        doc.SelectLayer(a);
        // Records the snapshot under test; the list changes that follow must neither replace it
        // nor lose track of its layer.
        RotateSelectedClockwise(doc);
        c.change(doc, a);
        PerformUndo(doc);
        EXPECT_EQ(a->Bitmap, original);
        EXPECT_EQ(a->Location, (TFloatRect{10, 10, 18, 14}));
        EXPECT_EQ(b->Bitmap, TBitmap32(6, 6, 0xFF00FF00u)) << "the layer now at A's old index keeps its picture";
        EXPECT_EQ(b->Location, (TFloatRect{0, 0, 6, 6}));
        EXPECT_EQ(top->Bitmap, TBitmap32(2, 2, 0xFF0000FFu));
        PerformRedo(doc);
        EXPECT_EQ(a->Bitmap.Width(), 2) << "Redo turns A again";
    }
}

TEST(LayerCommands, DuplicateOffsetsAndKeepsOpacity)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    TBitmapLayer* a = Add(doc, 4, 3, 0xFF112233u, {1, 2, 5, 5});
    a->Bitmap.MasterAlpha = 128;
    doc.SelectLayer(a);
    // The copy lands 30 to the right and 30 down from the source. The rectangle below is
    // duplicated with other numbers, 20 and 20, and is offset by the same 30.
    DuplicateSelected(doc, 25, 25);
    TBitmapLayer* copy = AsBitmapLayer(doc.SelectedLayer());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->Bitmap.MasterAlpha, 128);
    EXPECT_EQ(copy->Bitmap, a->Bitmap);
    EXPECT_EQ(copy->Location, (TFloatRect{31, 32, 35, 35}));
    TToolRectangle* t = SelectRectangle(doc, 20, 20);
    DuplicateSelected(doc, 20, 20);
    TPositionedLayer* dup = doc.SelectedLayer();
    EXPECT_NE(dup, t);
    // The duplicate of a tool rectangle is told apart from its source by this tag.
    EXPECT_EQ(dup->Tag, kTagDuplicateRect);
    EXPECT_EQ(dup->Location, (TFloatRect{t->Location.Left + 30, t->Location.Top + 30, t->Location.Right + 30,
                                         t->Location.Bottom + 30}));
}

TEST(LayerCommands, QuarterTurnsAndFlipsWithUndo)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    TBitmapLayer* l = Add(doc, 4, 2, 0, {10, 10, 18, 14});
    l->Bitmap = RandomBitmap(4, 2, 3);
    const TBitmap32 original = l->Bitmap;
    doc.SelectLayer(l);
    RotateSelectedClockwise(doc);
    EXPECT_EQ(l->Bitmap.Width(), 2);
    // Clockwise, the top left pixel goes to the top right, which is x = 1 in a bitmap now two
    // wide.
    EXPECT_EQ(l->Bitmap.Pixel(1, 0), original.Pixel(0, 0));
    // The top left corner stays in place and the sides swap: 8 x 4 becomes 4 x 8.
    EXPECT_EQ(l->Location, (TFloatRect{10, 10, 14, 18}));
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location) << "the frame takes the new rectangle";
    // A turn changes the rectangle as well as the pixels and records Geom; a flip leaves the
    // rectangle alone and records Effect.
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Geom);
    PerformUndo(doc);
    EXPECT_EQ(l->Bitmap, original);
    EXPECT_EQ(l->Location, (TFloatRect{10, 10, 18, 14}));
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location);
    RotateSelectedCounterclockwise(doc);
    RotateSelectedClockwise(doc);
    EXPECT_EQ(l->Bitmap, original);
    FlipSelectedVertical(doc);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Effect);
    FlipSelectedVertical(doc);
    EXPECT_EQ(l->Bitmap, original);
    FlipSelectedHorizontal(doc);
    PerformUndo(doc);
    EXPECT_EQ(l->Bitmap, original);
}

TEST(LayerCommands, DeletingTheLayerOfThePendingSnapshotDisablesUndo)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    TBitmapLayer* l = Add(doc, 4, 2, 0, {10, 10, 18, 14});
    doc.SelectLayer(l);
    FlipSelectedHorizontal(doc);
    EXPECT_TRUE(ComputeMenuStates(doc, false, true).Undo);
    DeleteSelectedLayer(doc);
    // The snapshot belongs to the deleted layer, so with no layer left to restore the menu entry
    // goes off.
    EXPECT_FALSE(ComputeMenuStates(doc, false, true).Undo);
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
}

TEST(LayerCommands, RescaleAndResetScale)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    // The frame is 10.4 x 5. The bitmap takes the rounded size 10 x 5, and the right edge then
    // moves from 15.4 to 15 so that layer and bitmap match one to one.
    TBitmapLayer* l = Add(doc, 40, 20, 0xFF336699u, {5, 6, 15.4f, 11});
    doc.SelectLayer(l);
    LayerRescale(doc);
    EXPECT_EQ(l->Bitmap.Width(), 10);
    EXPECT_EQ(l->Bitmap.Height(), 5);
    EXPECT_EQ(l->Bitmap.Pixel(3, 3), 0xFF336699u);
    EXPECT_EQ(l->Location, (TFloatRect{5, 6, 15, 11}));
}

TEST(Clipboard, CutALayerPutsExactlyItsBitmap)
{
    TDocument doc;
    doc.ResetCanvas(50, 50, 0xFFFFFFFFu);
    // The layer is shown stretched to 29 x 29, but the cut must deliver the 7 x 3 source pixels.
    TBitmapLayer* l = Add(doc, 7, 3, 0, {1, 1, 30, 30});
    l->Bitmap = MixedAlphaBitmap(7, 3, 4);
    const TBitmap32 bmp = l->Bitmap;
    doc.SelectLayer(l);
    const TCutResult cut = CutSelection(doc);
    ASSERT_TRUE(cut.Picture.has_value());
    EXPECT_EQ(*cut.Picture, bmp);
    EXPECT_EQ(doc.LayerCount(), 1) << "only the frame is left";
    TBitmapLayer* pasted = PasteLayer(doc, *cut.Picture, 25, 25);
    // Centred on (25, 25) at the bitmap's own size, 25 - 3.5 = 21.5; the half pixels are kept, not
    // rounded.
    EXPECT_EQ(pasted->Location, (TFloatRect{21.5f, 23.5f, 28.5f, 26.5f}));
    EXPECT_EQ(pasted->Bitmap.StretchFilter, TStretchFilter::Nearest);
}

TEST(Clipboard, SelectAllThenCutEmptiesTheCanvas)
{
    TDocument doc;
    doc.ResetCanvas(6, 4, 0);
    doc.Canvas = RandomBitmap(6, 4, 9, false);
    // Blend mode on the canvas must not change what is cut: the picture has to equal the canvas
    // pixel for pixel.
    doc.Canvas.DrawMode = TDrawMode::Blend;
    const TBitmap32 before = doc.Canvas;
    SelectAllRectangle(doc, 3, 2);
    const TCutResult cut = CutSelection(doc);
    ASSERT_TRUE(cut.Picture.has_value());
    EXPECT_EQ(*cut.Picture, before);
    // Cut pixels become white with alpha 0, not zero in all channels.
    for (TColor32 p : doc.Canvas.Pixels())
        ASSERT_EQ(p, 0x00FFFFFFu);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Holst);
    EXPECT_NE(doc.FirstToolRectangle(), nullptr) << "the rectangle stays";
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
}

TEST(Clipboard, CutWithARectangleAmongLayersIsRefused)
{
    TDocument doc;
    doc.ResetCanvas(20, 20, 0xFFFFFFFFu);
    // This bitmap layer beside the rectangle is what makes the cut ambiguous; the refusal returns
    // a message and leaves the canvas as it was.
    Add(doc, 2, 2, 0xFF000000u, {0, 0, 2, 2});
    SelectRectangle(doc, 10, 10);
    const TBitmap32 before = doc.Canvas;
    const TCutResult cut = CutSelection(doc);
    EXPECT_FALSE(cut.Picture.has_value());
    EXPECT_EQ(cut.Message, kCutRefusedMessage);
    EXPECT_EQ(doc.Canvas, before);
}

TEST(Clipboard, FlattenKeepsOnlyWhatIsInsideTheCanvas)
{
    TDocument doc;
    doc.ResetCanvas(20, 10, 0xFFFFFFFFu);
    // Reaches 5 pixels past the right edge of the 20 wide canvas; flattening must cut that part
    // off, not widen the canvas.
    Add(doc, 10, 10, 0xFFFF0000u, {15, 0, 25, 10});
    // Leaves a snapshot pending, so that the None checked below shows that flattening dropped it.
    RecordCanvasUndo(doc);
    FlattenLayers(doc);
    EXPECT_EQ(doc.LayerCount(), 0);
    EXPECT_EQ(doc.Canvas.Width(), 20);
    EXPECT_EQ(doc.Canvas.Pixel(17, 5), 0xFFFF0000u);
    EXPECT_EQ(doc.Canvas.Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::None) << "flattening cannot be undone";
}

TEST(MenuStates, FollowTheDocument)
{
    TDocument doc;
    // No ResetCanvas yet, which counts as having no document. Both flags are true, so only that
    // can turn Paste and SaveAs off.
    TMenuStates m = ComputeMenuStates(doc, true, true);
    EXPECT_FALSE(m.ImageMenu);
    EXPECT_FALSE(m.Paste) << "no document";
    EXPECT_TRUE(m.PasteAsNew);
    EXPECT_FALSE(m.SaveAs);
    doc.ResetCanvas(10, 10, 0xFFFFFFFFu);
    TToolRectangle* t = SelectRectangle(doc, 5, 5);
    // The last flag is false now: Save goes off while SaveAs stays available.
    m = ComputeMenuStates(doc, false, false);
    EXPECT_TRUE(m.ImageEntries);
    EXPECT_FALSE(m.ImageAdjustments) << "a tool rectangle is selected";
    EXPECT_FALSE(m.ProcessEntries);
    EXPECT_FALSE(m.LayerEntries);
    EXPECT_TRUE(m.DuplicateDelete);
    EXPECT_FALSE(m.Save) << "no writer for the current name";
    EXPECT_TRUE(m.SaveAs);
    // Dropping the selection is enough to bring the process entries back and to turn
    // DuplicateDelete off.
    doc.SelectLayer(nullptr);
    m = ComputeMenuStates(doc, false, true);
    EXPECT_TRUE(m.ProcessEntries);
    EXPECT_FALSE(m.DuplicateDelete);
    (void)t;
}
