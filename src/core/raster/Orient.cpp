/*
 * Turns and mirrors whole bitmaps. Quarter turns swap width and height, so they fill a second
 * bitmap whose pixels the first then takes; the half turn and the flips swap pixels in place.
 */
#include "raster/Orient.h"

#include <algorithm>

namespace tessaria {

namespace {
// Transposes in tiles so that both the reads and the writes stay in cache.
template <bool Clockwise>
void Turn(TBitmap32& bmp)
{
    const int w = bmp.Width(), h = bmp.Height();
    TBitmap32 out;
    out.SetSizeUninitialized(h, w); // every pixel is written below
    constexpr int tile = 32;
    for (int y0 = 0; y0 < h; y0 += tile) {
        for (int x0 = 0; x0 < w; x0 += tile) {
            const int y1 = std::min(h, y0 + tile), x1 = std::min(w, x0 + tile);
            for (int y = y0; y < y1; ++y) {
                const TColor32* src = bmp.Row(y);
                for (int x = x0; x < x1; ++x) {
                    // In a 3 x 2 picture, (2, 0) goes clockwise to row 2, column 1.
                    if constexpr (Clockwise)
                        out.Row(x)[h - 1 - y] = src[x];
                    else
                        out.Row(w - 1 - x)[y] = src[x];
                }
            }
        }
    }
    bmp.TakePixels(out);
}
} // namespace

void RotateClockwise90(TBitmap32& bmp) { Turn<true>(bmp); }
void RotateCounterclockwise90(TBitmap32& bmp) { Turn<false>(bmp); }

void Rotate180(TBitmap32& bmp)
{
    auto px = bmp.Pixels();
    // Reversing the whole run flips rows and columns together, which relies on rows lying end to
    // end without gaps.
    std::reverse(px.begin(), px.end());
}

void FlipVertical(TBitmap32& bmp)
{
    // The middle row of an odd height stays put.
    for (int y = 0, z = bmp.Height() - 1; y < z; ++y, --z)
        std::swap_ranges(bmp.Row(y), bmp.Row(y) + bmp.Width(), bmp.Row(z));
}

void FlipHorizontal(TBitmap32& bmp)
{
    for (int y = 0; y < bmp.Height(); ++y)
        std::reverse(bmp.Row(y), bmp.Row(y) + bmp.Width());
}

} // namespace tessaria
