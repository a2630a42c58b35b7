// Synthetic pictures for the benchmarks: smooth photo-like content with grain, made in code.
#pragma once
#include "common/Parallel.h"
#include "document/Document.h"
#include "raster/Bitmap32.h"

#include <benchmark/benchmark.h>

#include <string>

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

// A folder for the benchmarks' files, removed when the program ends.
const std::string& ScratchFolder();

// The `vips` command-line tool, raced start to finish where it is installed (libvips-tools).
bool VipsAvailable();
// Writes `b` once as a vips native file (raw pixels, read without decoding) in the scratch
// folder and returns its path.
std::string VipsNativeFile(const TBitmap32& b, const std::string& name);
// Runs `vips ARGS`; false when it fails.
bool RunVips(const std::string& args);

// Resident memory of this process (VmRSS), and its peak (VmHWM) since ResetPeakMemory.
size_t CurrentMemoryBytes();
size_t PeakMemoryBytes();
void ResetPeakMemory();

// The PSNR of `b` against `a` (RGB) after both are averaged over 4 x 4 blocks: how close a
// dithered picture looks when seen from a little away.
double Psnr4x4(const TBitmap32& a, const TBitmap32& b);
// The same over n x n blocks (1: pixel by pixel).
double PsnrBlocks(const TBitmap32& a, const TBitmap32& b, int n);

} // namespace tessaria::bench
