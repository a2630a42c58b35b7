// Faces drawn for the face finder's tests: a shaded oval face with hair, brows, eyes, a nose's
// shadow and a mouth, in grey, on a plain background. The detector finds these as it finds
// photographed faces; `scale` 1 is a face about 160 pixels wide.
#pragma once
#include "raster/Bitmap32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace tessaria::test {

inline void DrawFace(TBitmap32& b, double cx, double cy, double scale)
{
    auto ell = [&](double x, double y, double ex, double ey, double rx, double ry) {
        const double dx = (x - (cx + ex * scale)) / (rx * scale), dy = (y - (cy + ey * scale)) / (ry * scale);
        return dx * dx + dy * dy;
    };
    const int x0 = std::max(0, int(cx - 120 * scale)), x1 = std::min(b.Width(), int(cx + 120 * scale) + 1);
    const int y0 = std::max(0, int(cy - 170 * scale)), y1 = std::min(b.Height(), int(cy + 160 * scale) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double px = x, py = y;
            const TColor32 old = b.Pixel(x, y);
            double v = -1;
            if (ell(px, py, 0, -40, 105, 120) < 1)
                v = 40; // hair
            const double f = ell(px, py, 0, 0, 80, 105);
            if (f < 1)
                v = 200 - 40 * f;
            for (int side : {-1, 1}) {
                if (ell(px, py, 35 * side, -45, 24, 6) < 1)
                    v = 50; // brow
                if (ell(px, py, 35 * side, -20, 18, 9) < 1)
                    v = 235;
                if (ell(px, py, 35 * side, -20, 8, 8) < 1)
                    v = 30;
            }
            if (ell(px, py, 0, 15, 10, 22) < 1)
                v -= 35; // the nose's shadow
            if (ell(px, py, 0, 35, 14, 5) < 1)
                v = 120;
            if (ell(px, py, 0, 60, 30, 8) < 1)
                v = 90; // mouth
            if (std::abs(px - cx) < 35 * scale && py > cy + 90 * scale && py < cy + 150 * scale)
                v = 170; // neck
            if (v >= 0) {
                const uint32_t g = uint32_t(std::clamp(v, 0.0, 255.0));
                b.SetPixel(x, y, Color32(g, g, g));
            } else {
                b.SetPixel(x, y, old);
            }
        }
}

// A w x h photo of plain grey-blue with faces drawn at the given centres.
inline TBitmap32 PhotoWithFaces(int w, int h, std::initializer_list<std::array<double, 3>> faces)
{
    TBitmap32 b(w, h);
    b.Clear(Color32(80, 90, 100));
    for (const auto& f : faces)
        DrawFace(b, f[0], f[1], f[2]);
    return b;
}

} // namespace tessaria::test
