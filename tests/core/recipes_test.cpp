// Live captions: the recipe beside a caption layer's picture, kept through undo and redo, saved in
// the project's editing block and read back only when it matches the pictures.
#include "TestUtil.h"
#include "captions/Captions.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "edit/LayerCommands.h"
#include "files/ProjectFile.h"
#include "history/History.h"
#include "history/Steps.h"
#include "raster/Fingerprint.h"
#include "recipes/Recipe.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace tessaria;

namespace {

// Each code point 7 pixels wide and the font's size high, a block of ink unless it is a space.
class TBlockEngine : public ITextEngine {
public:
    TTextExtent Measure(const TCaptionFont& font, const std::string& text) override
    {
        return {7 * CodePoints(text), font.Size};
    }
    TCoverage Rasterise(const TCaptionFont& font, const std::string& text) override
    {
        TCoverage c;
        c.Width = 7 * CodePoints(text);
        c.Height = font.Size;
        c.Values.assign(size_t(c.Width) * c.Height, 0);
        int cell = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                continue;
            if (text[i] != ' ')
                for (int y = 0; y < c.Height; ++y)
                    for (int x = 1; x < 6; ++x)
                        c.Values[size_t(y) * c.Width + cell * 7 + x] = 255;
            ++cell;
        }
        return c;
    }

private:
    static int CodePoints(const std::string& s)
    {
        int n = 0;
        for (unsigned char ch : s)
            n += (ch & 0xC0) != 0x80;
        return n;
    }
};

TCaptionSettings Caption(const std::string& text, int size = 20)
{
    TCaptionSettings s;
    s.Font.Name = "Block Sans";
    s.Font.Size = size;
    s.Font.Bold = true;
    s.Lines = SplitCaptionLines(text, TCaptionAlign::Center);
    s.TextColor = Color32(200, 30, 40);
    s.Opacity = 25;
    return s;
}

// A canvas with a photo layer (baked) under a live caption layer.
void MakeDocument(TDocument& doc, TBlockEngine& engine, const TCaptionSettings& caption)
{
    doc.ResetCanvas(200, 100, Color32(240, 240, 240));
    TBitmapLayer* photo = doc.AddBitmapLayer();
    photo->Bitmap.SetSize(13, 9, Color32(10, 120, 200));
    photo->Location = TFloatRect{5, 5, 18, 14};
    TBitmapLayer* c = CreateCaptionLayer(doc, engine, caption, doc.UserLayerCount(), 100, 50);
    c->Recipe = CaptionRecipe(caption, c->Bitmap);
}

struct TExtrasScope {
    TExtrasScope() { UseEditingBlocks(); }
    ~TExtrasScope() { SetProjectExtras({}); }
};

TBitmapLayer* ContentLayer(TDocument& doc, int k)
{
    int seen = 0;
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)); l && seen++ == k)
            return l;
    return nullptr;
}

void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x)
{
    for (int i = 0; i < 8; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

} // namespace

TEST(LiveCaption, RemakeKeepsTheCentreAndTheScaleItIsShownAt)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("Hi"));
    TBitmapLayer* c = ContentLayer(doc, 1);
    // "Hi": 2 x 7 + two spaces (14) = 28 wide, 20 + 10 = 30 high, centred on (100, 50).
    ASSERT_EQ(c->Bitmap.Width(), 28);
    ASSERT_EQ(c->Bitmap.Height(), 30);
    EXPECT_EQ(c->Location, (TFloatRect{86, 35, 114, 65}));
    c->Location = TFloatRect{72, 20, 128, 80}; // shown twice as large, same centre
    RemakeCaptionLayer(doc, *c, engine, Caption("Hello"));
    // "Hello": 5 x 7 + 14 = 49 wide, 30 high, twice as large round (100, 50).
    EXPECT_EQ(c->Bitmap.Width(), 49);
    EXPECT_EQ(c->Bitmap.Height(), 30);
    EXPECT_EQ(c->Location, (TFloatRect{51, 20, 149, 80}));
    EXPECT_EQ(c->Bitmap.MasterAlpha, 191) << "opacity 25: 255 - round(63.75)";
    ASSERT_NE(LiveCaption(*c), nullptr);
    EXPECT_EQ(LiveCaption(*c)->Lines[0].Text, "Hello");
    // The picture is the one a new caption of that text gets.
    TDocument fresh;
    fresh.ResetCanvas(200, 100, Color32(0, 0, 0));
    TBitmapLayer* made = CreateCaptionLayer(fresh, engine, Caption("Hello"), 0, 100, 50);
    EXPECT_TRUE(made->Bitmap.Pixels().size() == c->Bitmap.Pixels().size() &&
                std::equal(made->Bitmap.Pixels().begin(), made->Bitmap.Pixels().end(), c->Bitmap.Pixels().begin()));
}

TEST(LiveCaption, APictureChangedAnotherWayIsBaked)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("Hi"));
    TBitmapLayer* c = ContentLayer(doc, 1);
    ASSERT_NE(LiveCaption(*c), nullptr);
    const TColor32 was = c->Bitmap.Pixel(3, 3);
    c->Bitmap.SetPixel(3, 3, was ^ 1); // one bit of one pixel
    EXPECT_EQ(LiveCaption(*c), nullptr);
    c->Bitmap.SetPixel(3, 3, was);
    EXPECT_NE(LiveCaption(*c), nullptr);
    EXPECT_EQ(LiveCaption(*ContentLayer(doc, 0)), nullptr) << "the photo has no recipe";
}

TEST(LiveCaption, UndoAndRedoCarryTheRecipeWithThePicture)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("One"));
    TBitmapLayer* c = ContentLayer(doc, 1);
    doc.SelectLayer(c);
    RecordGeometryUndo(doc);
    RemakeCaptionLayer(doc, *c, engine, Caption("Three\nlines\nhere", 12));
    ASSERT_EQ(LiveCaption(*c)->Lines.size(), 3u);
    PerformUndo(doc);
    ASSERT_NE(LiveCaption(*c), nullptr);
    EXPECT_EQ(LiveCaption(*c)->Lines.size(), 1u);
    EXPECT_EQ(LiveCaption(*c)->Lines[0].Text, "One");
    EXPECT_EQ(c->Bitmap.Width(), 35) << "3 x 7 + 14";
    PerformRedo(doc);
    ASSERT_NE(LiveCaption(*c), nullptr);
    EXPECT_EQ(LiveCaption(*c)->Lines[2].Text, "here");
    EXPECT_EQ(c->Bitmap.Height(), 3 * 12 + 10);
}

TEST(EditingBlock, APlainDocumentWritesTheFileAsAlways)
{
    TDocument doc;
    doc.ResetCanvas(7, 5, Color32(1, 2, 3));
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(3, 2, Color32(9, 9, 9));
    const std::vector<uint8_t> without = EncodeProject(doc);
    const TExtrasScope extras;
    EXPECT_EQ(EncodeEditingBlock(doc).size(), 0u);
    EXPECT_TRUE(EncodeProject(doc) == without);
}

TEST(EditingBlock, ACaptionReopensWithItsTextAndTheRestIsTheProjectAsAlways)
{
    TBlockEngine engine;
    TDocument doc;
    TCaptionSettings caption = Caption("Sea \xC3\xA9t\xC3\xA9\nand sand");
    caption.Lines[1].Align = TCaptionAlign::Right;
    caption.Font.Italic = true;
    caption.TransparentBackground = false;
    caption.BackColor = Color32(1, 2, 250);
    MakeDocument(doc, engine, caption);
    const std::vector<uint8_t> plain = EncodeProject(doc);
    const TExtrasScope extras;
    const std::vector<uint8_t> block = EncodeEditingBlock(doc);
    const std::vector<uint8_t> file = EncodeProject(doc);
    ASSERT_GT(block.size(), 28u);
    ASSERT_EQ(file.size(), block.size() + plain.size());
    EXPECT_EQ(std::memcmp(file.data(), "TSAEDIT1", 8), 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), file.begin() + ptrdiff_t(block.size())))
        << "after the block, byte for byte the project as it always was";
    TDocument back;
    ReadProject(file, "live.tsa", back);
    EXPECT_EQ(back.OpenNote, "");
    ASSERT_EQ(back.UserLayerCount(), 2);
    EXPECT_EQ(LiveCaption(*ContentLayer(back, 0)), nullptr);
    const TCaptionSettings* read = LiveCaption(*ContentLayer(back, 1));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(*read == caption);
    // Without the extras the same file opens, with the same pictures and no recipe.
    SetProjectExtras({});
    TDocument plainReader;
    ReadProject(file, "live.tsa", plainReader);
    ASSERT_EQ(plainReader.UserLayerCount(), 2);
    EXPECT_EQ(ContentLayer(plainReader, 1)->Recipe, nullptr);
    EXPECT_EQ(PixelFingerprint(ContentLayer(plainReader, 1)->Bitmap), PixelFingerprint(ContentLayer(doc, 1)->Bitmap));
}

// A reader written from docs/PROJECT_FORMAT.md alone, knowing nothing of the editing block: the
// size list from the end, then the canvas and each layer's picture size from their BMP headers.
TEST(EditingBlock, AReaderOfTheFormatReadsAFileWithTheBlock)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("Readers"));
    const TExtrasScope extras;
    const std::vector<uint8_t> f = EncodeProject(doc);
    auto le32 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24; };
    const size_t trailer = le32(f.size() - 4);
    const size_t listStart = f.size() - trailer;
    std::vector<size_t> sizes;
    size_t v = 0;
    for (size_t i = listStart; i < f.size() - 4; ++i) {
        if (f[i] >= '0' && f[i] <= '9')
            v = v * 10 + (f[i] - '0');
        else if (f[i] == '\n') {
            sizes.push_back(v);
            v = 0;
        }
    }
    ASSERT_EQ(sizes.size(), 4u) << "two pictures, the canvas, the records";
    EXPECT_EQ(sizes[3], 2 * 108u);
    const size_t canvasAt = listStart - sizes[3] - sizes[2];
    EXPECT_EQ(f[canvasAt], 'B');
    EXPECT_EQ(le32(canvasAt + 18), 200u);
    EXPECT_EQ(le32(canvasAt + 22), 100u);
    // Layer pictures from the bottom: the photo (13 x 9), then the caption (7 x 7 + 14, 30).
    const size_t captionAt = canvasAt - sizes[1], photoAt = captionAt - sizes[0];
    EXPECT_EQ(le32(photoAt + 18), 13u);
    EXPECT_EQ(le32(photoAt + 22), 9u);
    EXPECT_EQ(le32(captionAt + 18), 63u);
    EXPECT_EQ(le32(captionAt + 22), 30u);
    EXPECT_EQ(photoAt, EncodeEditingBlock(doc).size()) << "the first picture stream begins right after the block";
}

// Every damaged, mismatched or hostile block is ignored with a note that says why, and the
// layers open as pictures.
TEST(EditingBlock, ABadBlockIsIgnoredWithANote)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("Hi"));
    const TExtrasScope extras;
    const std::vector<uint8_t> block = EncodeEditingBlock(doc);
    SetProjectExtras({});
    const std::vector<uint8_t> plain = EncodeProject(doc);
    UseEditingBlocks();
    auto withBlock = [&](const std::vector<uint8_t>& b) {
        std::vector<uint8_t> f = b;
        f.insert(f.end(), plain.begin(), plain.end());
        return f;
    };
    // Another state of the file: one pixel of the caption differs.
    TDocument other;
    MakeDocument(other, engine, Caption("Hi"));
    ContentLayer(other, 1)->Bitmap.SetPixel(0, 0, Color32(0, 0, 1));
    const std::vector<uint8_t> otherPlain = [&] {
        SetProjectExtras({});
        auto e = EncodeProject(other);
        UseEditingBlocks();
        return e;
    }();
    // A block made for three layers.
    TDocument three;
    MakeDocument(three, engine, Caption("Hi"));
    three.AddBitmapLayer()->Bitmap.SetSize(2, 2, Color32(5, 5, 5));
    const std::vector<uint8_t> threeBlock = EncodeEditingBlock(three);
    auto header = [&](uint32_t version, uint64_t packed, uint64_t raw) {
        std::vector<uint8_t> b = block;
        for (int i = 0; i < 4; ++i)
            b[8 + i] = uint8_t(version >> (8 * i));
        Put64(b, 12, packed);
        Put64(b, 20, raw);
        return b;
    };
    const uint64_t packed = block.size() - 28;
    uint64_t rawSize = 0;
    for (int i = 0; i < 8; ++i)
        rawSize |= uint64_t(block[20 + i]) << (8 * i);
    std::vector<uint8_t> flipped = block;
    flipped[40] ^= 0x55;
    // A payload that packs 64 MB of zeros into a few kilobytes, declared as what it is.
    std::vector<uint8_t> bomb(block.begin(), block.begin() + 28);
    {
        std::vector<uint8_t> zeros(size_t(65) << 20, 0);
        std::vector<uint8_t> z(ZSTD_compressBound(zeros.size()));
        z.resize(ZSTD_compress(z.data(), z.size(), zeros.data(), zeros.size(), 19));
        Put64(bomb, 12, z.size());
        Put64(bomb, 20, zeros.size());
        bomb.insert(bomb.end(), z.begin(), z.end());
    }
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* words;
    } cases[] = {
        {"another state of the layers", [&] { auto f = block; f.insert(f.end(), otherPlain.begin(), otherPlain.end()); return f; }(),
         "layer 2 is not the picture it was made for"},
        {"a block for three layers", withBlock(threeBlock), "for 3 layers, and the project has 2"},
        {"version 2", withBlock(header(2, packed, rawSize)), "version is 2"},
        {"longer than the space", withBlock(header(1, packed + 1, rawSize)), "longer than the space before the pictures"},
        {"the size unpacked is a lie", withBlock(header(1, packed, rawSize + 1)), "does not say the size it claims"},
        {"over the ratio", withBlock(header(1, packed, packed * 1000 + 1)), "unpacks to more than it may"},
        {"a bomb", withBlock(bomb), "unpacks to more than it may"},
        {"a damaged payload", withBlock(flipped), "ignored"},
        {"only the header", withBlock(std::vector<uint8_t>(block.begin(), block.begin() + 27)), "ends too soon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDocument back;
        ASSERT_NO_THROW(ReadProject(c.file, "bad.tsa", back));
        EXPECT_NE(back.OpenNote.find(c.words), std::string::npos) << back.OpenNote;
        EXPECT_NE(back.OpenNote.find("open as pictures"), std::string::npos) << back.OpenNote;
        ASSERT_EQ(back.UserLayerCount(), 2);
        EXPECT_EQ(ContentLayer(back, 1)->Recipe, nullptr);
    }
    // Cut anywhere inside, the block is ignored, never taken for a whole one.
    for (size_t cut = 8; cut < block.size(); cut += 3) {
        TDocument back;
        const std::vector<uint8_t> f = withBlock(std::vector<uint8_t>(block.begin(), block.begin() + ptrdiff_t(cut)));
        ASSERT_NO_THROW(ReadProject(f, "cut.tsa", back));
        EXPECT_EQ(ContentLayer(back, 1)->Recipe, nullptr) << "cut at " << cut;
    }
    // Leading bytes that are not a block say nothing.
    TDocument back;
    ReadProject(withBlock(std::vector<uint8_t>{'N', 'O', 'T', ' ', 'O', 'U', 'R', 'S', 0, 0}), "other.tsa", back);
    EXPECT_EQ(back.OpenNote, "");
    SetProjectExtras({});
}

// Bytes the block's fields are bounded by: a caption's texts, its lines, its font size.
TEST(EditingBlock, FieldsOutOfRangeAreRefused)
{
    TBlockEngine engine;
    TDocument doc;
    MakeDocument(doc, engine, Caption("Hi"));
    const TExtrasScope extras;
    // The payload as the format gives it, for the two layers, with one field changed.
    auto payload = [&](int32_t fontSize, int32_t opacity, uint8_t align, uint8_t kind) {
        std::vector<uint8_t> p;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(v >> (8 * i)));
        };
        auto u64 = [&](uint64_t v) {
            for (int i = 0; i < 8; ++i)
                p.push_back(uint8_t(v >> (8 * i)));
        };
        auto text = [&](const std::string& s) {
            u32(uint32_t(s.size()));
            p.insert(p.end(), s.begin(), s.end());
        };
        u32(0); // no source pictures
        u32(2);
        u64(PixelFingerprint(ContentLayer(doc, 0)->Bitmap));
        p.push_back(0);
        u64(PixelFingerprint(ContentLayer(doc, 1)->Bitmap));
        p.push_back(kind);
        text("Block Sans");
        u32(uint32_t(fontSize));
        p.insert(p.end(), {1, 0, 0});
        u32(Color32(200, 30, 40));
        u32(Color32(255, 255, 255));
        p.push_back(1);
        u32(uint32_t(opacity));
        u32(1);
        p.push_back(align);
        text("Hi");
        std::vector<uint8_t> z(ZSTD_compressBound(p.size()));
        z.resize(ZSTD_compress(z.data(), z.size(), p.data(), p.size(), 3));
        std::vector<uint8_t> b = {'T', 'S', 'A', 'E', 'D', 'I', 'T', '1', 1, 0, 0, 0};
        b.resize(28);
        Put64(b, 12, z.size());
        Put64(b, 20, p.size());
        b.insert(b.end(), z.begin(), z.end());
        return b;
    };
    const struct {
        int32_t fontSize, opacity;
        uint8_t align, kind;
        const char* words; // empty: taken
    } cases[] = {
        {20, 25, 1, 1, ""},
        {1, 0, 0, 1, ""},
        {1000, 80, 3, 1, ""},
        {0, 25, 1, 1, "font size is out of range"},
        {1001, 25, 1, 1, "font size is out of range"},
        {20, -1, 1, 1, "opacity is out of range"},
        {20, 81, 1, 1, "opacity is out of range"},
        {20, 25, 4, 1, "alignment is unknown"},
        {20, 25, 1, 9, "kind this program does not know"},
        // Kind 2, clip art: the next four bytes (the font name's length, 10) name source 10 of none.
        {20, 25, 1, 2, "names a source picture that is not there"},
    };
    SetProjectExtras({});
    const std::vector<uint8_t> plain = EncodeProject(doc);
    UseEditingBlocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fontSize) + " pt, opacity " + std::to_string(c.opacity));
        std::vector<uint8_t> f = payload(c.fontSize, c.opacity, c.align, c.kind);
        f.insert(f.end(), plain.begin(), plain.end());
        TDocument back;
        ReadProject(f, "fields.tsa", back);
        if (*c.words == 0) {
            EXPECT_EQ(back.OpenNote, "");
            ASSERT_NE(ContentLayer(back, 1)->Recipe, nullptr);
            EXPECT_EQ(ContentLayer(back, 1)->Recipe->Caption.Font.Size, c.fontSize);
        } else {
            EXPECT_NE(back.OpenNote.find(c.words), std::string::npos) << back.OpenNote;
            EXPECT_EQ(ContentLayer(back, 1)->Recipe, nullptr);
        }
    }
}

// Clip art and selectors are live too: their pictures are made again from the recipe exactly, and
// after a save they open with their kind (the project file itself keeps none) and their recipe;
// two clip arts of one file keep its bytes once.
TEST(LiveClipArtAndSelector, TheyAreMadeAgainExactlyAndReopenWithTheirKind)
{
    // A 5 x 3 BMP whose bottom row's second pixel, the key colour, is also at (4, 0).
    TBitmap32 art(5, 3, Color32(10, 200, 30));
    art.SetPixel(1, 2, Color32(250, 0, 250));
    art.SetPixel(4, 0, Color32(250, 0, 250));
    const std::vector<uint8_t> bmp = EncodeBmp32(art);
    TDocument doc;
    doc.ResetCanvas(301, 199, Color32(255, 255, 255));
    const auto source = MakeSource("Decor/star.bmp", bmp);
    TBitmapLayer* a = AddLiveClipArt(doc, source);
    TBitmapLayer* b = AddLiveClipArt(doc, source);
    TBitmapLayer* sel = AddLiveSelector(doc, TSelectorFill::GradientVertical, 0xFF, 0x00FF00, 0xFF0000);
    ASSERT_TRUE(a && b && sel);
    EXPECT_EQ(a->Kind, TLayerKind::ClipArt);
    EXPECT_EQ(sel->Kind, TLayerKind::Selector);
    // Where the hand path puts them: clip art at round(301 / 100) = 3, its own size; the selector
    // 301 - 30 = 271 by 199 - 20 = 179, at m = round(271 / 30) = 9.
    EXPECT_EQ(a->Location, (TFloatRect{3, 3, 8, 6}));
    EXPECT_EQ(sel->Bitmap.Width(), 271);
    EXPECT_EQ(sel->Bitmap.Height(), 179);
    EXPECT_EQ(sel->Location, (TFloatRect{9, 9, 292, 190}));
    // The key colour is transparent where it is, the rest opaque.
    EXPECT_EQ(AlphaOf(a->Bitmap.Pixel(1, 2)), 0u);
    EXPECT_EQ(AlphaOf(a->Bitmap.Pixel(4, 0)), 0u);
    EXPECT_EQ(AlphaOf(a->Bitmap.Pixel(0, 0)), 255u);
    const TBitmap32 again = ClipArtPicture(*source);
    EXPECT_EQ(PixelFingerprint(again), PixelFingerprint(a->Bitmap));
    EXPECT_EQ(PixelFingerprint(SelectorPicture(sel->Recipe->Selector)), PixelFingerprint(sel->Bitmap));
    ASSERT_NE(LiveRecipe(*a), nullptr);
    ASSERT_NE(LiveRecipe(*sel), nullptr);

    const TExtrasScope extras;
    const std::vector<uint8_t> block = EncodeEditingBlock(doc);
    const std::vector<uint8_t> file = EncodeProject(doc);
    // The file's bytes appear once in the block's payload.
    std::vector<uint8_t> raw(static_cast<size_t>(ZSTD_getFrameContentSize(block.data() + 28, block.size() - 28)));
    ASSERT_EQ(ZSTD_decompress(raw.data(), raw.size(), block.data() + 28, block.size() - 28), raw.size());
    int copies = 0;
    for (auto it = raw.begin(); (it = std::search(it, raw.end(), bmp.begin(), bmp.end())) != raw.end(); ++it)
        ++copies;
    EXPECT_EQ(copies, 1);
    TDocument back;
    ReadProject(file, "live.tsa", back);
    ASSERT_EQ(back.OpenNote, "");
    ASSERT_EQ(back.UserLayerCount(), 3);
    TBitmapLayer* backSel = ContentLayer(back, 0);
    TBitmapLayer* backA = ContentLayer(back, 1);
    TBitmapLayer* backB = ContentLayer(back, 2);
    EXPECT_EQ(backSel->Kind, TLayerKind::Selector);
    EXPECT_EQ(backA->Kind, TLayerKind::ClipArt);
    ASSERT_NE(LiveRecipe(*backA), nullptr);
    ASSERT_NE(LiveRecipe(*backB), nullptr);
    EXPECT_EQ(backA->Recipe->Source, backB->Recipe->Source) << "one source for both";
    EXPECT_TRUE(backA->Recipe->Source->Bytes == bmp);
    ASSERT_NE(LiveRecipe(*backSel), nullptr);
    EXPECT_TRUE(backSel->Recipe->Selector == sel->Recipe->Selector);
    // A source whose bytes were changed is refused by its hash.
    std::vector<uint8_t> damaged = raw;
    const auto at = std::search(damaged.begin(), damaged.end(), bmp.begin(), bmp.end());
    at[60] ^= 1;
    std::vector<uint8_t> z(ZSTD_compressBound(damaged.size()));
    z.resize(ZSTD_compress(z.data(), z.size(), damaged.data(), damaged.size(), 3));
    std::vector<uint8_t> bad(block.begin(), block.begin() + 28);
    Put64(bad, 12, z.size());
    bad.insert(bad.end(), z.begin(), z.end());
    SetProjectExtras({});
    const std::vector<uint8_t> plain = EncodeProject(doc);
    UseEditingBlocks();
    bad.insert(bad.end(), plain.begin(), plain.end());
    TDocument refused;
    ReadProject(bad, "bad.tsa", refused);
    EXPECT_NE(refused.OpenNote.find("source picture's bytes are not the ones it names"), std::string::npos) << refused.OpenNote;
    EXPECT_EQ(ContentLayer(refused, 1)->Kind, TLayerKind::Photo) << "a baked layer, as the file says";
}

namespace {

// A photo file of sizes that do not divide: a 61 x 37 BMP with every pixel its own.
std::vector<uint8_t> PhotoFile()
{
    TBitmap32 p(61, 37);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            p.SetPixel(x, y, Color32(uint32_t(x * 4), uint32_t(y * 6), uint32_t((x * 7 + y * 3) & 255)));
    return EncodeBmp32(p);
}

std::vector<TRecipeStep> AllSteps(const std::string& tile)
{
    std::vector<TRecipeStep> steps(5);
    steps[0].Kind = TStepKind::Frame;
    steps[0].Frame.Percent = 13;
    steps[0].FrameFile = tile;
    steps[1].Kind = TStepKind::Shadow;
    steps[1].Shadow = TShadowSettings{9, 15};
    steps[2].Kind = TStepKind::Halo;
    steps[2].Halo = THaloSettings{7, 0x00C0FFEEu};
    steps[3].Kind = TStepKind::Border;
    steps[3].Border.Width = 5;
    steps[3].Border.Inner = 2;
    steps[4].Kind = TStepKind::Button;
    steps[4].Button = TButtonSettings{3, 4, true};
    return steps;
}

// What the decoration dialogs do on OK: their core function on the selected layer.
void ByHand(TDocument& doc, const TRecipeStep& s)
{
    switch (s.Kind) {
    case TStepKind::Frame: BuildFrameFromFile(doc, s.FrameFile, s.Frame); break;
    case TStepKind::Shadow: DrawLayerShadow(doc, s.Shadow); break;
    case TStepKind::Halo: DrawLayerHalo(doc, s.Halo, s.Halo.Color, true); break;
    case TStepKind::Border: DrawSimpleBorder(doc, s.Border); break;
    case TStepKind::Button: DrawButtonEffect(doc, s.Button); break;
    }
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin());
}

} // namespace

// A live photo's decorations are made again from its file's bytes, bit for bit what the dialogs
// made by hand: each kind alone, and chains with the photo moved between steps; a step taken out
// gives what the others alone give by hand.
TEST(LivePhoto, StepsAreMadeAgainAsByHandAndOneCanBeTakenOut)
{
    const test::TempDir dir;
    TBitmap32 tileArt(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            tileArt.SetPixel(x, y, Color32(uint32_t(200 - y * 5), uint32_t(150 + x), 40));
    const std::string tile = dir.File("gold.bmp");
    WriteFileAtomically(tile, EncodeBmp32(tileArt));
    const std::vector<TRecipeStep> all = AllSteps(tile);
    const auto source = MakeSource("photo.bmp", PhotoFile());
    // Each kind alone, then chains of three and of five.
    std::vector<std::vector<int>> chains = {{0}, {1}, {2}, {3}, {4}, {0, 1, 2}, {2, 4, 1}, {0, 1, 2, 3, 4}};
    for (const std::vector<int>& chain : chains) {
        SCOPED_TRACE(::testing::PrintToString(chain));
        TDocument live, hand;
        for (TDocument* d : {&live, &hand})
            d->ResetCanvas(401, 299, Color32(255, 255, 255));
        TBitmapLayer* l = AddLivePhoto(live, source, 150.5, 100);
        TBitmapLayer* h = AddPhotoLayer(hand, DecodePicture(source->Bytes, source->Name), 150.5, 100);
        ASSERT_EQ(l->Location, h->Location);
        int moves = 0;
        for (int k : chain) {
            // Moved by whole units before each step but the first.
            if (moves++ > 0)
                for (TBitmapLayer* x : {l, h}) {
                    x->Location.Left += 7;
                    x->Location.Right += 7;
                    x->Location.Top -= 3;
                    x->Location.Bottom -= 3;
                }
            live.SelectLayer(l);
            hand.SelectLayer(h);
            const TFloatRect before = l->Location;
            const std::shared_ptr<const TLayerRecipe> recipe = l->Recipe;
            ByHand(live, all[size_t(k)]);
            ByHand(hand, all[size_t(k)]);
            l = AsBitmapLayer(live.SelectedLayer());
            h = AsBitmapLayer(hand.SelectedLayer());
            l->Recipe = RecipeWithStep(*recipe, before, all[size_t(k)], *l);
        }
        ASSERT_NE(LiveRecipe(*l), nullptr);
        const TRemade again = RemakePhoto(*l->Recipe, l->Recipe->Steps, l->Location);
        EXPECT_TRUE(SamePixels(again.Bitmap, h->Bitmap));
        // The place within a float's rounding: the moves are applied to the result, not between
        // the steps (the sides are some hundreds of units, a unit in the last place is 1/32768).
        for (auto [got, want] : {std::pair{again.Location.Left, h->Location.Left}, std::pair{again.Location.Top, h->Location.Top},
                                 std::pair{again.Location.Right, h->Location.Right},
                                 std::pair{again.Location.Bottom, h->Location.Bottom}})
            EXPECT_NEAR(got, want, 1e-4);
        if (chain.size() < 3)
            continue;
        // Take the second step out: the first and the rest by hand, on the photo as it was.
        TDocument other;
        other.ResetCanvas(401, 299, Color32(255, 255, 255));
        TBitmapLayer* o = AddPhotoLayer(other, DecodePicture(source->Bytes, source->Name), 150.5, 100);
        for (size_t i = 0; i < chain.size(); ++i) {
            if (i == 1)
                continue;
            other.SelectLayer(o);
            ByHand(other, all[size_t(chain[i])]);
            o = AsBitmapLayer(other.SelectedLayer());
        }
        live.SelectLayer(l);
        RemoveRecipeStep(live, *l, 1);
        EXPECT_TRUE(SamePixels(l->Bitmap, o->Bitmap));
        ASSERT_NE(LiveRecipe(*l), nullptr);
        EXPECT_EQ(l->Recipe->Steps.size(), chain.size() - 1);
        // The layer stays where it was moved to: its top left as the hand path's, shifted by the
        // moves made (7 right and 3 up for each step after the first).
        const float shift = 7.0f * float(chain.size() - 1);
        EXPECT_NEAR(l->Location.Left, o->Location.Left + shift, 1e-4);
        EXPECT_NEAR(l->Location.Top, o->Location.Top - 3.0f * float(chain.size() - 1), 1e-4);
    }
}

TEST(LivePhoto, ItsStepsSurviveASaveAndReadAsTheListShowsThem)
{
    const test::TempDir dir;
    const std::string tile = dir.File("t.bmp");
    WriteFileAtomically(tile, EncodeBmp32(TBitmap32(16, 16, Color32(90, 60, 30))));
    const std::vector<TRecipeStep> all = AllSteps(tile);
    EXPECT_EQ(StepCaption(all[0]), "Picture Frame: 13 %");
    EXPECT_EQ(StepCaption(all[1]), "Shadow: 9, blur 15");
    EXPECT_EQ(StepCaption(all[2]), "Halo Effect: 7");
    EXPECT_EQ(StepCaption(all[3]), "Borders: 5, inner 2");
    EXPECT_EQ(StepCaption(all[4]), "Button Effect: 3, depth 4, relief");
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(255, 255, 255));
    TBitmapLayer* l = AddLivePhoto(doc, MakeSource("p.bmp", PhotoFile()), 100, 80);
    for (const TRecipeStep& step : all)
        l = ApplyLiveStep(doc, *l, step);
    const TExtrasScope extras;
    TDocument back;
    ReadProject(EncodeProject(doc), "photo.tsa", back);
    ASSERT_EQ(back.OpenNote, "");
    const TLayerRecipe* r = LiveRecipe(*ContentLayer(back, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Steps.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(StepCaption(r->Steps[i]), StepCaption(all[i]));
    EXPECT_EQ(r->Steps[0].FrameFile, tile);
    EXPECT_EQ(r->Steps[2].Halo.Color, 0x00C0FFEEu);
    EXPECT_TRUE(r->Source->Bytes == PhotoFile());
    EXPECT_EQ(r->MadeLocation, ContentLayer(back, 0)->Location);
    // Made again after the reopen: the same picture.
    EXPECT_EQ(PixelFingerprint(RemakePhoto(*r, r->Steps, ContentLayer(back, 0)->Location).Bitmap), r->Fingerprint);
}

// The history keeps a live photo's recipe in place of its picture when the recipe makes it again
// surely (no step needs a file): Undo and Redo make the picture again, bit for bit, and a long
// history of such changes takes next to no memory. A photo with a frame keeps pictures.
TEST(LivePhoto, TheHistoryKeepsRecipesInPlaceOfPictures)
{
    const TExtrasScope extras;
    for (const int steps : {1, 40}) {
        SCOPED_TRACE(steps);
        TDocument doc;
        doc.ResetCanvas(300, 200, Color32(255, 255, 255));
        SetHistorySettings(doc, THistorySettings{steps, uint64_t(64) << 20});
        TBitmapLayer* l = AddLivePhoto(doc, MakeSource("p.bmp", PhotoFile()), 120, 90);
        std::vector<TBitmap32> pictures{l->Bitmap};
        std::vector<TFloatRect> places{l->Location};
        const int changes = steps == 1 ? 1 : 30;
        for (int i = 0; i < changes; ++i) {
            doc.SelectLayer(l);
            TRecipeStep step;
            step.Kind = i % 2 == 0 ? TStepKind::Button : TStepKind::Shadow;
            step.Button = TButtonSettings{1 + i % 9, 1 + i % 16, i % 4 == 0};
            step.Shadow = TShadowSettings{1 + i % 25, (i * 7) % 101};
            RecordGeometryUndo(doc);
            EXPECT_TRUE(doc.Undo.FromRecipe) << "the snapshot holds the recipe";
            EXPECT_EQ(doc.Undo.Bitmap.Pixels().size(), 0u);
            l = ApplyLiveStep(doc, *l, step);
            pictures.push_back(l->Bitmap);
            places.push_back(l->Location);
        }
        WaitForHistory(doc);
        EXPECT_LT(HistoryBytes(doc), uint64_t(4096)) << "recipes, not pictures";
        for (int i = changes; i-- > 0;) {
            PerformUndo(doc);
            ASSERT_TRUE(SamePixels(l->Bitmap, pictures[size_t(i)])) << "undo to " << i;
            EXPECT_EQ(l->Location, places[size_t(i)]);
            ASSERT_NE(LiveRecipe(*l), nullptr);
            EXPECT_EQ(l->Recipe->Steps.size(), size_t(i));
        }
        PerformRedo(doc);
        EXPECT_TRUE(SamePixels(l->Bitmap, pictures[1]));
        EXPECT_EQ(l->Recipe->Steps.size(), 1u);
    }
    // A frame step that did not keep its tile's bytes needs the file, which could be gone by then:
    // the picture is kept.
    const test::TempDir dir;
    const std::string tile = dir.File("t.bmp");
    WriteFileAtomically(tile, EncodeBmp32(TBitmap32(16, 16, Color32(90, 60, 30))));
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(255, 255, 255));
    TBitmapLayer* l = AddLivePhoto(doc, MakeSource("p.bmp", PhotoFile()), 120, 90);
    l = ApplyLiveStep(doc, *l, AllSteps(tile)[0]);
    RecordGeometryUndo(doc);
    EXPECT_FALSE(doc.Undo.FromRecipe);
    EXPECT_EQ(doc.Undo.Bitmap.Width(), l->Bitmap.Width());
}

// A frame step that keeps its tile's bytes needs no file: after the tile file is gone the photo is
// still made again exactly, the history keeps its recipe, and a save keeps the tile once.
TEST(LivePhoto, AFrameKeepsItsTile)
{
    const TExtrasScope extras;
    const test::TempDir dir;
    const std::string tile = dir.File("gold.bmp");
    TBitmap32 art(18, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            art.SetPixel(x, y, Color32(uint32_t(x * 13), uint32_t(y * 11), 77));
    WriteFileAtomically(tile, EncodeBmp32(art));
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(255, 255, 255));
    TBitmapLayer* l = AddLivePhoto(doc, MakeSource("p.bmp", PhotoFile()), 120, 90);
    TRecipeStep frame = AllSteps(tile)[0];
    frame.Tile = MakeSource(tile, ReadWholeFile(tile));
    for (int i = 0; i < 2; ++i) // the same tile twice: one source
        l = ApplyLiveStep(doc, *l, frame);
    const TBitmap32 framed = l->Bitmap;
    std::filesystem::remove(tile);
    const TRemade again = RemakePhoto(*l->Recipe, l->Recipe->Steps, l->Location);
    EXPECT_TRUE(SamePixels(again.Bitmap, framed)) << "made again without the file";
    RecordGeometryUndo(doc);
    EXPECT_TRUE(doc.Undo.FromRecipe);
    TDocument back;
    ReadProject(EncodeProject(doc), "tile.tsa", back);
    ASSERT_EQ(back.OpenNote, "");
    const TLayerRecipe* r = LiveRecipe(*ContentLayer(back, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Steps.size(), 2u);
    ASSERT_NE(r->Steps[0].Tile, nullptr);
    EXPECT_EQ(r->Steps[0].Tile, r->Steps[1].Tile) << "one source for both frames";
    EXPECT_TRUE(r->Steps[0].Tile->Bytes == EncodeBmp32(art));
    EXPECT_TRUE(SamePixels(RemakePhoto(*r, r->Steps, ContentLayer(back, 0)->Location).Bitmap, framed));
}

// A border's ornament kept with its step, as a frame's tile: made again without the file, and
// saved once.
TEST(LivePhoto, AnOrnamentKeepsItsPattern)
{
    const TExtrasScope extras;
    const test::TempDir dir;
    const std::string pattern = dir.File("pat7.bmp");
    TBitmap32 art(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            art.SetPixel(x, y, Color32(uint32_t(40 * x), uint32_t(80 * y), 200));
    WriteFileAtomically(pattern, EncodeBmp32(art));
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(255, 255, 255));
    TBitmapLayer* l = AddLivePhoto(doc, MakeSource("p.bmp", PhotoFile()), 120, 90);
    TRecipeStep border;
    border.Kind = TStepKind::Border;
    border.Border.Width = 7;
    border.Border.Inner = 2;
    border.Border.UseOrnament = true;
    border.Border.PatternFile = pattern;
    // By hand, with the file there.
    TDocument hand;
    hand.ResetCanvas(300, 200, Color32(255, 255, 255));
    AddPhotoLayer(hand, DecodePicture(PhotoFile(), "p.bmp"), 120, 90);
    DrawSimpleBorder(hand, border.Border);
    border.Pattern = MakeSource(pattern, ReadWholeFile(pattern));
    l = ApplyLiveStep(doc, *l, border);
    EXPECT_TRUE(SamePixels(l->Bitmap, AsBitmapLayer(hand.SelectedLayer())->Bitmap)) << "the kept pattern draws as the file";
    std::filesystem::remove(pattern);
    EXPECT_TRUE(SamePixels(RemakePhoto(*l->Recipe, l->Recipe->Steps, l->Location).Bitmap, l->Bitmap));
    RecordGeometryUndo(doc);
    EXPECT_TRUE(doc.Undo.FromRecipe);
    TDocument back;
    ReadProject(EncodeProject(doc), "ornament.tsa", back);
    const TLayerRecipe* r = LiveRecipe(*ContentLayer(back, 0));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->Steps[0].Pattern, nullptr);
    EXPECT_TRUE(r->Steps[0].Pattern->Bytes == EncodeBmp32(art));
}
