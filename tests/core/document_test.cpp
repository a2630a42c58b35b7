// The collage document: selection, tool rectangles, flattening, the change mark, the
// one-step history and the compositor.
#include "TestUtil.h"
#include "document/Document.h"
#include "document/Render.h"
#include "document/Zoom.h"
#include "history/History.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::RandomBitmap;

namespace {

// Counts what the document reports.
struct Recorder : IDocumentObserver {
    // The observer is attached before the fixture builds its document, so the counters may already
    // be above zero when a test begins. A test that cares about new reports has to compare with a
    // value noted beforehand.
    int selection = 0, changed = 0, size = 0, list = 0;
    void SelectionChanged() override { ++selection; }
    void DocumentChanged() override { ++changed; }
    void CanvasSizeChanged() override { ++size; }
    void LayerListChanged() override { ++list; }
};

// The bitmap size and the rectangle on the canvas are independent, so a picture is stretched
// whenever they differ. The document keeps the layer, and the returned pointer is only for looking
// at it. The new layer is not selected.
TBitmapLayer* AddLayer(TDocument& doc, int w, int h, TColor32 fill, TFloatRect where)
{
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(w, h, fill);
    l->Location = where;
    return l;
}

struct DocFixture : ::testing::Test {
    // a, b and c are added in this order and have the indices 0, 1 and 2, coloured red, green and
    // blue so that a pixel tells which layer it came from. A selection frame comes after them and
    // counts as a layer too.
    TDocument doc;
    Recorder rec;
    TBitmapLayer *a = nullptr, *b = nullptr, *c = nullptr;
    void SetUp() override
    {
        doc.SetObserver(&rec);
        doc.ResetCanvas(100, 80, Color32(255, 255, 255));
        a = AddLayer(doc, 10, 10, Color32(255, 0, 0), {0, 0, 10, 10});
        b = AddLayer(doc, 20, 10, Color32(0, 255, 0), {20, 20, 40, 30});
        c = AddLayer(doc, 5, 5, Color32(0, 0, 255), {50, 50, 55, 55});
    }
};

} // namespace

TEST_F(DocFixture, SelectingCreatesTheFrameOnTopAndReselectingChangesNothing)
{
    // The frame doesn't exist until something is selected for the first time, so code that asks
    // for it must be ready for null.
    EXPECT_EQ(doc.SelectionFrame(), nullptr);
    doc.SelectLayer(b);
    ASSERT_NE(doc.SelectionFrame(), nullptr);
    EXPECT_EQ(doc.IndexOf(doc.SelectionFrame()), doc.LayerCount() - 1);
    EXPECT_EQ(doc.SelectionFrame()->ChildLayer, b);
    EXPECT_TRUE(doc.SelectionFrame()->Visible);
    EXPECT_EQ(doc.SelectionFrame()->Location, b->Location);
    const int reports = rec.selection;
    doc.SelectLayer(b);
    EXPECT_EQ(rec.selection, reports) << "selecting the selected layer does nothing";
    // A photo added above the frame: the next selection moves the frame back on top.
    TBitmapLayer* d = AddLayer(doc, 4, 4, 0xFF000000u, {1, 1, 5, 5});
    EXPECT_EQ(doc.IndexOf(d), doc.LayerCount() - 1);
    doc.SelectLayer(d);
    EXPECT_EQ(doc.IndexOf(doc.SelectionFrame()), doc.LayerCount() - 1);
    // Clearing the selection hides the frame and cuts its link to the layer, but the frame stays
    // in the list. LayerCount can therefore include a frame that nobody sees.
    doc.SelectLayer(nullptr);
    EXPECT_FALSE(doc.SelectionFrame()->Visible);
    EXPECT_FALSE(doc.SelectionFrame()->MouseEvents);
    EXPECT_EQ(doc.SelectionFrame()->ChildLayer, nullptr);
}

TEST_F(DocFixture, ToolRectanglesAreCreatedCentredAndRemovedFirstFound)
{
    // The rectangle is 64 x 64 around the given centre: 40 - 32 = 8 and 30 - 32 = -2. It may reach
    // past the canvas edge and is not pushed back.
    TToolRectangle* t = doc.CreateToolRectangle(40, 30);
    EXPECT_EQ(t->Location, (TFloatRect{8, -2, 72, 62}));
    t->Tag = kTagSelectionRect;
    doc.SelectLayer(t);
    EXPECT_EQ(doc.FirstToolRectangle(), t);
    // The rectangle being removed is also the selected layer, so the selection has to be cleared
    // with it, or it would point at a layer that is no longer in the list.
    doc.RemoveToolRectangle();
    EXPECT_EQ(doc.FirstToolRectangle(), nullptr);
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
    const int count = doc.LayerCount();
    doc.RemoveToolRectangle(); // none left: nothing happens
    EXPECT_EQ(doc.LayerCount(), count);
}

TEST_F(DocFixture, ResetCanvasClearsLayersSnapshotsAndZoom)
{
    doc.SelectLayer(a);
    RecordGeometryUndo(doc);
    // Redo is filled by hand because recording fills only Undo. Both slots must hold something
    // before the reset for the checks below to mean anything.
    doc.Redo.Kind = TUndoKind::Holst;
    doc.SetScale(3);
    doc.ResetCanvas(30, 20, Color32(1, 2, 3));
    // The count falls to zero, frame included, so a, b and c must not be used after a reset.
    EXPECT_EQ(doc.LayerCount(), 0);
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
    EXPECT_EQ(doc.SelectionFrame(), nullptr);
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
    EXPECT_EQ(doc.Redo.Kind, TUndoKind::None);
    EXPECT_EQ(doc.Scale(), 1.0f);
    EXPECT_EQ(doc.Canvas.Width(), 30);
    EXPECT_EQ(doc.Canvas.Pixel(29, 19), Color32(1, 2, 3));
    EXPECT_GT(rec.size, 0);
}

TEST_F(DocFixture, FlatImageHasNoFrameNoMarkerAndClipsToTheCanvas)
{
    // No layers: a copy of the canvas, alpha included.
    TDocument plain;
    plain.Canvas = RandomBitmap(7, 5, 3);
    plain.BuildFlatImage();
    EXPECT_EQ(plain.FlatImage, plain.Canvas);

    // The 5 x 5 bitmap is stretched to 20 x 20 units, of which only the first 10 each way lie on
    // the canvas.
    c->Location = TFloatRect{90, 70, 110, 90}; // half outside the canvas
    TToolRectangle* t = doc.CreateToolRectangle(50, 40);
    t->Tag = kTagSelectionRect;
    t->Paint = TToolPaint::GreyMarker;
    doc.SelectLayer(b);
    doc.BuildFlatImage();
    EXPECT_EQ(doc.SelectedLayer(), nullptr) << "flattening deselects";
    ASSERT_EQ(doc.FlatImage.Width(), 100);
    ASSERT_EQ(doc.FlatImage.Height(), 80);
    EXPECT_EQ(doc.FlatImage.Pixel(5, 5), Color32(255, 0, 0));
    EXPECT_EQ(doc.FlatImage.Pixel(30, 25), Color32(0, 255, 0));
    EXPECT_EQ(doc.FlatImage.Pixel(95, 75), Color32(0, 0, 255));
    EXPECT_EQ(doc.FlatImage.Pixel(50, 40), Color32(255, 255, 255)) << "no grey patch of the selection rectangle";
    // On screen the same rectangle shows as grey.
    TBitmap32 view(100, 80, 0xFF000000u);
    RenderView(doc, view, 1.0, 0, 0);
    EXPECT_EQ(view.Pixel(50, 40), Color32(255, 255, 255)) << "grey of white is white";
    // White turned to grey is still white, so the view above can't show the marker at work. The
    // red layer is now moved under it, where a change of colour is visible.
    a->Location = TFloatRect{40, 30, 60, 50};
    TBitmap32 view2(100, 80, 0xFF000000u);
    RenderView(doc, view2, 1.0, 0, 0);
    const uint32_t g = MaskIntensity(Color32(255, 0, 0));
    EXPECT_EQ(view2.Pixel(50, 40), Color32(g, g, g)) << "the marker turns what lies under it grey";
}

TEST_F(DocFixture, CroppedLayersAreClippedToTheCanvasOnScreen)
{
    c->Location = TFloatRect{90, 70, 110, 90};
    c->Cropped = true;
    // The view is larger than the canvas on every side, which leaves room to see what lies outside
    // it. The layer covers (110, 90) to (130, 110) on screen and the canvas ends at (120, 100), so
    // one probe lies on each side of that edge.
    TBitmap32 view(200, 160, 0xFF101010u);
    RenderView(doc, view, 1.0, 20, 20); // canvas at (20, 20)-(120, 100)
    EXPECT_EQ(view.Pixel(20 + 95, 20 + 75), Color32(0, 0, 255));
    EXPECT_EQ(view.Pixel(20 + 105, 20 + 85), 0xFF101010u) << "cropped: nothing outside the canvas";
    c->Cropped = false;
    RenderView(doc, view, 1.0, 20, 20);
    EXPECT_EQ(view.Pixel(20 + 105, 20 + 85), Color32(0, 0, 255));
}

TEST_F(DocFixture, RenderViewScalesAndHonoursMasterAlpha)
{
    a->Bitmap.MasterAlpha = 0;
    TBitmap32 view(60, 50, 0xFF000000u);
    // At half scale the canvas ends at (50, 40) and layer b covers (10, 10) to (20, 15). The
    // probes lie in b, on the last canvas pixel and beyond the canvas.
    RenderView(doc, view, 0.5, 0, 0);
    EXPECT_EQ(view.Pixel(2, 2), Color32(255, 255, 255)) << "an invisible layer shows the canvas";
    EXPECT_EQ(view.Pixel(15, 12), Color32(0, 255, 0)) << "layer b at half scale";
    EXPECT_EQ(view.Pixel(49, 39), Color32(255, 255, 255));
    EXPECT_EQ(view.Pixel(55, 45), 0xFF000000u) << "beyond the canvas: the background stays";
}

TEST_F(DocFixture, ChangeMarkFollowsEditsNotZoom)
{
    doc.ChangeMark = kChangeMarkSaved;
    doc.SetScale(2.5f);
    doc.SetScale(0.1f);
    EXPECT_EQ(doc.ChangeMark, kChangeMarkSaved);
    doc.SelectLayer(a);
    EXPECT_EQ(doc.ChangeMark, kChangeMarkSaved) << "selecting is not an edit";
    doc.MoveLayer(0, 2);
    EXPECT_EQ(doc.ChangeMark, kChangeMarkChanged);
    doc.ChangeMark = kChangeMarkSaved;
    // The frame's new place goes to the selected layer. That is still a, although it was selected
    // at index 0 and has since been moved in the list: the selection follows the layer and not its
    // index.
    doc.ApplyFrameLocation(TFloatRect{1, 1, 11, 11});
    EXPECT_EQ(doc.ChangeMark, kChangeMarkChanged) << "moving a layer";
    EXPECT_EQ(a->Location, (TFloatRect{1, 1, 11, 11}));
}

// One row per kind: record, change, undo, check, redo, check.
struct HistoryCase {
    const char* name;
    // The steps are plain function pointers, so the lambdas can't capture the fixture. They reach
    // the layers through the document they are given, by index.
    void (*record)(TDocument&);
    void (*change)(TDocument&);
    void (*checkBefore)(TDocument&); // the state after undo
    void (*checkAfter)(TDocument&);  // the state after redo
};

namespace {
// Layers are looked up anew at each step because the test rebuilds the document for every row, and
// a pointer kept from an earlier row would be stale. Index 1 is layer b.
TBitmapLayer* Content(TDocument& d, int i) { return AsBitmapLayer(d.Layer(i)); }
} // namespace

TEST_F(DocFixture, UndoAndRedoEveryKind)
{
    const HistoryCase cases[] = {
        {"effect on a layer",
         [](TDocument& d) { d.SelectLayer(Content(d, 1)); RecordEffectUndo(d); },
         [](TDocument& d) { Content(d, 1)->Bitmap.Clear(Color32(9, 9, 9)); },
         [](TDocument& d) { EXPECT_EQ(Content(d, 1)->Bitmap.Pixel(0, 0), Color32(0, 255, 0)); },
         [](TDocument& d) { EXPECT_EQ(Content(d, 1)->Bitmap.Pixel(0, 0), Color32(9, 9, 9)); }},
        {"effect on the canvas",
         [](TDocument& d) { d.SelectLayer(nullptr); RecordEffectUndo(d); EXPECT_EQ(d.Undo.LayerIndex, kCanvasIndex); },
         [](TDocument& d) { d.Canvas.Clear(Color32(7, 7, 7)); },
         [](TDocument& d) { EXPECT_EQ(d.Canvas.Pixel(3, 3), Color32(255, 255, 255)); },
         [](TDocument& d) { EXPECT_EQ(d.Canvas.Pixel(3, 3), Color32(7, 7, 7)); }},
        {"holst",
         [](TDocument& d) { RecordCanvasUndo(d); },
         [](TDocument& d) { d.Canvas.Clear(Color32(5, 5, 5)); },
         [](TDocument& d) { EXPECT_EQ(d.Canvas.Pixel(0, 0), Color32(255, 255, 255)); },
         [](TDocument& d) { EXPECT_EQ(d.Canvas.Pixel(0, 0), Color32(5, 5, 5)); }},
        {"geom",
         [](TDocument& d) { d.SelectLayer(Content(d, 1)); RecordGeometryUndo(d); },
         [](TDocument& d) {
             // Size and rectangle change together, from 20 x 10 to 10 x 20, as a quarter turn
             // would do. Undo has to bring back both, and the frame must follow in both
             // directions.
             Content(d, 1)->Bitmap.SetSize(10, 20, 0xFF00FF00u);
             Content(d, 1)->Location = TFloatRect{20, 20, 30, 40};
         },
         [](TDocument& d) {
             EXPECT_EQ(Content(d, 1)->Bitmap.Width(), 20);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{20, 20, 40, 30}));
             EXPECT_EQ(d.SelectionFrame()->Location, (TFloatRect{20, 20, 40, 30})) << "the frame fits again";
         },
         [](TDocument& d) {
             EXPECT_EQ(Content(d, 1)->Bitmap.Width(), 10);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{20, 20, 30, 40}));
             EXPECT_EQ(d.SelectionFrame()->Location, (TFloatRect{20, 20, 30, 40})) << "Redo reselects too";
         }},
        {"size",
         [](TDocument& d) { RecordSizeUndo(d); },
         [](TDocument& d) {
             d.Canvas.SetSize(50, 40, 0xFF000000u);
             // The factors are old size over new size and divide the coordinates: the canvas goes
             // from 100 to 50, the factor is 2 and {20, 20, 40, 30} becomes {10, 10, 20, 15}.
             RescaleLayerLocations(d, 2, 2);
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 100);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{20, 20, 40, 30})) << "every rectangle doubles";
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 50);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{10, 10, 20, 15}));
         }},
        {"size, one axis only",
         [](TDocument& d) { RecordSizeUndo(d); },
         [](TDocument& d) {
             d.Canvas.SetSize(50, 80, 0xFF000000u);
             RescaleLayerLocations(d, 2, 1);
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 100);
             EXPECT_EQ(d.Canvas.Height(), 80);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{20, 20, 40, 30})) << "only the width doubles";
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 50);
             EXPECT_EQ(d.Canvas.Height(), 80);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{10, 20, 20, 30}));
         }},
        {"crop",
         [](TDocument& d) {
             RecordCropUndo(d);
             // The corner of the crop is put into the snapshot after recording. Undo needs it to
             // shift the layers back, since the canvas picture alone doesn't tell where the cut
             // was made.
             d.Undo.CropOffsetX = 40;
             d.Undo.CropOffsetY = 30;
         },
         [](TDocument& d) {
             d.Canvas.SetSize(20, 20, 0xFF000000u);
             for (int i = 0; i < d.LayerCount(); ++i) {
                 TFloatRect& r = d.Layer(i)->Location;
                 // The step moves every rectangle by the same offset that was stored in the
                 // snapshot. Layer b goes to {-20, -10, 0, 0}, and coordinates below zero must
                 // survive redo.
                 r = TFloatRect{r.Left - 40, r.Top - 30, r.Right - 40, r.Bottom - 30};
             }
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 100);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{20, 20, 40, 30})) << "layers move 40 right, 30 down";
         },
         [](TDocument& d) {
             EXPECT_EQ(d.Canvas.Width(), 20);
             EXPECT_EQ(Content(d, 1)->Location, (TFloatRect{-20, -10, 0, 0}));
         }},
    };
    for (const auto& hc : cases) {
        SCOPED_TRACE(hc.name);
        TearDown();
        // Each row starts from empty slots and a fresh document with only the first two layers, so
        // a snapshot left by the row before can't make a check pass.
        doc.Undo.Kind = doc.Redo.Kind = TUndoKind::None;
        doc.ResetCanvas(100, 80, Color32(255, 255, 255));
        a = AddLayer(doc, 10, 10, Color32(255, 0, 0), {0, 0, 10, 10});
        b = AddLayer(doc, 20, 10, Color32(0, 255, 0), {20, 20, 40, 30});
        hc.record(doc);
        EXPECT_NE(doc.Undo.Kind, TUndoKind::None);
        hc.change(doc);
        // The mark is set back after the change, so the check further down proves that undo itself
        // counts as an edit.
        doc.ChangeMark = kChangeMarkSaved;
        PerformUndo(doc);
        // One step moves back and forth between the two slots: undo empties Undo and fills Redo,
        // and redo does the reverse. The second undo at the end proves that redo stored a complete
        // snapshot and not merely the kind.
        EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
        EXPECT_NE(doc.Redo.Kind, TUndoKind::None);
        EXPECT_EQ(doc.ChangeMark, kChangeMarkChanged);
        hc.checkBefore(doc);
        PerformRedo(doc);
        EXPECT_EQ(doc.Redo.Kind, TUndoKind::None);
        EXPECT_NE(doc.Undo.Kind, TUndoKind::None);
        hc.checkAfter(doc);
        PerformUndo(doc);
        hc.checkBefore(doc);
    }
}

TEST_F(DocFixture, DeletingALayerAdjustsTheSnapshots)
{
    // A snapshot of a single layer is dropped when that layer goes, moves down by one when a lower
    // layer goes, and otherwise stays. Canvas-wide kinds ignore the index, so a number left in it
    // must neither drop nor shift them.
    const struct {
        const char* name;
        TUndoKind kind;
        int index;
        int deleted;
        TUndoKind expectKind;
        int expectIndex;
    } cases[] = {
        {"snapshot of the deleted layer is dropped", TUndoKind::Geom, 1, 1, TUndoKind::None, 1},
        {"snapshot of a higher layer moves down", TUndoKind::Geom, 2, 0, TUndoKind::Geom, 1},
        {"snapshot of a lower layer stays", TUndoKind::Effect, 0, 2, TUndoKind::Effect, 0},
        {"canvas effect snapshot stays on the canvas", TUndoKind::Effect, kCanvasIndex, 0, TUndoKind::Effect, kCanvasIndex},
        {"canvas-wide snapshot survives with any stale index", TUndoKind::Holst, 1, 1, TUndoKind::Holst, 1},
        {"crop snapshot is canvas-wide", TUndoKind::Crop, 1, 1, TUndoKind::Crop, 1},
        {"crop snapshot keeps a stale higher index", TUndoKind::Crop, 2, 0, TUndoKind::Crop, 2},
        {"size snapshot is canvas-wide", TUndoKind::Size, 0, 0, TUndoKind::Size, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDocument d;
        d.ResetCanvas(10, 10, 0xFFFFFFFFu);
        TBitmapLayer* layers[3];
        for (auto& l : layers)
            l = AddLayer(d, 2, 2, 0xFF000000u, {0, 0, 2, 2});
        // The slots are filled by hand with only a kind and an index, which is what deletion looks
        // at. Undo and Redo get the same values because both must be adjusted alike.
        d.Undo.Kind = d.Redo.Kind = c.kind;
        d.Undo.LayerIndex = d.Redo.LayerIndex = c.index;
        d.DeleteLayer(layers[c.deleted]);
        EXPECT_EQ(d.Undo.Kind, c.expectKind);
        EXPECT_EQ(d.Redo.Kind, c.expectKind);
        // The index is compared only while a snapshot exists, as it has no meaning once the kind
        // is None.
        if (c.expectKind != TUndoKind::None) {
            EXPECT_EQ(d.Undo.LayerIndex, c.expectIndex);
            EXPECT_EQ(d.Redo.LayerIndex, c.expectIndex);
        }
    }
}

TEST_F(DocFixture, UndoOfGeomAfterDeletingALowerLayerRestoresTheRightLayer)
{
    doc.SelectLayer(c);
    RecordGeometryUndo(doc);
    c->Bitmap.Clear(0xFF123456u);
    // Deleting a moves c from index 2 to 1, and index 2 now belongs to the selection frame.
    // Without the shift in the snapshot, undo would look for its bitmap in the wrong layer.
    doc.DeleteLayer(a);
    PerformUndo(doc);
    EXPECT_EQ(c->Bitmap.Pixel(0, 0), Color32(0, 0, 255));
    EXPECT_EQ(b->Bitmap.Pixel(0, 0), Color32(0, 255, 0));
}

TEST_F(DocFixture, RestoreLayerBitmapLeavesTheSnapshotsAlone)
{
    RecordCanvasUndo(doc);
    TBitmap32 backup(3, 3, 0xFF0000FFu);
    // The backup goes in by index together with its rectangle. It is used again for the canvas
    // below, so the call must not empty it.
    RestoreLayerBitmap(doc, backup, doc.IndexOf(b), TFloatRect{1, 2, 3, 4});
    EXPECT_EQ(b->Bitmap, backup);
    EXPECT_EQ(b->Location, (TFloatRect{1, 2, 3, 4}));
    RestoreLayerBitmap(doc, backup, kRestoreCanvasIndex, {});
    EXPECT_EQ(doc.Canvas, backup);
    // The canvas was replaced without a trace in the history: the snapshot recorded at the start
    // is still there to be undone.
    EXPECT_EQ(doc.Undo.Kind, TUndoKind::Holst);
}

TEST(Zoom, WheelStepsAndLimits)
{
    EXPECT_EQ(ScaleText(WheelStep(1.0f, false)), "110%");
    float s = 1.0f;
    // Zooming out divides by 1.1 and does not multiply by 0.9. Ten steps give 1 / 1.1^10 = 0.386,
    // shown as 39%, where 0.9^10 would show 35%.
    for (int i = 0; i < 10; ++i)
        s = WheelStep(s, true);
    EXPECT_EQ(ScaleText(s), "39%");
    // Far more steps are taken than needed, so the result must be the limit itself, 0.02 here and
    // 20 below. Exact comparison works because the value is held to the limit and doesn't just
    // approach it.
    for (int i = 0; i < 100; ++i)
        s = WheelStep(s, true);
    EXPECT_EQ(s, 0.02f);
    for (int i = 0; i < 200; ++i)
        s = WheelStep(s, false);
    EXPECT_EQ(s, 20.0f);
}

TEST(Zoom, ScaleBoxParser)
{
    // Whole numbers from 1 to 2000 are accepted, with or without the percent sign. The last row is
    // too long for an int and must be refused instead of wrapping round.
    const struct {
        const char* text;
        std::optional<int> value;
        bool empty;
    } cases[] = {{"250 %", 250, false}, {"250%", 250, false}, {"0", std::nullopt, false},
                 {"abc", std::nullopt, false}, {"5000", std::nullopt, false}, {"2000", 2000, false},
                 {"1", 1, false}, {" % ", std::nullopt, true}, {"-5", std::nullopt, false},
                 {"99999999999999", std::nullopt, false}};
    for (const auto& c : cases) {
        // A box with nothing but blanks and a percent sign is reported as empty, unlike wrong text
        // such as abc. Both give no value, so only this flag lets the caller tell them apart.
        bool empty = false;
        EXPECT_EQ(ParseScaleText(c.text, &empty), c.value) << c.text;
        EXPECT_EQ(empty, c.empty) << c.text;
    }
}

TEST(Zoom, FitToWindowKeepsAMargin)
{
    // The tighter direction decides: 500 / 1000 = 0.5, and dividing by 1.1 leaves the margin,
    // about 0.4545. A canvas with no width has no fitting scale, hence the optional result.
    EXPECT_FLOAT_EQ(*FitToWindowScale(1000, 500, 500, 500), 0.5f / 1.1f) << "wide canvas: width decides";
    EXPECT_FLOAT_EQ(*FitToWindowScale(500, 1000, 500, 500), 0.5f / 1.1f) << "tall canvas: height decides";
    EXPECT_FALSE(FitToWindowScale(0, 10, 500, 500).has_value());
}

TEST(Render, ChessBoardCellsAreFixedToTheScreen)
{
    TBitmap32 buf(20, 20);
    FillChessBoard(buf, 4, 0);
    EXPECT_EQ(buf.Pixel(0, 0), 0x1FB0B0B0u);  // screen x 4: bit 3 clear, y 0
    EXPECT_EQ(buf.Pixel(4, 0), 0xFFFFFFFFu);  // screen x 8
    // Screen x 8 and y 8 both have bit 3 set and cancel out, so the cell is grey again. The
    // squares are 8 pixels wide.
    EXPECT_EQ(buf.Pixel(4, 8), 0x1FB0B0B0u);
}

TEST(Render, BandsGiveTheSamePixelsAsAnyOtherSplit)
{
    // A viewport large enough to be rendered in bands on several threads, compared row range by
    // row range with small viewports that cover the same screen area.
    TDocument doc;
    doc.ResetCanvas(300, 200, 0);
    doc.Canvas = tessaria::test::MixedAlphaBitmap(300, 200, 1);
    doc.Canvas.DrawMode = TDrawMode::Blend;
    for (int i = 0; i < 5; ++i) {
        TBitmapLayer* l = doc.AddBitmapLayer();
        l->Bitmap = tessaria::test::MixedAlphaBitmap(40 + i * 7, 30 + i * 5, 10 + i);
        l->Bitmap.StretchFilter = i % 2 ? TStretchFilter::Linear : TStretchFilter::Nearest;
        l->Bitmap.MasterAlpha = static_cast<uint8_t>(120 + i * 30);
        // The corners lie on fractions of a unit, so after scaling the edges fall between pixels.
        // There a band that sampled from its own origin would differ from its neighbour.
        l->Location = TFloatRect{10.5f + 50 * i, 20.25f + 20 * i, 90.5f + 50 * i, 100 + 20.f * i};
        l->Cropped = i == 4;
    }
    const double scale = 2.3, ox = -17.5, oy = 12.25;
    TBitmap32 whole(720, 480);
    FillChessBoard(whole);
    RenderView(doc, whole, scale, ox, oy);
    for (int top = 0; top < 480; top += 96) {
        TBitmap32 part(720, 96);
        FillChessBoard(part, 0, top);
        // Only the origin moves, by a whole number of rows, so each part samples at the same
        // fractions as the whole view: 12.25 - 96 = -83.75. The board is given the same row
        // offset.
        RenderView(doc, part, scale, ox, oy - top);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 720; ++x)
                ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x, top + y)) << x << "," << top + y;
    }
}

namespace {

// A small collage with every kind of drawing: blended and opaque layers, nearest, linear and
// cubic filters, a cropped layer, a grey marker, a half-transparent canvas.
void MakeMixedCollage(TDocument& doc)
{
    doc.ResetCanvas(300, 200, 0);
    doc.Canvas = tessaria::test::MixedAlphaBitmap(300, 200, 1);
    doc.Canvas.DrawMode = TDrawMode::Blend;
    doc.Canvas.StretchFilter = TStretchFilter::Linear;
    const TStretchFilter filters[] = {TStretchFilter::Nearest, TStretchFilter::Linear, TStretchFilter::Cubic};
    // The combinations overlap on purpose: the third layer is both opaque and cubic, the fifth is
    // cropped, and master alpha runs from 120 to 245. The cache tests count one copy for the
    // canvas and one for each of these six layers, so another layer here changes their 7, 14 and
    // 15.
    for (int i = 0; i < 6; ++i) {
        TBitmapLayer* l = doc.AddBitmapLayer();
        l->Bitmap = tessaria::test::MixedAlphaBitmap(40 + i * 7, 30 + i * 5, 10 + i);
        l->Bitmap.StretchFilter = filters[i % 3];
        l->Bitmap.DrawMode = i == 2 ? TDrawMode::Opaque : TDrawMode::Blend;
        l->Bitmap.MasterAlpha = static_cast<uint8_t>(120 + i * 25);
        l->Location = TFloatRect{10.5f + 45 * i, 20.25f + 20 * i, 90.5f + 45 * i, 100 + 20.f * i};
        l->Cropped = i == 4;
    }
    // The marker is added last and so lies above the layers, where it turns an already mixed
    // picture grey. It has no bitmap and therefore never needs a kept copy.
    TToolRectangle* t = doc.CreateToolRectangle(150, 100);
    t->Tag = kTagSelectionRect;
    t->Paint = TToolPaint::GreyMarker;
}

// The compositor written plainly: the canvas, then every visible layer and marker in order,
// each over its whole rectangle.
TBitmap32 PlainRender(const TDocument& doc, int w, int h, double scale, double ox, double oy)
{
    // This is the yardstick for the faster drawing: no bands, no kept copies and no skipping. It
    // has to stay this simple, because a shortcut shared with RenderView would hide the same
    // mistake in both.
    TBitmap32 v(w, h);
    FillChessBoard(v);
    const TDoubleRect canvas{ox, oy, ox + doc.Canvas.Width() * scale, oy + doc.Canvas.Height() * scale};
    StretchDraw(v, canvas, v.BoundsRect(), doc.Canvas, doc.Canvas.BoundsRect());
    // CoveredSpan turns fractional edges into whole pixel ranges. The canvas range is needed for
    // cropped layers, whose clip must end on the same pixel as the canvas.
    int cl, cr, ct, cb;
    CoveredSpan(canvas.Left, canvas.Right, cl, cr);
    CoveredSpan(canvas.Top, canvas.Bottom, ct, cb);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TPositionedLayer* layer = doc.Layer(i);
        if (!layer->Visible)
            continue;
        const TDoubleRect r = ToScreen(layer->Location, scale, ox, oy);
        if (const TBitmapLayer* bl = AsBitmapLayer(layer)) {
            if (bl->Bitmap.Empty())
                continue;
            // Cropping narrows only the clip, while the full rectangle r is still passed on.
            // Shrinking r itself would squeeze the picture into the smaller space instead of
            // cutting it off.
            const TRect clip = bl->Cropped ? Intersect(TRect{cl, ct, cr, cb}, v.BoundsRect()) : v.BoundsRect();
            StretchDraw(v, r, clip, bl->Bitmap, bl->Bitmap.BoundsRect());
        } else if (auto* t = dynamic_cast<const TToolRectangle*>(layer); t && t->Paint == TToolPaint::GreyMarker) {
            int x0, x1, y0, y1;
            CoveredSpan(r.Left, r.Right, x0, x1);
            CoveredSpan(r.Top, r.Bottom, y0, y1);
            // The marker reads back what has been drawn so far, so it affects only what lies below
            // it in the list. The loops are held to the view because its rectangle may reach
            // outside.
            for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                    const uint32_t g = MaskIntensity(v.Pixel(x, y));
                    v.SetPixel(x, y, 0xFF000000u | (g << 16) | (g << 8) | g);
                }
        }
    }
    return v;
}

TBitmap32 Fresh(const TDocument& doc, int w, int h, double scale, double ox, double oy)
{
    TBitmap32 v(w, h);
    FillChessBoard(v);
    RenderView(doc, v, scale, ox, oy);
    return v;
}

// The view is built exactly as in Fresh except for the cache, so any difference comes from the
// kept copies. Some tests call it only for what it does to the cache and ignore the picture.
TBitmap32 Kept(const TDocument& doc, TRenderCache& cache, int w, int h, double scale, double ox, double oy)
{
    TBitmap32 v(w, h);
    FillChessBoard(v);
    RenderView(doc, v, scale, ox, oy, &cache);
    return v;
}

} // namespace

// Kept scaled copies give exactly the pixels of a fresh draw through zooms, scrolls by
// fractions of a pixel, moves, edits of a layer's pixels, filter changes and hiding.
TEST(Render, KeptCopiesGiveTheSamePixelsAsAFreshDraw)
{
    TDocument doc;
    MakeMixedCollage(doc);
    TRenderCache cache;
    struct View {
        double scale, ox, oy;
    };
    // The second view repeats the first and can be served wholly from copies. The third changes
    // the fraction of the origin from 0.25 to 0, where a copy made for the old fraction would be
    // slightly off. The others change the scale or shift by half a pixel.
    const View views[] = {{0.37, 3.25, -1.5}, {0.37, 3.25, -1.5}, {0.37, 4.0, -1.75}, {1.0, -20, 7},
                          {1.0, -20.5, 7}, {2.3, -17.5, 12.25}, {0.8125, 0.1, 0.9}};
    int step = 0;
    for (const View& v : views) {
        SCOPED_TRACE(step++);
        ASSERT_EQ(Kept(doc, cache, 400, 260, v.scale, v.ox, v.oy), Fresh(doc, 400, 260, v.scale, v.ox, v.oy));
    }
    TBitmapLayer* moved = AsBitmapLayer(doc.Layer(1));
    TBitmapLayer* edited = AsBitmapLayer(doc.Layer(3));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        moved->Location.Left += 1.37f;
        moved->Location.Right += 1.37f;
        // The pixel is changed directly in memory and nobody is told, so the cache has to notice
        // the edit itself. Only the colour bits flip; the alpha stays.
        edited->Bitmap.Row(round)[round] ^= 0x00FFFFFFu; // one pixel changes
        if (round == 2)
            edited->Bitmap.StretchFilter = TStretchFilter::Nearest;
        if (round == 3)
            doc.Layer(5)->Visible = false;
        ASSERT_EQ(Kept(doc, cache, 400, 260, 0.8125, 0.1, 0.9), Fresh(doc, 400, 260, 0.8125, 0.1, 0.9));
    }
    // Replacing a layer's picture wholesale (as undo does) is seen as well.
    edited->Bitmap = tessaria::test::MixedAlphaBitmap(edited->Bitmap.Width(), edited->Bitmap.Height(), 99);
    ASSERT_EQ(Kept(doc, cache, 400, 260, 0.8125, 0.1, 0.9), Fresh(doc, 400, 260, 0.8125, 0.1, 0.9));
}

TEST(Render, KeptCopiesAreOnlyThoseTheLastRepaintUsed)
{
    TDocument doc;
    MakeMixedCollage(doc);
    TRenderCache cache;
    Kept(doc, cache, 400, 260, 0.5, 0, 0);
    const size_t all = cache.Count();
    EXPECT_EQ(all, 7u) << "the canvas and six layers";
    // A copy that a repaint doesn't use is dropped at the end of it. Hiding three layers must
    // therefore lower the count by three without any explicit clearing.
    for (int i = 0; i < 3; ++i) // the first three layers lie well inside the view
        doc.Layer(i)->Visible = false;
    Kept(doc, cache, 400, 260, 0.5, 0, 0);
    EXPECT_EQ(cache.Count(), all - 3);
    // At a zoom where the pictures are far larger than the viewport nothing is kept.
    Kept(doc, cache, 40, 30, 9.0, -500, -300);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

// Copies made ahead for the next zoom step (while the window is idle, a few at a time) are
// found by the repaint at that zoom, which then samples no layer and draws the same pixels; they
// survive repaints at the current zoom, and are dropped when forgotten or once used and left.
TEST(Render, CopiesMadeAheadServeTheNextZoomStep)
{
    TDocument doc;
    MakeMixedCollage(doc);
    TRenderCache cache;
    Kept(doc, cache, 400, 260, 0.5, 2, 1);
    const size_t current = cache.Count();
    // PrepareView returns true once nothing is missing, and the call that does so is counted by
    // starting at 1. Seven copies at no more than two a call can't be finished in fewer than three
    // calls.
    int calls = 1;
    while (!PrepareView(doc, 400, 260, 0.55, -3, 1, cache, 2))
        ++calls;
    EXPECT_GE(calls, 3) << "two copies a call";
    EXPECT_EQ(cache.Count(), current + 7);
    EXPECT_TRUE(PrepareView(doc, 400, 260, 0.55, -3, 1, cache, 2)) << "nothing is missing any more";
    Kept(doc, cache, 400, 260, 0.5, 2, 1); // a repaint at the current zoom keeps them
    EXPECT_EQ(cache.Count(), current + 7);
    // Made is compared before and after, so the repaint has to find its copies and not merely draw
    // the right pixels. The scale and origin must be the same as those used for preparing.
    const uint64_t made = cache.Made();
    EXPECT_EQ(Kept(doc, cache, 400, 260, 0.55, -3, 1), Fresh(doc, 400, 260, 0.55, -3, 1));
    EXPECT_EQ(cache.Made(), made) << "the zoomed repaint found every copy";
    EXPECT_EQ(cache.Count(), 7u) << "the copies of the zoom left behind are gone";
    // Made ahead for a zoom the user did not choose: forgotten on request.
    PrepareView(doc, 400, 260, 0.6, 0, 0, cache, 100);
    EXPECT_EQ(cache.Count(), 14u);
    cache.ForgetPrepared();
    // The seven that remain belong to the last repaint, at 0.55. Forgetting touches only copies
    // that were made ahead and not yet used.
    EXPECT_EQ(cache.Count(), 7u);
    // A layer edited after its copy was made ahead is sampled afresh; the next round of making
    // ahead replaces the stale copy.
    PrepareView(doc, 400, 260, 0.45, 0, 0, cache, 100);
    EXPECT_EQ(cache.Count(), 14u);
    AsBitmapLayer(doc.Layer(2))->Bitmap.Row(0)[0] ^= 0x00FFFFFFu;
    // The round between StartPreparing and FinishPreparing marks which prepared copies are still
    // wanted. Six are found again and one is made for the edited layer, so the count is 15 for a
    // moment; finishing then drops the outdated one.
    cache.StartPreparing();
    PrepareView(doc, 400, 260, 0.45, 0, 0, cache, 100);
    EXPECT_EQ(cache.Count(), 15u);
    cache.FinishPreparing();
    EXPECT_EQ(cache.Count(), 14u) << "the stale copy is gone, the current zoom's copies stay";
    EXPECT_EQ(Kept(doc, cache, 400, 260, 0.45, 0, 0), Fresh(doc, 400, 260, 0.45, 0, 0));
}

// Pictures that hide what lies beneath them (opaque drawing, or all-opaque bitmaps blended at
// full master alpha with nearest or linear sampling) let the compositor skip what they cover;
// the result must equal drawing everything. Mixed with see-through layers, cubic sampling (not
// counted as hiding), cropped layers, a marker and layers that later become see-through.
TEST(Render, SkippingHiddenPartsChangesNoPixel)
{
    TDocument doc;
    doc.ResetCanvas(300, 200, 0);
    doc.Canvas = tessaria::test::MixedAlphaBitmap(300, 200, 1);
    const TStretchFilter filters[] = {TStretchFilter::Nearest, TStretchFilter::Linear, TStretchFilter::Cubic};
    // The remainders 3, 4, 5, 6 and 7 make filter, transparency, draw mode, master alpha and
    // cropping change at different rates, so the twelve layers meet many combinations without a
    // list of them.
    for (int i = 0; i < 12; ++i) {
        TBitmapLayer* l = doc.AddBitmapLayer();
        const bool opaque = i % 4 != 3;
        l->Bitmap = opaque ? RandomBitmap(30 + i * 5, 20 + i * 4, 40 + i, false)
                           : tessaria::test::MixedAlphaBitmap(30 + i * 5, 20 + i * 4, 40 + i);
        l->Bitmap.StretchFilter = filters[i % 3];
        l->Bitmap.DrawMode = i % 5 == 0 ? TDrawMode::Opaque : TDrawMode::Blend;
        l->Bitmap.MasterAlpha = i % 6 == 4 ? 200 : 255;
        // Each layer is moved by about 17 and 12 units but is at least 90 x 70 in size, so
        // neighbours overlap heavily. The first starts at (-30, -10), outside the canvas.
        const float x = 17.3f * i - 30, y = 11.7f * i - 10;
        l->Location = TFloatRect{x, y, x + 90 + 3 * i, y + 70 + 2 * i};
        l->Cropped = i % 7 == 2;
    }
    TToolRectangle* marker = doc.CreateToolRectangle(120, 90);
    marker->Tag = kTagSelectionRect;
    marker->Paint = TToolPaint::GreyMarker;
    TRenderCache cache;
    const struct {
        double scale, ox, oy;
    } views[] = {{1.0, 20, 10}, {1.7, -40.5, -10.25}, {0.45, 3.5, 2.25}};
    for (const auto& v : views) {
        // Both ways of drawing are held against the plain picture: first without a cache, then
        // with one that is carried from view to view. That separates a mistake in skipping from
        // one in the kept copies.
        ASSERT_EQ(Fresh(doc, 420, 300, v.scale, v.ox, v.oy), PlainRender(doc, 420, 300, v.scale, v.ox, v.oy)) << v.scale;
        ASSERT_EQ(Kept(doc, cache, 420, 300, v.scale, v.ox, v.oy), PlainRender(doc, 420, 300, v.scale, v.ox, v.oy))
            << v.scale;
    }
    // One opaque layer gets a see-through pixel: what it covered shows again.
    AsBitmapLayer(doc.Layer(8))->Bitmap.Row(3)[4] &= 0x00FFFFFFu;
    ASSERT_EQ(Kept(doc, cache, 420, 300, 1.0, 20, 10), PlainRender(doc, 420, 300, 1.0, 20, 10));
    // The flattened picture skips the same way (at canvas size, cropping clips to the picture).
    TBitmap32 flat = doc.Canvas;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (const TBitmapLayer* bl = AsBitmapLayer(doc.Layer(i)))
            StretchDraw(flat, ToScreen(bl->Location, 1, 0, 0), flat.BoundsRect(), bl->Bitmap, bl->Bitmap.BoundsRect());
    doc.BuildFlatImage();
    EXPECT_EQ(doc.FlatImage, flat);
}

// Hundreds of small opaque layers heaped over each other (and a few see-through ones): the plan's
// cutting stops once a picture is in many pieces, and the view is still the plain drawing of
// everything, also where the pieces would have been cut further.
TEST(Render, ACrowdOfLayersGivesThePlainPicture)
{
    TDocument doc;
    doc.ResetCanvas(301, 203, 0);
    doc.Canvas = tessaria::test::MixedAlphaBitmap(301, 203, 3);
    for (int i = 0; i < 600; ++i) {
        TBitmapLayer* l = doc.AddBitmapLayer();
        // One layer in nine is see-through, so what lies under it must still be drawn although
        // opaque layers cover most of its surroundings.
        const bool opaque = i % 9 != 4;
        l->Bitmap = opaque ? RandomBitmap(7 + i % 5, 5 + i % 3, 100 + i, false)
                           : tessaria::test::MixedAlphaBitmap(7 + i % 5, 5 + i % 3, 100 + i);
        // The multipliers scatter the layers over the canvas in a fixed pattern: layer 1 lands at
        // (31.5, 49.75). A failure can be repeated exactly, and the quarter and half units keep
        // the edges off whole pixels.
        const float x = float((i * 37) % 280) - 5.5f, y = float((i * 53) % 190) - 3.25f;
        l->Location = TFloatRect{x, y, x + 14 + i % 7, y + 9 + i % 4};
    }
    TRenderCache cache;
    // The cache lives on across the three scales, so copies made for one scale must not be taken
    // for the next.
    for (const double scale : {1.0, 2.3, 0.55}) {
        ASSERT_EQ(Fresh(doc, 400, 300, scale, 4, 3), PlainRender(doc, 400, 300, scale, 4, 3)) << scale;
        ASSERT_EQ(Kept(doc, cache, 400, 300, scale, 4, 3), PlainRender(doc, 400, 300, scale, 4, 3)) << scale;
    }
}
