// Pixel effects, masks, the blur of shadows and halos, and image resampling.
#include "BenchUtil.h"
#include "decorations/Masks.h"
#include "effects/PixelEffects.h"
#include "raster/Draw.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace tessaria;

namespace {

// Built on the first call, then shared by the benchmarks below, which must copy it before changing
// anything.
const TBitmap32& Photo()
{
    static TBitmap32 p = bench::PhotoLike(6000, 4000, 11);
    return p;
}

// Takes the pixels of one iteration and must be called after the loop, when iterations() is
// complete. kIsRate divides by the elapsed time: 10 iterations of 24,000,000 pixels give 240, and
// over 2 seconds that shows as 120.
void Megapixels(benchmark::State& state, int64_t pixels)
{
    state.counters["Mpix/s"] = benchmark::Counter(double(pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Each run starts from the photo again (copied outside the clock): effects applied over and over
// would wear the picture down to a few values and flatter table lookups.
template <typename F>
void RunOn32(benchmark::State& state, F f)
{
    const bench::Threads threads(state);
    // Allocated once; later iterations only refill its pixels.
    TBitmap32 b = Photo();
    for (auto _ : state) {
        state.PauseTiming();
        // Copies the photo's full byte count into b, so an effect run here must leave the bitmap's
        // size unchanged, or this would write past its end.
        std::memcpy(b.Bits(), Photo().Bits(), Photo().Pixels().size() * sizeof(TColor32));
        state.ResumeTiming();
        f(b);
    }
    Megapixels(state, 6000LL * 4000);
}

// The counterpart of RunOn32 for effects that take a TWorkBitmap. The conversion from the photo
// happens once, before the loop, so its cost is not in the figures.
template <typename F>
void RunOnWork(benchmark::State& state, F f)
{
    const bench::Threads threads(state);
    const TWorkBitmap photo = ToWorkBitmap(Photo());
    TWorkBitmap w = photo;
    for (auto _ : state) {
        state.PauseTiming();
        // One copy from the first row covers the whole picture, which relies on the rows lying in
        // a single block. w began as a copy of photo, so both have the same layout.
        std::memcpy(w.Row(0), photo.Row(0), photo.Bytes().size());
        state.ResumeTiming();
        f(w);
    }
    Megapixels(state, 6000LL * 4000);
}

void BM_Grayscale(benchmark::State& s) { RunOnWork(s, [](TWorkBitmap& w) { ToGrayscale(w); }); }
void BM_Invert(benchmark::State& s) { RunOnWork(s, [](TWorkBitmap& w) { InvertChannels(w); }); }
void BM_Colorize(benchmark::State& s) { RunOnWork(s, [](TWorkBitmap& w) { Colorize(w, 7847880); }); }
void BM_Contrast(benchmark::State& s) { RunOn32(s, [](TBitmap32& b) { AdjustContrast(b, 90); }); }
void BM_Brightness(benchmark::State& s) { RunOn32(s, [](TBitmap32& b) { AdjustBrightness(b, 70); }); }
void BM_BalanceFast(benchmark::State& s) { RunOn32(s, [](TBitmap32& b) { BalanceFast(b, 20, -10, 5); }); }
void BM_BalanceSmooth(benchmark::State& s) { RunOn32(s, [](TBitmap32& b) { BalanceSmooth(b, 20, -10, 5); }); }
void BM_ApplyMask(benchmark::State& s)
{
    // Much smaller than the photo, by 15 times across and about 13.3 times down. It is built once
    // and only read, so only the photo needs restoring between runs.
    const TBitmap32 mask = bench::PhotoLike(400, 300, 3);
    RunOn32(s, [&mask](TBitmap32& b) { ApplyMaskBitmap(mask, b); });
}
// The ceiling for per-pixel work: copying the picture's bytes.
void BM_Memcpy(benchmark::State& state)
{
    // Needs no restoring, since each run overwrites all of dst. It takes no argument and sets up
    // no bench::Threads: the figure is for one plain memcpy call.
    const TBitmap32& src = Photo();
    TBitmap32 dst(src.Width(), src.Height());
    for (auto _ : state)
        std::memcpy(dst.Bits(), src.Bits(), src.Pixels().size() * sizeof(TColor32));
    Megapixels(state, 6000LL * 4000);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grayscale)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Invert)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colorize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Contrast)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Brightness)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BalanceFast)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BalanceSmooth)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyMask)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurBitmapLevel15(benchmark::State& state)
{
    const bench::Threads threads(state);
    const TBitmap32 src = bench::PhotoLike(6480, 4480, 2);
    for (auto _ : state) {
        // BlurBitmap works in place, so each iteration starts from the sharp source. This copy of
        // 29,030,400 pixels is not paused out and counts towards the time.
        TBitmap32 b = src;
        BlurBitmap(b, 15);
    }
}
BENCHMARK(BM_BlurBitmapLevel15)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SplineResize(benchmark::State& state)
{
    const bench::Threads threads(state);
    TBitmap32 src = Photo();
    src.StretchFilter = TStretchFilter::Cubic;
    src.DrawMode = TDrawMode::Opaque;
    // The second argument is a percentage: 50 gives a 3000 x 2000 result and 200 gives 12000 x
    // 8000. Both factors are exact in binary, so the int conversions below cut nothing off.
    const double k = state.range(1) / 100.0;
    TBitmap32 out;
    // The pixels start with no defined value, which is fine because the opaque draw below targets
    // the whole bitmap.
    out.SetSizeUninitialized(int(6000 * k), int(4000 * k));
    for (auto _ : state)
        StretchDraw(out, TDoubleRect{0, 0, double(out.Width()), double(out.Height())}, src);
}
// Runs all four pairs of the two lists; the first number goes to bench::Threads through the state,
// the second is the percentage.
BENCHMARK(BM_SplineResize)->ArgsProduct({{1, 2}, {50, 200}})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
