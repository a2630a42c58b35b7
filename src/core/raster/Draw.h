// Drawing one bitmap onto another: at a whole-pixel position, or stretched into a
// floating-point rectangle by nearest, linear or cubic sampling (see docs/SAMPLING.md).
#pragma once
#include "raster/Bitmap32.h"

namespace tessaria {

// A destination rectangle in double precision (view scale makes layer rectangles fractional).
struct TDoubleRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// How a source is put down: sampling filter, draw mode and master alpha. The overloads without it
// use the source bitmap's own settings; this one lets a caller draw a bitmap differently without
// copying it.
struct TDrawSettings {
    TStretchFilter Filter = TStretchFilter::Nearest;
    TDrawMode Mode = TDrawMode::Opaque;
    uint8_t MasterAlpha = 255;
    static TDrawSettings Of(const TBitmap32& b) { return {b.StretchFilter, b.DrawMode, b.MasterAlpha}; }
};

// Draws all of `src` with its top-left corner at (x, y), by src's draw mode and master alpha.
void Draw(TBitmap32& dst, int x, int y, const TBitmap32& src);
// Draws the part `srcRect` of `src` with its top-left corner at (x, y).
void Draw(TBitmap32& dst, int x, int y, const TRect& srcRect, const TBitmap32& src);
void Draw(TBitmap32& dst, int x, int y, const TRect& srcRect, const TBitmap32& src, const TDrawSettings& how);

// Stretches the part `srcRect` of `src` into `dstRect` of `dst`, by src's stretch filter,
// draw mode and master alpha. Only destination pixels inside `clip` (and inside dst) change.
// A destination pixel is drawn when its centre lies in [Left, Right) x [Top, Bottom).
void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRect);
void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TRect& clip, const TBitmap32& src,
                 const TRect& srcRect, const TDrawSettings& how);
// The whole of src into dstRect, clipped to dst.
void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TBitmap32& src);
void StretchDraw(TBitmap32& dst, const TDoubleRect& dstRect, const TBitmap32& src, const TDrawSettings& how);

// Destination pixel span [first, last) covered by [lo, hi): centres x + 0.5 with lo <= x + 0.5 < hi.
void CoveredSpan(double lo, double hi, int& first, int& last);

} // namespace tessaria
