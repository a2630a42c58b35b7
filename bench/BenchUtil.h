// Synthetic pictures for the benchmarks: smooth photo-like content with grain, made in code.
#pragma once
#include "raster/Bitmap32.h"

namespace tessaria::bench {

// Smooth colour fields plus grain, like a photo; alpha 255.
TBitmap32 PhotoLike(int w, int h, uint32_t seed);
// Random ARGB with mixed alpha.
TBitmap32 MixedAlpha(int w, int h, uint32_t seed);

} // namespace tessaria::bench
