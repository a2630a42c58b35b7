// Settings files and the recent collages list.
#include "TestUtil.h"
#include "common/AtomicFile.h"
#include "files/Settings.h"

#include <gtest/gtest.h>

using namespace tessaria;

// Pins down the text and byte formats of the settings files, the rules of the recent collages list
// and the fitting of a window to the screen. Most tests feed a parser literal input and compare
// the result, often formatting it back to prove that both directions agree. Unreadable input has a
// defined outcome: no value for a colour, chess for the view background, Valid false for a form
// record, an empty result for a list file.
TEST(Colors, TextConversionBothWays)
{
    const struct {
        uint32_t color;
        const char* text;
    } cases[] = {{0x808080, "clGray"}, {0x0000FF, "clRed"}, {0xFFFFFF, "clWhite"}, {0x123456, "$00123456"},
                 {0xFF00000F, "clBtnFace"}, {0x000001, "$00000001"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
    }
    // Text without a $ is read as decimal, and colour names ignore case. A bare $ has no digits,
    // and nine hex digits do not fit in 32 bits, so both give no value.
    EXPECT_EQ(StringToColor("255"), 255u);
    EXPECT_EQ(StringToColor("clgray"), 0x808080u);
    EXPECT_FALSE(StringToColor("").has_value());
    EXPECT_FALSE(StringToColor("$").has_value());
    EXPECT_FALSE(StringToColor("$1FFFFFFFF").has_value());
    EXPECT_FALSE(StringToColor("grey").has_value());
    // A top byte of FF marks a system colour to be looked up; an ordinary colour passes through
    // unchanged.
    EXPECT_EQ(ResolveSystemColor(0xFF00000F), 0xF0F0F0u);
    EXPECT_EQ(ResolveSystemColor(0x00ABCDEF), 0xABCDEFu);
}

TEST(ViewAtp, ParseAndFormat)
{
    EXPECT_TRUE(ParseViewAtp("CHESS").Chess);
    EXPECT_TRUE(ParseViewAtp("").Chess) << "missing: chess";
    EXPECT_TRUE(ParseViewAtp("nonsense").Chess) << "unreadable: chess";
    // Only the first line counts. The colour keeps red in its low byte, so clRed is 0x0000FF.
    const TViewBackground red = ParseViewAtp("clRed\r\nignored");
    EXPECT_FALSE(red.Chess);
    EXPECT_EQ(red.Color, 0x0000FFu);
    EXPECT_EQ(FormatViewAtp(red), "clRed");
    EXPECT_EQ(FormatViewAtp(TViewBackground{true, 0x123}), "CHESS");
    EXPECT_EQ(FormatViewAtp(TViewBackground{false, 0x563412}), "$00563412");
}

TEST(FormRecord, RoundTripsTheTwentyFourBytes)
{
    TFormPlacement p;
    p.State = TWindowState::Maximized;
    p.Reserved = {1, 2, 3};
    p.Left = -8;
    p.Top = 20;
    p.Width = 1024;
    p.Height = 700;
    p.PanelSide = 1;
    const auto bytes = FormatFormRecord(p);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 2);
    // Left starts at byte 4. As a 32-bit value, -8 is 0xFFFFFFF8, stored low byte first as F8 FF
    // FF FF.
    EXPECT_EQ(bytes[4], 0xF8);
    EXPECT_EQ(bytes[7], 0xFF) << "little-endian signed left";
    EXPECT_EQ(bytes[20], 1);
    const TFormPlacement back = ParseFormRecord(bytes);
    EXPECT_TRUE(back.Valid);
    EXPECT_EQ(FormatFormRecord(back), bytes);
    // The length must be exactly 24: one byte less or more makes the record invalid.
    EXPECT_FALSE(ParseFormRecord(std::vector<uint8_t>(23, 0)).Valid);
    EXPECT_FALSE(ParseFormRecord(std::vector<uint8_t>(25, 0)).Valid);
}

TEST(RecentList, LoadingClearAndLines)
{
    TRecentList r;
    // The single line "Clear" stands for an empty list: it still counts as one entry, but as a
    // placeholder.
    r.Load({"Clear"});
    ASSERT_EQ(r.Count(), 1);
    EXPECT_TRUE(r.IsPlaceholder(0));
    for (const auto& l : r.LinkCaptions())
        EXPECT_EQ(l, "Empty");
    r.Load({"/a/1.tsa", "/a/2.tsa", "/a/3.tsa", "/a/4.tsa", "/a/5.tsa", "/a/6.tsa"});
    EXPECT_EQ(r.Count(), 5) << "at most five lines are used";
    EXPECT_EQ(r.LinkCaptions()[3], "4.tsa");
}

TEST(RecentList, AddRecentRules)
{
    TRecentList r;
    r.AddRecent("/x/first.tsa");
    ASSERT_EQ(r.Count(), 1) << "the placeholder is replaced, not kept";
    EXPECT_EQ(r.Entries()[0], "/x/first.tsa");
    EXPECT_EQ(r.Current(), 0);
    for (int i = 2; i <= 5; ++i)
        r.AddRecent("/x/" + std::to_string(i) + ".tsa");
    ASSERT_EQ(r.Count(), 5);
    EXPECT_EQ(r.Entries()[0], "/x/5.tsa");
    // The list now reads 5, 4, 3, 2, first. Adding 6 at the front pushes out "first", which leaves
    // 2 at the end.
    r.AddRecent("/x/6.tsa");
    ASSERT_EQ(r.Count(), 5);
    EXPECT_EQ(r.Entries()[0], "/x/6.tsa");
    EXPECT_EQ(r.Entries()[4], "/x/2.tsa") << "the oldest entry is dropped";
    const auto before = r.Entries();
    r.AddRecent("/x/4.tsa");
    EXPECT_EQ(r.Entries(), before) << "a listed path keeps the order";
    r.AddRecent("/x/4.TSA");
    EXPECT_EQ(r.Entries()[0], "/x/4.TSA") << "names compare case-sensitively";
}

TEST(Lines, SplitAndJoin)
{
    // CR LF is one break, while a lone CR or LF also ends a line. A final break adds no empty
    // line.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(JoinLinesCrLf({"x", "y"}), "x\r\ny\r\n");
}

TEST(ListFiles, OverlongLinesAreLeftOut)
{
    // The limit is inclusive: a line of kMaxListLine characters stays, and one more drops the
    // whole line instead of cutting it short.
    const std::string longLine(kMaxListLine + 1, 'x');
    const std::string justRight(kMaxListLine, 'y');
    EXPECT_EQ(ListFileLines("/a.tsa\r\n" + longLine + "\r\n" + justRight + "\r\n/b.tsa"),
              (std::vector<std::string>{"/a.tsa", justRight, "/b.tsa"}));
    tessaria::test::TempDir dir;
    const std::string big(kMaxListFileBytes + 1, 'z');
    WriteFileAtomically(dir.File("Dirs.lst"), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    EXPECT_TRUE(ReadListFile(dir.File("Dirs.lst")).empty()) << "an oversized list file is not read";
    EXPECT_TRUE(ReadListFile(dir.File("missing.lst")).empty());
}

TEST(WindowPlacement, FitsTheAvailableScreen)
{
    // Rectangles are left, top, width, height, so this screen ends at 1280 across and 1000 down.
    // The size is cut to the screen first, then the position is moved: the third window goes to
    // 1280 - 400 = 880 and 1000 - 300 = 700.
    const TScreenRect screen{0, 30, 1280, 970};
    const struct {
        TScreenRect in, out;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},             // fits: unchanged
        {{-70000, 90000, 100000, 100000}, {0, 30, 1280, 970}},    // huge and off the screen
        {{1200, 900, 400, 300}, {880, 700, 400, 300}},            // hanging off the lower right
        {{-50, 0, 895, 1100}, {0, 30, 895, 970}},                 // too high for a small screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitWindowToScreen(c.in, screen), c.out) << c.in.Left << "," << c.in.Top;
}
