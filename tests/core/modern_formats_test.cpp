// WebP, HEIF/HEIC and AVIF through the picture loader: pixels, orientation, size limits and
// damaged files. The files are made here with the libraries' own encoders.
#include "HeifBytes.h"
#include "HeifGridUtil.h"
#include "codecs/HeifBoxes.h"
#include "codecs/Picture.h"
#include "common/Error.h"

#include <avif/avif.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

// The HEVC encoder that makes the test files keeps a few blocks of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

namespace tessaria {
namespace {

TBitmap32 Quadrants(int w, int h)
{
    TBitmap32 b(w, h, Color32(200, 30, 30));
    b.FillRect(w / 2, 0, w, h / 2, Color32(30, 200, 30));
    b.FillRect(0, h / 2, w / 2, h, Color32(30, 30, 200));
    b.FillRect(w / 2, h / 2, w, h, Color32(240, 240, 40));
    return b;
}

std::vector<uint8_t> LosslessWebp(const TBitmap32& b)
{
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(b.Bits()), b.Width(), b.Height(),
                                            b.Width() * 4, &out);
    std::vector<uint8_t> v(out, out + n);
    WebPFree(out);
    return v;
}

// A little-endian TIFF structure with one Orientation entry.
std::vector<uint8_t> ExifWithOrientation(uint16_t o)
{
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(o), 0, 0, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> WithExif(const std::vector<uint8_t>& webp, const std::vector<uint8_t>& exif)
{
    WebPData image{webp.data(), webp.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPData chunk{exif.data(), exif.size()};
    WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
    WebPData out;
    WebPMuxAssemble(mux, &out);
    std::vector<uint8_t> v(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return v;
}

TEST(ModernFormats, WebpLosslessIsExactAndItsOrientationIsApplied)
{
    const TBitmap32 q = Quadrants(40, 30);
    const std::vector<uint8_t> file = LosslessWebp(q);
    EXPECT_EQ(DetectPictureFormat(file), TPictureFormat::Webp);
    const TBitmap32 b = DecodePicture(file, "q.webp");
    EXPECT_TRUE(b == q);
    // Orientation 6: turned a quarter clockwise, so the top-left red comes to the top right.
    const TBitmap32 turned = DecodePicture(WithExif(file, ExifWithOrientation(6)), "turned.webp");
    ASSERT_EQ(turned.Width(), 30);
    ASSERT_EQ(turned.Height(), 40);
    EXPECT_EQ(turned.Pixel(29, 0), Color32(200, 30, 30));
    EXPECT_EQ(turned.Pixel(0, 0), Color32(30, 30, 200));
}

// The WebP writer hands the bitmap to libwebp without copying it: the file is byte for byte what
// libwebp's simple encoder makes of the same picture made opaque, whatever the bitmap's alpha.
TEST(ModernFormats, WebpExportIsLibwebpsOwnForTheOpaquePicture)
{
    TBitmap32 picture(301, 203);
    uint32_t v = 12345;
    for (TColor32& p : picture.Pixels()) {
        v = v * 1103515245u + 12345u;
        p = v; // alpha varies too: it must be ignored
    }
    for (const int quality : {1, 75, 100}) {
        TBitmap32 opaque = picture;
        opaque.ResetAlpha(255);
        uint8_t* raw = nullptr;
        const size_t n = WebPEncodeBGRA(reinterpret_cast<const uint8_t*>(opaque.Bits()), opaque.Width(), opaque.Height(),
                                        opaque.Width() * 4, float(quality), &raw);
        ASSERT_GT(n, 0u);
        const std::vector<uint8_t> expected(raw, raw + n);
        WebPFree(raw);
        EXPECT_TRUE(EncodeWebp(picture, quality) == expected) << "quality " << quality;
    }
}

TEST(ModernFormats, DamagedWebpIsRefusedWithItsName)
{
    std::vector<uint8_t> file = LosslessWebp(Quadrants(40, 30));
    const std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(file.begin(), file.begin() + 20),        // cut short
        std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2),
        [&] { auto v = file; std::memset(v.data() + 20, 0xFF, 12); return v; }(), // size field broken
    };
    for (const auto& b : bad) {
        try {
            DecodePicture(b, "bad.webp");
            // A damaged file may still decode, but never to a picture of another size.
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("bad.webp"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(DecodePicture(std::vector<uint8_t>(file.begin(), file.begin() + 20), "cut.webp"), Error);
}

// Encodes with the first encoder libheif offers for the format; empty when there is none.
// `alpha`: an (opaque) alpha picture is stored beside the colour one.
// `chroma` ("420", "422", "444") is the encoder's subsampling.
std::vector<uint8_t> EncodeHeif(const TBitmap32& b, heif_compression_format format, bool rotate90, bool alpha = true,
                                const char* chroma = nullptr)
{
    if (!heif_have_encoder_for_format(format))
        return {};
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &enc).code != heif_error_Ok) {
        heif_context_free(ctx);
        return {};
    }
    heif_encoder_set_lossy_quality(enc, 95);
    if (chroma)
        heif_encoder_set_parameter_string(enc, "chroma", chroma);
    heif_image* img = nullptr;
    heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &img);
    heif_image_add_plane(img, heif_channel_interleaved, b.Width(), b.Height(), 8);
    int stride = 0;
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Pixel(x, y);
            uint8_t* d = p + size_t(y) * stride + x * 4;
            d[0] = uint8_t(RedOf(c)), d[1] = uint8_t(GreenOf(c)), d[2] = uint8_t(BlueOf(c)), d[3] = 255;
        }
    heif_encoding_options* options = heif_encoding_options_alloc();
    if (rotate90)
        options->image_orientation = heif_orientation_rotate_90_cw;
    options->save_alpha_channel = alpha ? 1 : 0;
    heif_image_handle* handle = nullptr;
    const heif_error e = heif_context_encode_image(ctx, img, enc, options, &handle);
    heif_encoding_options_free(options);
    std::vector<uint8_t> out;
    if (e.code == heif_error_Ok) {
        out = test::HeifContextBytes(ctx);
        heif_image_handle_release(handle);
    }
    heif_image_release(img);
    heif_encoder_release(enc);
    heif_context_free(ctx);
    return out;
}

bool Near(TColor32 a, TColor32 b, int tolerance)
{
    return std::abs(int(RedOf(a)) - int(RedOf(b))) <= tolerance && std::abs(int(GreenOf(a)) - int(GreenOf(b))) <= tolerance &&
           std::abs(int(BlueOf(a)) - int(BlueOf(b))) <= tolerance;
}

TEST(ModernFormats, HeicAndAvifDecodeTurnedAsTheFileAsks)
{
    const TBitmap32 q = Quadrants(64, 48);
    int formats = 0;
    for (auto [format, name] : {std::pair{heif_compression_HEVC, "q.heic"}, std::pair{heif_compression_AV1, "q.avif"}}) {
        const std::vector<uint8_t> file = EncodeHeif(q, format, false);
        if (file.empty())
            continue; // this libheif has no encoder for the format
        ++formats;
        EXPECT_EQ(DetectPictureFormat(file), TPictureFormat::Heif) << name;
        const TBitmap32 b = DecodePicture(file, name);
        ASSERT_EQ(b.Width(), 64) << name;
        ASSERT_EQ(b.Height(), 48);
        EXPECT_TRUE(Near(b.Pixel(8, 8), Color32(200, 30, 30), 24)) << name;
        EXPECT_TRUE(Near(b.Pixel(56, 40), Color32(240, 240, 40), 24)) << name;
        EXPECT_EQ(AlphaOf(b.Pixel(8, 8)), 255u);
        const TBitmap32 turned = DecodePicture(EncodeHeif(q, format, true), name);
        ASSERT_EQ(turned.Width(), 48) << name;
        ASSERT_EQ(turned.Height(), 64);
        EXPECT_TRUE(Near(turned.Pixel(40, 8), Color32(200, 30, 30), 24)) << "red comes to the top right";
        // Damaged: cut in the middle.
        EXPECT_THROW(DecodePicture(std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2), name), Error);
    }
    if (formats == 0)
        GTEST_SKIP() << "libheif here has no HEVC or AV1 encoder to make test files with";
}

// A grid is checked against the size it declares before anything is decoded: two 128 x 128
// tiles cannot make a 16000 x 16000 picture (such a file of under 1 KB would otherwise take
// gigabytes). Sound grids, trimmed at the right and bottom or not, still open.
TEST(ModernFormats, HeifGridsAreCheckedAgainstTheirDeclaredSize)
{
    const struct {
        int rows, columns;
        uint32_t w, h;
        int tiles;
        const char* problem; // nullptr: sound
    } cases[] = {
        {1, 2, 128, 64, 2, nullptr},
        {1, 2, 127, 63, 2, nullptr},   // trimmed: the tiles cover more than the picture
        {2, 2, 128, 128, 4, nullptr},
        {1, 2, 129, 64, 2, "do not cover the 129 x 64"},
        {1, 2, 128, 65, 2, "do not cover the 128 x 65"},
        {1, 2, 16000, 16000, 2, "2 tiles of 64 x 64 do not cover the 16000 x 16000"},
        {125, 125, 16000, 16000, 2, "grid of 125 x 125 tiles names 2 tiles"},
        {2, 2, 128, 128, 3, "names 3 tiles"},
    };
    // The box checks need no real picture data.
    test::THeifTileSource fake{"avif", {0, 0, 0, 12, 'a', 'v', '1', 'C', 0x81, 0, 0, 0}, {}, std::vector<uint8_t>(40, 7), 64, 64};
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = test::MakeHeifGrid(fake, c.rows, c.columns, c.w, c.h, c.tiles);
        const THeifGridInfo g = ReadHeifGridInfo(file);
        EXPECT_TRUE(g.IsGrid);
        EXPECT_EQ(g.TileCount, c.tiles);
        EXPECT_EQ(g.TileWidth, 64u);
        const std::string problem = HeifGridProblem(g);
        if (!c.problem) {
            EXPECT_EQ(problem, "") << c.w << " x " << c.h;
            continue;
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        try {
            DecodePicture(file, "grid.avif");
            ADD_FAILURE() << "decoded " << c.w << " x " << c.h;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
    // Not a grid, or damaged boxes: left to the decoder.
    EXPECT_FALSE(ReadHeifGridInfo(std::vector<uint8_t>(100, 0)).IsGrid);
    const std::vector<uint8_t> whole = test::MakeHeifGrid(fake, 1, 2, 16000, 16000, 2);
    for (size_t cut = 0; cut < whole.size(); cut += 7)
        (void)ReadHeifGridInfo(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));

    // Real tiles: the sound grids open at their declared size, each tile where it belongs.
    const TBitmap32 tile = Quadrants(64, 64);
    int formats = 0;
    for (auto [format, avif] : {std::pair{heif_compression_AV1, true}, std::pair{heif_compression_HEVC, false}}) {
        const test::THeifTileSource src = test::TileSourceFrom(EncodeHeif(tile, format, false, false), avif, 64, 64);
        if (!src.Ok())
            continue;
        ++formats;
        for (const auto& c : cases) {
            if (c.problem)
                continue;
            const TBitmap32 b = DecodePicture(test::MakeHeifGrid(src, c.rows, c.columns, c.w, c.h, c.tiles), "g");
            ASSERT_EQ(b.Width(), int(c.w)) << avif;
            ASSERT_EQ(b.Height(), int(c.h));
            EXPECT_TRUE(Near(b.Pixel(8, 8), Color32(200, 30, 30), 24)) << std::hex << b.Pixel(8, 8);
            EXPECT_TRUE(Near(b.Pixel(64 + 8, 8), Color32(200, 30, 30), 24)) << "the second tile starts at x = 64";
            EXPECT_TRUE(Near(b.Pixel(64 + 40, 40), Color32(240, 240, 40), 24));
        }
    }
    if (formats == 0)
        GTEST_SKIP() << "libheif here has no encoder to make tiles with";
}

// libheif's own limit is the program's: a picture over 32,000 pixels a side is refused with our
// numbers and no stray line break.
TEST(ModernFormats, HeifSizeLimitMessageIsOurs)
{
    test::THeifTileSource fake{"avif", {0, 0, 0, 12, 'a', 'v', '1', 'C', 0x81, 0, 0, 0}, {}, std::vector<uint8_t>(40, 7), 32001, 64};
    // One tile, 32001 wide, declaring exactly its size: sound as a grid, too large as a picture.
    const std::vector<uint8_t> file = test::MakeHeifGrid(fake, 1, 1, 32001, 64, 1);
    try {
        DecodePicture(file, "wide.avif");
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("32000"), std::string::npos) << m;
        EXPECT_EQ(m.find("32768"), std::string::npos) << m;
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
}

// libavif's own conversion of the whole picture at once, nearest chroma, as RGBA bytes; empty
// when libavif cannot read the file.
std::vector<uint8_t> LibavifWhole(const std::vector<uint8_t>& file, int& width, int& height)
{
    avifDecoder* d = avifDecoderCreate();
    d->strictFlags = AVIF_STRICT_DISABLED;
    std::vector<uint8_t> out;
    if (avifDecoderSetIOMemory(d, file.data(), file.size()) == AVIF_RESULT_OK && avifDecoderParse(d) == AVIF_RESULT_OK &&
        avifDecoderNextImage(d) == AVIF_RESULT_OK) {
        width = int(d->image->width);
        height = int(d->image->height);
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, d->image);
        rgb.format = AVIF_RGB_FORMAT_RGBA;
        rgb.depth = 8;
        rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_NEAREST;
        out.resize(size_t(width) * height * 4);
        rgb.pixels = out.data();
        rgb.rowBytes = uint32_t(width) * 4;
        if (avifImageYUVToRGB(d->image, &rgb) != AVIF_RESULT_OK)
            out.clear();
    }
    avifDecoderDestroy(d);
    return out;
}

// The picture is exactly what libheif gives as RGBA, with and without an alpha picture in the
// file (without one it is decoded three bytes a pixel, which must change nothing). An AVIF
// without a rotation is read through libavif, band by band: exactly libavif's conversion of the
// whole picture, and within one level of libheif's (their rounding differs).
TEST(ModernFormats, HeifPixelsAreExactlyLibheifsOwn)
{
    TBitmap32 q = Quadrants(67, 141); // sizes that do not divide, and three bands of rows (64, 64, 13)
    for (int y = 0; y < 141; ++y)
        for (int x = 0; x < 67; ++x)
            if ((x * 7 + y * 3) % 11 == 0)
                q.SetPixel(x, y, Color32(uint32_t(x * 3), uint32_t(y * 5), uint32_t(x + y)));
    // Our reading of libheif's planar RGB against its interleaved RGBA, for each chroma layout
    // the encoders make (4:2:0, 4:2:2, 4:4:4), a rotated picture, and alpha (read interleaved).
    const struct {
        bool alpha, rotate;
        const char* chroma;
    } cases[] = {
        {false, false, nullptr}, {true, false, nullptr}, {false, false, "422"}, {false, false, "444"}, {false, true, nullptr},
    };
    int formats = 0;
    for (auto format : {heif_compression_HEVC, heif_compression_AV1})
        for (const auto& c : cases) {
            const bool alpha = c.alpha;
            const std::vector<uint8_t> file = EncodeHeif(q, format, c.rotate, alpha, c.chroma);
            if (file.empty())
                continue;
            ++formats;
            heif_context* ctx = heif_context_alloc();
            ASSERT_EQ(heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr).code, heif_error_Ok);
            heif_image_handle* h = nullptr;
            heif_context_get_primary_image_handle(ctx, &h);
            heif_image* img = nullptr;
            ASSERT_EQ(heif_decode_image(h, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code,
                      heif_error_Ok);
            int stride = 0;
            const uint8_t* p = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
            const TBitmap32 ours = DecodePicture(file, "exact");
            const int width = c.rotate ? 141 : 67, height = c.rotate ? 67 : 141;
            ASSERT_EQ(ours.Width(), width);
            ASSERT_EQ(ours.Height(), height);
            const bool throughLibavif = format == heif_compression_AV1 && !c.rotate;
            int avifWidth = 0, avifHeight = 0;
            const std::vector<uint8_t> whole = throughLibavif ? LibavifWhole(file, avifWidth, avifHeight) : std::vector<uint8_t>();
            ASSERT_EQ(whole.empty(), !throughLibavif);
            int differ = 0, apart = 0, differFromLibavif = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint8_t* s = p + size_t(y) * stride + 4 * x;
                    const TColor32 o = ours.Pixel(x, y);
                    differ += o != Color32(s[0], s[1], s[2], s[3]);
                    apart = std::max({apart, std::abs(int(RedOf(o)) - s[0]), std::abs(int(GreenOf(o)) - s[1]),
                                      std::abs(int(BlueOf(o)) - s[2]), std::abs(int(AlphaOf(o)) - s[3])});
                    if (throughLibavif) {
                        const uint8_t* a = whole.data() + (size_t(y) * width + x) * 4;
                        differFromLibavif += o != Color32(a[0], a[1], a[2], alpha ? a[3] : 255);
                    }
                }
            const std::string what = std::string(format == heif_compression_AV1 ? "AVIF" : "HEIC") + (alpha ? " with" : " without") +
                                     " alpha, chroma " + (c.chroma ? c.chroma : "default") + (c.rotate ? " rotated" : "");
            if (throughLibavif) {
                EXPECT_EQ(differFromLibavif, 0) << what;
                EXPECT_LE(apart, 1) << what;
            } else {
                EXPECT_EQ(differ, 0) << what;
            }
            heif_image_release(img);
            heif_image_handle_release(h);
            heif_context_free(ctx);
        }
    if (formats == 0)
        GTEST_SKIP() << "libheif here has no encoder to make test files with";
}

TEST(ModernFormats, HeifHeaderWithoutAPictureIsRefused)
{
    std::vector<uint8_t> junk(64, 0);
    const uint8_t head[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    std::memcpy(junk.data(), head, sizeof head);
    EXPECT_EQ(DetectPictureFormat(junk), TPictureFormat::Heif);
    try {
        DecodePicture(junk, "empty.heic");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("empty.heic"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace tessaria
