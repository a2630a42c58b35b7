// The compositor: the canvas and its visible layers drawn at view scale into a
// viewport-sized buffer, or at canvas size into the flattened picture.
#pragma once
#include "document/Document.h"
#include "raster/Draw.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaria {

// Scaled copies of the pictures a view draws, kept between repaints. A copy is used again only
// when its source is unchanged (by the bitmap's change stamp) and it lands on the same
// fractions of a screen pixel at the same size, so the pixels equal a fresh draw. Copies not
// used by a repaint are dropped after it; copies larger than the viewport allows are not kept.
class TRenderCache {
public:
    void Clear() { m_entries.clear(); }
    size_t Bytes() const;
    size_t Count() const { return m_entries.size(); }
    // Drops the copies made ahead by PrepareView that no repaint has used yet.
    void ForgetPrepared();
    // A round of making ahead: copies made ahead earlier that no PrepareView call of the round
    // asks for again (their layer changed since, or left the view) are dropped when it finishes.
    void StartPreparing();
    void FinishPreparing();
    // How many scaled copies have been made so far (for tests and benchmarks).
    uint64_t Made() const { return m_made; }

    struct TEntry {
        const void* source = nullptr;
        const void* pixels = nullptr;
        uint64_t stamp = 0;
        TStretchFilter filter = TStretchFilter::Nearest;
        TDoubleRect rect; // the destination rectangle less its whole-pixel offset
        TBitmap32 picture;
        bool used = false;
        bool prepared = false; // made ahead and not used yet: kept through repaints
        bool wanted = false;   // asked for by the current round of making ahead
    };
    std::vector<std::unique_ptr<TEntry>> m_entries;
    uint64_t m_made = 0;
};

// Draws the document into `viewport` (already holding the view background) with canvas pixel
// (0, 0) at screen point (offsetX, offsetY) and `scale` screen pixels per canvas pixel.
// Tool rectangles paint their screen markers; the selection frame is left to the widget.
// With a cache, scaled pictures are kept for the next repaint (same pixels, less work).
void RenderView(const TDocument& doc, TBitmap32& viewport, double scale, double offsetX, double offsetY,
                TRenderCache* cache = nullptr);

// Makes ahead, into `cache`, the scaled copies that RenderView of a viewport of that size at
// that scale and offset would make, at most `limit` of them per call; returns true when none
// is missing. They are kept through repaints that do not use them, until their first use or
// ForgetPrepared. A repaint that finds them draws the same pixels without sampling any layer.
bool PrepareView(const TDocument& doc, int viewportWidth, int viewportHeight, double scale, double offsetX,
                 double offsetY, TRenderCache& cache, int limit);

// The canvas with every visible content layer merged, at canvas size; tool rectangles and
// the frame leave no trace. The canvas is copied, not blended, so its own alpha survives.
TBitmap32 RenderFlat(const TDocument& doc);

// The view background: a chess board of 8 x 8 screen-pixel cells fixed to the screen (grey
// 0x1FB0B0B0 where bit 3 of x equals bit 3 of y, white elsewhere). (originX, originY) is the
// buffer's position on the screen.
void FillChessBoard(TBitmap32& buffer, int originX = 0, int originY = 0);

// The screen rectangle of a canvas rectangle.
TDoubleRect ToScreen(const TFloatRect& r, double scale, double offsetX, double offsetY);

} // namespace tessaria
