// Caption layout and the caption layer, drawn by a fake engine whose every character is a
// 7-pixel cell as high as the font size: columns 1-5 of rows 0-9 fully covered, column 6 at
// 100 (an antialiased edge), a space empty.
#include "DocUtil.h"
#include "captions/Captions.h"
#include "common/Error.h"

#include <gtest/gtest.h>

namespace tessaria {
namespace {

// Checks caption rendering at the level of single pixels, so expected positions can be worked out
// by hand from a fixed cell width. Settings builds the input, RenderIt turns it into a bitmap
// through the fake engine, and CreateCaptionLayer puts such a bitmap into a document, where
// CancelCaption removes it again. Base counts tell the last two which layers lie below the
// caption. The tests at the end cover the text side: splitting input into lines and parsing a font
// size.
constexpr int kCell = 7;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts
// once. The input is not validated.
size_t CodePoints(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Measure and Rasterise must agree on the size of a text, since the expected positions assume that
// the drawn coverage fills exactly the measured cells.
class TFakeEngine : public ITextEngine {
public:
    TTextExtent Measure(const TCaptionFont& font, const std::string& text) override
    {
        ++Measures;
        return {int(CodePoints(text)) * kCell, font.Size};
    }
    TCoverage Rasterise(const TCaptionFont& font, const std::string& text) override
    {
        // Keeps the string exactly as the renderer passed it, so a test can see the added leading
        // space and which tabs or characters were dropped.
        Drawn.push_back(text);
        TCoverage c;
        c.Width = int(CodePoints(text)) * kCell;
        c.Height = font.Size;
        c.Values.assign(size_t(c.Width) * c.Height, 0);
        // Counts characters while i counts bytes; placing glyphs by i would leave a gap after a
        // multi-byte character.
        int cell = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                continue;
            // Anything but a space gets ink, a tab too, so a tab that reached the engine would
            // shift the first ink column. The row limit keeps fonts smaller than 10 inside the
            // buffer; at size 12 the last two rows stay empty.
            if (text[i] != ' ')
                for (int y = 0; y < std::min(10, c.Height); ++y) {
                    for (int x = 1; x <= 5; ++x)
                        c.Values[size_t(y) * c.Width + cell * kCell + x] = 255;
                    c.Values[size_t(y) * c.Width + cell * kCell + 6] = 100;
                }
            ++cell;
        }
        return c;
    }
    int Measures = 0;
    std::vector<std::string> Drawn;
};

// Text and background differ in all three channels, so a mix-up of colours or channel order shows.
// Opacity runs backwards: 0 gives a master alpha of 255, and higher values make the layer fainter.
TCaptionSettings Settings(std::vector<TCaptionLine> lines, bool transparent = true, int opacity = 0)
{
    TCaptionSettings s;
    s.Font = TCaptionFont{"Sans", 12};
    s.Lines = std::move(lines);
    s.TextColor = Color32(200, 20, 40);
    s.BackColor = Color32(10, 220, 30);
    s.TransparentBackground = transparent;
    s.Opacity = opacity;
    return s;
}

// The first column of row y whose mask value is not 0, or -1.
int FirstInkColumn(const TBitmap32& mask, int y)
{
    // Alpha is ignored and black counts as empty, so this suits mask mode; over a coloured
    // background it would return 0 for any row.
    for (int x = 0; x < mask.Width(); ++x)
        if ((mask.Pixel(x, y) & 0xFFFFFF) != 0)
            return x;
    return -1;
}

TEST(Captions, OneLineIsTheTextPlusTwoSpacesWideAndTenHigherTextTopAtFive)
{
    TFakeEngine engine;
    const TBitmap32 mask = RenderIt(engine, Settings({{"Text"}}), TCaptionMode::Mask);
    // Four characters plus a cell for each of the two spaces: 6 x 7 = 42 pixels.
    ASSERT_EQ(mask.Width(), 4 * kCell + 2 * kCell);
    ASSERT_EQ(mask.Height(), 12 + 10);
    // One space, then the text, from x = 1: the first glyph's ink starts at 1 + 7 + 1.
    EXPECT_EQ(FirstInkColumn(mask, 4), -1);
    EXPECT_EQ(FirstInkColumn(mask, 5), 9);
    EXPECT_EQ(FirstInkColumn(mask, 14), 9);
    // Text top 5 plus ten inked rows ends at row 14, so row 15 is the first empty one below.
    EXPECT_EQ(FirstInkColumn(mask, 15), -1);
    EXPECT_EQ(mask.Pixel(9, 5), Color32(255, 255, 255));
    EXPECT_EQ(mask.Pixel(8, 5), 0u) << "mask mode starts from transparent black";
    EXPECT_EQ(mask.Pixel(14, 5) & 0xFFFFFF, 0x646464u) << "coverage 100 blends white 100/255 over black";
    ASSERT_EQ(engine.Drawn.size(), 1u);
    EXPECT_EQ(engine.Drawn[0], " Text");
}

// With no lines there is nothing to rasterise, yet the bitmap keeps its margins of 14 x 10 and its
// background fill, so its size is never zero.
TEST(Captions, EmptyTextIsTwoSpacesWideAndTenHigh)
{
    TFakeEngine engine;
    const TBitmap32 b = RenderIt(engine, Settings({}, false), TCaptionMode::Normal);
    EXPECT_EQ(b.Width(), 2 * kCell);
    EXPECT_EQ(b.Height(), 10);
    EXPECT_EQ(b.Pixel(0, 0), Color32(10, 220, 30));
    EXPECT_TRUE(engine.Drawn.empty());
}

// All cases share one picture, so each is aligned against the same widest line. The two .5 cases
// fix the rounding of halves to the even neighbour: 3.5 goes up to 4 and 10.5 down to 10.
TEST(Captions, EachAlignmentPlacesItsLineInTheWidestLine)
{
    struct Case {
        std::string text;
        TCaptionAlign align;
        int x; // where the line's leading space starts
    };
    // The widest line is 6 characters (42 pixels).
    const Case cases[] = {
        {"abcdef", TCaptionAlign::Center, 0},
        {"ab", TCaptionAlign::Center, 14},
        {"abcde", TCaptionAlign::Center, 4},  // (42 - 35) / 2 = 3.5 -> 4
        {"abc", TCaptionAlign::Center, 10},   // (42 - 21) / 2 = 10.5 -> 10
        {"ab", TCaptionAlign::Left, 1},
        {"ab", TCaptionAlign::Justify, 1},
        {"ab", TCaptionAlign::Right, 28},
        {"abcdef", TCaptionAlign::Right, 0},
        {"\t\tab", TCaptionAlign::Left, 21},  // tabs dropped, 20 further right
        {"\t\tab", TCaptionAlign::Center, 20 + 14},
        {"\tabcd", TCaptionAlign::Right, 42 + 10 - 28},
    };
    std::vector<TCaptionLine> lines{{"abcdef", TCaptionAlign::Left}};
    for (const Case& c : cases)
        lines.push_back({c.text, c.align});
    TFakeEngine engine;
    const TBitmap32 mask = RenderIt(engine, Settings(lines), TCaptionMode::Mask);
    ASSERT_EQ(mask.Width(), 42 + 14);
    ASSERT_EQ(mask.Height(), 12 * int(lines.size()) + 10);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int y = 5 + 12 * int(i + 1);
        // The leading space takes one cell and a glyph's column 0 is empty, so ink starts 8 pixels
        // right of x. For "ab" on the right, x is 42 - 14 = 28 and the ink starts at 36.
        EXPECT_EQ(FirstInkColumn(mask, y), cases[i].x + kCell + 1) << "line " << i + 1 << " " << cases[i].text;
    }
    // Index 9 is cases[8], the left-aligned "\t\tab", because the widest line was drawn first.
    EXPECT_EQ(engine.Drawn[9], " ab") << "the leading tabs are not drawn";
}

// The number of tabs decides how many characters go from the front, whatever they are. "a\tbc" has
// one tab and loses its "a", while the tab itself is still drawn.
TEST(Captions, TheFirstCharactersAreDroppedForEveryTabWhereverItStands)
{
    TFakeEngine engine;
    RenderIt(engine, Settings({{"a\tbc"}, {"\u00e9\u00e9\tx\t"}}), TCaptionMode::Mask);
    ASSERT_EQ(engine.Drawn.size(), 2u);
    EXPECT_EQ(engine.Drawn[0], " \tbc");
    EXPECT_EQ(engine.Drawn[1], " \tx\t") << "two characters of two bytes each are dropped";
}

TEST(Captions, TransparentCaptionLayerIsTheTextColourWithCoverageAsAlpha)
{
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(0, 0, 0));
    test::AddSelectedLayer(doc, TBitmap32(10, 10, Color32(1, 2, 3)), {0, 0, 10, 10});
    TFakeEngine engine;
    // The base count of 1 protects the layer already there. The position is the caption's centre:
    // a 28 x 22 bitmap at (100, 50) spans 86 to 114 and 39 to 61.
    TBitmapLayer* l = CreateCaptionLayer(doc, engine, Settings({{"Hi"}}, true, 0), 1, 100, 50);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(doc.UserLayerCount(), 2);
    EXPECT_EQ(doc.Layer(1), l);
    EXPECT_EQ(doc.SelectedLayer(), l);
    ASSERT_EQ(l->Bitmap.Width(), 28);
    ASSERT_EQ(l->Bitmap.Height(), 22);
    EXPECT_EQ(l->Bitmap.MasterAlpha, 255);
    EXPECT_EQ(l->Bitmap.DrawMode, TDrawMode::Blend);
    EXPECT_EQ(l->Bitmap.StretchFilter, TStretchFilter::Linear);
    EXPECT_TRUE(l->Scaled);
    EXPECT_EQ(l->Location, (TFloatRect{86, 39, 114, 61}));
    // Fully transparent pixels must hold the text colour too, so that averaging neighbouring
    // pixels when the layer is stretched brings no other colour into the edges.
    for (int y = 0; y < l->Bitmap.Height(); ++y)
        for (int x = 0; x < l->Bitmap.Width(); ++x)
            ASSERT_EQ(l->Bitmap.Pixel(x, y) & 0xFFFFFF, Color32(200, 20, 40) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 0u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(8, 4)), 0u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(9, 5)), 255u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(14, 5)), 100u);
    // The "i" is the third cell: 1 + 2 x 7 + 1 = 16 is its first inked column, and row 14 its last
    // inked row.
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(16, 14)), 255u);
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(16, 15)), 0u);
}

TEST(Captions, SolidCaptionIsOpaqueTextOnTheBackground)
{
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(0, 0, 0));
    TFakeEngine engine;
    TBitmapLayer* l = CreateCaptionLayer(doc, engine, Settings({{"Hi"}}, false, 80), 0, 0, 0);
    // Opacity 80 leaves 20 percent of 255, which is 51. It goes into the master alpha alone; the
    // pixels themselves stay at alpha 255.
    EXPECT_EQ(l->Bitmap.MasterAlpha, 51);
    for (TColor32 p : l->Bitmap.Pixels())
        ASSERT_EQ(AlphaOf(p), 255u);
    EXPECT_EQ(l->Bitmap.Pixel(0, 0), Color32(10, 220, 30));
    EXPECT_EQ(l->Bitmap.Pixel(9, 5), Color32(200, 20, 40));
    // Coverage 100: each channel round(100 t / 255) + round(155 b / 255).
    EXPECT_EQ(l->Bitmap.Pixel(14, 5), Color32(78 + 6, 8 + 134, 16 + 18));
    // Centred on the canvas origin, the caption keeps its negative coordinates and is not moved
    // inside.
    EXPECT_EQ(l->Location, (TFloatRect{-14, -11, 14, 11}));
}

TEST(Captions, MasterAlphaFromOpacity)
{
    // At 50 the exact value is 127.5 and 127 is expected, which fits rounding the part taken away
    // (128) and subtracting it from 255. At 79, 53.55 becomes 54, so cutting off the fraction
    // would fail.
    const std::pair<int, int> cases[] = {{0, 255}, {1, 252}, {50, 127}, {79, 54}, {80, 51}};
    for (auto [p, a] : cases)
        EXPECT_EQ(CaptionMasterAlpha(p), a) << p;
}

TEST(Captions, EachPreviewReplacesTheCaptionAboveTheBaseCount)
{
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(0, 0, 0));
    test::AddSelectedLayer(doc, TBitmap32(10, 10, Color32(1, 2, 3)), {0, 0, 10, 10});
    TFakeEngine engine;
    TBitmapLayer* last = nullptr;
    for (const char* t : {"one", "two", "three"})
        last = CreateCaptionLayer(doc, engine, Settings({{t}}), 1, 50, 50);
    EXPECT_EQ(doc.UserLayerCount(), 2);
    EXPECT_EQ(doc.Layer(1), last);
    // Only "three" gives 49 pixels; "one" and "two" would give 35, so the width shows that the
    // newest caption survived.
    EXPECT_EQ(last->Bitmap.Width(), 7 * 5 + 14);
    EXPECT_EQ(AsBitmapLayer(doc.Layer(0))->Bitmap.Width(), 10) << "the photo below stays";
    CancelCaption(doc, 1);
    EXPECT_EQ(doc.UserLayerCount(), 1);
    EXPECT_EQ(AsBitmapLayer(doc.Layer(0))->Bitmap.Width(), 10);
    CancelCaption(doc, 1);
    EXPECT_EQ(doc.UserLayerCount(), 1) << "nothing above the base count: nothing deleted";
}

TEST(Captions, ThePreviewsCountIsRightWhenNothingWasEverSelected)
{
    // The selection frame comes into the list with the first selection, which is the caption's.
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(0, 0, 0));
    doc.AddBitmapLayer()->Bitmap.SetSize(10, 10);
    ASSERT_EQ(doc.SelectionFrame(), nullptr);
    // Taken before the first caption exists, as the selection frame must not shift the count:
    // three previews on a base of 1 have to end at 2.
    const int base = doc.UserLayerCount();
    TFakeEngine engine;
    for (const char* t : {"one", "two", "three"})
        CreateCaptionLayer(doc, engine, Settings({{t}}), base, 50, 50);
    EXPECT_EQ(doc.UserLayerCount(), base + 1);
    CancelCaption(doc, base);
    EXPECT_EQ(doc.UserLayerCount(), base);
    EXPECT_EQ(AsBitmapLayer(doc.Layer(0))->Bitmap.Width(), 10);
}

// The size has to be checked before the old preview is deleted, otherwise a refused caption would
// leave the user with none.
TEST(Captions, TooLargeCaptionIsRefusedAndTheEarlierPreviewStays)
{
    TDocument doc;
    doc.ResetCanvas(300, 200, Color32(0, 0, 0));
    TFakeEngine engine;
    TBitmapLayer* first = CreateCaptionLayer(doc, engine, Settings({{"a"}}), 0, 50, 50);
    TCaptionSettings huge = Settings({{"a"}, {"b"}});
    huge.Font.Size = 16000; // 2 x 16000 + 10 pixels high
    try {
        CreateCaptionLayer(doc, engine, huge, 0, 50, 50);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("32000"), std::string::npos) << e.what();
    }
    EXPECT_EQ(doc.UserLayerCount(), 1);
    EXPECT_EQ(doc.SelectedLayer(), first);
    TCaptionSettings wide = Settings({{std::string(4570, 'x')}});
    EXPECT_THROW(RenderIt(engine, wide, TCaptionMode::Normal), Error) << "4572 cells of 7 pixels";
    // 4569 characters and two spaces make 4571 cells, or 31997 pixels, the widest caption of this
    // cell size within 32000; one more cell gives 32004.
    wide.Lines[0].Text.resize(4569);
    EXPECT_EQ(RenderIt(engine, wide, TCaptionMode::Normal).Width(), 31997);
}

TEST(Captions, TextSplitsIntoLinesWithoutTheLastEmptyOne)
{
    // A break at the very end closes its line without opening another, so "\n" is one empty line
    // and "" is none. "\r\n" counts as one break, and leading tabs are kept because the layout
    // reads them as indentation.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"Text", {"Text"}},
        {"Text\n", {"Text"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\u2028b", {"a", "b"}},
        {"\ta\n", {"\ta"}},
    };
    for (const auto& [text, want] : cases) {
        const std::vector<TCaptionLine> lines = SplitCaptionLines(text, TCaptionAlign::Right);
        std::vector<std::string> got;
        for (const TCaptionLine& l : lines) {
            got.push_back(l.Text);
            EXPECT_EQ(l.Align, TCaptionAlign::Right);
        }
        EXPECT_EQ(got, want) << text;
    }
}

} // namespace
} // namespace tessaria

namespace tessaria {
namespace {

// An empty Problem marks success. The message quotes the text as typed.
TEST(Captions, FontSizeTextIsAWholeNumberFromOneToAThousand)
{
    const std::pair<std::string, int> good[] = {{"30", 30}, {" 12 ", 12}, {"1", 1}, {"1000", 1000}, {"+7", 7}};
    for (const auto& [text, size] : good) {
        const TCaptionSize s = ParseCaptionFontSize(text);
        EXPECT_TRUE(s.Problem.empty()) << text << ": " << s.Problem;
        EXPECT_EQ(s.Size, size) << text;
    }
    // Text that is no integer, or too large for one, gets the first message; integers just outside
    // the range, such as 0 and 1001, get the second.
    const std::pair<std::string, std::string> bad[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"12.5", "'12.5' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"99999999999999", "'99999999999999' is not a valid integer value"},
        {"0", "'0' is not a valid font size: a size is from 1 to 1000 points"},
        {"-4", "'-4' is not a valid font size: a size is from 1 to 1000 points"},
        {"1001", "'1001' is not a valid font size: a size is from 1 to 1000 points"},
    };
    for (const auto& [text, message] : bad)
        EXPECT_EQ(ParseCaptionFontSize(text).Problem, message) << text;
}

} // namespace
} // namespace tessaria
