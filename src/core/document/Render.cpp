#include "document/Render.h"

#include "common/Parallel.h"
#include "raster/Draw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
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

// How one picture goes onto the target: straight from its bitmap into `rect`, or from a kept
// scaled copy placed at the whole-pixel offset (x, y), of which only `part` is drawn (the pixels
// a fresh stretch would cover).
struct TPlacement {
    const TBitmap32* bitmap = nullptr;
    TDoubleRect rect;
    const TBitmap32* scaled = nullptr;
    int x = 0, y = 0;
    TRect part;
};

void Put(TBitmap32& target, const TPlacement& p, const TRect& clip)
{
    const TDrawSettings how = TDrawSettings::Of(*p.bitmap);
    if (!p.scaled) {
        StretchDraw(target, p.rect, clip, *p.bitmap, p.bitmap->BoundsRect(), how);
        return;
    }
    const TRect covered{p.x + p.part.Left, p.y + p.part.Top, p.x + p.part.Right, p.y + p.part.Bottom};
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

// Whether every pixel of the bitmap is opaque; remembered per bitmap and change stamp, since
// it costs a pass over the pixels.
bool FullyOpaque(const TBitmap32& b)
{
    struct TKnown {
        const void* bitmap;
        const void* pixels;
        uint64_t stamp;
        bool opaque;
    };
    static std::mutex mutex;
    static std::vector<TKnown> known; // newest last
    const uint64_t stamp = b.ChangeStamp();
    {
        std::lock_guard lock(mutex);
        for (const TKnown& k : known)
            if (k.bitmap == &b && k.pixels == b.Bits() && k.stamp == stamp)
                return k.opaque;
    }
    std::atomic<bool> opaque{true};
    ParallelFor(b.Height(), RowsPerTask(b.Width()), [&](int begin, int end) {
        uint32_t all = 0xFF000000u;
        for (int y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const TColor32* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x)
                all &= row[x];
            if ((all >> 24) != 0xFF)
                opaque = false;
        }
    });
    std::lock_guard lock(mutex);
    known.push_back({&b, b.Bits(), stamp, opaque.load()});
    if (known.size() > 256)
        known.erase(known.begin());
    return known.back().opaque;
}

// What one frame draws: for each picture (the canvas first, then the layers bottom to top) the
// pieces of the target it still shows. A picture that writes each of its pixels whole (opaque
// drawing, or blending an all-opaque bitmap at full master alpha with a filter that keeps alpha
// at 255) hides everything beneath it there, so what lies under it is not drawn at all: the
// result is the same.
struct TPicturePlan {
    const TBitmap32* bitmap = nullptr;
    TDoubleRect rect;
    std::vector<TRect> parts;
};

bool HidesWhatIsBelow(const TBitmap32& b)
{
    if (b.DrawMode == TDrawMode::Opaque)
        return true;
    return b.MasterAlpha == 255 && b.StretchFilter != TStretchFilter::Cubic && FullyOpaque(b);
}

// Cuts `hole` out of every rectangle of `parts`.
void Subtract(std::vector<TRect>& parts, const TRect& hole)
{
    std::vector<TRect> out;
    for (const TRect& r : parts) {
        const TRect h = Intersect(r, hole);
        if (h.IsEmpty()) {
            out.push_back(r);
            continue;
        }
        if (r.Top < h.Top)
            out.push_back({r.Left, r.Top, r.Right, h.Top});
        if (h.Bottom < r.Bottom)
            out.push_back({r.Left, h.Bottom, r.Right, r.Bottom});
        if (r.Left < h.Left)
            out.push_back({r.Left, h.Top, h.Left, h.Bottom});
        if (h.Right < r.Right)
            out.push_back({h.Right, h.Top, r.Right, h.Bottom});
    }
    parts.swap(out);
}

constexpr size_t kMostParts = 32;

// plans[0] is the canvas (when `withCanvas`), plans[i + 1] layer i (no bitmap: not drawn).
std::vector<TPicturePlan> PlanFrame(const TDocument& doc, double scale, double ox, double oy, const TRect& target,
                                    bool withCanvas, const TDoubleRect& canvasRect)
{
    std::vector<TPicturePlan> plans(static_cast<size_t>(doc.LayerCount()) + 1);
    const TRect canvasArea = Intersect(CanvasArea(doc, scale, ox, oy), target);
    std::vector<TRect> hiders; // what the pictures above hide, top first
    // The hiders by the tiles of the target they touch (at most 64 x 64 tiles), so that a picture
    // is cut only by those near it: with thousands of layers, testing every pair is quadratic.
    const int tile = std::max({64, (target.Width() + 63) / 64, (target.Height() + 63) / 64});
    const int tilesX = std::max(1, (target.Width() + tile - 1) / tile), tilesY = std::max(1, (target.Height() + tile - 1) / tile);
    std::vector<std::vector<int>> byTile(size_t(tilesX) * size_t(tilesY));
    std::vector<int> seen, near;
    int round = 0;
    const auto tilesOf = [&](const TRect& r, auto&& each) {
        const int x0 = std::clamp((r.Left - target.Left) / tile, 0, tilesX - 1);
        const int x1 = std::clamp((r.Right - 1 - target.Left) / tile, 0, tilesX - 1);
        const int y0 = std::clamp((r.Top - target.Top) / tile, 0, tilesY - 1);
        const int y1 = std::clamp((r.Bottom - 1 - target.Top) / tile, 0, tilesY - 1);
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx)
                each(byTile[size_t(ty) * size_t(tilesX) + size_t(tx)]);
    };
    auto plan = [&](TPicturePlan& p, const TBitmap32& b, const TDoubleRect& r, const TRect& clip) {
        p.bitmap = &b;
        p.rect = r;
        const TRect drawn = Intersect(CoveredRect(r), clip);
        if (drawn.IsEmpty())
            return;
        p.parts = {drawn};
        // The hiders that may touch it, once each, in the order they came (top first).
        ++round;
        near.clear();
        tilesOf(drawn, [&](const std::vector<int>& list) {
            for (const int k : list)
                if (seen[size_t(k)] != round) {
                    seen[size_t(k)] = round;
                    near.push_back(k);
                }
        });
        std::sort(near.begin(), near.end());
        for (const int k : near) {
            const TRect& h = hiders[size_t(k)];
            if (h.Left >= drawn.Right || h.Right <= drawn.Left || h.Top >= drawn.Bottom || h.Bottom <= drawn.Top)
                continue;
            Subtract(p.parts, h);
            // Each cut may split a part in four; past a few dozen pieces the cutting costs more
            // than drawing the rest would (what is drawn under a picture above is drawn over
            // again, so stopping early changes no pixel).
            if (p.parts.empty() || p.parts.size() > kMostParts)
                break;
        }
        if (HidesWhatIsBelow(b)) {
            const int k = int(hiders.size());
            hiders.push_back(drawn);
            seen.push_back(0);
            tilesOf(drawn, [&](std::vector<int>& list) { list.push_back(k); });
        }
    };
    for (int i = doc.LayerCount() - 1; i >= 0; --i) {
        const TBitmapLayer* bl = AsBitmapLayer(doc.Layer(i));
        if (bl && bl->Visible && !bl->Bitmap.Empty() && LocationIsUsable(bl->Location))
            plan(plans[static_cast<size_t>(i) + 1], bl->Bitmap, ToScreen(bl->Location, scale, ox, oy),
                 bl->Cropped ? canvasArea : target);
    }
    if (withCanvas)
        plan(plans[0], doc.Canvas, canvasRect, target);
    return plans;
}

// The plan of a view: the canvas at (offsetX, offsetY) and the layers, at `scale`.
std::vector<TPicturePlan> PlanView(const TDocument& doc, const TRect& view, double scale, double offsetX,
                                   double offsetY)
{
    const TDoubleRect canvasRect{offsetX, offsetY, offsetX + doc.Canvas.Width() * scale,
                                 offsetY + doc.Canvas.Height() * scale};
    return PlanFrame(doc, scale, offsetX, offsetY, view, true, canvasRect);
}

// Draws the planned pictures and the screen markers, within `band`, in layer order.
void DrawPlanned(const TDocument& doc, TBitmap32& target, const std::vector<TPicturePlan>& plans,
                 const std::vector<TPlacement>* placements, double scale, double ox, double oy, bool screen,
                 const TRect& band)
{
    auto draw = [&](size_t k) {
        const TPicturePlan& p = plans[k];
        for (const TRect& part : p.parts) {
            const TRect clip = Intersect(part, band);
            if (clip.IsEmpty())
                continue;
            if (placements && (*placements)[k].bitmap)
                Put(target, (*placements)[k], clip);
            else
                StretchDraw(target, p.rect, clip, *p.bitmap, p.bitmap->BoundsRect());
        }
    };
    draw(0);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TPositionedLayer* layer = doc.Layer(i);
        if (!layer->Visible)
            continue;
        if (AsBitmapLayer(layer)) {
            draw(static_cast<size_t>(i) + 1);
        } else if (screen) {
            if (auto* tool = dynamic_cast<const TToolRectangle*>(layer); tool && tool->Paint == TToolPaint::GreyMarker)
                PaintGreyMarker(target, ToScreen(layer->Location, scale, ox, oy), band);
        }
    }
}

// Finds or makes the scaled copy of `bitmap` for screen rectangle `r`; leaves `p.scaled` empty
// when it would be too large to keep or is not needed (one-to-one drawing is a plain copy).
// `ahead`: made for a later repaint, not used by this one. Returns true when a copy was made.
bool Place(TRenderCache& cache, const TBitmap32& bitmap, const TDoubleRect& r, const TRect& viewport, TPlacement& p,
           bool ahead = false)
{
    p.bitmap = &bitmap;
    p.rect = r;
    const TRect covered = CoveredRect(r);
    if (Intersect(covered, viewport).IsEmpty())
        return false;
    const double dw = r.Right - r.Left, dh = r.Bottom - r.Top;
    if (dw == bitmap.Width() && dh == bitmap.Height() && r.Left == std::floor(r.Left) && r.Top == std::floor(r.Top))
        return false; // drawn as a plain copy anyway
    if (!(std::fabs(r.Left) < 1e9 && std::fabs(r.Top) < 1e9))
        return false;
    const int64_t area = int64_t(covered.Width()) * covered.Height();
    if (area > 2 * int64_t(viewport.Width()) * viewport.Height() || area > (int64_t(1) << 24))
        return false;
    const double fx = std::floor(r.Left), fy = std::floor(r.Top);
    const TDoubleRect local{r.Left - fx, r.Top - fy, r.Right - fx, r.Bottom - fy}; // exact differences
    // The copy's pixel (0, 0) is screen pixel (fx, fy); its covered part starts at 0 or 1.
    const TRect part = CoveredRect(local);
    const uint64_t stamp = bitmap.ChangeStamp();
    TRenderCache::TEntry* hit = nullptr;
    for (auto& e : cache.m_entries)
        if (e->source == &bitmap && e->pixels == bitmap.Bits() && e->stamp == stamp && e->filter == bitmap.StretchFilter &&
            e->rect.Left == local.Left && e->rect.Top == local.Top && e->rect.Right == local.Right &&
            e->rect.Bottom == local.Bottom) {
            hit = e.get();
            break;
        }
    const bool make = !hit;
    if (make) {
        auto e = std::make_unique<TRenderCache::TEntry>();
        e->source = &bitmap;
        e->pixels = bitmap.Bits();
        e->stamp = stamp;
        e->filter = bitmap.StretchFilter;
        e->rect = local;
        e->picture.SetSizeUninitialized(part.Right, part.Bottom); // pixels outside `part` are never drawn
        StretchDraw(e->picture, local, part, bitmap, bitmap.BoundsRect(),
                    TDrawSettings{bitmap.StretchFilter, TDrawMode::Opaque, 255});
        e->prepared = ahead;
        hit = e.get();
        cache.m_entries.push_back(std::move(e));
        ++cache.m_made;
    }
    if (ahead) {
        hit->wanted = true;
    } else {
        hit->used = true;
        hit->prepared = false;
    }
    p.scaled = &hit->picture;
    p.x = static_cast<int>(fx);
    p.y = static_cast<int>(fy);
    p.part = part;
    return make;
}

// Runs band(rows) over horizontal bands on the worker pool; every pixel's value is independent
// of the band it falls in, so the result equals one thread's.
template <typename F>
void InBands(int width, int height, F band)
{
    ParallelFor(height, RowsPerTask(width), [&](int top, int bottom) { band(TRect{0, top, width, bottom}); });
}

} // namespace

void RenderView(const TDocument& doc, TBitmap32& viewport, double scale, double offsetX, double offsetY,
                TRenderCache* cache)
{
    if (doc.Canvas.Empty() || viewport.Empty())
        return;
    const TRect view = viewport.BoundsRect();
    const std::vector<TPicturePlan> plans = PlanView(doc, view, scale, offsetX, offsetY);
    std::vector<TPlacement> placements;
    if (cache) {
        // Scaled copies first (each made on all cores) of what shows, then the bands draw from them.
        for (auto& e : cache->m_entries)
            e->used = false;
        placements.resize(plans.size());
        for (size_t k = 0; k < plans.size(); ++k)
            if (plans[k].bitmap && !plans[k].parts.empty())
                Place(*cache, *plans[k].bitmap, plans[k].rect, view, placements[k]);
        std::erase_if(cache->m_entries, [](const auto& e) { return !e->used && !e->prepared; });
    }
    InBands(viewport.Width(), viewport.Height(), [&](const TRect& band) {
        DrawPlanned(doc, viewport, plans, cache ? &placements : nullptr, scale, offsetX, offsetY, true, band);
    });
}

bool PrepareView(const TDocument& doc, int viewportWidth, int viewportHeight, double scale, double offsetX,
                 double offsetY, TRenderCache& cache, int limit)
{
    if (doc.Canvas.Empty() || viewportWidth <= 0 || viewportHeight <= 0)
        return true;
    // The same plan RenderView makes, so the copies are those it will look for.
    const TRect view{0, 0, viewportWidth, viewportHeight};
    const std::vector<TPicturePlan> plans = PlanView(doc, view, scale, offsetX, offsetY);
    int made = 0;
    for (const TPicturePlan& plan : plans) {
        if (!plan.bitmap || plan.parts.empty())
            continue;
        if (made == limit)
            return false;
        TPlacement placement;
        if (Place(cache, *plan.bitmap, plan.rect, view, placement, true))
            ++made;
    }
    return true;
}

void TRenderCache::ForgetPrepared()
{
    std::erase_if(m_entries, [](const auto& e) { return e->prepared; });
}

void TRenderCache::StartPreparing()
{
    for (auto& e : m_entries)
        e->wanted = false;
}

void TRenderCache::FinishPreparing()
{
    std::erase_if(m_entries, [](const auto& e) { return e->prepared && !e->wanted; });
}

TBitmap32 RenderFlat(const TDocument& doc)
{
    TBitmap32 flat = doc.Canvas; // a plain copy keeps the canvas's alpha
    flat.MasterAlpha = 255;
    flat.DrawMode = TDrawMode::Blend;
    flat.StretchFilter = TStretchFilter::Nearest;
    const std::vector<TPicturePlan> plans = PlanFrame(doc, 1.0, 0, 0, flat.BoundsRect(), false, {});
    InBands(flat.Width(), flat.Height(),
            [&](const TRect& band) { DrawPlanned(doc, flat, plans, nullptr, 1.0, 0, 0, false, band); });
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
