// The one blending rule used wherever something is drawn in blend mode.
#pragma once
#include "raster/Bitmap32.h"
#include "raster/Rounding.h"

namespace tessaria {

// With D(x, y) = round(x * y / 255) and a = D(masterAlpha, src alpha):
// a = 0 leaves dst; a = 255 copies all four bytes of src; otherwise each of R, G, B becomes
// D(a, src) + D(255 - a, dst) and dst keeps its alpha.
inline TColor32 BlendPixel(TColor32 src, TColor32 dst, uint32_t masterAlpha)
{
    const uint32_t a = MulDiv255(masterAlpha, src >> 24);
    if (a == 0)
        return dst;
    if (a == 255)
        return src;
    const uint32_t ia = 255 - a;
    const uint32_t r = MulDiv255(a, (src >> 16) & 0xFF) + MulDiv255(ia, (dst >> 16) & 0xFF);
    const uint32_t g = MulDiv255(a, (src >> 8) & 0xFF) + MulDiv255(ia, (dst >> 8) & 0xFF);
    const uint32_t b = MulDiv255(a, src & 0xFF) + MulDiv255(ia, dst & 0xFF);
    return (dst & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// Blends `count` pixels of src over dst with the rule above.
void BlendRow(const TColor32* src, TColor32* dst, int count, uint32_t masterAlpha);

// Puts `count` pixels of src onto dst by the draw mode: Opaque copies, Blend blends.
void CombineRow(const TColor32* src, TColor32* dst, int count, TDrawMode mode, uint32_t masterAlpha);

} // namespace tessaria
