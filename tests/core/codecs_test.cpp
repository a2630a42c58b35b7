// Picture readers and writers: round trips, every BMP depth, EXIF orientation, icons,
// thumbnails, and damaged or oversized files of every format.
#include "PngUtil.h"
#include "SimdUtil.h"
#include "TestUtil.h"
#include "codecs/Colour.h"
#include "codecs/MetafileProcess.h"
#include "codecs/Picture.h"
#include "codecs/ThumbnailLoader.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Parallel.h"
#include "files/ProjectFile.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
// jpeglib.h needs size_t and FILE declared first.
#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using namespace tessaria;
using tessaria::test::EncodeRgbaPng;
using tessaria::test::WriteBytes;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;
using tessaria::test::TempDir;

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A BMP built byte by byte: `rows` are stored rows (already padded), palette as B G R 0.
std::vector<uint8_t> MakeBmp(int w, int h, int bpp, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             uint32_t compression = 0)
{
    std::vector<uint8_t> v = {'B', 'M'};
    const uint32_t off = 14 + 40 + static_cast<uint32_t>(palette.size());
    Put32(v, off + static_cast<uint32_t>(pixels.size()));
    Put32(v, 0);
    Put32(v, off);
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(w));
    Put32(v, static_cast<uint32_t>(h));
    Put16(v, 1);
    Put16(v, static_cast<uint32_t>(bpp));
    Put32(v, compression);
    Put32(v, static_cast<uint32_t>(pixels.size()));
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, static_cast<uint32_t>(palette.size() / 4));
    Put32(v, 0);
    v.insert(v.end(), palette.begin(), palette.end());
    v.insert(v.end(), pixels.begin(), pixels.end());
    return v;
}

// An uncompressed big-endian ("MM") RGB TIFF, classic or BigTIFF, of w x 1 pixels: written by
// hand because libtiff writes the machine's own byte order.
std::vector<uint8_t> MakeBigEndianTiff(const std::vector<uint8_t>& rgb, int w, bool bigTiff)
{
    std::vector<uint8_t> v;
    auto be = [&v](uint64_t x, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    const int countBytes = bigTiff ? 8 : 4, offsetBytes = bigTiff ? 8 : 4;
    const size_t headerSize = bigTiff ? 16 : 8;
    const size_t entrySize = bigTiff ? 20 : 12;
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {{256, 3, uint32_t(w)}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                   {273, 4, 0 /* pixel offset, below */}, {277, 3, 3}, {278, 3, 1}, {279, 4, uint32_t(rgb.size())}};
    const size_t count = std::size(entries);
    const size_t pixels = headerSize + (bigTiff ? 8 : 2) + count * entrySize + offsetBytes;
    v.insert(v.end(), {'M', 'M'});
    if (bigTiff) {
        be(43, 2);
        be(8, 2);
        be(0, 2);
        be(16, 8);
        be(count, 8);
    } else {
        be(42, 2);
        be(8, 4);
        be(count, 2);
    }
    for (const auto& e : entries) {
        be(e.tag, 2);
        be(e.type, 2);
        be(1, countBytes);
        const uint32_t value = e.tag == 273 ? uint32_t(pixels) : e.value;
        // A value smaller than its field sits at the field's start (left-justified).
        if (e.type == 3) {
            be(value, 2);
            be(0, offsetBytes - 2);
        } else {
            be(value, 4);
            be(0, offsetBytes - 4);
        }
    }
    be(0, offsetBytes); // no next directory
    v.insert(v.end(), rgb.begin(), rgb.end());
    return v;
}

int CountColours(const TBitmap32& b)
{
    std::set<uint32_t> s;
    for (TColor32 p : b.Pixels())
        s.insert(p & 0xFFFFFF);
    return static_cast<int>(s.size());
}

// A picture of flat 8 x 8 blocks, so JPEG keeps each block's colour nearly exactly.
TBitmap32 BlockPicture(int bw, int bh)
{
    TBitmap32 b(bw * 8, bh * 8);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
            b.FillRect(bx * 8, by * 8, bx * 8 + 8, by * 8 + 8,
                       Color32((bx * 97 + by * 31) % 256, (bx * 13 + by * 151) % 256, (bx * 211 + by * 71) % 256));
    return b;
}

bool CloseColour(TColor32 a, TColor32 b, int tol)
{
    for (int sh = 0; sh < 24; sh += 8)
        if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > tol)
            return false;
    return true;
}

std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, int orientation)
{
    // A little-endian TIFF header, one IFD entry 0x0112 SHORT = orientation.
    return test::WithJpegExif(jpeg, {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0,
                           0, 0, 0, 0, 0});
}


// A camera's EXIF block: IFD0 with the orientation, IFD1 pointing at a small JPEG picture.
std::vector<uint8_t> WithExifThumbnail(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& small,
                                       int orientation)
{
    auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
    };
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    put16(tiff, 1); // IFD0: the orientation
    put16(tiff, 0x0112), put16(tiff, 3), put32(tiff, 1), put16(tiff, uint32_t(orientation)), put16(tiff, 0);
    put32(tiff, 26); // IFD1 follows
    put16(tiff, 2);
    put16(tiff, 0x0201), put16(tiff, 4), put32(tiff, 1), put32(tiff, 56); // where the picture starts
    put16(tiff, 0x0202), put16(tiff, 4), put32(tiff, 1), put32(tiff, uint32_t(small.size()));
    put32(tiff, 0);
    tiff.insert(tiff.end(), small.begin(), small.end());
    return test::WithJpegExif(jpeg, tiff);
}
} // namespace

TEST(Bmp, ThirtyTwoBitsRoundTripKeepsAlphaBitForBit)
{
    const TBitmap32 b = MixedAlphaBitmap(37, 11, 5);
    const auto bytes = EncodeBmp32(b);
    ASSERT_EQ(bytes.size(), 54u + 37 * 11 * 4);
    // Bottom-up: the first stored row is the picture's last row, as B G R A.
    EXPECT_EQ(bytes[54], BlueOf(b.Pixel(0, 10)));
    EXPECT_EQ(bytes[57], AlphaOf(b.Pixel(0, 10)));
    EXPECT_EQ(DecodeBmp(bytes, "x.bmp"), b);
}

TEST(Bmp, EveryDepthAndRowOrder)
{
    // 3 x 2 picture: top row red, green, blue; bottom row white, black, grey.
    const TColor32 top[3] = {Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255)};
    const TColor32 bottom[3] = {Color32(255, 255, 255), Color32(0, 0, 0), Color32(128, 128, 128)};
    const std::vector<uint8_t> pal = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0};
    struct Case {
        const char* name;
        int bpp;
        int height; // negative: top-down
        std::vector<uint8_t> palette, pixels;
        uint32_t compression = 0;
    };
    const std::vector<Case> cases = {
        {"8 bit bottom-up", 8, 2, pal, {3, 4, 5, 0, 0, 1, 2, 0}},
        {"8 bit top-down", 8, -2, pal, {0, 1, 2, 0, 3, 4, 5, 0}},
        {"4 bit", 4, 2, pal, {0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}},
        {"24 bit", 24, 2, {}, {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
        {"16 bit 555", 16, 2, {}, {0xFF, 0x7F, 0, 0, 0x10, 0x42, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}},
        {"RLE8", 8, 2, pal, {3, 3, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        const auto bytes = MakeBmp(3, c.height, c.bpp, c.palette, c.pixels, c.compression);
        const TBitmap32 b = DecodeBmp(bytes, c.name);
        ASSERT_EQ(b.Width(), 3) << c.name;
        ASSERT_EQ(b.Height(), 2) << c.name;
        for (int x = 0; x < 3; ++x) {
            if (c.bpp == 16 && x == 2) // 5-bit grey 16 widens to 132, not 128
                continue;
            EXPECT_EQ(b.Pixel(x, 0), top[x]) << c.name << " x " << x;
            // The RLE8 stream codes its bottom row as one run of white.
            const TColor32 expectBottom = c.compression == 1 ? Color32(255, 255, 255) : bottom[x];
            EXPECT_EQ(b.Pixel(x, 1), expectBottom) << c.name << " x " << x;
        }
    }
}

TEST(Bmp, OneBitUsesItsTwoColours)
{
    const std::vector<uint8_t> pal = {0, 0, 0, 0, 255, 255, 255, 0};
    // 10 x 1: bits 1010000011
    const auto bytes = MakeBmp(10, 1, 1, pal, {0xA0, 0xC0, 0, 0});
    const TBitmap32 b = DecodeBmp(bytes, "mono.bmp");
    const int expect[10] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 1};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(b.Pixel(x, 0), expect[x] ? Color32(255, 255, 255) : Color32(0, 0, 0)) << x;
}

TEST(Bmp, UnusualBitMasksDecodeWithoutOverflow)
{
    // Regression: an all-ones 32-bit mask once shifted a 32-bit value by 32.
    const struct {
        const char* name;
        uint32_t r, g, b;
    } cases[] = {{"all ones", 0xFFFFFFFFu, 0x0000FF00u, 0x000000FFu},
                 {"one bit", 0x80000000u, 0x1u, 0x2u},
                 {"gapped", 0x00F0F000u, 0x0000000Fu, 0u}};
    for (const auto& c : cases) {
        std::vector<uint8_t> masks;
        Put32(masks, c.r);
        Put32(masks, c.g);
        Put32(masks, c.b);
        const auto bytes = MakeBmp(2, 1, 32, masks, {0xFF, 0x00, 0x00, 0x80, 0x01, 0x02, 0x03, 0x04}, 3);
        const TBitmap32 b = DecodeBmp(bytes, c.name);
        EXPECT_EQ(b.Width(), 2) << c.name;
    }
}

TEST(Png, RoundTripKeepsEveryRgbValueAndReadsAlpha)
{
    const TBitmap32 b = RandomBitmap(53, 17, 8);
    const TBitmap32 back = DecodePng(EncodePng24(b), "x.png");
    ASSERT_EQ(back.Width(), 53);
    for (int i = 0; i < 53 * 17; ++i)
        ASSERT_EQ(back.Bits()[i], b.Bits()[i] | 0xFF000000u);
    const TBitmap32 alpha = MixedAlphaBitmap(9, 4, 2);
    EXPECT_EQ(DecodePng(EncodeRgbaPng(alpha), "a.png"), alpha) << "PNG alpha is kept";
}

// Pictures of many bands (written in parallel, more of them than are compressed at a time)
// read back exactly, the file does not depend on the number of threads, and a save streams
// the same bytes to the disk.
TEST(Png, BandsJoinIntoOneExactStreamOnAnyNumberOfThreads)
{
    TempDir dir;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 5000}, std::pair{700, 1499}, std::pair{5000, 211},
                        std::pair{400, 9000}}) {
        const TBitmap32 b = RandomBitmap(w, h, static_cast<uint32_t>(w + h), false);
        std::vector<std::vector<uint8_t>> files;
        tessaria::test::WithOneAndAllThreads([&] { files.push_back(EncodePng24(b)); });
        ASSERT_EQ(files[0], files[1]) << w << "x" << h;
        EXPECT_EQ(DecodePng(files[0], "b.png"), b) << w << "x" << h;
        SavePng24(dir.File("b.png"), b);
        EXPECT_EQ(ReadWholeFile(dir.File("b.png")), files[0]) << w << "x" << h;
    }
}

TEST(Tiff, RoundTripKeepsEveryRgbValue)
{
    const TBitmap32 b = RandomBitmap(61, 23, 9);
    const TBitmap32 back = DecodeTiff(EncodeTiff24(b), "x.tif");
    ASSERT_EQ(back.Width(), 61);
    ASSERT_EQ(back.Height(), 23);
    for (int i = 0; i < 61 * 23; ++i)
        ASSERT_EQ(back.Bits()[i], b.Bits()[i] | 0xFF000000u);
}

TEST(Jpeg, SizeGrowsWithQualityAndPictureSurvives)
{
    const TBitmap32 b = RandomBitmap(64, 48, 10, false);
    size_t last = 0;
    for (int q : {1, 20, 70, 100}) {
        const auto bytes = EncodeJpeg(b, q);
        EXPECT_GT(bytes.size(), last) << "quality " << q;
        last = bytes.size();
    }
    const TBitmap32 blocks = BlockPicture(6, 4);
    const TBitmap32 back = DecodeJpeg(EncodeJpeg(blocks, 100), "b.jpg");
    for (int y = 4; y < 32; y += 8)
        for (int x = 4; x < 48; x += 8)
            EXPECT_TRUE(CloseColour(back.Pixel(x, y), blocks.Pixel(x, y), 6)) << x << "," << y;
    EXPECT_EQ(AlphaOf(back.Pixel(0, 0)), 255u);
}

class ExifOrientation : public ::testing::TestWithParam<int> {};

TEST_P(ExifOrientation, EveryOrientationLoadsUpright)
{
    const int o = GetParam();
    const TBitmap32 upright = BlockPicture(4, 2); // 32 x 16
    const int W = upright.Width(), H = upright.Height();
    // The stored picture, from the EXIF definition of where row 0 and column 0 lie.
    const bool swap = o >= 5;
    TBitmap32 stored(swap ? H : W, swap ? W : H);
    for (int y = 0; y < stored.Height(); ++y)
        for (int x = 0; x < stored.Width(); ++x) {
            int ux = x, uy = y;
            switch (o) {
            case 2: ux = W - 1 - x; break;
            case 3: ux = W - 1 - x; uy = H - 1 - y; break;
            case 4: uy = H - 1 - y; break;
            case 5: ux = y; uy = x; break;
            case 6: ux = W - 1 - y; uy = x; break;
            case 7: ux = W - 1 - y; uy = H - 1 - x; break;
            case 8: ux = y; uy = H - 1 - x; break;
            default: break;
            }
            stored.SetPixel(x, y, upright.Pixel(ux, uy));
        }
    const auto bytes = WithExifOrientation(EncodeJpeg(stored, 100), o);
    EXPECT_EQ(JpegExifOrientation(bytes), o);
    const TBitmap32 loaded = DecodeJpeg(bytes, "phone.jpg");
    ASSERT_EQ(loaded.Width(), W);
    ASSERT_EQ(loaded.Height(), H);
    for (int y = 4; y < H; y += 8)
        for (int x = 4; x < W; x += 8)
            EXPECT_TRUE(CloseColour(loaded.Pixel(x, y), upright.Pixel(x, y), 8)) << "block " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(AllEight, ExifOrientation, ::testing::Range(1, 9));

TEST(Gif, ColourCountsFollowTheDepth)
{
    const TBitmap32 photo = RandomBitmap(40, 30, 12, false);
    const struct {
        TGifDepth depth;
        int maxColours;
    } cases[] = {{TGifDepth::Bits1, 2}, {TGifDepth::Bits4, 16}, {TGifDepth::Bits8, 256}, {TGifDepth::Bits24, 256}};
    for (const auto& c : cases) {
        const TBitmap32 back = DecodeGif(EncodeGif(photo, c.depth), "x.gif");
        ASSERT_EQ(back.Width(), 40);
        ASSERT_EQ(back.Height(), 30);
        const int n = CountColours(back);
        EXPECT_LE(n, c.maxColours);
        if (c.maxColours == 2) {
            EXPECT_EQ(n, 2) << "two colours exactly";
        }
    }
    const TBitmap32 solid(20, 10, Color32(10, 200, 30));
    const TBitmap32 back = DecodeGif(EncodeGif(solid, TGifDepth::Bits24), "s.gif");
    EXPECT_EQ(CountColours(back), 1);
    EXPECT_TRUE(CloseColour(back.Pixel(3, 3), Color32(10, 200, 30), 2));
}

TEST(Gif, FewColoursSurviveExactly)
{
    TBitmap32 b(16, 8);
    const TColor32 colours[4] = {Color32(255, 0, 0), Color32(0, 0, 255), Color32(250, 250, 250), Color32(20, 90, 60)};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            b.SetPixel(x, y, colours[(x / 4 + y / 4) % 4]);
    const TBitmap32 back = DecodeGif(EncodeGif(b, TGifDepth::Bits24), "f.gif");
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_EQ(back.Bits()[i], b.Bits()[i]) << i;
}

// A smooth photo-like gradient of far more than 256 colours: the dithered result keeps every
// 8 x 8 block's average colour close to the original (no banding, no colour shift), and a
// large picture of a few colours keeps even a colour that only one pixel has.
TEST(Gif, DitheredPhotosKeepTheirAverageAndRareColoursSurvive)
{
    TBitmap32 photo(256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            photo.SetPixel(x, y, Color32(x, (x + y) / 2, 255 - y));
    const TBitmap32 back = DecodeGif(EncodeGif(photo, TGifDepth::Bits24), "g.gif");
    EXPECT_LE(CountColours(back), 256);
    int worst = 0;
    double total = 0;
    for (int by = 0; by < 192; by += 8)
        for (int bx = 0; bx < 256; bx += 8) {
            int sum[2][3] = {};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        sum[0][c] += int((photo.Pixel(x, y) >> (8 * c)) & 0xFF);
                        sum[1][c] += int((back.Pixel(x, y) >> (8 * c)) & 0xFF);
                    }
            for (int c = 0; c < 3; ++c) {
                const int e = std::abs(sum[0][c] - sum[1][c]);
                worst = std::max(worst, e);
                total += e;
            }
        }
    // Sums over 64 pixels: the worst block (at a corner of the colour range, which the palette
    // cannot quite reach) off by at most 12 levels on average, all blocks by less than one.
    EXPECT_LE(worst, 12 * 64);
    EXPECT_LT(total / (24 * 32 * 3) / 64, 1.0);
    TBitmap32 few(1500, 1200, Color32(200, 10, 10));
    few.FillRect(0, 0, 700, 1200, Color32(10, 10, 200));
    few.SetPixel(1234, 987, Color32(1, 2, 3));
    const TBitmap32 kept = DecodeGif(EncodeGif(few, TGifDepth::Bits24), "k.gif");
    EXPECT_EQ(kept.Pixel(1234, 987), Color32(1, 2, 3));
    EXPECT_EQ(kept.Pixel(0, 0), Color32(10, 10, 200));
    EXPECT_EQ(kept.Pixel(1499, 0), Color32(200, 10, 10));
}

// A grainy photo whose colours fill a large part of the colour cube, the hard case for 256
// colours: seen from a little away (4 x 4 pixels averaged), the GIF stays close to it.
// The dithering runs a ring of rows ahead of the writer: in a picture of 601 rows (two rings
// and more, not a whole number of them) each row of the file is its own row's, not one a ring
// away or the next. Each row is a colour of its own (its green 37 levels from its neighbours'),
// far from the rows beside it and 256 above and below.
TEST(Gif, EachRowOfADitheredPictureIsItsOwn)
{
    const int w = 97, h = 601;
    tessaria::TBitmap32 picture(w, h);
    uint32_t v = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            const uint32_t grain = (v >> 16) & 7;
            picture.SetPixel(x, y, tessaria::Color32((y * 255 / (h - 1)) ^ grain, ((y * 37) & 255) ^ grain, (x * 2) ^ grain));
        }
    const tessaria::TBitmap32 back = tessaria::DecodeGif(tessaria::EncodeGif(picture, tessaria::TGifDepth::Bits8), "rows.gif");
    ASSERT_EQ(back.Width(), w);
    ASSERT_EQ(back.Height(), h);
    auto rowDistance = [&](int fileRow, int sourceRow) {
        long d = 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t a = back.Pixel(x, fileRow), b = picture.Pixel(x, sourceRow);
            for (int shift : {0, 8, 16})
                d += std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
        }
        return d;
    };
    for (int y = 0; y < h; ++y)
        for (int other : {y - 256, y - 1, y + 1, y + 256}) {
            if (other >= 0 && other < h) {
                EXPECT_LT(rowDistance(y, y), rowDistance(y, other)) << "row " << y << " against row " << other;
            }
        }
}

TEST(Gif, GrainyPhotoStaysCloseWhenSeenFromAWay)
{
    const int w = 900, h = 600;
    TBitmap32 photo(w, h);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            auto c = [](double v) { return std::clamp(static_cast<int>(v), 0, 255); };
            photo.SetPixel(x, y, Color32(c(128 + 100 * std::sin(x * 0.009) + n), c(128 + 100 * std::sin(y * 0.02 + x * 0.003) + n),
                                         c(128 + 90 * std::cos((x + y) * 0.006) + n)));
        }
    const TBitmap32 back = DecodeGif(EncodeGif(photo, TGifDepth::Bits24), "p.gif");
    double sum = 0;
    long count = 0;
    for (int by = 0; by + 4 <= h; by += 4)
        for (int bx = 0; bx + 4 <= w; bx += 4)
            for (int shift = 0; shift <= 16; shift += 8) {
                int d = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x)
                        d += int((photo.Pixel(x, y) >> shift) & 0xFF) - int((back.Pixel(x, y) >> shift) & 0xFF);
                sum += (d / 16.0) * (d / 16.0);
                ++count;
            }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (sum / count));
    EXPECT_GE(psnr, 42.0); // 39.5 with the palette of a faster setting and no posterization
}

TEST(Ico, LargestImageWinsAndTheAndMaskMakesTransparency)
{
    // One 2 x 2 24-bit DIB entry with an AND mask, and one 4 x 4 PNG entry.
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, 2);
    Put32(dib, 4); // doubled height
    Put16(dib, 1);
    Put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        Put32(dib, 0);
    // bottom row: blue, blue; top row: red, red (rows padded to 8 bytes)
    const uint8_t px[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    dib.insert(dib.end(), px, px + 16);
    const uint8_t mask[8] = {0x40, 0, 0, 0, 0x00, 0, 0, 0}; // bottom row, second pixel transparent
    dib.insert(dib.end(), mask, mask + 8);
    const TBitmap32 big(4, 4, Color32(1, 2, 3));
    const auto png = EncodeRgbaPng(big);

    auto makeIco = [&](bool withPng) {
        std::vector<uint8_t> ico;
        Put16(ico, 0);
        Put16(ico, 1);
        Put16(ico, withPng ? 2 : 1);
        const uint32_t first = 6 + (withPng ? 32 : 16);
        ico.insert(ico.end(), {2, 2, 0, 0});
        Put16(ico, 1);
        Put16(ico, 24);
        Put32(ico, static_cast<uint32_t>(dib.size()));
        Put32(ico, first);
        if (withPng) {
            ico.insert(ico.end(), {4, 4, 0, 0});
            Put16(ico, 1);
            Put16(ico, 32);
            Put32(ico, static_cast<uint32_t>(png.size()));
            Put32(ico, first + static_cast<uint32_t>(dib.size()));
        }
        ico.insert(ico.end(), dib.begin(), dib.end());
        if (withPng)
            ico.insert(ico.end(), png.begin(), png.end());
        return ico;
    };
    EXPECT_EQ(DecodeIco(makeIco(true), "i.ico"), big);
    const TBitmap32 small = DecodeIco(makeIco(false), "i.ico");
    ASSERT_EQ(small.Width(), 2);
    EXPECT_EQ(small.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(small.Pixel(0, 1), Color32(0, 0, 255));
    EXPECT_EQ(AlphaOf(small.Pixel(1, 1)), 0u);
    EXPECT_EQ(AlphaOf(small.Pixel(1, 0)), 255u);
}

TEST(Loader, PicksTheDecoderByContentNotByName)
{
    TempDir dir;
    const TBitmap32 b = RandomBitmap(8, 6, 3, false);
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        TPictureFormat format;
    } cases[] = {
        {"really-a-png.jpg", EncodePng24(b), TPictureFormat::Png},
        {"a.bmp", EncodeBmp32(b), TPictureFormat::Bmp},
        {"noext", EncodeTiff24(b), TPictureFormat::Tiff},
        {"b.gif", EncodeGif(b, TGifDepth::Bits8), TPictureFormat::Gif},
        {"c.JPG", EncodeJpeg(b, 90), TPictureFormat::Jpeg},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectPictureFormat(c.bytes), c.format) << c.file;
        WriteBytes(dir.File(c.file), c.bytes);
        const TBitmap32 loaded = LoadPicture(dir.File(c.file));
        EXPECT_EQ(loaded.Width(), 8) << c.file;
        EXPECT_EQ(loaded.Height(), 6) << c.file;
    }
    const uint8_t emf[44] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 'E', 'M', 'F'};
    EXPECT_EQ(DetectPictureFormat(emf), TPictureFormat::Emf);
    const uint8_t wmf[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    EXPECT_EQ(DetectPictureFormat(wmf), TPictureFormat::Wmf);
    // TIFF in both byte orders, classic and BigTIFF, recognised by content.
    const uint8_t tiffHeads[][4] = {{'I', 'I', 42, 0}, {'I', 'I', 43, 0}, {'M', 'M', 0, 42}, {'M', 'M', 0, 43}};
    for (const auto& h : tiffHeads)
        EXPECT_EQ(DetectPictureFormat(h), TPictureFormat::Tiff) << h[0] << int(h[2] | h[3]);
    const uint8_t notTiff[4] = {'M', 'M', 42, 0};
    EXPECT_EQ(DetectPictureFormat(notTiff), TPictureFormat::Unknown);
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 0, 255};
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "BigTIFF" : "classic");
        const auto mm = MakeBigEndianTiff(rgb, 2, big);
        EXPECT_EQ(DetectPictureFormat(mm), TPictureFormat::Tiff);
        WriteBytes(dir.File("mm.dat"), mm);
        const TBitmap32 loaded = LoadPicture(dir.File("mm.dat"));
        ASSERT_EQ(loaded.Width(), 2);
        EXPECT_EQ(loaded.Pixel(0, 0), Color32(255, 0, 0));
        EXPECT_EQ(loaded.Pixel(1, 0), Color32(0, 0, 255));
    }
}

TEST(Loader, MetafilesNeedARegisteredDecoder)
{
    // The smallest sound WMF: the standard header (type 1, nine words, version 3) and the
    // end record.
    const std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    SetMetafileDecoder(nullptr);
    try {
        DecodePicture(wmf, "clip.wmf");
        FAIL() << "no decoder: must be refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("clip.wmf"), std::string::npos);
    }
    SetMetafileDecoder([](std::span<const uint8_t>, TPictureFormat f) {
        return TBitmap32(f == TPictureFormat::Wmf ? 3 : 5, 2, 0xFF000000u);
    });
    EXPECT_EQ(DecodePicture(wmf, "clip.wmf").Width(), 3);
    SetMetafileDecoder(nullptr);
}

TEST(Loader, MetafileStructureIsCheckedBeforeRendering)
{
    // EMF: the 88-byte header record and the end record.
    std::vector<uint8_t> emf;
    Put32(emf, 1);
    Put32(emf, 88);
    for (int i = 0; i < 8; ++i)
        Put32(emf, 0);
    Put32(emf, 0x464D4520u); // " EMF"
    Put32(emf, 0x10000u);
    Put32(emf, 108);
    Put32(emf, 2);
    while (emf.size() < 88)
        emf.push_back(0);
    auto withRecord = [](std::vector<uint8_t> v, uint32_t type, uint32_t size, size_t payload) {
        Put32(v, type);
        Put32(v, size);
        v.insert(v.end(), payload, 0);
        return v;
    };
    const auto goodEmf = withRecord(emf, 14, 20, 12);
    const std::vector<uint8_t> wmfHead = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    auto wmfWith = [&](std::vector<uint8_t> records) {
        std::vector<uint8_t> v = wmfHead;
        v.insert(v.end(), records.begin(), records.end());
        return v;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        TPictureFormat format;
        const char* problem; // empty: sound
    } cases[] = {
        {"sound EMF", goodEmf, TPictureFormat::Emf, ""},
        {"EMF without its end record", emf, TPictureFormat::Emf, "no end record"},
        {"EMF record of size 0", withRecord(emf, 14, 0, 12), TPictureFormat::Emf, "damaged size"},
        {"EMF record past the end", withRecord(emf, 14, 4000, 12), TPictureFormat::Emf, "damaged size"},
        {"EMF record size not a multiple of 4", withRecord(emf, 14, 18, 12), TPictureFormat::Emf, "damaged size"},
        {"EMF header claiming more than the file", [&] { auto v = goodEmf; v[4] = 200; return v; }(),
         TPictureFormat::Emf, "header is damaged"},
        {"EMF shorter than its header", std::vector<uint8_t>(emf.begin(), emf.begin() + 60), TPictureFormat::Emf,
         "header is damaged"},
        {"sound WMF", wmfWith({3, 0, 0, 0, 0, 0}), TPictureFormat::Wmf, ""},
        {"WMF record of size 0", wmfWith({0, 0, 0, 0, 0, 0}), TPictureFormat::Wmf, "damaged size"},
        {"WMF record past the end", wmfWith({0xFF, 0xFF, 0, 0, 0, 0}), TPictureFormat::Wmf, "damaged size"},
        {"WMF without its end record", wmfWith({4, 0, 0, 0, 0x1E, 0, 0, 0}), TPictureFormat::Wmf, "no end record"},
        {"empty WMF", {}, TPictureFormat::Wmf, "header is damaged"},
        {"three bytes of EMF", {1, 0, 0}, TPictureFormat::Emf, "header is damaged"},
        {"WMF with a bad header size", std::vector<uint8_t>{1, 0, 7, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0},
         TPictureFormat::Wmf, "header is damaged"},
    };
    for (const auto& c : cases) {
        const std::string problem = CheckMetafileStructure(c.bytes, c.format);
        if (*c.problem == 0)
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    }
    // A refused file never reaches the renderer.
    int rendered = 0;
    SetMetafileDecoder([&rendered](std::span<const uint8_t>, TPictureFormat) {
        ++rendered;
        return TBitmap32(2, 2, 0xFF000000u);
    });
    EXPECT_THROW(DecodePicture(cases[3].bytes, "bad.emf"), Error);
    EXPECT_EQ(rendered, 0);
    EXPECT_EQ(DecodePicture(goodEmf, "good.emf").Width(), 2);
    EXPECT_EQ(rendered, 1);
    SetMetafileDecoder(nullptr);
}

TEST(Loader, MissingFileNamesTheFile)
{
    try {
        LoadPicture("/nonexistent/folder/photo.jpg");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/photo.jpg"), std::string::npos);
    }
}

TEST(Thumbnail, JpegIsScaledToFitTheBox)
{
    TempDir dir;
    const TBitmap32 b = BlockPicture(50, 30); // 400 x 240
    WriteBytes(dir.File("p.jpg"), EncodeJpeg(b, 95));
    const TBitmap32 t = LoadThumbnail(dir.File("p.jpg"), 100, 100);
    EXPECT_EQ(t.Width(), 100);
    EXPECT_EQ(t.Height(), 60);
    WriteBytes(dir.File("p.png"), EncodePng24(b));
    const TBitmap32 p = LoadThumbnail(dir.File("p.png"), 120, 40);
    EXPECT_EQ(p.Width(), 67);
    EXPECT_EQ(p.Height(), 40);
    WriteBytes(dir.File("s.png"), EncodePng24(TBitmap32(10, 5, Color32(1, 1, 1))));
    EXPECT_EQ(LoadThumbnail(dir.File("s.png"), 100, 100).Width(), 10) << "never enlarged";
}

// A camera's own small picture in the EXIF data is used for a thumbnail when it shows the whole
// photo at least at the size wanted (turned as the photo is); otherwise the photo is decoded.
TEST(Thumbnail, TheCamerasOwnSmallPictureServesWhenItIsGoodEnough)
{
    TempDir dir;
    const std::vector<uint8_t> photo = EncodeJpeg(TBitmap32(640, 480, Color32(0, 0, 255)), 90); // blue
    TBitmap32 half(160, 120, Color32(255, 0, 0)); // red left half, green right half
    half.FillRect(80, 0, 160, 120, Color32(0, 255, 0));
    const std::vector<uint8_t> small = EncodeJpeg(half, 95);
    auto isRed = [](TColor32 c) { return RedOf(c) > 200 && GreenOf(c) < 60 && BlueOf(c) < 60; };
    auto isBlue = [](TColor32 c) { return BlueOf(c) > 200 && RedOf(c) < 60; };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int box;
        bool fromSmall;
    };
    std::vector<uint8_t> damaged = small;
    std::fill(damaged.begin() + 200, damaged.end() - 2, uint8_t(0x5A));
    const Case cases[] = {
        {"small enough box", WithExifThumbnail(photo, small, 1), 120, true},
        {"exactly the small picture's size", WithExifThumbnail(photo, small, 1), 160, true},
        {"a box larger than the small picture", WithExifThumbnail(photo, small, 1), 200, false},
        {"another shape (cropped since)", WithExifThumbnail(photo, EncodeJpeg(TBitmap32(160, 100, Color32(255, 0, 0)), 95), 1), 100, false},
        {"a damaged small picture", WithExifThumbnail(photo, damaged, 1), 100, false},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("c.jpg"), c.file);
        const TBitmap32 t = LoadThumbnail(dir.File("c.jpg"), c.box, c.box);
        ASSERT_EQ(t.Width(), std::min(c.box, 640)) << c.what;
        EXPECT_EQ(isRed(t.Pixel(2, t.Height() / 2)), c.fromSmall) << c.what;
        EXPECT_EQ(isBlue(t.Pixel(2, t.Height() / 2)), !c.fromSmall) << c.what;
    }
    // Turned clockwise by the orientation: the left (red) half ends up on top.
    WriteBytes(dir.File("r.jpg"), WithExifThumbnail(photo, small, 6));
    const TBitmap32 t = LoadThumbnail(dir.File("r.jpg"), 120, 120);
    ASSERT_EQ(t.Width(), 90);
    ASSERT_EQ(t.Height(), 120);
    EXPECT_TRUE(isRed(t.Pixel(45, 10)));
    EXPECT_TRUE(GreenOf(t.Pixel(45, 110)) > 200 && RedOf(t.Pixel(45, 110)) < 60);
    EXPECT_EQ(JpegExifThumbnail(WithExifOrientation(photo, 6)), std::vector<uint8_t>()) << "no small picture";
}

// Worker threads deliver every picture once, in list order, each exactly the thumbnail the
// one-at-a-time loader makes; a damaged file and a missing one are delivered as errors.
TEST(Thumbnail, WorkerThreadsDeliverInOrderWhatTheLoaderMakes)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) {
        const std::string name = dir.File("p" + std::to_string(i) + (i % 3 == 1 ? ".png" : ".jpg"));
        const TBitmap32 b = BlockPicture(30 + 7 * i, 20 + 3 * i);
        WriteBytes(name, i % 3 == 1 ? EncodePng24(b) : EncodeJpeg(b, 80));
        paths.push_back(name);
    }
    WriteBytes(dir.File("broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    paths.insert(paths.begin() + 4, dir.File("broken.jpg"));
    paths.push_back(dir.File("missing.jpg"));
    std::vector<int> order;
    std::vector<TBitmap32> got;
    std::vector<std::string> errors;
    {
        TThumbnailLoader loader(paths, 64, 48, [&](int index, TBitmap32 t, const std::string& error) {
            order.push_back(index);
            got.push_back(std::move(t));
            errors.push_back(error);
        }, 3);
        loader.Wait();
    }
    ASSERT_EQ(order.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(order[i], static_cast<int>(i));
        if (i == 4 || i + 1 == paths.size()) {
            EXPECT_TRUE(got[i].Empty());
            EXPECT_FALSE(errors[i].empty()) << i;
        } else {
            EXPECT_TRUE(errors[i].empty()) << errors[i];
            EXPECT_EQ(got[i], LoadThumbnail(paths[i], 64, 48)) << paths[i];
        }
    }
}

TEST(Thumbnail, DestroyingTheLoaderEarlyStopsCleanly)
{
    TempDir dir;
    WriteBytes(dir.File("p.jpg"), EncodeJpeg(BlockPicture(200, 150), 90));
    const std::vector<std::string> paths(40, dir.File("p.jpg"));
    std::atomic<int> delivered{0};
    {
        TThumbnailLoader loader(paths, 32, 32, [&](int, TBitmap32, const std::string&) { ++delivered; }, 2);
    } // gone at once: whatever was delivered, nothing comes after
    const int seen = delivered.load();
    EXPECT_LE(seen, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(delivered.load(), seen);
}

// Damaged and oversized files: each must fail with an Error, never crash or allocate wildly.
TEST(BadInput, EveryDecoderRefusesDamagedFiles)
{
    const TBitmap32 b = RandomBitmap(24, 16, 4, false);
    struct Format {
        const char* name;
        std::vector<uint8_t> good;
    };
    std::vector<Format> formats = {{"bmp", EncodeBmp32(b)},           {"png", EncodePng24(b)},
                                   {"jpg", EncodeJpeg(b, 80)},        {"gif", EncodeGif(b, TGifDepth::Bits8)},
                                   {"tif", EncodeTiff24(b)},          {"ico", {}}};
    // An icon wrapping the BMP's DIB.
    {
        auto& ico = formats.back().good;
        const auto& bmp = formats[0].good;
        Put16(ico, 0);
        Put16(ico, 1);
        Put16(ico, 1);
        ico.insert(ico.end(), {24, 16, 0, 0});
        Put16(ico, 1);
        Put16(ico, 32);
        std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
        dib[8] = 32; // doubled height
        Put32(ico, static_cast<uint32_t>(dib.size()));
        Put32(ico, 22);
        ico.insert(ico.end(), dib.begin(), dib.end());
    }
    for (const auto& f : formats) {
        ASSERT_NO_THROW(DecodePicture(f.good, f.name)) << f.name;
        for (size_t cut : {size_t(0), size_t(3), size_t(10), f.good.size() / 3, f.good.size() / 2, f.good.size() - 20}) {
            std::vector<uint8_t> t(f.good.begin(), f.good.begin() + static_cast<long>(cut));
            EXPECT_THROW(DecodePicture(t, f.name), Error) << f.name << " cut at " << cut;
        }
        // Random damage: either decodes to something sane or throws Error.
        std::mt19937 rng(99);
        for (int i = 0; i < 200; ++i) {
            std::vector<uint8_t> d = f.good;
            for (int k = 0; k < 4; ++k)
                d[rng() % d.size()] = static_cast<uint8_t>(rng());
            try {
                const TBitmap32 r = DecodePicture(d, f.name);
                EXPECT_LE(r.Width(), kMaxPictureSide);
            } catch (const Error&) {
            }
        }
    }
}

TEST(BadInput, OversizedAndInconsistentHeadersAreRefused)
{
    // BMP claiming 33000 x 10 and a BMP claiming far more pixels than it holds.
    auto wide = MakeBmp(33000, 10, 24, {}, std::vector<uint8_t>(64, 0));
    auto greedy = MakeBmp(4000, 4000, 32, {}, std::vector<uint8_t>(64, 0));
    // PNG header patched to 40000 x 2 with its CRC made right again, so the size is what refuses
    // it; the same with the CRC left wrong is refused as damaged.
    auto png = EncodePng24(TBitmap32(2, 2, 0xFF000000u));
    png[16] = 0;
    png[17] = 0;
    png[18] = 0x9C;
    png[19] = 0x40;
    auto badCrc = png;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    // JPEG frame header patched to 60000 wide.
    auto jpg = EncodeJpeg(TBitmap32(8, 8, 0xFF000000u), 50);
    for (size_t i = 2; i + 8 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 7] = 0xEA;
            jpg[i + 8] = 0x60;
            break;
        }
    // GIF logical screen 65535 x 65535.
    auto gif = EncodeGif(TBitmap32(4, 4, 0xFF000000u), TGifDepth::Bits8);
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
    // ICO whose only entry points past the end.
    std::vector<uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    ico.insert(ico.end(), {16, 16, 0, 0});
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, 1000);
    Put32(ico, 22);
    // A valid PNG higher than the limit, and a BMP whose info header has an unknown size.
    const auto tall = EncodePng24(TBitmap32(1, 40000, 0xFF102030u));
    auto oddHeader = MakeBmp(2, 2, 32, {}, std::vector<uint8_t>(16, 0));
    oddHeader[14] = 125;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* words; // what the message must say besides the file's name
    } cases[] = {{"wide.bmp", wide, "33000 x 10 pixels"},
                 {"greedy.bmp", greedy, "less pixel data than its header claims"},
                 {"huge.png", png, "40000 x 2 pixels"},
                 {"crc.png", badCrc, "the PNG data is damaged (IHDR: CRC error)"},
                 {"tall.png", tall, "1 x 40000 pixels"},
                 {"wide.jpg", jpg, "60000 x 8 pixels"},
                 {"screen.gif", gif, "65535 x 65535 pixels"},
                 {"past-end.ico", ico, "lies outside the file"},
                 {"header125.bmp", oddHeader, "unknown size (125)"}};
    for (const auto& c : cases) {
        try {
            DecodePicture(c.bytes, c.name);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("Cannot read the picture " + std::string(c.name), 0), 0u) << m;
            EXPECT_NE(m.find(c.words), std::string::npos) << m;
        }
    }
}

namespace {

// A progressive JPEG of w x h grey-ish pixels written by libjpeg's standard scan script.
std::vector<uint8_t> EncodeProgressiveJpeg(int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x)
            row[static_cast<size_t>(x)] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// The JPEG with its frame header's size patched (SOF0 or SOF2).
std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> j, int w, int h)
{
    for (size_t i = 2; i + 8 < j.size(); ++i)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
            j[i + 5] = uint8_t(h >> 8);
            j[i + 6] = uint8_t(h);
            j[i + 7] = uint8_t(w >> 8);
            j[i + 8] = uint8_t(w);
            break;
        }
    return j;
}

// The last scan of a JPEG repeated until the file has `scans` scans in all.
std::vector<uint8_t> WithRepeatedScans(const std::vector<uint8_t>& j, int scans)
{
    size_t last = 0;
    int count = 0;
    for (size_t i = 0; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xDA) {
            last = i;
            ++count;
        }
    const std::vector<uint8_t> scan(j.begin() + static_cast<long>(last), j.end() - 2); // up to EOI
    std::vector<uint8_t> out(j.begin(), j.end() - 2);
    for (int k = count; k < scans; ++k)
        out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// A GIF whose screen and frame are patched to w x h, keeping its few bytes of pixel data.
std::vector<uint8_t> WithGifSize(std::vector<uint8_t> g, int w, int h)
{
    g[6] = uint8_t(w);
    g[7] = uint8_t(w >> 8);
    g[8] = uint8_t(h);
    g[9] = uint8_t(h >> 8);
    for (size_t i = 13 + (g[10] & 0x80 ? 3u << ((g[10] & 7) + 1) : 0u); i + 9 < g.size(); ++i)
        if (g[i] == 0x2C) { // the image descriptor
            g[i + 5] = uint8_t(w);
            g[i + 6] = uint8_t(w >> 8);
            g[i + 7] = uint8_t(h);
            g[i + 8] = uint8_t(h >> 8);
            break;
        }
    return g;
}

} // namespace

TEST(BadInput, HostileFilesAreRefusedBeforeTheWork)
{
    const auto progressive = EncodeProgressiveJpeg(64, 48);
    ASSERT_NO_THROW(DecodeJpeg(progressive, "progressive.jpg"));
    // A TIFF claiming 16384 x 16384 deflated pixels in a hundred bytes.
    std::vector<uint8_t> tiff = MakeBigEndianTiff(std::vector<uint8_t>(100, 0), 2, false);
    auto patchTiff = [&tiff](uint16_t tag, uint32_t value) {
        for (size_t at = 10; at + 12 <= tiff.size(); at += 12)
            if (((tiff[at] << 8) | tiff[at + 1]) == tag) {
                tiff[at + 8] = uint8_t(value >> 8);
                tiff[at + 9] = uint8_t(value);
                return;
            }
    };
    patchTiff(256, 16384);
    patchTiff(257, 16384);
    patchTiff(259, 8); // deflate
    patchTiff(278, 16384);
    std::vector<uint8_t> project;
    {
        TDocument doc;
        doc.Canvas.SetSize(4, 4, 0xFFFFFFFFu);
        TBitmapLayer* l = doc.AddBitmapLayer();
        l->Bitmap.SetSize(3, 2, 0xFF102030u);
        project = EncodeProject(doc);
    }
    auto rleStream = project;
    rleStream[28] = 8; // 8 bits per pixel
    rleStream[30] = 1; // BI_RLE8
    auto wideStream = project;
    wideStream[19] = 0x7D; // 32000 + 3 pixels wide, the bytes of a 3 x 2 picture
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* words;
        bool asProject;
    } cases[] = {
        {"scans.jpg", WithRepeatedScans(progressive, 500), "more than 100 scans", false},
        {"huge-progressive.jpg", WithJpegSize(progressive, 16384, 16384), "truncated", false},
        {"huge-baseline.jpg", WithJpegSize(EncodeJpeg(RandomBitmap(16, 16, 3), 80), 16384, 16384), "truncated", false},
        {"cut.jpg", std::vector<uint8_t>(progressive.begin(), progressive.begin() + static_cast<long>(progressive.size()) - 40),
         "damaged", false},
        {"huge.gif", WithGifSize(EncodeGif(TBitmap32(4, 4, 0xFF000000u), TGifDepth::Bits8), 16384, 16384), "truncated",
         false},
        {"screen.gif", [] {
             auto g = EncodeGif(TBitmap32(4, 4, 0xFF000000u), TGifDepth::Bits8);
             g[6] = g[8] = 0x00;
             g[7] = g[9] = 0x40; // a 16384 x 16384 screen round a 4 x 4 frame
             return g;
         }(), "truncated", false},
        {"huge.tif", tiff, "less pixel data than its header claims", false},
        {"counts.tif", [&] {
             // The strip claims 2 GB that the file does not have.
             auto t = tiff;
             for (size_t at = 10; at + 12 <= t.size(); at += 12)
                 if (((t[at] << 8) | t[at + 1]) == 279)
                     t[at + 8] = 0x7F, t[at + 9] = t[at + 10] = t[at + 11] = 0xFF;
             return t;
         }(), "less pixel data than its header claims", false},
        {"comment.gif", [] {
             // A 1,000-byte comment, then an 8000 x 8000 frame with a few bytes of data: the
             // file's length allows the screen, the bytes after the comment do not allow the frame.
             std::vector<uint8_t> g{'G', 'I', 'F', '8', '9', 'a', 0x40, 0x1F, 0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
             g.insert(g.end(), {0x21, 0xFE});
             for (int b = 0; b < 4; ++b) {
                 g.push_back(249);
                 g.insert(g.end(), 249, uint8_t('c'));
             }
             g.push_back(0);
             g.insert(g.end(), {0x2C, 0, 0, 0, 0, 0x40, 0x1F, 0x40, 0x1F, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
             return g;
         }(), "too short for a picture of 8000 x 8000", false},
        {"rle-stream.tsa", rleStream, "not an uncompressed 32-bit bitmap", true},
        {"wide-stream.tsa", wideStream, "not an uncompressed 32-bit bitmap", true},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            if (c.asProject) {
                TDocument doc;
                ReadProject(c.bytes, c.name, doc);
            } else {
                DecodePicture(c.bytes, c.name);
            }
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // Not a timing test: a refusal that decoded the claimed picture first would take
        // minutes here, so this only tells which case went wrong.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    }
    // A scan repeated once is a warning; the first warning ends the decode.
    EXPECT_THROW(DecodeJpeg(WithRepeatedScans(progressive, 11), "eleven.jpg"), Error);
    // An empty GIF and an empty file of any name fail cleanly.
    EXPECT_THROW(DecodeGif({}, "empty.gif"), Error);
    EXPECT_THROW(DecodePicture({}, "empty.jpg"), Error);
}

TEST(BadInput, OnlyRegularFilesOfASaneSizeAreRead)
{
    TempDir dir;
    // A FIFO never blocks the reader; it is refused.
    const std::string fifo = dir.File("pipe.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (auto read : {+[](const std::string& p) { LoadPicture(p); }, +[](const std::string& p) { ReadWholeFile(p); },
                      +[](const std::string& p) { TMappedFile f(p); }}) {
        try {
            read(fifo);
            ADD_FAILURE() << "a FIFO was read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
    }
    // A folder named like a picture.
    std::filesystem::create_directory(dir.File("folder.png"));
    EXPECT_THROW(LoadPicture(dir.File("folder.png")), Error);
    // A (sparse) file larger than any picture's encoding is refused before it is read.
    const std::string big = dir.File("big.jpg");
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxPictureFileBytes + 1)), 0);
        close(fd);
    }
    try {
        LoadPicture(big);
        ADD_FAILURE() << "an oversized file was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_THROW(LoadThumbnail(big, 100, 100), Error);
}

TEST(SafeWrite, FailedWriteLeavesTheEarlierFileIntact)
{
    TempDir dir;
    const std::string path = dir.File("collage.png");
    SavePng24(path, RandomBitmap(5, 5, 1));
    const auto before = ReadWholeFile(path);
    EXPECT_THROW(SavePng24(path, TBitmap32()), Error) << "an empty picture cannot be written";
    EXPECT_EQ(ReadWholeFile(path), before);
    // A target that is a folder: the rename fails, the temporary file is cleaned away.
    std::filesystem::create_directory(dir.File("folder.jpg"));
    EXPECT_THROW(SaveJpeg(dir.File("folder.jpg"), RandomBitmap(5, 5, 1), 70), Error);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "only collage.png remains";
    EXPECT_THROW(SaveBmp32("/nonexistent-folder/x.bmp", RandomBitmap(2, 2, 1)), Error);
}

TEST(SafeWrite, LinksReadOnlyFilesLongNamesAndInterruptedSaves)
{
    TempDir dir;
    const std::vector<uint8_t> oldBytes = {1, 2, 3}, newBytes = {4, 5, 6, 7};
    // Through a symbolic link: the file it names takes the bytes, the link stays a link.
    WriteFileAtomically(dir.File("real.tsa"), oldBytes);
    std::filesystem::create_directory(dir.File("links"));
    std::filesystem::create_symlink("../real.tsa", dir.File("links/link.tsa"));
    WriteFileAtomically(dir.File("links/link.tsa"), newBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("links/link.tsa")));
    EXPECT_EQ(ReadWholeFile(dir.File("real.tsa")), newBytes);
    // A read-only file is refused (even for the superuser) and stays as it was.
    WriteFileAtomically(dir.File("locked.png"), oldBytes);
    chmod(dir.File("locked.png").c_str(), 0444);
    try {
        WriteFileAtomically(dir.File("locked.png"), newBytes);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("the file is read-only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(dir.File("locked.png")), oldBytes);
    // Names of up to 255 bytes: the temporary name does not grow with the target's.
    for (const size_t length : {248u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".tsa";
        EXPECT_NO_THROW(WriteFileAtomically(dir.File(name), newBytes)) << length;
        EXPECT_EQ(ReadWholeFile(dir.File(name)), newBytes);
    }
    // A save killed half-way leaves the old file and nothing else.
    WriteFileAtomically(dir.File("victim.tsa"), oldBytes);
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.insert(e.path().filename().string());
        return names;
    };
    const auto before = listing();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileWriter w(dir.File("victim.tsa"));
        const std::vector<uint8_t> chunk(1 << 20, 9);
        for (int i = 0; i < 4; ++i)
            w.Write(chunk);
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(listing(), before) << "no temporary file is left";
    EXPECT_EQ(ReadWholeFile(dir.File("victim.tsa")), oldBytes);
}

// A save killed between naming its temporary file and the rename leaves ".tessaria-XXXXXX"
// behind; the next save into that folder removes such leftovers when they are a minute old
// and no process holds them open, and nothing else.
TEST(SafeWrite, TheNextSaveRemovesStaleTemporariesOfOurs)
{
    const test::TempDir dir;
    const std::vector<uint8_t> bytes{1, 2, 3};
    const auto make = [&](const std::string& name, int ageSeconds) {
        WriteFileAtomically(dir.File(name), bytes);
        const timespec old{time(nullptr) - ageSeconds, 0};
        const timespec times[2] = {old, old};
        utimensat(AT_FDCWD, dir.File(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    const struct {
        const char* name;
        int age;
        bool goes;
    } cases[] = {
        {".tessaria-a1B2c3", 3600, true},
        {".tessaria-000000", 3600, true},
        {".tessaria-fresh1", 0, false},     // may be a save under way
        {".tessaria-abc12", 3600, false},   // five characters: not our pattern
        {".tessaria-abc1234", 3600, false}, // seven
        {".tessaria-ab.123", 3600, false},
        {"tessaria-abcdef", 3600, false},
        {"photo.jpg", 3600, false},
    };
    for (const auto& c : cases)
        make(c.name, c.age);
    make(".tessaria-held00", 3600);
    const int held = open(dir.File(".tessaria-held00").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    std::filesystem::create_directory(dir.Path() / ".tessaria-folder");
    symlink("photo.jpg", dir.File(".tessaria-link00").c_str());
    EXPECT_EQ(RemoveStaleTemporaries(dir.Path().string(), 7200), 0) << "nothing is two hours old";
    WriteFileAtomically(dir.File("next.tsa"), bytes); // the next save, with the default minute
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.goes) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir.File(".tessaria-held00"))) << "held open by this process";
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / ".tessaria-folder"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / ".tessaria-link00"));
    close(held);
}

// The file is on the disk before it takes the target's name, and the folder after.
// A settings file saved at every exit is written only when its content changes: nothing is
// committed (no flush, no rename) when the file already holds the very bytes.
TEST(SafeWrite, UnchangedContentIsNotWrittenAgain)
{
    static int renames = 0;
    SetCommitObserver([](const char* step) {
        if (std::string(step) == "rename")
            ++renames;
    });
    const std::string dir = testing::TempDir() + "tessaria_if_changed_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/View.atp";
    const std::vector<uint8_t> a{1, 2, 3}, longer{1, 2, 3, 4}, other{1, 2, 4}, none{};
    const struct {
        const std::vector<uint8_t>* bytes;
        bool written;
        const char* what;
    } steps[] = {{&a, true, "missing"},        {&a, false, "the same"},  {&longer, true, "longer"},
                 {&a, true, "shorter"},        {&other, true, "changed"}, {&other, false, "the same again"},
                 {&none, true, "emptied"},     {&none, false, "empty and the same"}};
    for (const auto& st : steps) {
        renames = 0;
        EXPECT_EQ(WriteFileIfChanged(path, *st.bytes), st.written) << st.what;
        EXPECT_EQ(renames, st.written ? 1 : 0) << st.what;
        EXPECT_EQ(ReadWholeFile(path), *st.bytes) << st.what;
    }
    SetCommitObserver(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(SafeWrite, CommitFlushesBeforeTheRename)
{
    static std::vector<std::string> steps;
    steps.clear();
    SetCommitObserver([](const char* step) { steps.push_back(step); });
    const test::TempDir dir;
    WriteFileAtomically(dir.File("a.tsa"), std::vector<uint8_t>{1, 2});
    AtomicFileWriter w(dir.File("a.tsa"));
    w.Write(std::vector<uint8_t>(100000, 7));
    w.Commit();
    SetCommitObserver(nullptr);
    const std::vector<std::string> once{"fsync file", "rename", "fsync folder"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(steps, twice);
    EXPECT_EQ(ReadWholeFile(dir.File("a.tsa")).size(), 100000u);
}

TEST(MetafileProcess, FaultsStayInTheHelper)
{
    TempDir dir;
    // Stand-in helpers: each a small shell script behaving as a converter might.
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = dir.File(name);
        const std::string text = "#!/bin/sh\n" + body + "\n";
        WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        chmod(path.c_str(), 0755);
        return path;
    };
    const std::vector<uint8_t> data(300000, 'x'); // more than a pipe holds
    EXPECT_EQ(ConvertMetafileInHelper(script("echo", "wc -c"), data, TPictureFormat::Emf), "300000\n")
        << "the whole file reaches the helper and its output comes back";
    const struct {
        const char* name;
        std::string body;
        const char* words;
    } cases[] = {
        {"crash", "kill -SEGV $$", "stopped on this file"},
        {"refuses", "cat > /dev/null; echo 'tessaria-metafile: the metafile is damaged' >&2; exit 1", "the metafile is damaged"},
        {"babbles", "echo 'some library noise' >&2; exit 3", "stopped on this file"},
        {"hangs", "exec sleep 30", "takes too long"},
        {"stops reading", "exit 0", ""},
    };
    for (const auto& c : cases) {
        const std::string helper = script(c.name, c.body);
        const auto start = std::chrono::steady_clock::now();
        try {
            const std::string svg = ConvertMetafileInHelper(helper, data, TPictureFormat::Wmf, 1500);
            EXPECT_EQ(*c.words, 0) << c.name << " was taken";
            EXPECT_EQ(svg, "") << c.name;
        } catch (const Error& e) {
            EXPECT_NE(*c.words, 0) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name << " was not stopped";
    }
    EXPECT_THROW(ConvertMetafileInHelper(dir.File("missing"), data, TPictureFormat::Emf), Error);
}

TEST(SafeWrite, EveryWriterProducesAReadableFile)
{
    TempDir dir;
    const TBitmap32 b = RandomBitmap(30, 20, 6, false);
    SaveBmp32(dir.File("a.bmp"), b);
    SaveJpeg(dir.File("a.jpg"), b, 70);
    SavePng24(dir.File("a.png"), b);
    SaveTiff24(dir.File("a.tif"), b);
    SaveGif(dir.File("a.gif"), b, TGifDepth::Bits24);
    for (const char* f : {"a.bmp", "a.jpg", "a.png", "a.tif", "a.gif"}) {
        const TBitmap32 r = LoadPicture(dir.File(f));
        EXPECT_EQ(r.Width(), 30) << f;
        EXPECT_EQ(r.Height(), 20) << f;
    }
}

namespace {

// The plain reference for the JPEG encoder: every row converted to B, G, R bytes first and fed
// to libjpeg-turbo with the same settings. The encoder feeds the bitmap's rows as they are.
std::vector<uint8_t> ReferenceJpeg(const tessaria::TBitmap32& bmp, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(bmp.Width());
    cinfo.image_height = JDIMENSION(bmp.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    if (quality >= 90) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(bmp.Width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const tessaria::TColor32* s = bmp.Row(int(cinfo.next_scanline));
        for (int x = 0; x < bmp.Width(); ++x) {
            row[3 * x] = uint8_t(s[x]);
            row[3 * x + 1] = uint8_t(s[x] >> 8);
            row[3 * x + 2] = uint8_t(s[x] >> 16);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(JpegEncode, RowsFedAsTheyAreGiveTheReferenceBytes)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 19}, std::pair{300, 211}}) {
        tessaria::TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, tessaria::Color32((x * 7 + y) & 0xFF, (x * y) & 0xFF, (255 - y * 3) & 0xFF, (x * 13) & 0xFF));
        for (int q : {1, 50, 70, 89, 90, 100})
            EXPECT_EQ(tessaria::EncodeJpeg(b, q), ReferenceJpeg(b, q)) << w << "x" << h << " quality " << q;
    }
}

} // namespace

namespace {

// Strips encoded side by side and joined with restart markers decode to the very pixels of the
// single stream, for any split: rows of blocks that do not divide, a last strip of part of a row
// of blocks, halved chroma (16-row blocks) and full chroma (8-row blocks), more strips than rows
// of blocks; the resolution and profile stay in the joined file.
TEST(JpegEncode, StripsDecodeToTheSingleStreamsPixels)
{
    const struct {
        int w, h, quality, strips;
    } cases[] = {
        {1, 1, 70, 2},       // one block: one stream
        {17, 9, 70, 3},      // one row of 16-row blocks: one stream
        {33, 40, 70, 3},     // three rows of blocks, the last one partial
        {100, 47, 90, 4},    // 8-row blocks (full chroma), 6 rows of blocks over 4 strips
        {257, 129, 100, 2},  // 17 rows of blocks over 2
        {64, 64, 70, 8},     // more strips than rows of blocks
        {301, 333, 85, 5},
        {640, 136, 89, 9},   // 89: the last quality with halved chroma
        {1031, 2049, 92, -1}, // past 2 megapixels: strips chosen when there are threads
        {2048, 1024, 80, -1}, // exactly 2 x 2^20 pixels: the threshold itself takes strips
        {2047, 1024, 80, -1}, // a column fewer: one stream
        {16, 32, 70, 2},      // a small picture of two rows of blocks, one in each strip
    };
    for (const auto& c : cases) {
        tessaria::TBitmap32 b(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                b.SetPixel(x, y, tessaria::Color32((x * 7 + y * 3) & 0xFF, ((x * y) >> 3) & 0xFF, (255 - y * 5 + x) & 0xFF));
        tessaria::TPictureMeta meta = tessaria::ExportMeta(240);
        const std::vector<uint8_t> one = tessaria::EncodeJpegInStrips(b, c.quality, meta, 1);
        const std::vector<uint8_t> joined = tessaria::EncodeJpegInStrips(b, c.quality, meta, c.strips);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality) +
                                 " in " + std::to_string(c.strips);
        EXPECT_TRUE(tessaria::DecodeJpeg(joined, "joined") == tessaria::DecodeJpeg(one, "one")) << what;
        EXPECT_EQ(tessaria::PictureDpi(joined), 240) << what;
        int restarts = 0;
        for (size_t i = 0; i + 1 < joined.size(); ++i)
            if (joined[i] == 0xFF && joined[i + 1] >= 0xD0 && joined[i + 1] <= 0xD7)
                ++restarts;
        const int blockRows = (c.h + (c.quality >= 90 ? 7 : 15)) / (c.quality >= 90 ? 8 : 16);
        const bool automatic = int64_t(c.w) * c.h >= (int64_t(2) << 20) && tessaria::WorkerCount() > 1;
        const bool split = blockRows >= 2 && (c.strips > 1 || (c.strips < 0 && automatic));
        EXPECT_EQ(restarts, split ? blockRows - 1 : 0) << what << ": a restart marker between rows of blocks";
        if (!split) {
            EXPECT_EQ(joined, one) << what;
        }
    }
}

// A JPEG written again as a JPEG with decoding and encoding side by side: the very file that
// decoding and then saving give; pictures that need more than decoding, and small ones, are left
// to the usual way (nothing written); a damaged one leaves the earlier file as it was.
TEST(JpegEncode, TranscodingGivesTheFileOfDecodingThenSaving)
{
    const std::string dir = testing::TempDir() + "tessaria_transcode_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/out.jpg";
    auto picture = [](int w, int h) {
        tessaria::TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, tessaria::Color32((x + y * 2) & 0xFF, (x * 3 ^ y) & 0xFF, (x * y / 64) & 0xFF));
        return b;
    };
    const tessaria::TPictureMeta meta = tessaria::ExportMeta(96);
    const struct {
        const char* what;
        int w, h, sourceQuality, quality;
    } cases[] = {
        {"halved chroma to full", 1031, 2049, 80, 90},
        {"full chroma to halved", 2049, 1031, 95, 70},
        {"rows of blocks that do not divide", 1501, 1401, 70, 89},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> source = tessaria::EncodeJpegInStrips(picture(c.w, c.h), c.sourceQuality, {}, 1);
        const bool done = tessaria::TranscodeJpeg(source, "in.jpg", path, c.quality, meta);
        EXPECT_EQ(done, tessaria::WorkerCount() > 1) << c.what;
        if (done) {
            EXPECT_EQ(tessaria::ReadWholeFile(path),
                      tessaria::EncodeJpeg(tessaria::DecodeJpeg(source, "in.jpg"), c.quality, meta))
                << c.what;
        }
    }
    std::filesystem::remove(path);
    // Left to the usual way: a turned photo, one with a colour profile, a small one.
    const std::vector<uint8_t> plain = tessaria::EncodeJpegInStrips(picture(1600, 1400), 80, {}, 1);
    tessaria::TPictureMeta tagged;
    tagged.Icc = tessaria::SrgbProfile();
    for (const std::vector<uint8_t>& source :
         {WithExifOrientation(plain, 6), tessaria::EncodeJpegInStrips(picture(1600, 1400), 80, tagged, 1),
          tessaria::EncodeJpeg(picture(1000, 999), 80)}) {
        EXPECT_FALSE(tessaria::TranscodeJpeg(source, "in.jpg", path, 90, meta));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Damaged: cut short. The earlier file stays.
    if (tessaria::WorkerCount() > 1) {
        tessaria::WriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3});
        std::vector<uint8_t> cut(plain.begin(), plain.begin() + long(plain.size() / 3));
        try {
            tessaria::TranscodeJpeg(cut, "cut.jpg", path, 90, meta);
            ADD_FAILURE() << "a picture cut short was transcoded";
        } catch (const tessaria::Error& e) {
            EXPECT_EQ(e.Side(), tessaria::TErrorSide::Reading) << "the input was the problem";
        }
        EXPECT_EQ(tessaria::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3}));
    }
    std::filesystem::remove_all(dir);
}

TEST(JpegEncode, SavedFileHoldsTheEncodedBytesAndAFailedSaveKeepsTheOldFile)
{
    const std::string dir = testing::TempDir() + "tessaria_jpeg_save_" + std::to_string(::getpid());
    mkdir(dir.c_str(), 0755);
    tessaria::TBitmap32 big(700, 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x)
            big.SetPixel(x, y, tessaria::Color32((x * 31 + y * 7) & 0xFF, (x ^ y) & 0xFF, (x * y) & 0xFF));
    // Larger than the 64 KiB the encoder writes at a time, and small.
    const tessaria::TBitmap32 small(3, 2, tessaria::Color32(9, 8, 7));
    for (const tessaria::TBitmap32* b : {static_cast<const tessaria::TBitmap32*>(&big), &small}) {
        const std::string path = dir + "/a.jpg";
        tessaria::SaveJpeg(path, *b, 100);
        EXPECT_EQ(tessaria::ReadWholeFile(path), tessaria::EncodeJpeg(*b, 100)) << b->Width();
    }
    const std::string locked = dir + "/locked.jpg";
    tessaria::WriteFileAtomically(locked, std::vector<uint8_t>{1, 2, 3});
    chmod(locked.c_str(), 0444);
    EXPECT_THROW(tessaria::SaveJpeg(locked, big, 80), tessaria::Error);
    EXPECT_EQ(tessaria::ReadWholeFile(locked), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THROW(tessaria::SaveJpeg(dir + "/empty.jpg", tessaria::TBitmap32(), 80), tessaria::Error);
    EXPECT_FALSE(std::filesystem::exists(dir + "/empty.jpg")) << "nothing is made for a picture that cannot be encoded";
    chmod(locked.c_str(), 0644);
    std::filesystem::remove_all(dir);
}

} // namespace

// Each error says which side failed: a damaged or missing input, a picture beyond the limits, or
// an output that cannot be written.
TEST(ErrorSide, ReadingWritingAndLimitsTellTheirSide)
{
    const tessaria::test::TempDir dir;
    const std::string folder = std::filesystem::path(dir.File("x")).parent_path().string();
    const std::string missing = folder + "/none.png";
    const std::string damaged = folder + "/damaged.png";
    tessaria::WriteFileAtomically(damaged, std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    // A PNG whose header asks for 70000 x 3 pixels, past the longest side a picture may have.
    std::vector<uint8_t> wide = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    auto chunk = [&wide](const char* type, std::vector<uint8_t> body) {
        for (int shift : {24, 16, 8, 0})
            wide.push_back(uint8_t(body.size() >> shift));
        const size_t at = wide.size();
        wide.insert(wide.end(), type, type + 4);
        wide.insert(wide.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), wide.data() + at, uInt(wide.size() - at)));
        for (int shift : {24, 16, 8, 0})
            wide.push_back(uint8_t(crc >> shift));
    };
    chunk("IHDR", {0, 1, 0x11, 0x70, 0, 0, 0, 3, 8, 2, 0, 0, 0});
    chunk("IDAT", {0x78, 0x9C, 3, 0, 0, 0, 0, 1});
    chunk("IEND", {});
    const std::string huge = folder + "/huge.png";
    tessaria::WriteFileAtomically(huge, wide);
    const tessaria::TBitmap32 small(3, 2);
    struct Case {
        const char* what;
        std::function<void()> run;
        tessaria::TErrorSide side;
    } cases[] = {
        {"a missing file", [&] { tessaria::LoadPicture(missing); }, tessaria::TErrorSide::Reading},
        {"a damaged picture", [&] { tessaria::LoadPicture(damaged); }, tessaria::TErrorSide::Reading},
        {"70000 pixels wide", [&] { tessaria::LoadPicture(huge); }, tessaria::TErrorSide::Limit},
        {"a file over the size bound", [&] { tessaria::ReadWholeFile(damaged, 9); }, tessaria::TErrorSide::Limit},
        {"a file the size bound takes", [&] { tessaria::ReadWholeFile(damaged, 10); throw tessaria::Error("read"); },
         tessaria::TErrorSide::Unknown},
        {"a folder that is not there", [&] { tessaria::SavePng24(folder + "/no/such/out.png", small); },
         tessaria::TErrorSide::Writing},
        {"a folder as the output", [&] { tessaria::SaveJpeg(folder, small, 80); }, tessaria::TErrorSide::Writing},
        {"an empty picture", [&] { tessaria::SaveJpeg(folder + "/e.jpg", tessaria::TBitmap32(), 80); },
         tessaria::TErrorSide::Writing},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const tessaria::Error& e) {
            EXPECT_EQ(int(e.Side()), int(c.side)) << c.what << ": " << e.what();
        }
    }
}
