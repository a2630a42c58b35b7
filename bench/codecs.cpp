// Picture codecs on a 24-megapixel photo-like picture.
#include "BenchUtil.h"
#include "JpegPeer.h"
#include "codecs/Colour.h"
#include "codecs/Picture.h"
#include "codecs/ThumbnailLoader.h"
#include "common/AtomicFile.h"
#include "files/Pdf.h"
#include "raster/Draw.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
        bench::PeerDecodeJpeg(file.data(), file.size(), buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_LibjpegTurboDecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same photo tagged as Adobe RGB (1998): decoding includes bringing it to sRGB with Little
// CMS on the worker threads. Target: within 15 % of the untagged decode (BM_JpegDecodeFull).
const std::vector<uint8_t>& AdobeRgbProfile()
{
    static const std::vector<uint8_t> icc = [] {
        const double white[2] = {0.3127, 0.3290}, red[2] = {0.64, 0.33}, green[2] = {0.21, 0.71}, blue[2] = {0.15, 0.06};
        return MakeRgbProfile(white, red, green, blue, TTransfer::Power, 256.0 / 563);
    }();
    return icc;
}

const std::vector<uint8_t>& AdobeRgbJpeg()
{
    static std::vector<uint8_t> j = EncodeJpeg(Photo(), 90, TPictureMeta{0, AdobeRgbProfile()});
    return j;
}

void BM_JpegDecodeAdobeRgb(benchmark::State& state)
{
    AdobeRgbJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(AdobeRgbJpeg(), "adobe.jpg", 1));
}
BENCHMARK(BM_JpegDecodeAdobeRgb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: `vips icc_transform` of the same file to sRGB with its embedded profile (decoding
// included), into vips's own format, start to finish.
void BM_VipsIccTransform(benchmark::State& state)
{
    if (!bench::VipsAvailable()) {
        state.SkipWithError("vips is not installed (libvips-tools)");
        return;
    }
    const std::string in = bench::ScratchFolder() + "/adobe.jpg";
    WriteFileAtomically(in, AdobeRgbJpeg());
    const std::string out = bench::ScratchFolder() + "/adobe-srgb.v";
    for (auto _ : state)
        if (!bench::RunVips("icc_transform " + in + " " + out + " srgb --embedded --intent perceptual"))
            state.SkipWithError("vips icc_transform failed");
}
BENCHMARK(BM_VipsIccTransform)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecodeThumbnailScale(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(PhotoJpeg(), "bench.jpg", 8));
}
BENCHMARK(BM_JpegDecodeThumbnailScale)->Unit(benchmark::kMillisecond)->UseRealTime();

// A folder of sixteen 12-megapixel camera-like JPEGs (4:2:0, quality 90), written once; with
// `cameraThumbnails`, each carries the 160 x 120 picture cameras store in the EXIF data.
struct TPhotoFolder {
    std::filesystem::path dir;
    std::vector<std::string> files;
    explicit TPhotoFolder(bool cameraThumbnails = false)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaria-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        const TBitmap32 photo = bench::PhotoLike(4000, 3000, 9);
        std::vector<uint8_t> small;
        if (cameraThumbnails) {
            TBitmap32 reduced(160, 120);
            StretchDraw(reduced, TDoubleRect{0, 0, 160, 120}, photo,
                        TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
            small = EncodeJpeg(reduced, 90);
        }
        const std::vector<uint8_t> bytes = bench::CameraJpeg(photo, 90, cameraThumbnails ? bench::CameraExif(1, small) : std::vector<uint8_t>{});
        for (int i = 0; i < 16; ++i) {
            files.push_back((dir / ("photo" + std::to_string(i) + ".jpg")).string());
            std::FILE* f = std::fopen(files.back().c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~TPhotoFolder() { std::filesystem::remove_all(dir); }
};

// The gallery: thumbnails of the whole folder on state.range(0) worker threads; with
// state.range(1), the folder as a camera writes it (each photo with its 160 x 120 EXIF picture).
void BM_GalleryThumbnails12MP(benchmark::State& state)
{
    static TPhotoFolder plain(false), camera(true);
    const TPhotoFolder& folder = state.range(1) ? camera : plain;
    for (auto _ : state) {
        TThumbnailLoader loader(folder.files, 160, 120, [](int, TBitmap32 t, const std::string&) {
            benchmark::DoNotOptimize(t);
        }, static_cast<int>(state.range(0)));
        loader.Wait();
    }
    state.counters["photos/s"] =
        benchmark::Counter(double(folder.files.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GalleryThumbnails12MP)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: two vipsthumbnail processes, each making the 160 x 120 thumbnails of half the folder
// (shrink-on-load, as ours), written as small JPEGs to a scratch folder.
void BM_VipsThumbnails12MP(benchmark::State& state)
{
    static TPhotoFolder plain(false);
    const std::string out = bench::ScratchFolder() + "/thumbs";
    std::filesystem::create_directories(out);
    std::string first, second;
    for (size_t i = 0; i < plain.files.size(); ++i)
        (i < plain.files.size() / 2 ? first : second) += " '" + plain.files[i] + "'";
    const std::string cmd = "(vipsthumbnail" + first + " --size 160x120 -o '" + out + "/%s.jpg' & vipsthumbnail" + second +
                            " --size 160x120 -o '" + out + "/%s.jpg' & wait) > /dev/null 2>&1";
    if (std::system("vipsthumbnail --help > /dev/null 2>&1") != 0) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("vipsthumbnail failed");
    state.counters["photos/s"] =
        benchmark::Counter(double(plain.files.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VipsThumbnails12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode(benchmark::State& state)
{
    const int q = static_cast<int>(state.range(0));
    Photo(); // made before the clock starts
    size_t size = 0;
    for (auto _ : state)
        size = EncodeJpeg(Photo(), q).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JpegEncode)->Arg(70)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// JPEG export as the program does it: the file written while it is compressed.
void BM_JpegSave(benchmark::State& state)
{
    const int q = static_cast<int>(state.range(0));
    Photo(); // made before the clock starts
    const std::string out = bench::ScratchFolder() + "/ours.jpg";
    for (auto _ : state)
        SaveJpeg(out, Photo(), q);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_JpegSave)->Arg(70)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libjpeg-turbo alone compressing the same rows with the same settings into one
// memory buffer kept across runs.
void BM_LibjpegTurboEncode(benchmark::State& state)
{
    const TBitmap32& photo = Photo();
    const int q = static_cast<int>(state.range(0));
    unsigned long capacity = 64ul << 20;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    std::fill_n(buffer, capacity, 0);
    unsigned long size = 0;
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        size = capacity;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(photo.Width());
        cinfo.image_height = static_cast<JDIMENSION>(photo.Height());
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, q, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        if (q >= 90) {
            cinfo.comp_info[0].h_samp_factor = 1;
            cinfo.comp_info[0].v_samp_factor = 1;
        }
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(photo.Row(static_cast<int>(cinfo.next_scanline))));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        if (size > capacity) // the library grew the buffer: keep the larger one
            capacity = size;
    }
    std::free(buffer);
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LibjpegTurboEncode)->Arg(70)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngEncode(benchmark::State& state)
{
    const bench::Threads threads(state);
    Photo();
    size_t size = 0;
    for (auto _ : state)
        size = EncodePng24(Photo()).size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// PNG export as the program does it: the file written while it is compressed.
void BM_PngSave(benchmark::State& state)
{
    const bench::Threads threads(state);
    Photo();
    const std::string out = bench::ScratchFolder() + "/ours.png";
    for (auto _ : state)
        SavePng24(out, Photo());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_PngSave)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: `vips pngsave` at the same level and filter, from a native file (no decoding), start
// to finish.
void BM_VipsPngSave(benchmark::State& state)
{
    if (!bench::VipsAvailable()) {
        state.SkipWithError("vips is not installed (libvips-tools)");
        return;
    }
    const std::string in = bench::VipsNativeFile(Photo(), "photo");
    const std::string out = bench::ScratchFolder() + "/vips.png";
    for (auto _ : state)
        if (!bench::RunVips("pngsave " + in + " " + out + " --compression 1 --filter sub"))
            state.SkipWithError("vips pngsave failed");
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
}
BENCHMARK(BM_VipsPngSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libpng with its default settings (zlib level 6, adaptive filters) on the same picture.
void BM_LibpngDefaultEncode(benchmark::State& state)
{
    const TBitmap32& photo = Photo();
    std::vector<unsigned char> rgb(size_t(photo.Width()) * 3);
    size_t size = 0;
    for (auto _ : state) {
        std::vector<unsigned char> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(photo.Width()), static_cast<png_uint_32>(photo.Height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < photo.Height(); ++y) {
            const TColor32* s = photo.Row(y);
            for (int x = 0; x < photo.Width(); ++x) {
                rgb[3 * x] = static_cast<unsigned char>(s[x] >> 16);
                rgb[3 * x + 1] = static_cast<unsigned char>(s[x] >> 8);
                rgb[3 * x + 2] = static_cast<unsigned char>(s[x]);
            }
            png_write_row(png, rgb.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        size = out.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LibpngDefaultEncode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GifEncodeAuto(benchmark::State& state)
{
    Photo(); // made before the clock starts
    std::vector<uint8_t> gif;
    for (auto _ : state)
        gif = EncodeGif(Photo(), TGifDepth::Bits24);
    const TBitmap32 back = DecodeGif(gif, "ours.gif");
    state.counters["PSNR 4x4"] = bench::Psnr4x4(Photo(), back);
    state.counters["PSNR"] = bench::PsnrBlocks(Photo(), back, 1);
}
BENCHMARK(BM_GifEncodeAuto)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer: `vips gifsave` with its defaults (libimagequant, dithering), from a native file.
void BM_VipsGifSave(benchmark::State& state)
{
    if (!bench::VipsAvailable()) {
        state.SkipWithError("vips is not installed (libvips-tools)");
        return;
    }
    const std::string in = bench::VipsNativeFile(Photo(), "photo");
    const std::string out = bench::ScratchFolder() + "/vips.gif";
    for (auto _ : state)
        if (!bench::RunVips("gifsave " + in + " " + out))
            state.SkipWithError("vips gifsave failed");
    const TBitmap32 back = DecodeGif(ReadWholeFile(out), "vips.gif");
    state.counters["PSNR 4x4"] = bench::Psnr4x4(Photo(), back);
    state.counters["PSNR"] = bench::PsnrBlocks(Photo(), back, 1);
}
BENCHMARK(BM_VipsGifSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The memory each writer takes for a 6000 x 4000 picture: the peak of the process while it
// writes, in multiples of the picture's own 96 MB (the picture itself included, so 1.0 is a
// writer that takes nothing more).
void BM_ExportPeak(benchmark::State& state)
{
    static const char* const kinds[] = {"bmp", "png", "gif", "jpg", "tif", "webp", "avif", "pdf", "pdf-lossless"};
    const std::string kind = kinds[state.range(0)];
    state.SetLabel(kind);
    const TBitmap32 picture = bench::PhotoLike(6000, 4000, 5);
    const double pictureBytes = double(picture.Pixels().size_bytes());
    std::filesystem::path path = std::filesystem::temp_directory_path() / "tessaria-peak";
    path.replace_extension(kind.substr(0, kind.find('-')));
    double ratio = 0;
    for (auto _ : state) {
        ReleaseCachedPixels();
        const size_t before = bench::CurrentMemoryBytes();
        bench::ResetPeakMemory();
        if (kind == "bmp")
            SaveBmp32(path.string(), picture);
        else if (kind == "png")
            SavePng24(path.string(), picture);
        else if (kind == "gif")
            SaveGif(path.string(), picture, TGifDepth::Bits8);
        else if (kind == "jpg")
            SaveJpeg(path.string(), picture, 90);
        else if (kind == "tif")
            SaveTiff24(path.string(), picture);
        else if (kind == "webp")
            SaveWebp(path.string(), picture, 90);
        else if (kind == "avif")
            SaveAvif(path.string(), picture, 60);
        else {
            TPdfSettings s;
            s.Lossless = kind == "pdf-lossless";
            WritePdf(path.string(), picture, s);
        }
        ratio = (double(bench::PeakMemoryBytes()) - double(before) + pictureBytes) / pictureBytes;
    }
    std::filesystem::remove(path);
    state.counters["peak / picture"] = ratio;
}
BENCHMARK(BM_ExportPeak)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The memory reading takes: the peak of the process while a 6000 x 4000 AVIF (4:2:0, as the
// export writes it) is decoded, in multiples of the decoded picture (which is included).
void BM_AvifImportPeak(benchmark::State& state)
{
    std::vector<uint8_t> file;
    {
        const TBitmap32 picture = bench::PhotoLike(6000, 4000, 5);
        file = EncodeAvif(picture, 60);
    }
    const double pictureBytes = 6000.0 * 4000.0 * 4.0;
    double ratio = 0;
    for (auto _ : state) {
        ReleaseCachedPixels();
        const size_t before = bench::CurrentMemoryBytes();
        bench::ResetPeakMemory();
        {
            const TBitmap32 back = DecodePicture(file, "peak.avif");
            benchmark::DoNotOptimize(back.Pixel(0, 0));
            ratio = (double(bench::PeakMemoryBytes()) - double(before)) / pictureBytes;
        }
    }
    state.counters["peak / picture"] = ratio;
}
BENCHMARK(BM_AvifImportPeak)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
