// The one blending rule used wherever something is drawn in blend mode.
#pragma once
#include "raster/Bitmap32.h"
#include "raster/Rounding.h"

namespace tessaria {

// With D(x, y) = round(x * y / 255) and a = D(masterAlpha, src alpha):
// a = 0 leaves dst; a = 255 copies all four bytes of src; otherwise each of R, G, B becomes
// D(a, src) + D(255 - a, dst) and dst keeps its alpha.
// round(x * a / 255) for the red and blue bytes of x at once (two 16-bit lanes); exact.
inline uint32_t MulDiv255RB(uint32_t x, uint32_t a)
{
    uint32_t t = (x & 0x00FF00FFu) * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

inline TColor32 BlendPixel(TColor32 src, TColor32 dst, uint32_t masterAlpha)
{
    const uint32_t a = MulDiv255(masterAlpha, src >> 24);
    if (a == 0)
        return dst;
    if (a == 255)
        return src;
    const uint32_t ia = 255 - a;
    // Each product is rounded on its own, as the rule says; the lanes never carry.
    const uint32_t rb = MulDiv255RB(src, a) + MulDiv255RB(dst, ia);
    const uint32_t g = MulDiv255RB(src >> 8, a) + MulDiv255RB(dst >> 8, ia);
    return (dst & 0xFF000000u) | rb | ((g & 0xFF) << 8);
}

// Blends `count` pixels of src over dst with the rule above.
void BlendRow(const TColor32* src, TColor32* dst, int count, uint32_t masterAlpha);

// Puts `count` pixels of src onto dst by the draw mode: Opaque copies, Blend blends.
void CombineRow(const TColor32* src, TColor32* dst, int count, TDrawMode mode, uint32_t masterAlpha);

} // namespace tessaria
