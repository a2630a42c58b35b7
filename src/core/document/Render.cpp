#include "document/Render.h"

#include "common/Parallel.h"
#include "raster/Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaria {

TDoubleRect ToScreen(const TFloatRect& r, double scale, double offsetX, double offsetY)
{
    return TDoubleRect{r.Left * scale + offsetX, r.Top * scale + offsetY, r.Right * scale + offsetX,
                       r.Bottom * scale + offsetY};
}

namespace {

TRect CoveredRect(const TDoubleRect& r)
{
    TRect out;
    CoveredSpan(r.Left, r.Right, out.Left, out.Right);
    CoveredSpan(r.Top, r.Bottom, out.Top, out.Bottom);
    return out;
}

// The grey marker: the part of the buffer under the rectangle turned to its intensity.
void PaintGreyMarker(TBitmap32& buffer, const TDoubleRect& r, const TRect& band)
{
    const TRect area = Intersect(CoveredRect(r), band);
    for (int y = area.Top; y < area.Bottom; ++y) {
        TColor32* row = buffer.Row(y);
        for (int x = area.Left; x < area.Right; ++x) {
            const uint32_t g = MaskIntensity(row[x]);
            row[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
}

void DrawLayers(const TDocument& doc, TBitmap32& target, double scale, double ox, double oy, bool screen,
                const TRect& band)
{
    const TRect all = band;
    const TRect canvasArea =
        Intersect(CoveredRect(ToScreen(TFloatRect{0, 0, float(doc.Canvas.Width()), float(doc.Canvas.Height())}, scale, ox, oy)),
                  all);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TPositionedLayer* layer = doc.Layer(i);
        if (!layer->Visible)
            continue;
        const TDoubleRect r = ToScreen(layer->Location, scale, ox, oy);
        if (const TBitmapLayer* bl = AsBitmapLayer(layer)) {
            if (bl->Bitmap.Empty())
                continue;
            StretchDraw(target, r, bl->Cropped ? Intersect(canvasArea, band) : all, bl->Bitmap, bl->Bitmap.BoundsRect());
        } else if (screen) {
            if (auto* tool = dynamic_cast<const TToolRectangle*>(layer); tool && tool->Paint == TToolPaint::GreyMarker)
                PaintGreyMarker(target, r, band);
        }
    }
}

// Runs band(rows) over horizontal bands on the worker pool; every pixel's value is independent
// of the band it falls in, so the result equals one thread's.
template <typename F>
void InBands(int width, int height, F band)
{
    const int grain = std::max(1, 16384 / std::max(1, width));
    ParallelFor(height, grain, [&](int top, int bottom) { band(TRect{0, top, width, bottom}); });
}

} // namespace

void RenderView(const TDocument& doc, TBitmap32& viewport, double scale, double offsetX, double offsetY)
{
    if (doc.Canvas.Empty() || viewport.Empty())
        return;
    const TDoubleRect canvasRect{offsetX, offsetY, offsetX + doc.Canvas.Width() * scale,
                                 offsetY + doc.Canvas.Height() * scale};
    InBands(viewport.Width(), viewport.Height(), [&](const TRect& band) {
        StretchDraw(viewport, canvasRect, band, doc.Canvas, doc.Canvas.BoundsRect());
        DrawLayers(doc, viewport, scale, offsetX, offsetY, true, band);
    });
}

TBitmap32 RenderFlat(const TDocument& doc)
{
    TBitmap32 flat = doc.Canvas; // a plain copy keeps the canvas's alpha
    flat.MasterAlpha = 255;
    flat.DrawMode = TDrawMode::Blend;
    flat.StretchFilter = TStretchFilter::Nearest;
    InBands(flat.Width(), flat.Height(),
            [&](const TRect& band) { DrawLayers(doc, flat, 1.0, 0, 0, false, band); });
    return flat;
}

void FillChessBoard(TBitmap32& buffer, int originX, int originY)
{
    for (int y = 0; y < buffer.Height(); ++y) {
        TColor32* row = buffer.Row(y);
        const int by = ((y + originY) >> 3) & 1;
        for (int x = 0; x < buffer.Width(); ++x)
            row[x] = (((x + originX) >> 3) & 1) == by ? 0x1FB0B0B0u : 0xFFFFFFFFu;
    }
}

} // namespace tessaria
