#include "document/Render.h"

#include "common/Parallel.h"
#include "raster/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// How one picture goes onto the target: straight from its bitmap, or from a kept scaled copy
// placed at a whole-pixel offset.
struct TPlacement {
    const TBitmap32* bitmap = nullptr;
    TDoubleRect rect;
    const TBitmap32* scaled = nullptr;
    int x = 0, y = 0;
};

void Put(TBitmap32& target, const TPlacement& p, const TRect& clip)
{
    const TDrawSettings how = TDrawSettings::Of(*p.bitmap);
    if (!p.scaled) {
        StretchDraw(target, p.rect, clip, *p.bitmap, p.bitmap->BoundsRect(), how);
        return;
    }
    // p.rect holds the copy's covered pixels; the rest of the copy is never drawn.
    const TRect covered{p.x + static_cast<int>(p.rect.Left), p.y + static_cast<int>(p.rect.Top),
                        p.x + static_cast<int>(p.rect.Right), p.y + static_cast<int>(p.rect.Bottom)};
    const TRect area = Intersect(covered, clip);
    if (area.IsEmpty())
        return;
    Draw(target, area.Left, area.Top, TRect{area.Left - p.x, area.Top - p.y, area.Right - p.x, area.Bottom - p.y},
         *p.scaled, how);
}

TRect CanvasArea(const TDocument& doc, double scale, double ox, double oy)
{
    return CoveredRect(ToScreen(TFloatRect{0, 0, float(doc.Canvas.Width()), float(doc.Canvas.Height())}, scale, ox, oy));
}

void DrawLayers(const TDocument& doc, TBitmap32& target, double scale, double ox, double oy, bool screen,
                const TRect& band, const std::vector<TPlacement>* placements = nullptr)
{
    const TRect all = band;
    const TRect canvasArea = Intersect(CanvasArea(doc, scale, ox, oy), all);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TPositionedLayer* layer = doc.Layer(i);
        if (!layer->Visible)
            continue;
        const TDoubleRect r = ToScreen(layer->Location, scale, ox, oy);
        if (const TBitmapLayer* bl = AsBitmapLayer(layer)) {
            if (bl->Bitmap.Empty())
                continue;
            const TRect clip = bl->Cropped ? Intersect(canvasArea, band) : all;
            if (placements && (*placements)[static_cast<size_t>(i) + 1].bitmap)
                Put(target, (*placements)[static_cast<size_t>(i) + 1], clip);
            else
                StretchDraw(target, r, clip, bl->Bitmap, bl->Bitmap.BoundsRect());
        } else if (screen) {
            if (auto* tool = dynamic_cast<const TToolRectangle*>(layer); tool && tool->Paint == TToolPaint::GreyMarker)
                PaintGreyMarker(target, r, band);
        }
    }
}

// Finds or makes the scaled copy of `bitmap` for screen rectangle `r`; leaves `p.scaled` empty
// when it would be too large to keep or is not needed (one-to-one drawing is a plain copy).
void Place(TRenderCache& cache, const TBitmap32& bitmap, const TDoubleRect& r, const TRect& viewport, TPlacement& p)
{
    p.bitmap = &bitmap;
    p.rect = r;
    const TRect covered = CoveredRect(r);
    if (Intersect(covered, viewport).IsEmpty())
        return;
    const double dw = r.Right - r.Left, dh = r.Bottom - r.Top;
    if (dw == bitmap.Width() && dh == bitmap.Height() && r.Left == std::floor(r.Left) && r.Top == std::floor(r.Top))
        return; // drawn as a plain copy anyway
    if (!(std::fabs(r.Left) < 1e9 && std::fabs(r.Top) < 1e9))
        return;
    const int64_t area = int64_t(covered.Width()) * covered.Height();
    if (area > 2 * int64_t(viewport.Width()) * viewport.Height() || area > (int64_t(1) << 24))
        return;
    const double fx = std::floor(r.Left), fy = std::floor(r.Top);
    const TDoubleRect local{r.Left - fx, r.Top - fy, r.Right - fx, r.Bottom - fy}; // exact differences
    const uint64_t stamp = bitmap.ChangeStamp();
    TRenderCache::TEntry* hit = nullptr;
    for (auto& e : cache.m_entries)
        if (e->source == &bitmap && e->pixels == bitmap.Bits() && e->stamp == stamp && e->filter == bitmap.StretchFilter &&
            e->rect.Left == local.Left && e->rect.Top == local.Top && e->rect.Right == local.Right &&
            e->rect.Bottom == local.Bottom) {
            hit = e.get();
            break;
        }
    if (!hit) {
        auto e = std::make_unique<TRenderCache::TEntry>();
        e->source = &bitmap;
        e->pixels = bitmap.Bits();
        e->stamp = stamp;
        e->filter = bitmap.StretchFilter;
        e->rect = local;
        int x0, x1, y0, y1;
        CoveredSpan(local.Left, local.Right, x0, x1);
        CoveredSpan(local.Top, local.Bottom, y0, y1);
        // The copy's pixel (0, 0) is screen pixel (fx, fy); the covered span starts at 0 or 1.
        e->picture.SetSize(x1, y1);
        StretchDraw(e->picture, local, TRect{0, 0, x1, y1}, bitmap, bitmap.BoundsRect(),
                    TDrawSettings{bitmap.StretchFilter, TDrawMode::Opaque, 255});
        hit = e.get();
        cache.m_entries.push_back(std::move(e));
    }
    hit->used = true;
    int x0, x1, y0, y1;
    CoveredSpan(local.Left, local.Right, x0, x1);
    CoveredSpan(local.Top, local.Bottom, y0, y1);
    // Only the covered part of the copy is drawn, as a fresh stretch would.
    p.scaled = &hit->picture;
    p.x = static_cast<int>(fx);
    p.y = static_cast<int>(fy);
    p.rect = TDoubleRect{double(x0), double(y0), double(x1), double(y1)}; // the copy's drawn part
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

void RenderView(const TDocument& doc, TBitmap32& viewport, double scale, double offsetX, double offsetY,
                TRenderCache* cache)
{
    if (doc.Canvas.Empty() || viewport.Empty())
        return;
    const TDoubleRect canvasRect{offsetX, offsetY, offsetX + doc.Canvas.Width() * scale,
                                 offsetY + doc.Canvas.Height() * scale};
    if (!cache) {
        InBands(viewport.Width(), viewport.Height(), [&](const TRect& band) {
            StretchDraw(viewport, canvasRect, band, doc.Canvas, doc.Canvas.BoundsRect());
            DrawLayers(doc, viewport, scale, offsetX, offsetY, true, band);
        });
        return;
    }
    // Scaled copies first (each made on all cores), then the bands draw from them.
    for (auto& e : cache->m_entries)
        e->used = false;
    std::vector<TPlacement> placements(static_cast<size_t>(doc.LayerCount()) + 1);
    const TRect view = viewport.BoundsRect();
    Place(*cache, doc.Canvas, canvasRect, view, placements[0]);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TBitmapLayer* bl = AsBitmapLayer(doc.Layer(i));
        if (bl && bl->Visible && !bl->Bitmap.Empty())
            Place(*cache, bl->Bitmap, ToScreen(bl->Location, scale, offsetX, offsetY), view,
                  placements[static_cast<size_t>(i) + 1]);
    }
    std::erase_if(cache->m_entries, [](const auto& e) { return !e->used; });
    InBands(viewport.Width(), viewport.Height(), [&](const TRect& band) {
        Put(viewport, placements[0], band);
        DrawLayers(doc, viewport, scale, offsetX, offsetY, true, band, &placements);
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
    // Two row patterns, copied down the rows.
    const int w = buffer.Width();
    std::vector<TColor32> pattern[2];
    for (int by = 0; by < 2; ++by) {
        pattern[by].resize(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            pattern[by][x] = (((x + originX) >> 3) & 1) == by ? 0x1FB0B0B0u : 0xFFFFFFFFu;
    }
    for (int y = 0; y < buffer.Height(); ++y)
        std::memcpy(buffer.Row(y), pattern[((y + originY) >> 3) & 1].data(), static_cast<size_t>(w) * sizeof(TColor32));
}

size_t TRenderCache::Bytes() const
{
    size_t n = 0;
    for (const auto& e : m_entries)
        n += static_cast<size_t>(e->picture.Width()) * e->picture.Height() * sizeof(TColor32);
    return n;
}

} // namespace tessaria
