// Picture codecs on a 24-megapixel photo-like picture.
#include "BenchUtil.h"
#include "codecs/Picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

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

// The peer: libjpeg-turbo alone decoding the same file with the same settings (accurate
// integer DCT, BGRA out) into one buffer kept across runs (its pages already mapped: pure
// decoding; ours includes making the bitmap).
void BM_LibjpegTurboDecodeFull(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PhotoJpeg();
    std::vector<unsigned char> buffer(size_t(6000) * 4000 * 4, 0);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&cinfo);
        const size_t stride = size_t(cinfo.output_width) * 4;
        if (buffer.size() < stride * cinfo.output_height)
            buffer.resize(stride * cinfo.output_height);
        unsigned char* pixels = buffer.data();
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[16];
            const unsigned n = std::min(16u, cinfo.output_height - cinfo.output_scanline);
            for (unsigned i = 0; i < n; ++i)
                rows[i] = pixels + (cinfo.output_scanline + i) * stride;
            jpeg_read_scanlines(&cinfo, rows, n);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
    }
}
BENCHMARK(BM_LibjpegTurboDecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();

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
