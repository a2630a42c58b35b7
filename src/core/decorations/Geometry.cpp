#include "decorations/Geometry.h"

#include "common/Error.h"
#include "common/Parallel.h"
#include "decorations/Decoration.h"
#include "decorations/Masks.h"
#include "edit/LayerCommands.h"
#include "history/History.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

namespace tessaria {

namespace {

TStretchFilter FilterOf(bool bilinear) { return bilinear ? TStretchFilter::Linear : TStretchFilter::Nearest; }

// The rectangle held inside a w x h picture and rounded to whole pixels; Error when nothing of
// it is left.
TRect HeldInside(TFloatRect r, int w, int h, const char* what)
{
    r.Left = std::max(r.Left, 0.0f);
    r.Top = std::max(r.Top, 0.0f);
    r.Right = std::min(r.Right, float(w));
    r.Bottom = std::min(r.Bottom, float(h));
    // Rounding can empty a rectangle that still had some width: 10.2 to 10.4 becomes 10 to 10. The
    // whole-pixel sides are therefore tested as well.
    const TRect px{RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)};
    if (!LocationIsUsable(r) || px.Right <= px.Left || px.Bottom <= px.Top)
        throw Error(std::string("The ") + what + " rectangle lies outside the picture or is less than a pixel wide or high; "
                    "nothing was cut.");
    return px;
}

// Alpha of the outermost one-pixel frame set to 0.
void ClearOuterFrame(TBitmap32& b)
{
    const int W = b.Width(), H = b.Height();
    // The colour bits stay, so sampling across the edge fades the alpha without darkening the
    // colour. The bitmap must not be empty, and both callers return early for one that is.
    for (int x = 0; x < W; ++x) {
        b.Row(0)[x] &= 0x00FFFFFFu;
        b.Row(H - 1)[x] &= 0x00FFFFFFu;
    }
    for (int y = 0; y < H; ++y) {
        b.Row(y)[0] &= 0x00FFFFFFu;
        b.Row(y)[W - 1] &= 0x00FFFFFFu;
    }
}

} // namespace

TTurnedSize TurnedSize(int w, int h, int degrees)
{
    const float a = float(degrees) * 3.14159265358979f / 180.0f;
    // The absolute values make the box right for any quadrant: 300 x 200 turned by 90 degrees
    // gives about 200 x 300, and by 45 degrees about 353.6 x 353.6. The result is left unrounded.
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return TTurnedSize{c * float(w) + s * float(h), s * float(w) + c * float(h)};
}

// Turns colour and alpha as two separate opaque pictures and joins them afterwards. The alpha is
// written out as a grey picture, both go through the same transformation, and the turned grey
// becomes the alpha of the result. The bitmap is replaced, and the unrounded size is returned so
// that a caller can fit the layer's location to it.
TTurnedSize RotateBitmapFree(TBitmap32& l, int degrees, bool bilinear)
{
    const int W = l.Width(), H = l.Height();
    const TTurnedSize size = TurnedSize(W, H, degrees);
    const int NW = RoundEven(size.Width), NH = RoundEven(size.Height);
    RequireDecoratedSize(NW, NH);
    if (l.Empty())
        return size;
    TAffineTransformation t;
    t.SetSrcRect(0, 0, W, H);
    // The order matters: the picture's centre goes to the origin, the turn happens there, and the
    // centre then moves to the middle of the new box.
    t.Translate(-W / 2.0, -H / 2.0);
    t.Rotate(degrees);
    t.Translate(size.Width / 2.0, size.Height / 2.0);
    const TStretchFilter filter = FilterOf(bilinear);
    // The alpha silhouette with a two-pixel black border.
    TBitmap32 a;
    a.SetSizeUninitialized(W, H);
    ParallelFor(H, RowsPerTask(W), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = l.Row(y);
            TColor32* d = a.Row(y);
            const bool edgeRow = y < 2 || y >= H - 2;
            for (int x = 0; x < W; ++x) {
                // The cleared border lets the turned edges fade out under linear sampling. It also
                // means that a picture of four pixels or fewer on a side has no alpha left.
                const uint32_t v = (edgeRow || x < 2 || x >= W - 2) ? 0 : s[x] >> 24;
                d[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
            }
        }
    });
    // The alpha has to be in `a` by now, because this overwrites it.
    l.ResetAlpha(255);
    TBitmap32 r(NW, NH, 0xFF000000u);
    l.DrawMode = TDrawMode::Opaque;
    l.StretchFilter = filter;
    Transform(r, l, t);
    // Pixels that the turned silhouette does not reach keep the value 0.
    TBitmap32 m(NW, NH, 0);
    a.DrawMode = TDrawMode::Opaque;
    a.StretchFilter = filter;
    Transform(m, a, t);
    ParallelFor(NH, RowsPerTask(NW), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = r.Row(y);
            const TColor32* q = m.Row(y);
            for (int x = 0; x < NW; ++x)
                d[x] = (d[x] & 0x00FFFFFFu) | (uint32_t(MaskIntensity(q[x])) << 24);
        }
    });
    // The corners around the turned picture carry their own alpha, so the result has to be
    // blended.
    r.DrawMode = TDrawMode::Blend;
    r.MasterAlpha = l.MasterAlpha;
    r.StretchFilter = filter;
    l = std::move(r);
    return size;
}

void RotateLayerFree(TDocument& doc, int degrees, bool bilinear)
{
    TBitmapLayer* layer = AsBitmapLayer(doc.SelectedLayer());
    if (!layer)
        return;
    // The layer's location is left alone, so a bitmap of another size changes the display scale.
    RotateBitmapFree(layer->Bitmap, degrees, bilinear);
    doc.Changed();
}

void RotateLayerShown(TDocument& doc, int degrees, bool bilinear)
{
    TBitmapLayer* layer = AsBitmapLayer(DecorationTarget(doc).Layer);
    if (!layer)
        return;
    // Checked before the rescale, so that a refusal leaves the layer as it was.
    const TFloatRect shown = layer->Location;
    // The size is predicted from the rectangle shown on the canvas, not from the bitmap's own
    // pixels.
    const TTurnedSize expect = TurnedSize(std::abs(RoundEven(double(shown.Right) - shown.Left)),
                                          std::abs(RoundEven(double(shown.Bottom) - shown.Top)), degrees);
    RequireDecoratedSize(RoundEven(expect.Width), RoundEven(expect.Height));
    LayerRescale(doc);
    const TTurnedSize size = RotateBitmapFree(layer->Bitmap, degrees, bilinear);
    TFloatRect& r = layer->Location;
    // The top-left corner stays, and the layer takes the turned size at one canvas unit per pixel,
    // fractions included.
    r.Right = r.Left + size.Width;
    r.Bottom = r.Top + size.Height;
    doc.Reselect(layer);
    doc.Changed();
}

// The rectangle is in pixels of the layer's bitmap, not in canvas units. With `locked` the
// location stays as it is and no undo is recorded, so the kept part takes over the whole old
// rectangle.
void CropLayer(TDocument& doc, TFloatRect rect, bool locked)
{
    const TDecorationTarget target = DecorationTarget(doc);
    TBitmapLayer* layer = target.Layer;
    if (!layer || layer->Bitmap.Empty())
        return;
    const TBitmap32& b = layer->Bitmap;
    const TRect keep = HeldInside(rect, b.Width(), b.Height(), "crop");
    if (!locked)
        RecordGeometryUndo(doc);
    // A 400-pixel layer shown 200 wide and cropped to 100 pixels is shown 50 wide, with its
    // top-left corner unmoved.
    const TFloatRect kept = KeepScaleLocation(layer->Location, b.Width(), b.Height(), keep.Width(), keep.Height());
    // The kept pixels are copied as they are (all four bytes): cropping never changes them.
    TBitmap32 out(keep.Width(), keep.Height());
    Draw(out, 0, 0, keep, b, TDrawSettings{});
    out.DrawMode = TDrawMode::Blend;
    out.MasterAlpha = b.MasterAlpha;
    out.StretchFilter = b.StretchFilter;
    // b refers to this bitmap, so its size and settings must be read before this assignment.
    layer->Bitmap = std::move(out);
    if (!locked) {
        layer->Location = kept;
        doc.Reselect(layer);
    }
    doc.Changed();
}

void CutCanvas(TDocument& doc, TFloatRect rect)
{
    const TRect keep = HeldInside(rect, doc.Canvas.Width(), doc.Canvas.Height(), "cut");
    RecordCropUndo(doc, keep.Left, keep.Top);
    TBitmap32 canvas(keep.Width(), keep.Height());
    Draw(canvas, 0, 0, keep, doc.Canvas, TDrawSettings{});
    canvas.DrawMode = doc.Canvas.DrawMode;
    canvas.StretchFilter = doc.Canvas.StretchFilter;
    doc.Canvas = std::move(canvas);
    doc.RemoveToolRectangle();
    for (int i = 0; i < doc.LayerCount(); ++i) {
        TPositionedLayer* l = doc.Layer(i);
        if (l == doc.SelectionFrame())
            continue;
        l->Location.Left -= float(keep.Left);
        l->Location.Right -= float(keep.Left);
        l->Location.Top -= float(keep.Top);
        l->Location.Bottom -= float(keep.Top);
        if (TBitmapLayer* bl = AsBitmapLayer(l))
            bl->Cropped = true;
    }
    doc.CanvasSizeChanged();
    doc.Changed();
}

void KeepCropRatio(TFloatRect& r, double ratio)
{
    // The ratio is width over height and the width wins: 300 wide at 1.5 becomes 200 high,
    // measured down from the top. A ratio of 0 or less changes nothing.
    if (ratio > 0 && LocationIsUsable(r))
        r.Bottom = r.Top + float(RoundEven(std::fabs(double(r.Right) - r.Left) / ratio));
}

TFloatRect DragRectangle(const TFloatRect& r, int handle, double dx, double dy)
{
    // Handles run clockwise from 1 at the top left to 8 at the middle of the left side, and 9
    // moves the whole rectangle. Other numbers return it unchanged. Sides are not kept in order,
    // so a drag can carry one past its opposite.
    TFloatRect n = r;
    const float x = float(dx), y = float(dy);
    if (handle == 9)
        return TFloatRect{r.Left + x, r.Top + y, r.Right + x, r.Bottom + y};
    if (handle == 1 || handle == 7 || handle == 8)
        n.Left += x;
    if (handle == 3 || handle == 4 || handle == 5)
        n.Right += x;
    if (handle == 1 || handle == 2 || handle == 3)
        n.Top += y;
    if (handle == 5 || handle == 6 || handle == 7)
        n.Bottom += y;
    return n;
}

TToolRectangle* PlaceCutRectangle(TDocument& doc, double cx, double cy)
{
    // The previous tool rectangle goes first, so the new one takes its place.
    doc.RemoveToolRectangle();
    TToolRectangle* t = doc.CreateToolRectangle(float(cx), float(cy));
    // FitCutRectangle looks for this tag before it changes a rectangle.
    t->Tag = kTagCutRect;
    t->Paint = TToolPaint::Nothing;
    doc.SelectLayer(t);
    return t;
}

void FitCutRectangle(TDocument& doc, std::optional<double> ratio)
{
    TPositionedLayer* cut = doc.FirstToolRectangle();
    // Without a ratio the rectangle keeps its free shape.
    if (!ratio || !cut || cut->Tag != kTagCutRect || !(*ratio > 0) || !LocationIsUsable(cut->Location))
        return;
    KeepCropRatio(cut->Location, *ratio);
    // Selecting it afresh makes the selection frame follow the new height.
    doc.Reselect(cut);
}

std::array<TFloatPoint, 4> GeometryPresetCorners(int index, int width, int height)
{
    const double W = width, H = height;
    // Corners are kept in single precision, as the quadrilateral stores them.
    auto p = [](double x, double y) { return TFloatPoint{double(float(x)), double(float(y))}; };
    // Corners are listed clockwise from the top left. For a 200 x 100 picture preset 0 narrows the
    // top: (30, 0), (170, 0), (200, 100), (0, 100). The default case serves preset 7, since
    // ApplyGeometryPreset refuses indexes outside 0..7.
    switch (index) {
    case 0: return {p(0.15 * W, 0), p(W - 0.15 * W, 0), p(W, H), p(0, H)};
    case 1: return {p(0, 0), p(W, 0), p(W - 0.15 * W, H), p(0.15 * W, H)};
    case 2: return {p(0, 0), p(W, 0.15 * H), p(W, H), p(0, H - 0.15 * H)};
    case 3: return {p(0, 0), p(W - 0.12 * W, 0.15 * H), p(W - 0.12 * W, H - 0.15 * H), p(0, H)};
    case 4: return {p(0.06 * W, 0.15 * H), p(W - 0.06 * W, 0), p(W - 0.06 * W, H - 0.15 * H), p(0.06 * W, H)};
    case 5: return {p(0.2 * W, 0.15 * H), p(W - 0.2 * W, 0), p(W, H), p(0, H - 0.15 * H)};
    case 6: return {p(0.12 * W, 0.15 * H), p(W, 0), p(W, H), p(0.12 * W, H - 0.15 * H)};
    default: return {p(0, 0), p(W, 0.1 * H), p(W - 0.3 * W, H), p(0.15 * W, H - 0.25 * H)};
    }
}

void ApplyGeometryPreset(TDocument& doc, int index, const std::string& roundCornersMask)
{
    if (index < 0 || index > 7)
        return;
    const TDecorationTarget target = DecorationTarget(doc);
    if (target.Bitmap->Empty())
        return;
    // All work happens on a copy, so the target is intact when undo is recorded and stays so until
    // PutDecorated.
    TBitmap32 s = *target.Bitmap;
    const int W = s.Width(), H = s.Height();
    if (!roundCornersMask.empty())
        ApplyMaskBitmap(LoadMaskPicture(roundCornersMask), s);
    TBitmap32 n(W, H, target.Layer ? 0x00FFFFFFu : 0xFFFFFFFFu);
    if (target.Layer)
        RecordGeometryUndo(doc);
    else
        RecordCanvasUndo(doc);
    ClearOuterFrame(s);
    s.StretchFilter = TStretchFilter::Linear;
    // A layer's picture goes into its transparent plate as a copy (colour and alpha sampled
    // together), so the cleared frame fades the distorted edges; the canvas blends onto white.
    s.DrawMode = target.Layer ? TDrawMode::Opaque : TDrawMode::Blend;
    s.MasterAlpha = 255;
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, W, H);
    t.Corners = GeometryPresetCorners(index, W, H);
    Transform(n, s, t);
    if (target.Layer) {
        n.DrawMode = TDrawMode::Blend;
        n.MasterAlpha = target.Bitmap->MasterAlpha;
        n.StretchFilter = TStretchFilter::Linear;
        // The bitmap keeps its size, so the layer's shown width and height do not change.
        PutDecorated(doc, target, std::move(n), KeepScaleLocation(target.Layer->Location, W, H, W, H));
    } else {
        n.DrawMode = target.Bitmap->DrawMode;
        n.StretchFilter = target.Bitmap->StretchFilter;
        PutDecorated(doc, target, std::move(n), {});
    }
}

TPreviewSize PerspectivePreviewSize(int tw, int th, int vw, int vh)
{
    if (tw <= 0 || th <= 0 || vw <= 0 || vh <= 0)
        return {};
    const double aspect = double(tw) / th;
    // The tighter direction gives up 50 pixels as a margin and the other follows the aspect: 1600
    // x 800 in a 450 x 400 view gives 400 x 200. Neither side falls below 1.
    if (aspect >= double(vw) / vh) {
        const int w = std::max(1, vw - 50);
        return {w, std::max(1, RoundEven(w / aspect))};
    }
    const int h = std::max(1, vh - 50);
    return {std::max(1, RoundEven(aspect * h)), h};
}

std::array<TFloatPoint, 4> PreviewCorners(int w, int h)
{
    // Corners lie on the last pixel, w - 1 and h - 1, to match the source rectangle in
    // DrawPerspectiveView.
    return {TFloatPoint{0, 0}, TFloatPoint{double(w - 1), 0}, TFloatPoint{double(w - 1), double(h - 1)},
            TFloatPoint{0, double(h - 1)}};
}

int GrabbedCorner(const std::array<TFloatPoint, 4>& corners, double x, double y)
{
    // A corner is caught when both distances are under 3 pixels; if corners overlap the lowest
    // index wins, and 4 means none.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(corners[size_t(i)].X - x) < 3 && std::fabs(corners[size_t(i)].Y - y) < 3)
            return i;
    return 4;
}

void DrawPerspectiveView(TBitmap32& view, const TBitmap32& preview, const std::array<TFloatPoint, 4>& corners,
                         bool bilinear)
{
    for (int y = 0; y < view.Height(); ++y) {
        TColor32* row = view.Row(y);
        // Bit 4 of x ^ y flips every 16 pixels in either direction, which gives the 16-pixel
        // squares.
        for (int x = 0; x < view.Width(); ++x)
            row[x] = ((x ^ y) & 16) ? 0xFFFFFFFFu : 0xFF7F7F7Fu;
    }
    // A side of one pixel would leave the source rectangle below without any extent.
    if (preview.Width() < 2 || preview.Height() < 2)
        return;
    TBitmap32 p = preview;
    p.StretchFilter = FilterOf(bilinear);
    // Blended, so that transparent parts of a layer show the checkerboard rather than black.
    p.DrawMode = TDrawMode::Blend;
    p.MasterAlpha = 255;
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, preview.Width() - 1, preview.Height() - 1);
    for (int i = 0; i < 4; ++i)
        t.Corners[size_t(i)] = TFloatPoint{double(float(corners[size_t(i)].X)), double(float(corners[size_t(i)].Y))};
    Transform(view, p, t);
}

void ApplyPerspective(TDocument& doc, const std::array<TFloatPoint, 4>& p, int previewWidth, bool bilinear,
                      uint32_t backgroundWin)
{
    const TDecorationTarget target = DecorationTarget(doc);
    const TBitmap32& b = *target.Bitmap;
    if (b.Empty() || previewWidth <= 0)
        return;
    // The corners arrive in preview pixels, and k takes them to picture pixels: a 2000-pixel
    // picture in a 400-pixel preview has k = 5.
    const double k = double(b.Width()) / previewWidth;
    // The smallest left and top coordinates become the origin, so the distorted picture starts at
    // (0, 0). With left corners at 10 and right corners at 390, the result is 380 * 5 = 1900
    // pixels wide.
    const double gx = std::min(p[0].X, p[3].X), gy = std::min(p[0].Y, p[1].Y);
    const int64_t rw = RoundEven(std::fabs(gx - std::max(p[1].X, p[2].X)) * k);
    const int64_t rh = RoundEven(std::fabs(gy - std::max(p[2].Y, p[3].Y)) * k);
    TProjectiveTransformation t;
    t.SetSrcRect(0, 0, b.Width(), b.Height());
    for (int i = 0; i < 4; ++i)
        t.Corners[size_t(i)] = TFloatPoint{double(float((p[size_t(i)].X - gx) * k)), double(float((p[size_t(i)].Y - gy) * k))};
    // Refused here, before undo is recorded or the result allocated.
    if (rw < 1 || rh < 1 || !t.IsValid())
        throw Error("The corners have been dragged onto a line or a point, so there is no picture left to show; "
                    "drag them apart or press Reset.");
    RequireDecoratedSize(rw, rh);
    TBitmap32 s = b;
    ClearOuterFrame(s);
    s.StretchFilter = FilterOf(bilinear);
    s.DrawMode = target.Layer ? TDrawMode::Opaque : TDrawMode::Blend;
    s.MasterAlpha = 255;
    // A layer gets a transparent plate; the canvas shows the given background colour around the
    // distorted picture.
    TBitmap32 out(int(rw), int(rh), target.Layer ? 0x00FFFFFFu : Color32FromWinColor(backgroundWin));
    if (target.Layer)
        RecordGeometryUndo(doc);
    else
        RecordCanvasUndo(doc);
    Transform(out, s, t);
    if (target.Layer) {
        out.DrawMode = TDrawMode::Blend;
        // b still refers to the old bitmap here, so its settings and size are read before
        // PutDecorated replaces it.
        out.MasterAlpha = b.MasterAlpha;
        out.StretchFilter = b.StretchFilter;
        PutDecorated(doc, target, std::move(out),
                     KeepScaleLocation(target.Layer->Location, b.Width(), b.Height(), int(rw), int(rh)));
    } else {
        out.DrawMode = b.DrawMode;
        out.StretchFilter = b.StretchFilter;
        PutDecorated(doc, target, std::move(out), {});
    }
}

} // namespace tessaria
