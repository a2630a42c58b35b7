// WMF and EMF files render through the decoder the application registers.
#include "AppTestUtil.h"
#include "codecs/MetafileDecoder.h"
#include "common/Error.h"

#include <gtest/gtest.h>

using namespace tessaria;

namespace {

void Put16(std::vector<uint8_t>& v, int x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A placeable WMF, 100 x 50 units at 96 units an inch: a white page with a red rectangle on
// its left half.
std::vector<uint8_t> RedRectangleWmf()
{
    std::vector<uint8_t> v;
    Put32(v, 0x9AC6CDD7u);
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, 100);
    Put16(v, 50);
    Put16(v, 96);
    Put32(v, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(v[i] | (v[i + 1] << 8));
    Put16(v, sum);
    std::vector<uint8_t> records;
    auto rec = [&](int fn, std::initializer_list<int> params) {
        Put32(records, static_cast<uint32_t>(3 + params.size()));
        Put16(records, fn);
        for (int p : params)
            Put16(records, p);
    };
    rec(0x020B, {0, 0});        // SetWindowOrg
    rec(0x020C, {50, 100});     // SetWindowExt
    rec(0x02FC, {0, -1, 0x00FF, 0}); // CreateBrushIndirect: solid white
    rec(0x012D, {0});                // SelectObject
    rec(0x041B, {50, 100, 0, 0});    // the white page, so the drawing spans the whole window
    rec(0x01F0, {0});                // DeleteObject
    rec(0x02FC, {0, 0x00FF, 0, 0});  // CreateBrushIndirect: solid red (COLORREF 0x0000FF)
    rec(0x012D, {0});
    rec(0x041B, {50, 50, 0, 0}); // Rectangle bottom, right, top, left
    rec(0x0000, {});            // EOF
    const uint32_t words = static_cast<uint32_t>((18 + records.size()) / 2);
    Put16(v, 1);
    Put16(v, 9);
    Put16(v, 0x0300);
    Put32(v, words);
    Put16(v, 1);
    Put32(v, 7);
    Put16(v, 0);
    v.insert(v.end(), records.begin(), records.end());
    return v;
}

// An EMF of 100 x 50 device pixels: a white page with a red rectangle on its left half.
std::vector<uint8_t> RedRectangleEmf()
{
    std::vector<uint8_t> body;
    auto rect = [&](uint32_t type, std::initializer_list<uint32_t> params) {
        Put32(body, type);
        Put32(body, static_cast<uint32_t>(8 + 4 * params.size()));
        for (uint32_t p : params)
            Put32(body, p);
    };
    rect(39, {1, 0, 0xFFFFFF, 0}); // CreateBrushIndirect: handle 1, solid white
    rect(37, {1});                 // SelectObject
    rect(43, {0, 0, 100, 50});     // Rectangle
    rect(39, {2, 0, 0x0000FF, 0}); // handle 2, solid red
    rect(37, {2});
    rect(43, {0, 0, 50, 50});
    rect(14, {0, 16, 20});         // EOF
    std::vector<uint8_t> v;
    Put32(v, 1);  // EMR_HEADER
    Put32(v, 88);
    for (uint32_t x : {0u, 0u, 99u, 49u, 0u, 0u, 3125u, 1562u})
        Put32(v, x); // bounds (pixels), frame (0.01 mm)
    Put32(v, 0x464D4520u);
    Put32(v, 0x10000u);
    Put32(v, static_cast<uint32_t>(88 + body.size()));
    Put32(v, 8); // records
    Put16(v, 3); // handles
    Put16(v, 0);
    for (uint32_t x : {0u, 0u, 0u, 1024u, 768u, 320u, 240u})
        Put32(v, x);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

} // namespace

TEST(Metafile, EmfRendersToAPicture)
{
    RegisterMetafileDecoder();
    const auto emf = RedRectangleEmf();
    ASSERT_EQ(DetectPictureFormat(emf), TPictureFormat::Emf);
    const TBitmap32 b = DecodePicture(emf, "shape.emf");
    ASSERT_FALSE(b.Empty());
    const TColor32 left = b.Pixel(b.Width() / 4, b.Height() / 2);
    const TColor32 right = b.Pixel(b.Width() * 3 / 4, b.Height() / 2);
    EXPECT_GT(RedOf(left), 200u);
    EXPECT_LT(GreenOf(left), 60u);
    EXPECT_GT(GreenOf(right), 200u) << "white on the right";
}

TEST(Metafile, WmfRendersToAPicture)
{
    RegisterMetafileDecoder();
    const auto wmf = RedRectangleWmf();
    ASSERT_EQ(DetectPictureFormat(wmf), TPictureFormat::Wmf);
    const TBitmap32 b = DecodePicture(wmf, "shape.wmf");
    ASSERT_FALSE(b.Empty());
    EXPECT_NEAR(b.Width(), 100, 2);
    EXPECT_NEAR(b.Height(), 50, 2);
    const TColor32 left = b.Pixel(b.Width() / 4, b.Height() / 2);
    const TColor32 right = b.Pixel(b.Width() * 3 / 4, b.Height() / 2);
    EXPECT_GT(RedOf(left), 200u);
    EXPECT_LT(GreenOf(left), 60u) << "the rectangle is red";
    EXPECT_EQ(right, Color32(255, 255, 255)) << "the rest is white";
    EXPECT_EQ(AlphaOf(left), 255u);
}

TEST(Metafile, DamagedMetafilesFailWithAMessage)
{
    RegisterMetafileDecoder();
    auto wmf = RedRectangleWmf();
    wmf.resize(30);
    EXPECT_THROW(DecodePicture(wmf, "cut.wmf"), Error);
    std::vector<uint8_t> emf(88, 0);
    emf[0] = 1;
    emf[40] = ' ';
    emf[41] = 'E';
    emf[42] = 'M';
    emf[43] = 'F';
    ASSERT_EQ(DetectPictureFormat(emf), TPictureFormat::Emf);
    EXPECT_THROW(DecodePicture(emf, "bad.emf"), Error);
}
