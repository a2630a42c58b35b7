// The project file: exact round trips, the byte layout read back by an independent reader,
// damaged files, and the open/save rules.
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "document/Render.h"
#include "edit/LayerCommands.h"
#include "files/DocumentFiles.h"
#include "files/ProjectFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;
using tessaria::test::TempDir;

namespace {

// Reads four bytes as a little-endian number. There is no bounds check, so the caller must have at
// + 4 <= b.size(). Each byte is widened to uint32_t before the shift; left as int, a top byte of
// 0x80 or more would be shifted into the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// A few lines of plain byte arithmetic: the file's blocks by the documented layout.
struct Layout {
    // One entry per size line, in file order: the layer pictures from the bottom up, the canvas,
    // then the block of layer records. Without layers the canvas is the only entry.
    std::vector<uint64_t> sizes;
    // Offset of the list's first digit and so also the end of the last block; the tests count back
    // from here to find the records.
    size_t listStart = 0;
    // The size lines with their line ends, without the four trailer bytes.
    std::string listText;
};

// Works from the end of the file forwards, as the trailer is the one field at a known place. It
// expects a well-formed file, with every size line ended by CR LF, so it is given only what
// EncodeProject wrote, never the damaged bytes.
Layout ReadLayout(const std::vector<uint8_t>& f)
{
    Layout l;
    // The trailer counts itself as well as the list. For "138\r\n" it is 5 + 4 = 9, so the list
    // starts 9 bytes before the end of the file.
    const uint32_t trailer = U32(f, f.size() - 4);
    l.listStart = f.size() - trailer;
    l.listText.assign(f.begin() + static_cast<long>(l.listStart), f.end() - 4);
    size_t p = 0;
    while (p < l.listText.size()) {
        const size_t e = l.listText.find("\r\n", p);
        l.sizes.push_back(std::stoull(l.listText.substr(p, e - p)));
        p = e + 2;
    }
    return l;
}

// Takes the bitmap by value and moves it into the layer. The layer belongs to the document and the
// returned pointer only refers to it, so it must not be used once the layer is deleted.
TBitmapLayer* Add(TDocument& d, TBitmap32 bmp, TFloatRect where)
{
    TBitmapLayer* l = d.AddBitmapLayer();
    bmp.DrawMode = TDrawMode::Blend;
    l->Bitmap = std::move(bmp);
    l->Location = where;
    return l;
}

// The float's bit pattern, for exact comparison: with == a NaN differs from itself and 0 equals
// -0. memcpy does this without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(ProjectFile, CanvasWithoutLayersIsPictureSizeLineAndTrailer)
{
    TDocument doc;
    doc.Canvas = RandomBitmap(7, 3, 1);
    const auto f = EncodeProject(doc);
    // 54 bytes of BMP headers and four bytes a pixel; 32-bit rows need no padding. Here that is 54
    // + 84 = 138.
    const size_t pic = 54 + 7 * 3 * 4;
    // 138 for the picture, 3 digits, 2 for the line end and 4 for the trailer: 147 bytes. No
    // records block or size line for one is written when there are no layers.
    ASSERT_EQ(f.size(), pic + std::to_string(pic).size() + 2 + 4);
    const Layout l = ReadLayout(f);
    ASSERT_EQ(l.sizes.size(), 1u);
    EXPECT_EQ(l.sizes[0], pic);
    EXPECT_EQ(l.listText, std::to_string(pic) + "\r\n");
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    TDocument back;
    ReadProject(f, "p.tsa", back);
    EXPECT_EQ(back.Canvas, doc.Canvas) << "the canvas keeps its alpha too";
    // Zero also means that no selection frame was made, since a frame counts as a layer.
    EXPECT_EQ(back.LayerCount(), 0);
}

TEST(ProjectFile, LayoutWithAToolRectangleBetweenTwoLayers)
{
    TDocument doc;
    doc.Canvas = RandomBitmap(20, 10, 2);
    TBitmapLayer* a = Add(doc, MixedAlphaBitmap(3, 2, 3), {1, 2, 4, 4});
    // The tool rectangle takes a place in the layer list but has no picture. The file therefore
    // holds two layer pictures and three records, and the reader must not pair them by index
    // alone.
    TToolRectangle* t = doc.CreateToolRectangle(5, 5);
    t->Tag = kTagCutRect;
    TBitmapLayer* b = Add(doc, MixedAlphaBitmap(2, 5, 4), {-3.5f, 0.25f, 7, 9});
    doc.SelectLayer(b); // the frame goes on top and is not written
    const auto f = EncodeProject(doc);
    const Layout l = ReadLayout(f);
    ASSERT_EQ(l.sizes.size(), 4u);
    EXPECT_EQ(l.sizes[0], 54u + 3 * 2 * 4);
    EXPECT_EQ(l.sizes[1], 54u + 2 * 5 * 4);
    EXPECT_EQ(l.sizes[2], 54u + 20 * 10 * 4);
    EXPECT_EQ(l.sizes[3], 3u * 108) << "three records: a, the tool rectangle, b; no frame";
    // The records are the last block before the size list, so their start is found by counting
    // back 3 x 108 bytes from it.
    const size_t rec = l.listStart - 3 * 108;
    // The record opens with a text stored as a length byte and then its characters.
    EXPECT_EQ(f[rec], 6);
    EXPECT_EQ(std::string(f.begin() + static_cast<long>(rec) + 1, f.begin() + static_cast<long>(rec) + 7), "bitmap");
    for (size_t i = 0; i < 108; ++i)
        ASSERT_EQ(f[rec + 108 + i], 0) << "the tool rectangle's record is all zero, byte " << i;
    // The third record, b's, starts after two whole ones: 2 x 108 = 216.
    const size_t rb = rec + 216;
    EXPECT_EQ(U32(f, rb + 72), 255u);
    // The location is stored as raw 32-bit floats, left at 76 and top at 80, so fractions and
    // negative values need no conversion.
    EXPECT_EQ(U32(f, rb + 76), Bits(-3.5f));
    EXPECT_EQ(U32(f, rb + 80), Bits(0.25f));
    EXPECT_EQ(f[rb + 92], 1);
    EXPECT_EQ(f[rb + 104], 0) << "nearest filter";
    // The first layer picture is a 32-bit bottom-up BMP.
    EXPECT_EQ(U32(f, 10), 54u);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(f, 22)), 2) << "positive height: bottom-up";
    EXPECT_EQ(f[28], 32);
    // Pixels are stored blue, green, red, alpha, so alpha is the fourth byte. The first row in a
    // bottom-up file is the lowest one, which is y = 1 in a picture two pixels high.
    EXPECT_EQ(f[54 + 3], AlphaOf(a->Bitmap.Pixel(0, 1)));
    TDocument back;
    ReadProject(f, "p.tsa", back);
    // Reading selects a layer, and that adds the frame to the list. The tool rectangle's blank
    // record gives no layer.
    ASSERT_EQ(back.LayerCount(), 3) << "two layers and the frame";
    EXPECT_EQ(AsBitmapLayer(back.Layer(0))->Bitmap, a->Bitmap);
    EXPECT_EQ(AsBitmapLayer(back.Layer(1))->Bitmap, b->Bitmap);
    EXPECT_EQ(back.SelectedLayer(), back.Layer(1)) << "the top content layer is selected";
    EXPECT_EQ(back.Layer(2), back.SelectionFrame());
}

TEST(ProjectFile, EveryLayerPropertySurvivesExactly)
{
    // The locations include values that a detour through short decimal text or fixed point would
    // alter, such as 0.1f, 1e-30f and 3.4e38f, and the alphas include both ends of the range.
    const struct {
        uint8_t alpha;
        bool cropped;
        TStretchFilter filter;
        TFloatRect where;
    } cases[] = {
        {0, false, TStretchFilter::Nearest, {-120.75f, 3, 40, 50}},
        {255, true, TStretchFilter::Linear, {0.1f, 1e-30f, 3.4e38f, 7.000001f}},
        {128, true, TStretchFilter::Nearest, {-1, -2, -0.5f, 0}},
    };
    TDocument doc;
    doc.Canvas = RandomBitmap(9, 9, 5);
    int seed = 10;
    for (const auto& c : cases) {
        // The seed grows with each layer, so no two are built from the same one and layers read
        // back in the wrong order would show.
        TBitmapLayer* l = Add(doc, MixedAlphaBitmap(4, 3, seed++), c.where);
        l->Bitmap.MasterAlpha = c.alpha;
        l->Bitmap.StretchFilter = c.filter;
        l->Cropped = c.cropped;
    }
    // A layer above the selection frame is written like any other.
    doc.SelectLayer(doc.Layer(0));
    Add(doc, MixedAlphaBitmap(2, 2, 99), {5, 5, 6, 6});
    TempDir dir;
    WriteProject(dir.File("x.tsa"), doc);
    TDocument back;
    ReadProject(ReadWholeFile(dir.File("x.tsa")), "x.tsa", back);
    // Counts content layers only. In doc the frame stands between the third and fourth content
    // layers, while the reopened document has its frame after them all, so one index cannot serve
    // both.
    int k = 0;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        const TBitmapLayer* want = AsBitmapLayer(doc.Layer(i));
        if (!want)
            continue;
        const TBitmapLayer* got = AsBitmapLayer(back.Layer(k++));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Bitmap, want->Bitmap) << "per-pixel alpha";
        EXPECT_EQ(got->Bitmap.MasterAlpha, want->Bitmap.MasterAlpha);
        EXPECT_EQ(got->Bitmap.StretchFilter, want->Bitmap.StretchFilter);
        EXPECT_EQ(got->Cropped, want->Cropped);
        EXPECT_EQ(Bits(got->Location.Left), Bits(want->Location.Left));
        EXPECT_EQ(Bits(got->Location.Top), Bits(want->Location.Top));
        EXPECT_EQ(Bits(got->Location.Right), Bits(want->Location.Right));
        EXPECT_EQ(Bits(got->Location.Bottom), Bits(want->Location.Bottom));
    }
    // Three layers from the table and the one above the frame; this also catches a loop that
    // skipped everything.
    EXPECT_EQ(k, 4);
}

// Read from a mapped file, whose pages are given back picture by picture, a project gives the
// same document as from memory; pages given back are read again from the file when needed.
TEST(ProjectFile, ReadingFromAMappedFileGivesTheSameDocument)
{
    TDocument doc;
    doc.Canvas = RandomBitmap(1031, 1103, 1); // 4.5 MB: the mapping's pages go back while it is read
    for (int i = 0; i < 5; ++i)
        Add(doc, MixedAlphaBitmap(257 + i * 31, 129 + i * 17, 20 + i), {float(i * 10), 5, float(i * 10 + 90), 70});
    TempDir dir;
    WriteProject(dir.File("m.tsa"), doc);
    const std::vector<uint8_t> expected = EncodeProject(doc);
    const TMappedFile file(dir.File("m.tsa"));
    // The second pass reads through the same mapping, after the first has given pages back, so it
    // depends on their being filled from the file again.
    for (int pass = 0; pass < 2; ++pass) {
        TDocument back;
        ReadProject(file, "m.tsa", back);
        // Encoding the result again compares pixels, records and layer order in one step.
        EXPECT_EQ(EncodeProject(back), expected) << "pass " << pass;
    }
    EXPECT_EQ(std::vector<uint8_t>(file.Bytes().begin(), file.Bytes().end()), expected);
}

// A canvas larger than a picture may be is refused by its header, with the size and the
// limit, before anything is read (the files are sparse: the pixels are never written).
TEST(ProjectFile, ACanvasTooLargeIsRefusedWithTheLimit)
{
    // Each case passes one limit and keeps within the other. 30000 x 30000 has sides under 32000
    // but 900 million pixels; 32001 x 2 has only 64002 pixels but too long a side; 16385 x 16384
    // is 16384 pixels over 2^28.
    const struct {
        int w, h;
        const char* words;
    } cases[] = {
        {30000, 30000, "30000 x 30000 pixels (900 megapixels); at most 268 megapixels"},
        {32001, 2, "at most 32000 pixels a side"},
        {16385, 16384, "268 megapixels"}, // one column past 2^28 pixels
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File(std::to_string(c.w) + ".tsa");
        // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000, more than a signed
        // 32-bit int holds. With the header it still fits the unsigned four-byte size field.
        const uint64_t pixels = uint64_t(c.w) * uint64_t(c.h) * 4, stream = 54 + pixels;
        std::vector<uint8_t> head(54, 0);
        // The least a 32-bit BMP header needs: the signature, pixel offset 54, info header size
        // 40, one plane and 32 bits a pixel. The loop below adds the file size, width and height,
        // low byte first.
        head[0] = 'B', head[1] = 'M', head[10] = 54, head[14] = 40, head[26] = 1, head[28] = 32;
        for (int i = 0; i < 4; ++i) {
            head[2 + size_t(i)] = uint8_t(stream >> (8 * i));
            head[18 + size_t(i)] = uint8_t(uint32_t(c.w) >> (8 * i));
            head[22 + size_t(i)] = uint8_t(uint32_t(c.h) >> (8 * i));
        }
        std::string list = std::to_string(stream) + "\r\n";
        // The list and the trailer are correct for the size claimed, so the picture's dimensions
        // are the only reason left to refuse the file.
        const uint32_t trailer = uint32_t(list.size() + 4);
        for (int i = 0; i < 4; ++i)
            list += char(uint8_t(trailer >> (8 * i)));
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), 54);
        // Writing at the offset where the picture would end leaves a hole after the header. The
        // file has its full length, and the hole reads as zeros.
        ASSERT_EQ(::pwrite(fd, list.data(), list.size(), off_t(stream)), ssize_t(list.size()));
        ::close(fd);
        TDocument doc;
        // A small canvas of known size, so that a failed load which had already touched the
        // document would be noticed below.
        doc.ResetCanvas(5, 4, 0xFFFFFFFFu);
        try {
            LoadDocumentFile(path, doc);
            // ADD_FAILURE records the failure without throwing, so the handler below does not
            // swallow it and the other cases still run.
            ADD_FAILURE() << c.w << " x " << c.h << " was opened";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("canvas picture"), std::string::npos) << m;
            EXPECT_NE(m.find(c.words), std::string::npos) << m;
            // The refusal must come from the size check and not from a decoder that gave up on the
            // empty pixels.
            EXPECT_EQ(m.find("cannot be decoded"), std::string::npos) << m;
        }
        EXPECT_EQ(doc.Canvas.Width(), 5) << "the document is as it was";
    }
}

TEST(ProjectFile, ManyLayersAndOutOfRangeFields)
{
    // Sixty layers make a size list of over 256 bytes, so every byte of the trailer counts.
    TDocument doc;
    doc.Canvas = RandomBitmap(12, 10, 21);
    for (int i = 0; i < 60; ++i)
        Add(doc, MixedAlphaBitmap(1 + i % 7, 1 + i % 5, 100 + i), {float(i), float(-i), float(i + 3), float(2 * i)});
    auto f = EncodeProject(doc);
    const uint32_t trailer = U32(f, f.size() - 4);
    // At 260 or more the trailer's second byte is not zero, so a reader that took only the lowest
    // byte would look for the list in the wrong place.
    ASSERT_GE(trailer, 256u + 4);
    // Sixty layer pictures, the canvas and the records block.
    EXPECT_EQ(ReadLayout(f).sizes.size(), 62u);
    TDocument back;
    ReadProject(f, "many.tsa", back);
    ASSERT_EQ(back.LayerCount(), 61) << "sixty layers and the selection frame";
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(AsBitmapLayer(back.Layer(i))->Bitmap, AsBitmapLayer(doc.Layer(i))->Bitmap) << i;
        ASSERT_EQ(back.Layer(i)->Location, doc.Layer(i)->Location) << i;
    }
    // The picture streams carry the same BMP header as the BMP writer's.
    const TBitmap32& first = AsBitmapLayer(doc.Layer(0))->Bitmap;
    const auto bmp = EncodeBmp32(first);
    ASSERT_GE(f.size(), 54u);
    // The bottom layer's picture is the first thing in the file, so its header can be compared
    // from offset 0.
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + 54, f.begin())) << "file and info headers, biSizeImage included";
    EXPECT_EQ(U32(f, 34), uint32_t(first.Width() * first.Height() * 4)) << "biSizeImage";
    // A master alpha beyond 255 in a record reads as 255.
    const size_t rec0 = f.size() - trailer - 60 * 108;
    // 300 is stored as 0x2C, 0x01. A reader that took only the low byte would get 44, and one that
    // clamps the whole number gets 255.
    f[rec0 + 72] = 300 & 0xFF;
    f[rec0 + 73] = 300 >> 8;
    TDocument clamped;
    ReadProject(f, "alpha.tsa", clamped);
    EXPECT_EQ(AsBitmapLayer(clamped.Layer(0))->Bitmap.MasterAlpha, 255);
}

TEST(ProjectFile, UnusableLocationsAreKeptButNotDrawnOrChanged)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN, infinities on one or all sides, and 3e9f, which is finite but beyond the range of a
    // 32-bit int.
    const TFloatRect bad[] = {{nan, 0, 10, 10}, {0, 0, inf, 10}, {-inf, -inf, inf, inf}, {0, 0, 3e9f, 5}};
    for (const TFloatRect& where : bad) {
        TDocument doc;
        doc.Canvas.SetSize(20, 20, 0xFFFFFFFFu);
        Add(doc, TBitmap32(4, 4, 0xFF0000FFu), where);
        const auto bytes = EncodeProject(doc);
        TDocument back;
        ReadProject(bytes, "odd.tsa", back);
        TBitmapLayer* l = AsBitmapLayer(back.Layer(0));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(Bits(l->Location.Left), Bits(where.Left)) << "the bits are kept for the round trip";
        EXPECT_EQ(Bits(l->Location.Right), Bits(where.Right));
        // Covers the top and bottom sides too, and everything else in the record.
        EXPECT_EQ(EncodeProject(back), bytes);
        // It draws nothing, on screen or flattened.
        TBitmap32 view(30, 30, 0u);
        RenderView(back, view, 1.0, 0, 0);
        RenderView(back, view, 3.7, -5.5, 2.25);
        back.BuildFlatImage();
        // The flat image must be the plain white canvas; any trace of the layer's own colour would
        // differ.
        EXPECT_EQ(back.FlatImage, TBitmap32(20, 20, 0xFFFFFFFFu));
        // Commands that move or reshape it refuse with a message; deleting it works.
        back.SelectLayer(l);
        // Each lambda has a type of its own. The unary plus turns them into plain function
        // pointers, which gives the braced list a single element type to loop over.
        for (auto command : {+[](TDocument& d) { RotateSelectedClockwise(d); }, +[](TDocument& d) { LayerRescale(d); },
                             +[](TDocument& d) { LayerResetScale(d); }, +[](TDocument& d) { DuplicateSelected(d, 1, 1); }}) {
            try {
                command(back);
                ADD_FAILURE() << "a command took the layer";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), kUnusableLocationMessage);
            }
        }
        // Unlike the commands above, this call is expected to return without an error and leave
        // the layer where it was.
        back.ApplyFrameLocation(TFloatRect{1, 1, 5, 5});
        EXPECT_EQ(Bits(l->Location.Left), Bits(where.Left)) << "a drag does not move it";
        DeleteSelectedLayer(back);
        ASSERT_EQ(back.LayerCount(), 1) << "only the selection frame is left";
        EXPECT_EQ(AsBitmapLayer(back.Layer(0)), nullptr);
    }
}

TEST(ProjectFile, DamagedFilesFailCleanly)
{
    TDocument doc;
    doc.Canvas = RandomBitmap(6, 4, 7);
    Add(doc, MixedAlphaBitmap(3, 3, 8), {0, 0, 3, 3});
    Add(doc, MixedAlphaBitmap(2, 2, 9), {1, 1, 3, 3});
    const auto good = EncodeProject(doc);
    const Layout l = ReadLayout(good);
    // Keeps the pictures and records as they are, puts another size list behind them and works out
    // a matching trailer, so the list is the only thing wrong.
    auto withList = [&](const std::string& list) {
        std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(l.listStart));
        f.insert(f.end(), list.begin(), list.end());
        const uint32_t t = static_cast<uint32_t>(list.size() + 4);
        for (int i = 0; i < 4; ++i)
            f.push_back(static_cast<uint8_t>(t >> (8 * i)));
        return f;
    };
    // Here the sizes are 90, 70 and 150, followed by 216 for two records.
    const std::string s0 = std::to_string(l.sizes[0]), s1 = std::to_string(l.sizes[1]), s2 = std::to_string(l.sizes[2]);
    std::vector<uint8_t> hugeTrailer = good;
    // The last byte is the trailer's highest one. The trailer goes from 22 to over two thousand
    // million, far past the start of the file.
    hugeTrailer[hugeTrailer.size() - 1] = 0x7F;
    std::vector<uint8_t> badPicture = good;
    badPicture[0] = 'X'; // the first layer picture is no BMP any more
    // Each entry breaks one rule. Without its first 40 bytes the file has 486 left for blocks that
    // add up to 526. The overflowing size is ten times 2^64, which would wrap to 0 in 64-bit
    // arithmetic and look harmless.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"three bytes", {1, 2, 3}},
        {"trailer past the start", hugeTrailer},
        {"truncated at the front", std::vector<uint8_t>(good.begin() + 40, good.end())},
        {"non-decimal size line", withList(s0 + "\r\n1x\r\n" + s2 + "\r\n216\r\n")},
        {"record count not whole", withList(s0 + "\r\n" + s1 + "\r\n" + s2 + "\r\n215\r\n")},
        {"size pointing outside", withList(s0 + "\r\n" + s1 + "\r\n99999999999\r\n216\r\n")},
        {"overflowing size", withList(s0 + "\r\n" + s1 + "\r\n" + s2 + "\r\n184467440737095516160\r\n")},
        {"more records than pictures", withList(s1 + "\r\n" + s2 + "\r\n216\r\n")},
        {"picture that fails to decode", badPicture},
        {"missing line end", withList(s0 + "\r\n" + s1 + "\r\n" + s2 + "\r\n216")},
        {"empty size list", withList("")},
    };
    for (const auto& c : cases) {
        TDocument back;
        try {
            ReadProject(c.bytes, "broken.tsa", back);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Error& e) {
            // The message must carry the file name passed to ReadProject, so that the user can
            // tell which file failed.
            EXPECT_NE(std::string(e.what()).find("broken.tsa"), std::string::npos) << c.name;
        }
    }
    // Random damage: never a crash; either a clean error or a document.
    std::mt19937 rng(5);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> f = good;
        const int hits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < hits; ++k) {
            // Counts back from the last byte over at most 600 bytes. This file has 548, so every
            // byte can be hit; the minimum keeps the offset from running below zero.
            const size_t at = f.size() - 1 - rng() % std::min<size_t>(f.size(), 600);
            f[at] = static_cast<uint8_t>(rng());
        }
        TDocument back;
        try {
            // A document or an Error are both accepted. An exception of another type is not caught
            // here and fails the test.
            ReadProject(f, "fuzz.tsa", back);
        } catch (const Error&) {
        }
    }
}

TEST(DocumentFiles, SaveRulesByExtension)
{
    // An extension counts when it is all lower or all upper case; mixed case such as "x.Tsa" gives
    // None. PNG and TIFF give None here although SaveAsTarget takes both. A dot in a folder's name
    // is no extension.
    const struct {
        const char* path;
        TSaveKind kind;
    } cases[] = {{"/a/x.tsa", TSaveKind::Project}, {"x.TSA", TSaveKind::Project}, {"x.Tsa", TSaveKind::None},
                 {"x.bmp", TSaveKind::Bmp},        {"x.BMP", TSaveKind::Bmp},         {"x.gif", TSaveKind::Gif},
                 {"x.jpeg", TSaveKind::Jpeg},      {"x.JPG", TSaveKind::Jpeg},        {"photo.Jpg", TSaveKind::None},
                 {"x.png", TSaveKind::None},       {"x.tif", TSaveKind::None},        {"/a.b/noext", TSaveKind::None}};
    for (const auto& c : cases) {
        EXPECT_EQ(SaveKindForPath(c.path), c.kind) << c.path;
        EXPECT_EQ(SaveEnabledForPath(c.path), c.kind != TSaveKind::None) << c.path;
    }
    EXPECT_EQ(SaveAsTarget("/tmp/x", TSaveAsType::Project), "/tmp/x.tsa");
    EXPECT_EQ(SaveAsTarget("/tmp/x.tsa", TSaveAsType::Tiff), "/tmp/x.tsa.tif") << "the extension is appended as typed";
    EXPECT_EQ(SaveAsTarget("/tmp/x.tsa", TSaveAsType::Project), "/tmp/x.tsa") << "never x.tsa.tsa";
    // The extension already there is matched without regard to case, and the path keeps its
    // spelling.
    EXPECT_EQ(SaveAsTarget("/tmp/X.PNG", TSaveAsType::Png), "/tmp/X.PNG");
}

TEST(DocumentFiles, FiltersParse)
{
    const auto save = ParseFilter(kSaveFilter);
    ASSERT_EQ(save.size(), 6u);
    EXPECT_EQ(save[4].Description, "PNG Image (*.png)");
    EXPECT_EQ(save[4].Patterns, std::vector<std::string>{"*.png"});
    const auto open = ParseFilter(kOpenFilter);
    ASSERT_EQ(open.size(), 9u);
    EXPECT_EQ(open[0].Patterns.size(), 9u);
    // The parentheses are needed: without them the macro would split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(open[2].Patterns, (std::vector<std::string>{"*.jpg", "*.jpeg"}));
}

TEST(DocumentFiles, LoadingPicturesAndProjects)
{
    TempDir dir;
    const TBitmap32 alpha = MixedAlphaBitmap(5, 4, 3);
    SaveBmp32(dir.File("a.bmp"), alpha);
    SaveGif(dir.File("g.gif"), RandomBitmap(5, 4, 1, false), TGifDepth::Bits8);
    TDocument d1;
    LoadDocumentFile(dir.File("a.bmp"), d1);
    EXPECT_EQ(d1.Canvas, alpha) << "a 32-bit picture keeps its alpha";
    TDocument d2;
    LoadDocumentFile(dir.File("g.gif"), d2);
    // A GIF opens fully opaque, unlike the 32-bit BMP above, which keeps its alpha.
    for (TColor32 p : d2.Canvas.Pixels())
        ASSERT_EQ(AlphaOf(p), 255u);
    TDocument d3;
    EXPECT_THROW(LoadDocumentFile(dir.File("missing.png"), d3), Error);
}

TEST(DocumentFiles, ColourCountAndJpegQuality)
{
    EXPECT_EQ(CountColors(TBitmap32(10, 10, Color32(1, 2, 3))), 1);
    TBitmap32 b(4, 1);
    b.SetPixel(0, 0, Color32(1, 2, 3, 0));
    b.SetPixel(1, 0, Color32(1, 2, 3, 255)); // alpha does not make a new colour
    b.SetPixel(2, 0, Color32(255, 255, 255));
    b.SetPixel(3, 0, Color32(0, 0, 0));
    // Four pixels but three colours, because the first two differ only in alpha.
    EXPECT_EQ(CountColors(b), 3);
    // The checks share one object, so their order matters: after "5" is taken, "abc" and the empty
    // text leave 5 in place. Numbers outside 1 to 100 are clamped, so 250 gives 100 and 0 gives 1.
    TJpegQuality q;
    EXPECT_EQ(q.Value(), 70);
    EXPECT_EQ(q.SetText("5"), 5);
    EXPECT_EQ(q.SetText("abc"), 5);
    EXPECT_EQ(q.SetText(""), 5);
    EXPECT_EQ(q.SetText("250"), 100);
    EXPECT_EQ(q.Set(0), 1);
}

// The output type by the extension (any case, the last one, not a folder's), GIF's "auto" depth by
// the colours the picture holds, and the photo extensions every listing takes.
TEST(DocumentFiles, OutputTypesGifAutoDepthAndPhotoExtensions)
{
    // Unlike SaveKindForPath, mixed case is accepted here. HEIC has no output type, though the
    // photo extensions below include it.
    const struct {
        const char* path;
        std::optional<TSaveAsType> type;
    } names[] = {{"a.tsa", TSaveAsType::Project}, {"a.JPEG", TSaveAsType::Jpeg}, {"a.jpg", TSaveAsType::Jpeg},
                 {"x.tar.Tiff", TSaveAsType::Tiff}, {"a.tif", TSaveAsType::Tiff},   {"a.webp", TSaveAsType::Webp},
                 {"a.avif", TSaveAsType::Avif},     {"a.gif", TSaveAsType::Gif},    {"a.bmp", TSaveAsType::Bmp},
                 {"a.png", TSaveAsType::Png},       {"a.pdf", std::nullopt},        {"noextension", std::nullopt},
                 {"dir.v1/file", std::nullopt},     {"a.heic", std::nullopt}};
    for (const auto& n : names)
        EXPECT_EQ(SaveAsTypeOf(n.path), n.type) << n.path;
    // 2 colours take 1 bit, 3 to 16 take 4, 17 to 256 take 8, more the quantiser's 256.
    const struct {
        int colours;
        TGifDepth depth;
    } depths[] = {{1, TGifDepth::Bits1}, {2, TGifDepth::Bits1}, {3, TGifDepth::Bits4},  {16, TGifDepth::Bits4},
                  {17, TGifDepth::Bits8}, {256, TGifDepth::Bits8}, {257, TGifDepth::Bits24}};
    for (const auto& d : depths) {
        // The row is 300 wide so that 257 colours fit, and the pixels left over repeat colour 0
        // and add none to the count.
        TBitmap32 b(300, 1, Color32(0, 0, 7)); // colour 0: the rest of the row
        for (int i = 0; i < d.colours; ++i)
            b.SetPixel(i, 0, Color32(uint32_t(i & 0xFF), uint32_t(i >> 8), 7));
        // The cases sit on both sides of each limit. Colour 256 is (0, 1, 7), as its ninth bit
        // goes into green, so it stays distinct from colour 0.
        EXPECT_EQ(GifAutoDepth(b), d.depth) << d.colours;
    }
    // The comparison includes the order, not just which extensions are there.
    const std::vector<std::string> want{".bmp", ".jpg", ".jpeg", ".gif", ".png", ".tif", ".tiff", ".webp", ".heic", ".heif", ".avif"};
    EXPECT_EQ(PhotoExtensions(), want);
}
