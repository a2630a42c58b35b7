// Background gradients over a 6000 x 4000 canvas, every kind.
#include "backgrounds/Backgrounds.h"

#include "BenchUtil.h"
#include "backgrounds/Gradients.h"

#include <benchmark/benchmark.h>

using namespace tessaria;

namespace {

void BM_RenderBackgroundGradient(benchmark::State& state)
{
    TBitmap32 canvas;
    // Sized once before the loop, so all runs draw into the same canvas and its allocation is not
    // timed.
    canvas.SetSizeUninitialized(6000, 4000);
    // Here range(0) is the gradient kind, so bench::Threads, which reads it as a thread count,
    // does not fit.
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state)
        RenderBackgroundGradient(canvas, kind, kDefaultGradientStart, kDefaultGradientEnd);
    state.SetLabel(kGradientNames[kind]);
}
// Both ends count, giving 24 kinds; each also indexes kGradientNames.
BENCHMARK(BM_RenderBackgroundGradient)->DenseRange(0, 23)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureTiling(benchmark::State& state)
{
    TBitmap32 canvas;
    canvas.SetSizeUninitialized(6000, 4000);
    // Made before the loop, so only the tiling is timed.
    const TBitmap32 texture = bench::PhotoLike(512, 512, 4);
    const int option = static_cast<int>(state.range(0));
    for (auto _ : state)
        ApplyTexture(canvas, texture, option, canvas.Width());
    state.SetLabel(kTextureSizes[option]);
}
// Five options, each also an index into kTextureSizes.
BENCHMARK(BM_TextureTiling)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
