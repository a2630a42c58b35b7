/*
 * Keeps one level of undo and redo by trading the document's state with two slots, doc.Undo and
 * doc.Redo. A Record function passes the snapshot's size to BeforeRecording, fills doc.Undo from
 * the document as it stands and then calls AfterRecording, so it has to run before the change it
 * covers. OneStepUndo saves the present state in doc.Redo, puts doc.Undo back and marks that slot
 * None; OneStepRedo is its mirror image. With doc.Steps set, PerformUndo and PerformRedo go to
 * StackUndo and StackRedo instead.
 */
#include "history/History.h"

#include "history/HistoryInternal.h"
#include "history/Steps.h"
#include "raster/Rounding.h"

namespace tessaria {

namespace {

// Snapshots name a layer by index, not by pointer, so the index may no longer fit the list or may
// land on a layer without a bitmap. Both cases give null, which callers must check.
TBitmapLayer* ContentLayerAt(TDocument& doc, int index)
{
    if (index < 0 || index >= doc.LayerCount())
        return nullptr;
    return AsBitmapLayer(doc.Layer(index));
}

// The bitmap a snapshot index names: the canvas for 777, else a content layer (or null).
TBitmap32* TargetOf(TDocument& doc, int index)
{
    if (index == kCanvasIndex)
        return &doc.Canvas;
    TBitmapLayer* l = ContentLayerAt(doc, index);
    return l ? &l->Bitmap : nullptr;
}

void ReselectIfSelected(TDocument& doc, TPositionedLayer* layer)
{
    if (doc.SelectedLayer() == layer)
        doc.Reselect(layer);
}

void MoveLayersBy(TDocument& doc, float dx, float dy)
{
    for (int i = 0; i < doc.LayerCount(); ++i) {
        TPositionedLayer* l = doc.Layer(i);
        // The selection frame is left out of the shift and takes its child's location afterwards,
        // so the two agree exactly. A frame without a child stays where it is.
        if (l == doc.SelectionFrame())
            continue;
        l->Location.Left += dx;
        l->Location.Right += dx;
        l->Location.Top += dy;
        l->Location.Bottom += dy;
    }
    if (doc.SelectionFrame() && doc.SelectionFrame()->ChildLayer)
        doc.SelectionFrame()->Location = doc.SelectionFrame()->ChildLayer->Location;
}

TRecipePictures& RecipePictures()
{
    static TRecipePictures pictures;
    return pictures;
}

// Asked afresh at each use: without a Makeable callback or a recipe on the layer the answer is
// false, and snapshots keep pixels.
bool ByRecipe(const TBitmapLayer& l) { return RecipePictures().Makeable && l.Recipe && RecipePictures().Makeable(l); }

// A picture's drawing settings (its pixels aside).
void CopyDrawSettings(const TBitmap32& from, TBitmap32& to)
{
    to.MasterAlpha = from.MasterAlpha;
    to.StretchFilter = from.StretchFilter;
    to.DrawMode = from.DrawMode;
}

// The layer's picture into a snapshot: its recipe alone where the recipe can make it again.
void TakePicture(TSnapshot& s, const TBitmapLayer& l)
{
    s.Recipe = l.Recipe;
    s.FromRecipe = ByRecipe(l);
    // The empty bitmap still carries alpha, filter and draw mode, which PutPicture copies onto the
    // picture it makes again.
    if (s.FromRecipe) {
        s.Bitmap = TBitmap32();
        CopyDrawSettings(l.Bitmap, s.Bitmap);
    } else {
        s.Bitmap = l.Bitmap;
    }
}

// A snapshot's picture onto the layer, made again from its recipe when it kept none.
void PutPicture(TBitmapLayer& l, const TSnapshot& s)
{
    if (s.FromRecipe && s.Recipe == l.Recipe && ByRecipe(l)) {
        // The layer shows that recipe's picture already (a move, say): only its settings change.
        CopyDrawSettings(s.Bitmap, l.Bitmap);
        return;
    }
    if (s.FromRecipe && s.Recipe && RecipePictures().Make) {
        TBitmap32 b = RecipePictures().Make(*s.Recipe);
        CopyDrawSettings(s.Bitmap, b);
        l.Bitmap = std::move(b);
    } else {
        l.Bitmap = s.Bitmap;
    }
}

// The layer takes `from`'s picture and recipe; `to` takes the ones it has now.
void ExchangePicture(TBitmapLayer& l, const TSnapshot& from, TSnapshot& to)
{
    // The layer's present state is taken before PutPicture overwrites it. Only the picture fields
    // reach `to`; its kind, layer index and location are the caller's to set.
    TSnapshot now;
    TakePicture(now, l);
    PutPicture(l, from);
    // Must follow PutPicture, which compares the snapshot's recipe with the one the layer still
    // has. Set earlier, the two would match and the old picture could stay on the layer.
    l.Recipe = from.Recipe;
    to.Bitmap = std::move(now.Bitmap);
    to.Recipe = std::move(now.Recipe);
    to.FromRecipe = now.FromRecipe;
}

// A layer kept by recipe counts as 0 bytes because its snapshot holds no pixels.
uint64_t LayerBytes(const TBitmapLayer& l) { return ByRecipe(l) ? 0 : l.Bitmap.Pixels().size_bytes(); }

void SetCanvas(TDocument& doc, const TBitmap32& bitmap)
{
    // Compared before the assignment, which loses the old size.
    const bool resized = bitmap.Width() != doc.Canvas.Width() || bitmap.Height() != doc.Canvas.Height();
    doc.Canvas = bitmap;
    if (resized)
        doc.CanvasSizeChanged();
}

void FillEffectUndo(TDocument& doc)
{
    doc.Undo.Kind = TUndoKind::Effect;
    if (TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer())) {
        doc.Undo.LayerIndex = doc.IndexOf(l);
        TakePicture(doc.Undo, *l);
    } else {
        doc.Undo.LayerIndex = kCanvasIndex;
        doc.Undo.Bitmap = doc.Canvas;
        // The slot is reused, so a recipe left from an earlier layer snapshot must be cleared, or
        // this one would pass for a recipe snapshot.
        doc.Undo.Recipe = nullptr;
        doc.Undo.FromRecipe = false;
    }
}

void FillCanvasUndo(TDocument& doc)
{
    doc.Undo.Kind = TUndoKind::Holst;
    doc.Undo.Bitmap = doc.Canvas;
    doc.Undo.Recipe = nullptr;
    doc.Undo.FromRecipe = false;
}

void FillGeometryUndo(TDocument& doc)
{
    TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer());
    if (!l)
        return;
    doc.Undo.Kind = TUndoKind::Geom;
    TakePicture(doc.Undo, *l);
    doc.Undo.Location = l->Location;
    doc.Undo.LayerIndex = doc.IndexOf(l);
}

void FillSizeUndo(TDocument& doc)
{
    doc.Undo.Kind = TUndoKind::Size;
    doc.Undo.Bitmap = doc.Canvas;
    doc.Undo.Recipe = nullptr;
    doc.Undo.FromRecipe = false;
}

void FillCropUndo(TDocument& doc)
{
    doc.Undo.Kind = TUndoKind::Crop;
    doc.Undo.Bitmap = doc.Canvas;
    doc.Undo.Recipe = nullptr;
    doc.Undo.FromRecipe = false;
}

uint64_t BytesOf(const TBitmap32& b) { return b.Pixels().size_bytes(); }

// The size of the effect or geometry snapshot about to be taken.
uint64_t EffectBytes(const TDocument& doc)
{
    // Has to choose between layer and canvas just as FillEffectUndo does, or the size announced
    // would not be that of the snapshot taken.
    if (const TBitmapLayer* l = AsBitmapLayer(doc.SelectedLayer()))
        return LayerBytes(*l);
    return BytesOf(doc.Canvas);
}

// The picture an effect snapshot takes: the selected content layer's, or the canvas.

} // namespace

void SetRecipePictures(const TRecipePictures& pictures) { RecipePictures() = pictures; }

void RecordEffectUndo(TDocument& doc)
{
    BeforeRecording(doc, EffectBytes(doc));
    FillEffectUndo(doc);
    AfterRecording(doc);
}

void RecordCanvasUndo(TDocument& doc)
{
    BeforeRecording(doc, BytesOf(doc.Canvas));
    FillCanvasUndo(doc);
    AfterRecording(doc);
}

void RecordBackgroundUndo(TDocument& doc)
{
    NameNextStep(doc, "Background");
    RecordCanvasUndo(doc);
    doc.Undo.LayerIndex = kCanvasIndex;
}

void RecordGeometryUndo(TDocument& doc)
{
    // Checked before BeforeRecording, so that no recording is begun when FillGeometryUndo would
    // have nothing to store.
    if (!AsBitmapLayer(doc.SelectedLayer()))
        return;
    BeforeRecording(doc, LayerBytes(*AsBitmapLayer(doc.SelectedLayer())));
    FillGeometryUndo(doc);
    AfterRecording(doc);
}

void RecordSizeUndo(TDocument& doc)
{
    BeforeRecording(doc, BytesOf(doc.Canvas));
    FillSizeUndo(doc);
    AfterRecording(doc);
}

void RecordCropUndo(TDocument& doc, int offsetX, int offsetY)
{
    BeforeRecording(doc, BytesOf(doc.Canvas));
    FillCropUndo(doc);
    doc.Undo.CropOffsetX = offsetX;
    doc.Undo.CropOffsetY = offsetY;
    AfterRecording(doc);
}

void AdoptUndoSnapshot(TDocument& doc, TSnapshot&& snapshot, int layerIndex)
{
    doc.Undo = std::move(snapshot);
    // The index the snapshot came with belongs to the document it was made in, so it is replaced.
    doc.Undo.LayerIndex = layerIndex;
}

void RestoreLayerBitmap(TDocument& doc, const TBitmap32& bitmap, int index, const TFloatRect& location)
{
    if (index == kRestoreCanvasIndex) {
        SetCanvas(doc, bitmap);
    } else if (TBitmapLayer* l = ContentLayerAt(doc, index)) {
        l->Bitmap = bitmap;
        l->Location = location;
        ReselectIfSelected(doc, l);
    } else {
        return;
    }
    doc.Changed();
}

void RescaleLayerLocations(TDocument& doc, double rx, double ry)
{
    // Written as a negated test so that NaN is turned away along with zero and negative ratios.
    if (!(rx > 0) || !(ry > 0))
        return;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        TFloatRect& r = doc.Layer(i)->Location;
        r.Left = static_cast<float>(RoundEven(r.Left / rx));
        r.Right = static_cast<float>(RoundEven(r.Right / rx));
        r.Top = static_cast<float>(RoundEven(r.Top / ry));
        r.Bottom = static_cast<float>(RoundEven(r.Bottom / ry));
    }
}


void OneStepUndo(TDocument& doc)
{
    TSnapshot& u = doc.Undo;
    TSnapshot& r = doc.Redo;
    switch (u.Kind) {
    case TUndoKind::None:
        return;
    case TUndoKind::Effect: {
        TBitmap32* target = TargetOf(doc, u.LayerIndex);
        // The layer is gone: nothing is restored and doc.Redo stays as it was, but the snapshot is
        // still used up below.
        if (!target)
            break;
        r.Kind = TUndoKind::Effect;
        r.LayerIndex = u.LayerIndex;
        if (u.LayerIndex == kCanvasIndex) {
            r.Bitmap = *target;
            r.FromRecipe = false;
            SetCanvas(doc, u.Bitmap);
        } else {
            ExchangePicture(*ContentLayerAt(doc, u.LayerIndex), u, r);
        }
        break;
    }
    case TUndoKind::Size:
        r.Kind = TUndoKind::Size;
        r.Bitmap = doc.Canvas;
        // Needs the canvas's present size, so it comes before SetCanvas. Going from 1600 wide back
        // to 800 gives a ratio of 2, and a layer's left side at 100 moves to 50. The test for an
        // empty bitmap avoids dividing by zero.
        if (!u.Bitmap.Empty())
            RescaleLayerLocations(doc, double(doc.Canvas.Width()) / u.Bitmap.Width(),
                                  double(doc.Canvas.Height()) / u.Bitmap.Height());
        SetCanvas(doc, u.Bitmap);
        break;
    case TUndoKind::Holst:
        r.Kind = TUndoKind::Holst;
        r.Bitmap = doc.Canvas;
        SetCanvas(doc, u.Bitmap);
        break;
    case TUndoKind::Geom: {
        TBitmapLayer* l = ContentLayerAt(doc, u.LayerIndex);
        if (!l)
            break;
        r.Kind = TUndoKind::Geom;
        r.LayerIndex = u.LayerIndex;
        r.Location = l->Location;
        ExchangePicture(*l, u, r);
        l->Location = u.Location;
        // Comes last, when the layer has both its restored picture and its location.
        ReselectIfSelected(doc, l);
        break;
    }
    case TUndoKind::Crop:
        r.Kind = TUndoKind::Crop;
        r.Bitmap = doc.Canvas;
        r.CropOffsetX = u.CropOffsetX;
        r.CropOffsetY = u.CropOffsetY;
        SetCanvas(doc, u.Bitmap);
        // With a cut that began at (30, 20), a layer now at (0, 0) returns to (30, 20); redo
        // subtracts the same offsets.
        MoveLayersBy(doc, float(u.CropOffsetX), float(u.CropOffsetY));
        break;
    }
    u.Kind = TUndoKind::None;
    doc.Changed();
}

void OneStepRedo(TDocument& doc)
{
    TSnapshot& u = doc.Undo;
    TSnapshot& r = doc.Redo;
    switch (r.Kind) {
    case TUndoKind::None:
        return;
    case TUndoKind::Effect: {
        TBitmap32* target = TargetOf(doc, r.LayerIndex);
        if (!target)
            break;
        u.Kind = TUndoKind::Effect;
        u.LayerIndex = r.LayerIndex;
        if (r.LayerIndex == kCanvasIndex) {
            u.Bitmap = *target;
            u.FromRecipe = false;
            SetCanvas(doc, r.Bitmap);
        } else {
            ExchangePicture(*ContentLayerAt(doc, r.LayerIndex), r, u);
        }
        break;
    }
    case TUndoKind::Size:
        // Fills the slot directly, without BeforeRecording and AfterRecording, since a redo is not
        // a new change.
        FillSizeUndo(doc);
        if (!r.Bitmap.Empty())
            RescaleLayerLocations(doc, double(doc.Canvas.Width()) / r.Bitmap.Width(),
                                  double(doc.Canvas.Height()) / r.Bitmap.Height());
        SetCanvas(doc, r.Bitmap);
        break;
    case TUndoKind::Holst:
        FillCanvasUndo(doc);
        SetCanvas(doc, r.Bitmap);
        break;
    case TUndoKind::Geom: {
        TBitmapLayer* l = ContentLayerAt(doc, r.LayerIndex);
        if (!l)
            break;
        u.Kind = TUndoKind::Geom;
        u.LayerIndex = r.LayerIndex;
        u.Location = l->Location;
        ExchangePicture(*l, r, u);
        l->Location = r.Location;
        ReselectIfSelected(doc, l);
        break;
    }
    case TUndoKind::Crop:
        // FillCropUndo does not write the offsets. The next undo uses those still in doc.Undo,
        // where OneStepUndo cleared only the kind.
        FillCropUndo(doc);
        SetCanvas(doc, r.Bitmap);
        MoveLayersBy(doc, -float(r.CropOffsetX), -float(r.CropOffsetY));
        break;
    }
    r.Kind = TUndoKind::None;
    doc.Changed();
}

void PerformUndo(TDocument& doc)
{
    if (doc.Steps)
        StackUndo(doc);
    else
        OneStepUndo(doc);
}

void PerformRedo(TDocument& doc)
{
    if (doc.Steps)
        StackRedo(doc);
    else
        OneStepRedo(doc);
}

} // namespace tessaria
