// Picture codecs on a 24-megapixel photo-like picture.
#include "BenchUtil.h"
#include "codecs/Picture.h"

#include <benchmark/benchmark.h>

using namespace tessaria;

namespace {

const TBitmap32& Photo()
{
    static TBitmap32 p = bench::PhotoLike(6000, 4000, 7);
    return p;
}

const std::vector<uint8_t>& PhotoJpeg()
{
    static std::vector<uint8_t> j = EncodeJpeg(Photo(), 90);
    return j;
}

void BM_JpegDecodeFull(benchmark::State& state)
{
    PhotoJpeg(); // made before the clock starts
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(PhotoJpeg(), "bench.jpg", 1));
}
BENCHMARK(BM_JpegDecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecodeThumbnailScale(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(PhotoJpeg(), "bench.jpg", 8));
}
BENCHMARK(BM_JpegDecodeThumbnailScale)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode(benchmark::State& state)
{
    const int q = static_cast<int>(state.range(0));
    size_t size = 0;
    for (auto _ : state)
        size = EncodeJpeg(Photo(), q).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JpegEncode)->Arg(70)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state)
{
    Photo();
    size_t size = 0;
    for (auto _ : state)
        size = EncodePng24(Photo()).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GifEncodeAuto(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeGif(Photo(), TGifDepth::Bits24));
}
BENCHMARK(BM_GifEncodeAuto)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
