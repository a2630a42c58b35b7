// Per-axis source coordinate tables and the row samplers shared by stretch drawing and
// resampling. The conventions are written down in docs/SAMPLING.md.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <vector>

namespace tessaria {

// For `count` destination pixels starting at `first` on one axis of a stretch from a source
// span [srcStart, srcStart + srcLen) onto [dstStart, dstStart + dstLen):
// nearest: index0; linear: index0, index1, weight (Q8); cubic: four taps with float weights.
struct AxisMap {
    AxisMap(double dstStart, double dstLen, int srcStart, int srcLen, int first, int count,
            TStretchFilter filter);
    std::vector<int> index0, index1;
    std::vector<uint32_t> weight;
    std::vector<int> taps;     // 4 per pixel (cubic)
    std::vector<float> coeffs; // 4 per pixel (cubic)
};

// Catmull-Rom cubic kernel (a = -0.5).
double CubicKernel(double t);

void SampleRowNearest(const TBitmap32& src, const AxisMap& mx, int srcY, TColor32* out);
void SampleRowLinear(const TBitmap32& src, const AxisMap& mx, int y0, int y1, uint32_t wy, TColor32* out);
void SampleRowCubic(const TBitmap32& src, const AxisMap& mx, const AxisMap& my, int j, TColor32* out);

// Bilinear blend of four pixels with Q8 weights wx, wy (0..255): exact integer rule.
inline TColor32 Bilinear4(TColor32 c00, TColor32 c10, TColor32 c01, TColor32 c11, uint32_t wx, uint32_t wy)
{
    const uint32_t iwx = 256 - wx, iwy = 256 - wy;
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((c00 >> shift) & 0xFF) * iwx + ((c10 >> shift) & 0xFF) * wx;
        const uint32_t bot = ((c01 >> shift) & 0xFF) * iwx + ((c11 >> shift) & 0xFF) * wx;
        out |= ((top * iwy + bot * wy + 32768) >> 16) << shift;
    }
    return out;
}

} // namespace tessaria
