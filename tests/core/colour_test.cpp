// Colour management at the edges: embedded profiles brought to sRGB as pictures are read, sRGB
// and broken profiles leaving the pixels as they are, and exports that say sRGB and carry the
// document's resolution. The profiles are made here with Little CMS.
#include "HeifBytes.h"
#include "TestUtil.h"
#include "codecs/Colour.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "document/Document.h"
#include "files/DocumentFiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

// x265 keeps a few small allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }

namespace tessaria {
namespace {

std::vector<uint8_t> SaveProfile(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<uint8_t> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

// An RGB profile made by Little CMS itself (independently of the code under test), described.
std::vector<uint8_t> TestProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* description)
{
    const cmsCIExyY white{0.3127, 0.3290, 1};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    return SaveProfile(p);
}

// Adobe RGB (1998): D65, its primaries, a pure power of 563/256.
std::vector<uint8_t> AdobeRgb()
{
    return TestProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256),
                       "Adobe RGB (1998) test");
}

// Display P3: D65, the DCI-P3 primaries, the sRGB curve.
std::vector<uint8_t> DisplayP3()
{
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return TestProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                       cmsBuildParametricToneCurve(nullptr, 4, srgb), "Display P3 test");
}

// What the reader should give: the raw pixels through Little CMS, perceptual with black-point
// compensation, alpha kept.
TBitmap32 Expected(const TBitmap32& raw, const std::vector<uint8_t>& icc)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    TBitmap32 e = raw;
    for (int y = 0; y < e.Height(); ++y)
        cmsDoTransform(t, e.Row(y), e.Row(y), static_cast<cmsUInt32Number>(e.Width()));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return e;
}

int MaxDifference(const TBitmap32& a, const TBitmap32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((a.Pixel(x, y) >> shift) & 0xFF) - int((b.Pixel(x, y) >> shift) & 0xFF)));
    return worst;
}

// Saturated colours, greys and a ramp, in a size that does not divide.
TBitmap32 Colourful()
{
    TBitmap32 b(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint32_t v = uint32_t(x * 7);
            switch (y % 4) {
            case 0: b.SetPixel(x, y, Color32(255, v, 0)); break;
            case 1: b.SetPixel(x, y, Color32(0, 255 - v, v)); break;
            case 2: b.SetPixel(x, y, Color32(v, v, v)); break;
            default: b.SetPixel(x, y, Color32(v, 40, 255 - v)); break;
            }
        }
    return b;
}

std::vector<uint8_t> WebpWithProfile(const TBitmap32& b, const std::vector<uint8_t>& icc)
{
    uint8_t* raw = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4, &raw);
    std::vector<uint8_t> plain(raw, raw + n);
    WebPFree(raw);
    if (icc.empty())
        return plain;
    WebPData image{plain.data(), plain.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPData chunk{icc.data(), icc.size()};
    WebPMuxSetChunk(mux, "ICCP", &chunk, 1);
    WebPData out{};
    WebPMuxAssemble(mux, &out);
    std::vector<uint8_t> bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

// The picture as libheif's interleaved 8-bit RGB image (the caller releases it).
heif_image* HeifImageOf(const TBitmap32& b)
{
    heif_image* img = nullptr;
    heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, b.Width(), b.Height(), 8);
    int stride = 0;
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            uint8_t* d = p + size_t(y) * stride + 3 * x;
            d[0] = uint8_t(RedOf(b.Pixel(x, y))), d[1] = uint8_t(GreenOf(b.Pixel(x, y))), d[2] = uint8_t(BlueOf(b.Pixel(x, y)));
        }
    return img;
}

std::vector<uint8_t> HeicWithProfile(const TBitmap32& b, const std::vector<uint8_t>& icc)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return {};
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc);
    heif_encoder_set_lossy_quality(enc, 90);
    heif_image* img = HeifImageOf(b);
    if (!icc.empty())
        heif_image_set_raw_color_profile(img, "prof", icc.data(), icc.size());
    heif_image_handle* handle = nullptr;
    std::vector<uint8_t> out;
    if (heif_context_encode_image(ctx, img, enc, nullptr, &handle).code == heif_error_Ok) {
        out = test::HeifContextBytes(ctx);
        heif_image_handle_release(handle);
    }
    heif_image_release(img);
    heif_encoder_release(enc);
    heif_context_free(ctx);
    return out;
}

// Encoders by name, each given the profile to embed (empty: none).
struct Format {
    const char* name;
    std::function<std::vector<uint8_t>(const TBitmap32&, const std::vector<uint8_t>&)> encode;
};
const Format kFormats[] = {
    {"JPEG", [](const TBitmap32& b, const std::vector<uint8_t>& icc) { return EncodeJpeg(b, 100, TPictureMeta{0, icc}); }},
    {"PNG", [](const TBitmap32& b, const std::vector<uint8_t>& icc) { return EncodePng24(b, TPictureMeta{0, icc}); }},
    {"TIFF", [](const TBitmap32& b, const std::vector<uint8_t>& icc) { return EncodeTiff24(b, TPictureMeta{0, icc}); }},
    {"WebP", WebpWithProfile},
    {"HEIC", HeicWithProfile},
};

TEST(ColourReading, EachReaderBringsAnEmbeddedProfileToSrgb)
{
    const TBitmap32 picture = Colourful();
    for (const auto& [profileName, icc] : {std::pair("Adobe RGB", AdobeRgb()), std::pair("Display P3", DisplayP3())}) {
        ASSERT_FALSE(IsSrgbProfile(icc)) << profileName;
        for (const Format& f : kFormats) {
            const std::vector<uint8_t> plain = f.encode(picture, {}), tagged = f.encode(picture, icc);
            if (plain.empty())
                continue; // no HEVC encoder here
            const TBitmap32 raw = DecodePicture(plain, "plain");
            const TBitmap32 read = DecodePicture(tagged, "tagged");
            EXPECT_LE(MaxDifference(read, Expected(raw, icc)), 1) << f.name << " in " << profileName;
            EXPECT_GE(MaxDifference(read, raw), 8) << f.name << " in " << profileName << ": the colours did move";
        }
    }
}

// The matrix-and-curves profiles take a faster path than Little CMS's own; across the colour
// cube (every third level, and both ends) it stays within one level of it, for wide gamuts, a
// plain power curve on sRGB's primaries and a curve whose black is raised.
TEST(ColourReading, TheMatrixPathAgreesWithLittleCms)
{
    // ProPhoto-like: D50 white, very wide primaries, a power of 1.8.
    const double d50[2] = {0.3457, 0.3585}, r[2] = {0.7347, 0.2653}, g[2] = {0.1596, 0.8404}, b[2] = {0.0366, 0.0001};
    const std::vector<uint8_t> proPhoto = MakeRgbProfile(d50, r, g, b, TTransfer::Power, 1 / 1.8);
    TBitmap32 cube(86 * 86 + 2, 86);
    for (int ri = 0; ri < 86; ++ri)
        for (int gi = 0; gi < 86; ++gi)
            for (int bi = 0; bi < 86; ++bi)
                cube.SetPixel(ri * 86 + gi, bi, Color32(uint32_t(std::min(255, ri * 3)), uint32_t(std::min(255, gi * 3)),
                                                        uint32_t(std::min(255, bi * 3)), uint32_t(ri)));
    cube.FillRect(86 * 86, 0, 86 * 86 + 2, 86, Color32(255, 255, 255, 77));
    // sRGB's primaries with a plain 2.2 power: not sRGB, whose curve has a linear toe.
    const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const std::vector<uint8_t> gamma22 = TestProfile(srgbPrimaries, cmsBuildGamma(nullptr, 2.2), "gamma 2.2 test");
    // A raised black: Y = (aX)^2.2 + 0.05, with a = 0.95^(1/2.2) so that white stays 1.
    const cmsFloat64Number raised[4] = {2.2, std::pow(0.95, 1 / 2.2), 0, 0.05};
    const std::vector<uint8_t> raisedBlack =
        TestProfile(srgbPrimaries, cmsBuildParametricToneCurve(nullptr, 2, raised), "raised black test");
    for (const auto& [name, icc] : {std::pair("Adobe RGB", AdobeRgb()), std::pair("Display P3", DisplayP3()),
                                    std::pair("ProPhoto", proPhoto), std::pair("gamma 2.2", gamma22),
                                    std::pair("raised black", raisedBlack)}) {
        TBitmap32 ours = cube;
        ASSERT_TRUE(ConvertToSrgb(ours, icc)) << name;
        EXPECT_LE(MaxDifference(ours, Expected(cube, icc)), 1) << name;
        // Little CMS's perceptual rendering of the raised black does not keep white at 255 (it
        // gives 249); the agreement above is what counts there.
        if (std::string(name) != "raised black") {
            EXPECT_EQ(ours.Pixel(86 * 86, 3), Color32(255, 255, 255, 77)) << name << ": white stays white, alpha kept";
        } else {
            EXPECT_EQ(ours.Pixel(86 * 86, 3) >> 24, 77u) << name << ": alpha kept";
        }
    }
}

// A large JPEG is converted band by band beside its decoding: the same pixels as converting after.
TEST(ColourReading, ALargeJpegConvertedWhileDecodingMatchesConvertingAfter)
{
    TBitmap32 big(2049, 1025); // over two megapixels, sizes that do not divide
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x)
            big.SetPixel(x, y, Color32(uint32_t(x * 255 / 2048), uint32_t(y * 255 / 1024), uint32_t((x + y) & 255)));
    const std::vector<uint8_t> icc = DisplayP3();
    TBitmap32 expected = DecodePicture(EncodeJpeg(big, 90), "plain.jpg");
    ASSERT_TRUE(ConvertToSrgb(expected, icc));
    EXPECT_EQ(DecodePicture(EncodeJpeg(big, 90, TPictureMeta{0, icc}), "tagged.jpg"), expected);
}

TEST(ColourReading, SrgbTaggedAndBrokenProfilesLeaveThePixels)
{
    const TBitmap32 picture = Colourful();
    std::vector<uint8_t> broken(300, 0x55); // no profile at all
    std::vector<uint8_t> truncated = AdobeRgb();
    truncated.resize(truncated.size() / 2); // a profile cut short
    const struct {
        const char* what;
        std::vector<uint8_t> icc;
    } profiles[] = {{"our sRGB", SrgbProfile()}, {"garbage", broken}, {"a cut-short profile", truncated}};
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> plain = f.encode(picture, {});
        if (plain.empty())
            continue;
        const TBitmap32 raw = DecodePicture(plain, "plain");
        for (const auto& p : profiles)
            EXPECT_EQ(DecodePicture(f.encode(picture, p.icc), "tagged"), raw) << f.name << " with " << p.what;
    }
    // PNG's sRGB chunk says it in 13 bytes.
    TPictureMeta chunk;
    chunk.SrgbChunk = true;
    EXPECT_EQ(DecodePicture(EncodePng24(picture, chunk), "srgb.png"), DecodePicture(EncodePng24(picture), "plain.png"));
    EXPECT_TRUE(IsSrgbProfile(SrgbProfile()));
    EXPECT_FALSE(IsSrgbProfile(broken));
    EXPECT_FALSE(IsSrgbProfile({}));
}

// Damaged profiles the fuzzers made: a colour space that is no known value, colorants that are
// not numbers. Nothing undefined happens and the pixels stay whole numbers in range.
TEST(ColourReading, DamagedProfilesNeitherMisbehaveNorBreakThePixels)
{
    std::vector<uint8_t> oddSpace = AdobeRgb();
    oddSpace[16] = 0xB4, oddSpace[17] = 0x48, oddSpace[18] = 0xC4, oddSpace[19] = 0x20;
    TBitmap32 a = Colourful();
    EXPECT_FALSE(ConvertToSrgb(a, oddSpace));
    EXPECT_EQ(a, Colourful());
    EXPECT_FALSE(TCmykToSrgb(oddSpace, true).Managed());
    // Not-a-number colorants: the fast path declines and Little CMS decides.
    cmsHPROFILE p = cmsOpenProfileFromMem(AdobeRgb().data(), cmsUInt32Number(AdobeRgb().size()));
    const cmsCIEXYZ nan{std::nan(""), std::nan(""), std::nan("")};
    cmsWriteTag(p, cmsSigRedColorantTag, &nan);
    const std::vector<uint8_t> broken = SaveProfile(p);
    TBitmap32 b = Colourful();
    ConvertToSrgb(b, broken); // either way, no undefined behaviour (the sanitizers watch)
    EXPECT_EQ(b.Width(), 37);
}

// A JPEG whose profile chunks are damaged opens as sRGB, as other readers open it: chunks missing,
// repeated, numbered 0, counted 0, empty, or more than 255 of them.
TEST(ColourReading, AJpegWithDamagedProfileChunksOpensAsSrgb)
{
    const TBitmap32 picture = Colourful();
    const std::vector<uint8_t> plain = EncodeJpeg(picture, 95, TPictureMeta{});
    const TBitmap32 expected = DecodeJpeg(plain, "plain.jpg");
    const std::vector<uint8_t> profile = AdobeRgb();
    // The file with APP2 "ICC_PROFILE" segments (sequence number, count, payload) after its SOI.
    struct TChunk {
        int seq, count;
        size_t from, to; // the profile's bytes it carries
    };
    const auto withChunks = [&](const std::vector<TChunk>& chunks) {
        std::vector<uint8_t> out(plain.begin(), plain.begin() + 2);
        for (const TChunk& c : chunks) {
            const size_t length = 2 + 12 + 2 + (c.to - c.from);
            out.insert(out.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length & 0xFF)});
            const char tag[] = "ICC_PROFILE";
            out.insert(out.end(), tag, tag + 12);
            out.push_back(uint8_t(c.seq));
            out.push_back(uint8_t(c.count));
            out.insert(out.end(), profile.begin() + std::ptrdiff_t(c.from), profile.begin() + std::ptrdiff_t(c.to));
        }
        out.insert(out.end(), plain.begin() + 2, plain.end());
        return out;
    };
    const size_t n = profile.size(), half = n / 2;
    const struct {
        const char* what;
        std::vector<TChunk> chunks;
    } cases[] = {
        {"chunk 2 of 2 alone", {{2, 2, half, n}}},
        {"3 of 4 missing", {{1, 4, 0, n / 4}, {2, 4, n / 4, half}, {4, 4, 3 * n / 4, n}}},
        {"a chunk twice", {{1, 2, 0, half}, {1, 2, 0, half}, {2, 2, half, n}}},
        {"chunk number 0", {{0, 1, 0, n}}},
        {"a count of 0", {{1, 0, 0, n}}},
        {"an empty chunk", {{1, 1, 0, 0}}},
        {"chunks that disagree on the count", {{1, 2, 0, half}, {2, 3, half, n}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = withChunks(c.chunks);
        TBitmap32 got;
        ASSERT_NO_THROW(got = DecodeJpeg(file, "damaged.jpg"));
        EXPECT_EQ(got, expected) << "read as sRGB";
    }
    // The same profile whole (one chunk) is applied: the reader does read profiles.
    const TBitmap32 managed = DecodeJpeg(withChunks({{1, 1, 0, n}}), "whole.jpg");
    EXPECT_FALSE(managed == expected);
}

// A profile of another colour space than the pixels' is ignored: a grey profile on a colour
// picture would turn it grey (200, 60, 30 to 30, 30, 30), an RGB one on a grey picture would tint
// it. The picture reads as sRGB, as libpng and Little CMS's tools read it.
TEST(ColourReading, AProfileOfAnotherColourSpaceIsIgnored)
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    const std::vector<uint8_t> grey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    cmsFreeToneCurve(gamma);
    TBitmap32 picture(9, 5, Color32(200, 60, 30));
    picture.FillRect(0, 0, 4, 5, Color32(20, 180, 90));
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> plain = f.encode(picture, {}), tagged = f.encode(picture, grey);
        if (plain.empty())
            continue; // no HEVC encoder here
        EXPECT_EQ(DecodePicture(tagged, "tagged"), DecodePicture(plain, "plain")) << f.name << ": a grey profile on colour";
    }
    // A grey PNG (colour type 0) with an Adobe RGB iCCP chunk after its header.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 7;
    image.height = 3;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> levels(21);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = uint8_t(i * 12);
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, levels.data(), 0, nullptr));
    std::vector<uint8_t> greyPng(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, greyPng.data(), &size, 0, levels.data(), 0, nullptr));
    greyPng.resize(size);
    const std::vector<uint8_t> rgb = AdobeRgb();
    std::vector<uint8_t> packed(compressBound(uLong(rgb.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, rgb.data(), uLong(rgb.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> chunk{'i', 'C', 'C', 'P', 'a', 'd', 'o', 'b', 'e', 0, 0};
    chunk.insert(chunk.end(), packed.begin(), packed.end());
    std::vector<uint8_t> withProfile(greyPng.begin(), greyPng.begin() + 33); // signature and IHDR
    const uint32_t length = uint32_t(chunk.size() - 4), crc = uint32_t(crc32(0, chunk.data(), uInt(chunk.size())));
    for (const uint32_t v : {length})
        withProfile.insert(withProfile.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    withProfile.insert(withProfile.end(), chunk.begin(), chunk.end());
    withProfile.insert(withProfile.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    withProfile.insert(withProfile.end(), greyPng.begin() + 33, greyPng.end());
    const TBitmap32 got = DecodePicture(withProfile, "grey.png");
    ASSERT_EQ(got.Width(), 7);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(got.Pixel(i % 7, i / 7), Color32(uint32_t(i * 12), uint32_t(i * 12), uint32_t(i * 12))) << i;
    // An RGB profile on a colour picture is still applied, and a grey one on a grey picture.
    EXPECT_TRUE(ProfileFitsPixels(rgb, TPixelModel::Rgb));
    EXPECT_FALSE(ProfileFitsPixels(rgb, TPixelModel::Grey));
    EXPECT_TRUE(ProfileFitsPixels(grey, TPixelModel::Grey));
    EXPECT_FALSE(ProfileFitsPixels(grey, TPixelModel::Rgb));
}

// A profile over 4 MB is not used (the memory its transform takes is bounded so); one just under
// is. Both are Adobe RGB with a private tag making up the size.
TEST(ColourReading, AProfileOver4MegabytesIsNotUsed)
{
    const auto padded = [](size_t size) {
        const std::vector<uint8_t> base = AdobeRgb();
        cmsHPROFILE p = cmsOpenProfileFromMem(base.data(), cmsUInt32Number(base.size()));
        std::vector<uint8_t> filler(size - base.size() - 64, 0x5A);
        cmsWriteRawTag(p, cmsTagSignature(0x74657374), filler.data(), cmsUInt32Number(filler.size())); // 'test'
        return SaveProfile(p);
    };
    const std::vector<uint8_t> small = padded((size_t(4) << 20) - 4096), large = padded((size_t(4) << 20) + 4096);
    ASSERT_LE(small.size(), size_t(4) << 20);
    ASSERT_GT(large.size(), size_t(4) << 20);
    TBitmap32 a = Colourful(), b = Colourful();
    EXPECT_TRUE(ConvertToSrgb(a, small));
    EXPECT_FALSE(ConvertToSrgb(b, large));
    EXPECT_EQ(b, Colourful()) << "read as sRGB";
}

TEST(ColourReading, ProfilesMadeFromColourDescriptions)
{
    // H.273 codes: BT.709 primaries need nothing; P3 and BT.2020 make profiles that move colours.
    EXPECT_TRUE(ProfileForNclx(1, 13).empty());
    EXPECT_TRUE(ProfileForNclx(2, 2).empty());
    EXPECT_TRUE(ProfileForNclx(12, 16).empty()) << "PQ is no 8-bit display picture";
    for (const auto& [primaries, transfer] : {std::pair(12, 13), std::pair(9, 1), std::pair(11, 13), std::pair(4, 4)}) {
        const std::vector<uint8_t> icc = ProfileForNclx(primaries, transfer);
        ASSERT_FALSE(icc.empty()) << primaries << "/" << transfer;
        TBitmap32 red(3, 2, Color32(255, 0, 0));
        EXPECT_TRUE(ConvertToSrgb(red, icc)) << primaries;
        EXPECT_EQ(RedOf(red.Pixel(2, 1)), 255u) << "a wider red clips to sRGB's";
        EXPECT_EQ(AlphaOf(red.Pixel(2, 1)), 255u);
    }
    // A grey profile converts through its levels; alpha stays.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
    const std::vector<uint8_t> linearGrey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    TBitmap32 grey(2, 2, Color32(50, 50, 50, 128));
    EXPECT_TRUE(ConvertToSrgb(grey, linearGrey, TPixelModel::Grey));
    EXPECT_GT(RedOf(grey.Pixel(1, 1)), 100u) << "linear 50 is a light grey in sRGB";
    EXPECT_EQ(RedOf(grey.Pixel(1, 1)), BlueOf(grey.Pixel(1, 1)));
    EXPECT_EQ(AlphaOf(grey.Pixel(1, 1)), 128u);
}

TEST(ColourReading, CmykWithoutAProfileSubtractsTheInks)
{
    // Adobe's inverted samples (255 - ink) and plain ones give the same colours.
    const uint8_t inverted[8] = {255, 0, 255, 255, 128, 128, 128, 255}; // magenta ink; half of each
    const uint8_t plain[8] = {0, 255, 0, 0, 127, 127, 127, 0};
    TColor32 a[2], b[2];
    TCmykToSrgb(std::span<const uint8_t>(), true).Convert(inverted, a, 2);
    TCmykToSrgb(std::vector<uint8_t>(10, 1), false).Convert(plain, b, 2);
    EXPECT_EQ(a[0], Color32(255, 0, 255));
    EXPECT_EQ(a[1], Color32(128, 128, 128));
    EXPECT_EQ(b[0], a[0]);
    EXPECT_EQ(b[1], a[1]);
}

// A PNG with gAMA and cHRM chunks and no profile: its white point and primaries make the profile
// (Little CMS builds it), so Adobe RGB primaries move (40, 200, 60) as an Adobe RGB profile would.
TEST(ColourReading, APngsGammaAndChromaticitiesMakeItsProfile)
{
    TBitmap32 picture(5, 3, Color32(40, 200, 60));
    picture.SetPixel(0, 0, Color32(200, 60, 30));
    const std::vector<uint8_t> plain = EncodePng24(picture, TPictureMeta{});
    const auto chunk = [](const char* type, std::vector<uint32_t> values) {
        std::vector<uint8_t> body(type, type + 4);
        for (const uint32_t v : values)
            body.insert(body.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        std::vector<uint8_t> out;
        const uint32_t length = uint32_t(body.size() - 4), crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        out.insert(out.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
        return out;
    };
    std::vector<uint8_t> tagged(plain.begin(), plain.begin() + 33); // signature and IHDR
    for (const auto& c : {chunk("gAMA", {45455}),
                          chunk("cHRM", {31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000})})
        tagged.insert(tagged.end(), c.begin(), c.end());
    tagged.insert(tagged.end(), plain.begin() + 33, plain.end());
    const TBitmap32 raw = DecodePicture(plain, "plain.png"), read = DecodePicture(tagged, "tagged.png");
    const double white[2] = {0.3127, 0.3290}, red[2] = {0.64, 0.33}, green[2] = {0.21, 0.71}, blue[2] = {0.15, 0.06};
    const std::vector<uint8_t> adobe = MakeRgbProfile(white, red, green, blue, TTransfer::Power, 1 / 2.2);
    EXPECT_LE(MaxDifference(read, Expected(raw, adobe)), 1);
    EXPECT_GE(MaxDifference(read, raw), 8) << "the colours did move";
    EXPECT_LE(RedOf(read.Pixel(2, 1)), 8u) << "(40, 200, 60) in Adobe RGB has next to no sRGB red";
    // An sRGB chunk (rendering intent 0) beside them says the picture is sRGB: nothing moves.
    std::vector<uint8_t> srgb(tagged.begin(), tagged.begin() + 33);
    const std::vector<uint8_t> intent{'s', 'R', 'G', 'B', 0};
    const uint32_t crc = uint32_t(crc32(0, intent.data(), uInt(intent.size())));
    srgb.insert(srgb.end(), {0, 0, 0, 1});
    srgb.insert(srgb.end(), intent.begin(), intent.end());
    srgb.insert(srgb.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    srgb.insert(srgb.end(), tagged.begin() + 33, tagged.end());
    EXPECT_EQ(DecodePicture(srgb, "srgb.png"), raw);
}

// An AVIF whose colour is told by a colour description (nclx: P3 primaries, the sRGB transfer)
// and no ICC profile is brought to sRGB by the profile those make, like one with a profile.
TEST(ColourReading, AnAvifWithAColourDescriptionIsBroughtToSrgb)
{
    if (!heif_have_encoder_for_format(heif_compression_AV1))
        GTEST_SKIP() << "no AV1 encoder here";
    const auto encode = [](const TBitmap32& b, bool describe) {
        heif_context* ctx = heif_context_alloc();
        heif_encoder* enc = nullptr;
        heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &enc);
        heif_encoder_set_lossy_quality(enc, 100);
        heif_image* img = HeifImageOf(b);
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = describe ? heif_color_primaries_SMPTE_EG_432_1 : heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(img, nclx);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->output_nclx_profile = nclx;
        heif_image_handle* handle = nullptr;
        std::vector<uint8_t> out;
        if (heif_context_encode_image(ctx, img, enc, options, &handle).code == heif_error_Ok) {
            out = test::HeifContextBytes(ctx);
            heif_image_handle_release(handle);
        }
        heif_encoding_options_free(options);
        heif_nclx_color_profile_free(nclx);
        heif_image_release(img);
        heif_encoder_release(enc);
        heif_context_free(ctx);
        return out;
    };
    const TBitmap32 picture(6, 4, Color32(40, 200, 60));
    const std::vector<uint8_t> plain = encode(picture, false), p3 = encode(picture, true);
    ASSERT_FALSE(plain.empty());
    const TBitmap32 raw = DecodePicture(plain, "plain.avif");
    const TBitmap32 read = DecodePicture(p3, "p3.avif");
    const std::vector<uint8_t> icc = ProfileForNclx(12, 13);
    ASSERT_FALSE(icc.empty());
    EXPECT_LE(MaxDifference(read, Expected(raw, icc)), 1);
    EXPECT_GE(MaxDifference(read, raw), 8) << "the colours did move";
}

// A CMYK printer profile made here: A2B0 a table from the inks to Lab by a tinted subtraction
// (each channel 0.9 x (1 - ink)(1 - black) + 0.05, taken as sRGB), so that it differs from the
// plain subtraction a reader falls back on.
std::vector<uint8_t> InkProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double k = in[3] / 65535.0;
            double rgb[3];
            for (int i = 0; i < 3; ++i)
                rgb[i] = 0.9 * (1 - in[i] / 65535.0) * (1 - k) + 0.05;
            cmsCIELab l;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &l, 1);
            cmsFloat2LabEncoded(out, &l);
            return TRUE;
        },
        toLab, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clut);
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "Tessaria test inks");
    cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return SaveProfile(p);
}

// A CMYK TIFF goes through its embedded profile, as a CMYK JPEG does: the pixels equal Little
// CMS's own conversion (within a level), not the plain subtraction of the inks.
TEST(ColourReading, ACmykTiffGoesThroughItsProfile)
{
    const std::vector<uint8_t> icc = InkProfile();
    ASSERT_FALSE(icc.empty());
    const uint8_t inks[3][4] = {{0, 255, 0, 0}, {255, 0, 0, 0}, {40, 80, 120, 30}}; // magenta, cyan, a mix
    const std::string path = (std::filesystem::temp_directory_path() / ("cmyk_" + std::to_string(::getpid()) + ".tif")).string();
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
        TIFFWriteScanline(t, const_cast<uint8_t*>(&inks[0][0]), 0, 0);
        TIFFClose(t);
    }
    const TBitmap32 got = LoadPicture(path);
    std::filesystem::remove(path);
    ASSERT_EQ(got.Width(), 3);
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    TColor32 want[3] = {};
    cmsDoTransform(t, inks, want, 3);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(srgb);
    for (int i = 0; i < 3; ++i) {
        const TColor32 g = got.Pixel(i, 0), w = want[i];
        EXPECT_LE(std::abs(int(RedOf(g)) - int(RedOf(w))), 1) << i;
        EXPECT_LE(std::abs(int(GreenOf(g)) - int(GreenOf(w))), 1) << i;
        EXPECT_LE(std::abs(int(BlueOf(g)) - int(BlueOf(w))), 1) << i;
        EXPECT_EQ(AlphaOf(g), 255u);
    }
    EXPECT_NE(got.Pixel(0, 0) & 0xFFFFFFu, Color32(255, 0, 255) & 0xFFFFFFu) << "not the plain subtraction";
}

TEST(ColourWriting, ExportsSaySrgbAndCarryTheResolution)
{
    const TBitmap32 picture = Colourful();
    for (const int dpi : {1, 72, 96, 254, 300, 1600}) {
        const TPictureMeta meta = ExportMeta(dpi);
        const struct {
            const char* name;
            std::vector<uint8_t> bytes;
        } files[] = {{"JPEG", EncodeJpeg(picture, 90, meta)},
                     {"PNG", EncodePng24(picture, meta)},
                     {"TIFF", EncodeTiff24(picture, meta)},
                     {"BMP", EncodeBmp32(picture, meta)}};
        for (const auto& f : files)
            EXPECT_EQ(PictureDpi(f.bytes), dpi) << f.name;
        // Read back as sRGB: the pixels are the untagged file's.
        EXPECT_EQ(DecodePicture(files[0].bytes, "x.jpg"), DecodePicture(EncodeJpeg(picture, 90), "y.jpg"));
        EXPECT_EQ(DecodePicture(files[1].bytes, "x.png"), picture);
    }
    // The profile is really in the files.
    const TPictureMeta meta = ExportMeta(300);
    const std::vector<uint8_t> png = EncodePng24(picture, meta);
    EXPECT_NE(std::search(png.begin(), png.end(), std::begin("sRGB"), std::end("sRGB") - 1), png.end());
    const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 90, meta);
    const std::string marker = "ICC_PROFILE";
    EXPECT_NE(std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()), jpeg.end());
    const std::vector<uint8_t> tiff = EncodeTiff24(picture, meta);
    const std::vector<uint8_t>& icc = SrgbProfile();
    EXPECT_NE(std::search(tiff.begin(), tiff.end(), icc.begin(), icc.end()), tiff.end());
    EXPECT_LT(icc.size(), 4096u) << "a compact profile";
    // No resolution stated: 0.
    EXPECT_EQ(PictureDpi(EncodePng24(picture)), 0);
    EXPECT_EQ(PictureDpi(EncodeBmp32(picture)), 0);
}

TEST(ColourWriting, TheDocumentKeepsAPicturesResolutionAndWritesItsOwn)
{
    test::TempDir dir;
    const std::string in = dir.File("in.jpg");
    SaveJpeg(in, Colourful(), 95, ExportMeta(150));
    TDocument doc;
    LoadDocumentFile(in, doc);
    EXPECT_EQ(doc.Resolution, 150);
    doc.Resolution = 240;
    const TFlatImageScope flat = PrepareToWrite(doc, TSaveAsType::Png);
    WriteDocumentAs(dir.File("out.png"), doc, TSaveAsType::Png, 90, TGifDepth::Bits24);
    EXPECT_EQ(PictureDpi(ReadWholeFile(dir.File("out.png"))), 240);
    SavePng24(dir.File("none.png"), Colourful());
    TDocument other;
    LoadDocumentFile(dir.File("none.png"), other);
    EXPECT_EQ(other.Resolution, TDocument::kDefaultResolution) << "a picture that states none";
}

} // namespace
} // namespace tessaria
