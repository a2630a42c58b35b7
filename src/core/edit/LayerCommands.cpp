/*
 * Adds, moves, turns, orders, copies, cuts and flattens the layers of a document, mostly acting on
 * whatever is selected. Turning, flipping and moving name and record the undo step while the old
 * state still stands, then change the layer; adding a duplicate and changing the order are
 * recorded afterwards. A layer's Location and the selection frame's rectangle are separate values,
 * so code that writes Location of a selected layer directly must bring the frame into line. No
 * state is kept here between calls: what spans a drag or a run of nudges (`recorded`, TNudgeRun)
 * belongs to the caller.
 */
#include "edit/LayerCommands.h"

#include "common/Error.h"
#include "document/Render.h"
#include "history/History.h"
#include "history/Steps.h"
#include "raster/Draw.h"
#include "raster/Orient.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaria {

namespace {

// Works in double and narrows to float only at the end. A 720 x 540 picture centred on (400, 300)
// gets {40, 30, 760, 570}.
TFloatRect Centred(double cx, double cy, double w, double h)
{
    return TFloatRect{float(cx - w / 2), float(cy - h / 2), float(cx + w / 2), float(cy + h / 2)};
}

TBitmapLayer* SelectedContent(TDocument& doc) { return AsBitmapLayer(doc.SelectedLayer()); }

// The selected content layer for a command that moves or reshapes it; a layer whose location
// a damaged file left unusable is refused.
TBitmapLayer* SelectedGeometry(TDocument& doc)
{
    TBitmapLayer* l = SelectedContent(doc);
    if (l && !LocationIsUsable(l->Location))
        throw Error(kUnusableLocationMessage);
    return l;
}

// SelectLayer(nil), then the layer at the same index, so that the frame takes the new rectangle.
void ReselectAtSameIndex(TDocument& doc, TPositionedLayer* layer)
{
    // The index is read before deselecting, which may change the list. A layer that is not in the
    // document gives -1, and then nothing stays selected.
    const int index = doc.IndexOf(layer);
    doc.SelectLayer(nullptr);
    if (index >= 0)
        doc.SelectLayer(doc.Layer(index));
}

// Keeps the top-left corner and swaps the sides: {10, 20, 110, 70} is 100 x 50 and becomes {10,
// 20, 60, 120}. The pixels must turn along with the rectangle, or the picture would be drawn
// stretched.
void Turn(TDocument& doc, bool clockwise)
{
    TBitmapLayer* l = SelectedGeometry(doc);
    if (!l)
        return;
    NameNextStep(doc, clockwise ? "Rotate Clockwise 90" : "Rotate Counterclockwise 90");
    RecordGeometryUndo(doc);
    TFloatRect& r = l->Location;
    // Both sides are taken before either is written, because r refers to the layer's own Location.
    const float w = r.Right - r.Left, h = r.Bottom - r.Top;
    r.Right = r.Left + h;
    r.Bottom = r.Top + w;
    if (clockwise)
        RotateClockwise90(l->Bitmap);
    else
        RotateCounterclockwise90(l->Bitmap);
    ReselectAtSameIndex(doc, l);
    doc.Changed();
}

// Uses SelectedContent and not SelectedGeometry: only pixels change, so a layer with an unusable
// location can still be flipped, and the frame needs no update.
void Flip(TDocument& doc, bool vertical)
{
    TBitmapLayer* l = SelectedContent(doc);
    if (!l)
        return;
    NameNextStep(doc, vertical ? "Flip Vertical" : "Flip Horizontal");
    RecordEffectUndo(doc);
    if (vertical)
        FlipVertical(l->Bitmap);
    else
        FlipHorizontal(l->Bitmap);
    doc.Changed();
}

} // namespace

// Leaves the selection to the caller, so that several pictures can be added before one is
// selected. Only the height is tested against the canvas; a picture that is wide but not too tall
// keeps its full size.
TBitmapLayer* AddPhotoLayerUnselected(TDocument& doc, TBitmap32 picture, double cx, double cy)
{
    doc.RemoveToolRectangle();
    picture.ResetAlpha(255);
    picture.DrawMode = TDrawMode::Blend;
    picture.StretchFilter = TStretchFilter::Linear;
    picture.MasterAlpha = 255;
    double w = picture.Width(), h = picture.Height();
    if (picture.Height() > doc.Canvas.Height() && picture.Height() > 0) {
        // Shrinks the layer's rectangle only; the bitmap keeps all its pixels. On a canvas 600
        // high, a 1600 x 1200 picture gets h = 540 and w = 1600 / 1200 * 540 = 720.
        h = RoundEven(doc.Canvas.Height() * 0.9);
        w = RoundEven(double(picture.Width()) / picture.Height() * h);
    }
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap = std::move(picture);
    l->Location = Centred(cx, cy, w, h);
    l->Scaled = true;
    doc.Changed();
    return l;
}

TBitmapLayer* AddPhotoLayer(TDocument& doc, TBitmap32 picture, double cx, double cy)
{
    TBitmapLayer* l = AddPhotoLayerUnselected(doc, std::move(picture), cx, cy);
    doc.SelectLayer(l);
    return l;
}

// Unlike a photo, a pasted picture does not have its alpha reset here and is never fitted to the
// canvas: its rectangle has exactly the bitmap's size.
TBitmapLayer* PasteLayer(TDocument& doc, TBitmap32 picture, double cx, double cy)
{
    picture.DrawMode = TDrawMode::Blend;
    picture.StretchFilter = TStretchFilter::Nearest;
    picture.MasterAlpha = 255;
    TBitmapLayer* l = doc.AddBitmapLayer();
    // Must come before the move below, which takes the picture whose size is read here.
    l->Location = Centred(cx, cy, picture.Width(), picture.Height());
    l->Bitmap = std::move(picture);
    doc.Changed();
    doc.SelectLayer(l);
    return l;
}

// Called for each new frame rectangle of a drag. The caller clears `recorded` when a drag starts;
// the first real change records the step and sets it, so the whole drag is undone at once. A tool
// rectangle moves without a step.
void DragSelectedLayer(TDocument& doc, const TFloatRect& location, bool& recorded)
{
    TRubberbandLayer* frame = doc.SelectionFrame();
    if (!frame || !frame->ChildLayer || location == frame->ChildLayer->Location)
        return;
    if (!recorded && AsBitmapLayer(frame->ChildLayer) && frame->ChildLayer == doc.SelectedLayer() &&
        LocationIsUsable(frame->ChildLayer->Location) && LocationIsUsable(location)) {
        const TFloatRect& r = frame->ChildLayer->Location;
        // {0, 0, 100, 50} to {10, 0, 110, 50} keeps both sides and is a "Move"; to {0, 0, 120, 50}
        // it is a "Resize".
        const bool sameSize = location.Right - location.Left == r.Right - r.Left && location.Bottom - location.Top == r.Bottom - r.Top;
        NameNextStep(doc, sameSize ? "Move" : "Resize");
        RecordGeometryUndo(doc);
        recorded = true;
    }
    doc.ApplyFrameLocation(location);
}

// Returns false, with nothing changed, when there is no content layer in a frame or when the old
// or new location is unusable. Without a run, each call records a step of its own.
bool NudgeSelectedLayer(TDocument& doc, float dx, float dy, TNudgeRun* run)
{
    TBitmapLayer* l = SelectedContent(doc);
    if (!l || !doc.SelectionFrame() || !LocationIsUsable(l->Location))
        return false;
    const TFloatRect r{l->Location.Left + dx, l->Location.Top + dy, l->Location.Right + dx, l->Location.Bottom + dy};
    if (!LocationIsUsable(r))
        return false;
    // A nudge joins the previous step only if nothing happened in between: the same layer still
    // lies where the last nudge left it with the same pixel storage, the undo slot still holds a
    // geometry step for it, and there is nothing to redo. Joining after another edit would fold
    // this move into the wrong step.
    const bool joins = run && run->Open && run->Layer == l && run->Location == l->Location &&
                       run->Pixels == static_cast<const void*>(std::as_const(l->Bitmap).Pixels().data()) &&
                       doc.Undo.Kind == TUndoKind::Geom && doc.Undo.LayerIndex == doc.IndexOf(l) &&
                       doc.Redo.Kind == TUndoKind::None && RedoStepName(doc).empty();
    if (!joins) {
        NameNextStep(doc, "Move");
        RecordGeometryUndo(doc);
    }
    doc.ApplyFrameLocation(r);
    if (run) {
        run->Layer = l;
        // Taken from the layer after the frame was applied, not from r, since the next call
        // compares it with the layer's actual location for exact equality.
        run->Location = l->Location;
        run->Pixels = std::as_const(l->Bitmap).Pixels().data();
    }
    return true;
}

std::vector<TBitmapLayer*> ContentLayersTopFirst(const TDocument& doc)
{
    std::vector<TBitmapLayer*> out;
    for (int i = doc.LayerCount(); i-- > 0;)
        if (TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            out.push_back(l);
    return out;
}

const char* LayerKindName(TLayerKind kind)
{
    switch (kind) {
    case TLayerKind::Photo: return "Photo";
    case TLayerKind::Caption: return "Caption";
    case TLayerKind::ClipArt: return "Clip art";
    case TLayerKind::Selector: return "Selector";
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new kind is not handled.
    return "Layer";
}

// Rows count content layers from the top, while the document's indexes count all entries from the
// bottom. With A, B, C and the frame at indexes 0 to 3, row 0 is C, so moving A there means
// MoveLayer(0, 2). A row out of range is clamped to the nearest end.
void MoveLayerToRow(TDocument& doc, TBitmapLayer* layer, int row)
{
    const std::vector<TBitmapLayer*> rows = ContentLayersTopFirst(doc);
    const int from = doc.IndexOf(layer);
    if (rows.empty() || from < 0)
        return;
    const int to = doc.IndexOf(rows[size_t(std::clamp(row, 0, int(rows.size()) - 1))]);
    if (to == from)
        return;
    doc.MoveLayer(from, to);
    RecordLayerMoved(doc, layer, from);
    doc.Changed();
}

// Tags: 1 to the front, 2 to the back, 3 one up, 4 one down; any other does nothing.
void ReorderSelected(TDocument& doc, int tag)
{
    TPositionedLayer* sel = doc.SelectedLayer();
    if (!sel)
        return;
    const int i = doc.IndexOf(sel);
    int to = i;
    switch (tag) {
    // The last entry is left to the selection frame: with four entries, the front place for a
    // layer is index 2.
    case 1: to = doc.LayerCount() - 2; break;
    case 2: to = 0; break;
    case 3: to = i + 1; break;
    case 4: to = i - 1; break;
    default: return;
    }
    if (to < 0)
        to = 0;
    if (to > doc.LayerCount() - 1)
        to = doc.LayerCount() - 1;
    doc.MoveLayer(i, to);
    // Takes the old index, so it follows the move; a tool rectangle's change of order is not
    // recorded.
    if (AsBitmapLayer(sel))
        RecordLayerMoved(doc, sel, i);
}

void DeleteSelectedLayer(TDocument& doc)
{
    if (TPositionedLayer* sel = doc.SelectedLayer())
        DeleteLayerRecorded(doc, sel);
}

void DuplicateSelected(TDocument& doc, double cx, double cy)
{
    TPositionedLayer* sel = doc.SelectedLayer();
    if (!sel)
        return;
    if (!LocationIsUsable(sel->Location))
        throw Error(kUnusableLocationMessage);
    // Copied by value before anything is added, so the new place does not depend on the original
    // later.
    const TFloatRect r = sel->Location;
    const TFloatRect moved{r.Left + 30, r.Top + 30, r.Right + 30, r.Bottom + 30};
    if (TBitmapLayer* l = AsBitmapLayer(sel)) {
        TBitmapLayer* copy = doc.AddBitmapLayer();
        copy->Kind = l->Kind;
        copy->Bitmap = l->Bitmap; // pixels, master alpha and stretch filter
        copy->Bitmap.DrawMode = TDrawMode::Blend;
        copy->Location = moved;
        doc.Changed();
        doc.SelectLayer(copy);
        RecordLayersAdded(doc, {copy});
        return;
    }
    // The centre only serves to create the rectangle; its location is replaced just below. The new
    // tag differs from kTagSelectionRect, so CutSelection takes nothing from the canvas for such a
    // copy.
    TToolRectangle* t = doc.CreateToolRectangle(float(cx), float(cy));
    t->Tag = kTagDuplicateRect;
    t->Paint = TToolPaint::Nothing;
    t->Location = moved;
    doc.SelectLayer(t);
}

void RotateSelectedClockwise(TDocument& doc) { Turn(doc, true); }
void RotateSelectedCounterclockwise(TDocument& doc) { Turn(doc, false); }
void FlipSelectedVertical(TDocument& doc) { Flip(doc, true); }
void FlipSelectedHorizontal(TDocument& doc) { Flip(doc, false); }

// Gives the layer one canvas unit per bitmap pixel, from its present top-left corner: a 200 x 100
// bitmap in {10, 10, 110, 60} ends at {10, 10, 210, 110}.
void LayerResetScale(TDocument& doc)
{
    TBitmapLayer* l = SelectedGeometry(doc);
    if (!l)
        return;
    const float left = doc.SelectionFrame() ? doc.SelectionFrame()->Location.Left : l->Location.Left;
    const float top = doc.SelectionFrame() ? doc.SelectionFrame()->Location.Top : l->Location.Top;
    l->Location = TFloatRect{left, top, left + float(l->Bitmap.Width()), top + float(l->Bitmap.Height())};
    if (doc.SelectionFrame() && doc.SelectionFrame()->ChildLayer == l)
        doc.SelectionFrame()->Location = l->Location;
    doc.Changed();
}

// Resamples the bitmap to the size the layer covers, so the following reset keeps that size,
// rounded to whole pixels. A side that rounds to 0 skips the resampling, and the reset then
// returns the layer to its bitmap's size.
void LayerRescale(TDocument& doc)
{
    TBitmapLayer* l = SelectedGeometry(doc);
    if (!l)
        return;
    const int w = std::abs(RoundEven(double(l->Location.Right) - l->Location.Left));
    const int h = std::abs(RoundEven(double(l->Location.Bottom) - l->Location.Top));
    if (w > 0 && h > 0 && (w != l->Bitmap.Width() || h != l->Bitmap.Height())) {
        TBitmap32 out(w, h);
        // Opaque drawing writes the source alpha as it is; blending would mix it with the empty
        // target. The layer's own drawing settings are put back afterwards.
        StretchDraw(out, TDoubleRect{0, 0, double(w), double(h)}, l->Bitmap,
                    TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
        out.MasterAlpha = l->Bitmap.MasterAlpha;
        out.StretchFilter = l->Bitmap.StretchFilter;
        out.DrawMode = l->Bitmap.DrawMode;
        l->Bitmap = std::move(out);
    }
    LayerResetScale(doc);
}

void InterpolateLayers(TDocument& doc, bool linear)
{
    const TStretchFilter f = linear ? TStretchFilter::Linear : TStretchFilter::Nearest;
    // The canvas is included because FlattenLayers and PasteAsNewCanvas hand its filter on to the
    // new canvas.
    doc.Canvas.StretchFilter = f;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            l->Bitmap.StretchFilter = f;
    doc.RepaintNeeded();
}

TToolRectangle* SelectRectangle(TDocument& doc, double cx, double cy)
{
    doc.RemoveToolRectangle();
    TToolRectangle* t = doc.CreateToolRectangle(float(cx), float(cy));
    t->Paint = TToolPaint::GreyMarker;
    t->Tag = kTagSelectionRect;
    doc.SelectLayer(t);
    return t;
}

TToolRectangle* SelectAllRectangle(TDocument& doc, double cx, double cy)
{
    TToolRectangle* t = SelectRectangle(doc, cx, cy);
    t->Location = TFloatRect{0, 0, float(doc.Canvas.Width()), float(doc.Canvas.Height())};
    // The rectangle was already selected at its first size, so the frame has to be set up again
    // around the new one.
    doc.Reselect(t);
    return t;
}

// A content layer is taken out whole. A selection rectangle takes a piece of the flattened picture
// but clears only the canvas, which is why it is refused while other layers exist.
TCutResult CutSelection(TDocument& doc)
{
    TCutResult out;
    TPositionedLayer* sel = doc.SelectedLayer();
    if (!sel)
        return out;
    if (TBitmapLayer* l = AsBitmapLayer(sel)) {
        if (doc.LayerCount() > 1) {
            out.Picture = l->Bitmap;
            doc.DeleteLayer(l);
        }
        return out;
    }
    // The tool rectangle and its frame account for two entries; a third means there is another
    // layer.
    if (doc.LayerCount() > 2) {
        out.Message = kCutRefusedMessage;
        return out;
    }
    if (sel->Tag != kTagSelectionRect)
        return out;
    RecordCanvasUndo(doc);
    const TFloatRect r = sel->Location;
    doc.BuildFlatImage();
    const int l = RoundEven(r.Left), t = RoundEven(r.Top), rr = RoundEven(r.Right), b = RoundEven(r.Bottom);
    const int w = std::abs(RoundEven(double(r.Left) - r.Right)), h = std::abs(RoundEven(double(r.Bottom) - r.Top));
    // Drawing the flat image at (-l, -t) brings the rectangle's corner to the piece's origin: for
    // {100, 50, 300, 200} the piece is 200 x 150 and canvas pixel (100, 50) lands at (0, 0).
    TBitmap32 piece(w, h);
    // The part of FlatImage inside the rectangle; parts outside the canvas stay transparent.
    Draw(piece, -l, -t, doc.FlatImage.BoundsRect(), doc.FlatImage, TDrawSettings{TStretchFilter::Nearest, TDrawMode::Opaque, 255});
    doc.DropFlatImage();
    doc.Canvas.FillRect(l, t, rr, b, 0x00FFFFFFu);
    out.Picture = std::move(piece);
    doc.Changed();
    return out;
}

void FlattenLayers(TDocument& doc)
{
    doc.RemoveToolRectangle();
    doc.SelectLayer(nullptr);
    // Rendering reads the layers, so it must precede ClearLayers. RenderFlat returns the Nearest
    // filter, hence the canvas's own is copied over before the canvas is replaced.
    TBitmap32 flat = RenderFlat(doc);
    flat.DrawMode = TDrawMode::Blend;
    flat.StretchFilter = doc.Canvas.StretchFilter;
    doc.ClearLayers();
    doc.Canvas = std::move(flat);
    doc.Changed();
}

void PasteAsNewCanvas(TDocument& doc, TBitmap32 picture)
{
    doc.ClearLayers();
    picture.DrawMode = TDrawMode::Blend;
    picture.MasterAlpha = 255;
    picture.StretchFilter = doc.Canvas.StretchFilter;
    doc.Canvas = std::move(picture);
    doc.CanvasSizeChanged();
    doc.Changed();
}

TMenuStates ComputeMenuStates(const TDocument& doc, bool clipboardHasBitmap, bool nameHasWriter)
{
    TMenuStates m;
    const bool open = doc.HasDocument();
    const TPositionedLayer* sel = doc.SelectedLayer();
    const bool content = AsBitmapLayer(sel) != nullptr;
    m.ImageMenu = m.ProcessMenu = m.SelectionMenu = open;
    m.ImageEntries = open;
    // Available with nothing selected (the canvas) or with a content layer, but not while a tool
    // rectangle is selected.
    m.ImageAdjustments = open && !(sel && !content);
    m.ProcessEntries = open && !(sel && !content);
    m.LayerEntries = content;
    const int index = sel ? doc.IndexOf(sel) : -1;
    const int count = doc.LayerCount();
    // The frame is the last entry, so the topmost layer is at count - 2. With two layers and the
    // frame, count is 3: index 1 cannot go up and index 0 cannot go down.
    m.BringToFront = m.LevelUp = content && index < count - 2;
    m.SendToBack = m.LevelDown = content && index != 0;
    m.DuplicateDelete = sel != nullptr;
    m.Save = open && nameHasWriter;
    m.SaveAs = open;
    m.Undo = CanUndo(doc);
    m.Redo = CanRedo(doc);
    m.Paste = clipboardHasBitmap && open;
    m.PasteAsNew = clipboardHasBitmap;
    return m;
}

} // namespace tessaria
