// Synthetic pictures for the benchmarks: smooth photo-like content with grain, made in code.
#pragma once
#include "document/Document.h"
#include "raster/Bitmap32.h"

namespace tessaria::bench {

// Smooth colour fields plus grain, like a photo; alpha 255.
TBitmap32 PhotoLike(int w, int h, uint32_t seed);
// A 6000 x 4000 collage of `layers` photo layers of 2000 x 1500 (linear filter) spread over
// the canvas; made once per count and kept.
TDocument& Collage(int layers);
// Random ARGB with mixed alpha.
TBitmap32 MixedAlpha(int w, int h, uint32_t seed);

} // namespace tessaria::bench
