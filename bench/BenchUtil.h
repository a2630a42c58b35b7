// Synthetic pictures for the benchmarks: smooth photo-like content with grain, made in code.
#pragma once
#include <benchmark/benchmark.h>

#include "common/Parallel.h"
#include "document/Document.h"
#include "raster/Bitmap32.h"

namespace tessaria::bench {

// Our paths run on state.range(0) threads of the worker pool (1 = one core, like the peers).
struct Threads {
    explicit Threads(const benchmark::State& state) { SetWorkerLimit(static_cast<int>(state.range(0))); }
    ~Threads() { SetWorkerLimit(0); }
};

// Smooth colour fields plus grain, like a photo; alpha 255.
TBitmap32 PhotoLike(int w, int h, uint32_t seed);
// A 6000 x 4000 collage of `layers` photo layers of 2000 x 1500 (linear filter) spread over
// the canvas; made once per count and kept.
TDocument& Collage(int layers);
// Random ARGB with mixed alpha.
TBitmap32 MixedAlpha(int w, int h, uint32_t seed);

} // namespace tessaria::bench
