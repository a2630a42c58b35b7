// The auto collage: the recommendation, presets, the grid, the centre crop, placing photos with
// their shifts and angles, turning a layer about its centre, and the favourite folders file.
#include "DocUtil.h"
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/AutoCollage.h"
#include "raster/Random.h"
#include "raster/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace tessaria {
namespace {

// Whole photos in justified rows: each photo keeps its proportion, every full row spans the
// canvas less the margins exactly, nothing overlaps or leaves the canvas.
TEST(AutoCollage, RowsKeepWholePhotosAndSpanTheWidth)
{
    const struct {
        int w, h;
        std::vector<double> aspects;
    } cases[] = {
        {3000, 2000, {1.5, 1.5, 0.75, 1.0, 1.333, 1.5, 0.667, 1.778, 1.5}},
        {2001, 1333, {1.5, 0.5, 2.0, 1.25, 0.8}},                      // sizes that do not divide
        {1000, 3000, {1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}}, // a tall canvas
        {6000, 1500, {0.75, 0.75, 0.75}},                                // a strip: one row, scaled
        {1503, 1001, {1.0, 1.0, 1.0, 1.0, 3.0}},
    };
    for (const auto& c : cases) {
        TAutoCollageSettings s;
        s.Rows = true;
        const std::vector<TRect> r = AutoCollageRows(c.w, c.h, c.aspects, s);
        ASSERT_EQ(r.size(), c.aspects.size()) << c.w << "x" << c.h;
        const TAutoCollageGrid g = AutoCollageGrid(c.w, c.h, int(c.aspects.size()), s);
        std::map<int, std::pair<int, int>> rows; // top -> (leftmost, rightmost)
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_GE(r[i].Left, 0);
            EXPECT_GE(r[i].Top, 0);
            EXPECT_LE(r[i].Right, c.w);
            EXPECT_LE(r[i].Bottom, c.h);
            const double aspect = double(r[i].Width()) / r[i].Height();
            EXPECT_NEAR(aspect / c.aspects[i], 1.0, 0.005) << c.w << "x" << c.h << " photo " << i;
            auto& row = rows.try_emplace(r[i].Top, r[i].Left, r[i].Right).first->second;
            row.first = std::min(row.first, r[i].Left);
            row.second = std::max(row.second, r[i].Right);
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r[i].Left < r[j].Right && r[j].Left < r[i].Right && r[i].Top < r[j].Bottom && r[j].Top < r[i].Bottom)
                    << "photos " << j << " and " << i << " overlap";
        }
        int full = 0, top = c.h, bottom = 0;
        for (const auto& [rowTop, span] : rows)
            full += span.first == g.Margin && span.second == c.w - g.Margin;
        for (const TRect& x : r)
            top = std::min(top, x.Top), bottom = std::max(bottom, x.Bottom);
        // Either every row but the last spans the width, or the stack was made smaller to fit the
        // height, which it then fills (within the rounding of each row).
        const bool spans = full >= std::max<int>(1, int(rows.size()) - 1);
        const bool fillsHeight = std::abs((bottom - top) - (c.h - 2 * g.Margin)) <= int(rows.size());
        EXPECT_TRUE(spans || fillsHeight) << c.w << "x" << c.h << ": " << full << " full rows, stack " << bottom - top;
    }
    // The strip: the photos do not fit one row's height, so they are made smaller and centred.
    TAutoCollageSettings s;
    s.Rows = true;
    const std::vector<TRect> strip = AutoCollageRows(6000, 1500, {0.75, 0.75, 0.75}, s);
    EXPECT_EQ(strip[0].Top, strip[2].Top);
    EXPECT_NEAR((strip[0].Left + strip[2].Right) / 2.0, 3000, 1.0);
    EXPECT_TRUE(AutoCollageRows(0, 100, {1.0}, s).empty());
}

// The row count is the one whose photos cover the most of the canvas less the margins. On
// 2400 x 1600 (margins 48, gaps 30: a 2304 x 1504 room) the nine mixed photos cover, by hand from
// the rule, 11.5 % in one row, 44.5 % in two (52.5 % of the height) and 72.4 % in three (a stack
// 1.30 times the height, made smaller); five portraits at 3:4 cover 36.7 % in one row and 59.4 %
// in two (1.35 times the height).
TEST(AutoCollage, RowsTakeTheRowCountThatCoversMost)
{
    const struct {
        std::vector<double> aspects;
        size_t rows;
        double covered;
    } cases[] = {
        {{1.5, 0.667, 1.333, 0.75, 1.5, 1.0, 1.778, 0.667, 1.5}, 3, 0.7243},
        {{0.75, 0.75, 0.75, 0.75, 0.75}, 2, 0.594},
    };
    for (const auto& c : cases) {
        TAutoCollageSettings s;
        s.Rows = true;
        const std::vector<TRect> r = AutoCollageRows(2400, 1600, c.aspects, s);
        ASSERT_EQ(r.size(), c.aspects.size());
        std::map<int, int> tops;
        double area = 0;
        int top = 1600, bottom = 0;
        for (const TRect& x : r) {
            ++tops[x.Top];
            area += double(x.Width()) * x.Height();
            top = std::min(top, x.Top), bottom = std::max(bottom, x.Bottom);
        }
        EXPECT_EQ(tops.size(), c.rows);
        const double share = area / (2304.0 * 1504.0);
        ::testing::Test::RecordProperty("covered_" + std::to_string(c.aspects.size()), std::to_string(share));
        std::printf("rows: %zu photos in %zu rows cover %.1f %% of the room and %.1f %% of its height\n",
                    c.aspects.size(), tops.size(), share * 100, (bottom - top) * 100.0 / 1504);
        EXPECT_NEAR(share, c.covered, 0.01) << "whole pixels move it a little";
        EXPECT_NEAR(bottom - top, 1504, 2) << "the stack made smaller fills the height";
    }
}

// Rows keep their photos straight and in line: the random shifts and turns do not apply.
TEST(AutoCollage, RowsTakeNoRandomShiftsOrTurns)
{
    TDocument plain, random;
    for (TDocument* d : {&plain, &random})
        d->ResetCanvas(1200, 800, Color32(255, 255, 255));
    const std::vector<std::string> files{"a", "b", "c", "d"};
    const auto load = [](const std::string&) { return TBitmap32(300, 200, Color32(10, 20, 30)); };
    const auto size = [](const std::string&) { return std::pair<int, int>(300, 200); };
    TAutoCollageSettings s;
    s.Rows = true;
    BuildAutoCollage(plain, files, s, 5, load, size);
    s.RandPos = s.RandAngle = true;
    s.PosAmp = 150;
    s.AngleAmp = 100;
    BuildAutoCollage(random, files, s, 5, load, size);
    ASSERT_EQ(random.LayerCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(AsBitmapLayer(random.Layer(i))->Location, AsBitmapLayer(plain.Layer(i))->Location) << i;
        EXPECT_EQ(AsBitmapLayer(random.Layer(i))->Bitmap.Width(), AsBitmapLayer(plain.Layer(i))->Bitmap.Width()) << "not turned";
    }
}

// The builder places each photo whole in its row, with the sizes the sizer tells.
TEST(AutoCollage, RowsLayoutBuildsLayersAtThePhotosProportions)
{
    TDocument doc;
    doc.ResetCanvas(2401, 1600, Color32(255, 255, 255));
    // The map orders its names, so files runs from a to e and the layers can be matched by index.
    // The shapes go from 2:3 to 4:1, so a row has to mix upright and wide photos.
    const std::map<std::string, std::pair<int, int>> sizes = {
        {"a", {300, 200}}, {"b", {200, 300}}, {"c", {400, 100}}, {"d", {250, 250}}, {"e", {301, 199}}};
    std::vector<std::string> files;
    for (const auto& [name, size] : sizes)
        files.push_back(name);
    TAutoCollageSettings s;
    s.Rows = true;
    // The loader and the sizer read the same table. They have to agree, because the places are
    // worked out from the sizer's numbers and the loaded picture is then resampled into them.
    BuildAutoCollage(doc, files, s, 1,
                     [&](const std::string& f) {
                         const auto [w, h] = sizes.at(f);
                         return TBitmap32(w, h, Color32(10, 20, 30));
                     },
                     [&](const std::string& f) { return sizes.at(f); });
    ASSERT_EQ(doc.LayerCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i));
        ASSERT_NE(l, nullptr);
        const auto [w, h] = sizes.at(files[size_t(i)]);
        // For c, 400 x 100, the place must be four times as wide as high. A crop to a common cell
        // would show here at once.
        const double placed = double(l->Location.Right - l->Location.Left) / (l->Location.Bottom - l->Location.Top);
        EXPECT_NEAR(placed / (double(w) / h), 1.0, 0.005) << files[size_t(i)];
        EXPECT_EQ(l->Bitmap.Width(), int(l->Location.Right - l->Location.Left)) << "the whole photo, resampled to its place";
    }
}

// A JPEG's size for the rows is read from its first segments, turned by its EXIF orientation:
// 5 to 8 stand the 301 x 200 photo up (200 x 301), in either byte order, as loading it does; the
// rows then place each photo at its upright proportion.
TEST(AutoCollage, PhotoSizesFollowTheExifOrientation)
{
    test::TempDir dir;
    const std::vector<uint8_t> plain = EncodeJpeg(TBitmap32(301, 200, Color32(90, 120, 30)), 90);
    const auto withOrientation = [&](int o, bool bigEndian) {
        const std::vector<uint8_t> tiff =
            bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(o), 0, 0, 0, 0, 0, 0}
                      : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(o), 0, 0, 0, 0, 0, 0, 0};
        return test::WithJpegExif(plain, tiff);
    };
    std::vector<std::string> files;
    std::vector<std::pair<int, int>> want;
    for (int o = 1; o <= 8; ++o)
        for (const bool bigEndian : {false, true}) {
            const std::string path = dir.File("o" + std::to_string(o) + (bigEndian ? "m" : "i") + ".jpg");
            const std::vector<uint8_t> bytes = withOrientation(o, bigEndian);
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const std::pair<int, int> upright = o >= 5 ? std::pair(200, 301) : std::pair(301, 200);
            EXPECT_EQ(PhotoSize(path), upright) << path;
            const TBitmap32 loaded = LoadPicture(path);
            EXPECT_EQ(std::pair(loaded.Width(), loaded.Height()), upright) << path << ": as loading it gives";
            if (!bigEndian) {
                files.push_back(path);
                want.push_back(upright);
            }
        }
    TDocument doc;
    doc.ResetCanvas(2401, 1600, Color32(255, 255, 255));
    TAutoCollageSettings s;
    s.Rows = true;
    BuildAutoCollage(doc, files, s, 1, [](const std::string& f) { return LoadPicture(f); });
    ASSERT_EQ(doc.LayerCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i));
        ASSERT_NE(l, nullptr);
        const double placed = double(l->Location.Right - l->Location.Left) / (l->Location.Bottom - l->Location.Top);
        EXPECT_NEAR(placed / (double(want[size_t(i)].first) / want[size_t(i)].second), 1.0, 0.01) << files[size_t(i)];
    }
}

// White is a brightness of 128 and up (0.299 R + 0.587 G + 0.114 B): a mask of grey 128 is all
// white, one of grey 127 all black, and in a mask 128 on its left half and 127 on its right the
// cells' centres lie on the left half.
TEST(AutoCollage, AShapesWhiteBeginsExactlyAtTheThreshold)
{
    TAutoCollageSettings s;
    const int W = 1501, H = 1001;
    EXPECT_FALSE(AutoCollageShapeCells(W, H, TBitmap32(41, 21, Color32(128, 128, 128)), 12, s).empty());
    EXPECT_TRUE(AutoCollageShapeCells(W, H, TBitmap32(41, 21, Color32(127, 127, 127)), 12, s).empty());
    // 299 x 129 + 587 x 127 + 114 x 128 = 127,712: under the threshold though red is over it.
    EXPECT_TRUE(AutoCollageShapeCells(W, H, TBitmap32(41, 21, Color32(129, 127, 128)), 12, s).empty());
    TBitmap32 mask(40, 21, Color32(127, 127, 127));
    mask.FillRect(0, 0, 20, 21, Color32(128, 128, 128));
    const int m = int(std::lround(W * s.CanvasPole / 1000.0));
    const double scale = std::min((W - 2 * m) / 40.0, (H - 2 * m) / 21.0);
    const double ox = m + ((W - 2 * m) - 40 * scale) / 2;
    const std::vector<TRect> cells = AutoCollageShapeCells(W, H, mask, 12, s);
    ASSERT_FALSE(cells.empty());
    for (const TRect& c : cells)
        EXPECT_LT(((c.Left + c.Right) / 2.0 - ox) / scale, 20.0) << c.Left << "," << c.Top;
}

// A collage in a shape: every cell's centre on the mask's white, about photos x density cells.
TEST(AutoCollage, ShapeCellsLieOnTheMasksWhite)
{
    // A disc on black, in a mask of another size than the canvas.
    TBitmap32 mask(301, 203, Color32(0, 0, 0));
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x)
            if ((x - 150) * (x - 150) / (150.0 * 150) + (y - 101) * (y - 101) / (101.0 * 101) <= 1)
                mask.SetPixel(x, y, Color32(255, 255, 255));
    TAutoCollageSettings s;
    const int W = 1501, H = 1001;
    const int m = int(std::lround(W * s.CanvasPole / 1000.0));
    for (const int cells : {3, 12, 40, 100}) {
        const std::vector<TRect> r = AutoCollageShapeCells(W, H, mask, cells, s);
        ASSERT_FALSE(r.empty()) << cells;
        EXPECT_NEAR(double(r.size()), cells, std::max(2.0, cells * 0.25)) << "about as many cells as asked";
        for (const TRect& c : r) {
            EXPECT_EQ(c.Width(), c.Height()) << "square cells";
            const double cx = (c.Left + c.Right) / 2.0, cy = (c.Top + c.Bottom) / 2.0;
            // The centre on the disc: its 301 x 203 white fitted into the room, proportions kept.
            const double scale = std::min((W - 2 * m) / 301.0, (H - 2 * m) / 203.0);
            const double ox = m + ((W - 2 * m) - 301 * scale) / 2, oy = m + ((H - 2 * m) - 203 * scale) / 2;
            const double ex = (cx - ox) / scale, ey = (cy - oy) / scale;
            EXPECT_LE((ex - 150) * (ex - 150) / (150.5 * 150.5) + (ey - 101) * (ey - 101) / (101.5 * 101.5), 1.02)
                << cells << ": a cell centre outside the shape";
            EXPECT_GE(c.Left, 0);
            EXPECT_LE(c.Bottom, H);
        }
    }
    EXPECT_TRUE(AutoCollageShapeCells(W, H, TBitmap32(10, 10, Color32(0, 0, 0)), 10, s).empty()) << "all black: no cell";
    // A small white square off the middle of a wide black mask: the picture is laid over the
    // canvas whole, so the square stays where the picture has it. Fitted into the room (1441 x 941
    // at 3.6 a pixel, 290.5 down) the square is x 102..246, y 428.5..572.5; fitted to the canvas
    // (3.7525, 312.9 down) x 75..225, y 425.5..575.6; stretched (3.7525 x 10.01) x 75..225,
    // y 300.3..700.7. Every centre lies in all three: x 102..225, y 428.5..572.5.
    TBitmap32 square(400, 100, Color32(0, 0, 0));
    square.FillRect(20, 30, 60, 70, Color32(255, 255, 255));
    const std::vector<TRect> q = AutoCollageShapeCells(W, H, square, 9, s);
    ASSERT_FALSE(q.empty());
    EXPECT_GE(q.size(), 5u);
    for (const TRect& c : q) {
        const double cx = (c.Left + c.Right) / 2.0, cy = (c.Top + c.Bottom) / 2.0;
        EXPECT_TRUE(cx >= 102 && cx <= 225 && cy >= 428.5 && cy <= 572.5) << cx << "," << cy;
        EXPECT_EQ(c.Width(), c.Height());
    }
}

// A triangle whose picture has more black below than above (as the data pack's M24): the cells lie
// on its white however the picture is laid over the canvas, the grid centred on the white, and
// every photo gets a cell.
TEST(AutoCollage, ShapeCellsFollowTheMaskPictureAndGiveEveryPhotoACell)
{
    // The triangle's apex at (200, 20), its base from (44, 290) to (356, 290), in a 400 x 400
    // picture: white where y >= 20 and |x - 200| <= (y - 20) * 156 / 270, y < 290.
    TBitmap32 tri(400, 400, Color32(0, 0, 0));
    const auto inside = [](double x, double y) { return y >= 20 && y < 290 && std::abs(x - 200) <= (y - 20) * 156 / 270; };
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (inside(x + 0.5, y + 0.5))
                tri.SetPixel(x, y, Color32(255, 255, 255));
    TAutoCollageSettings s;
    const struct {
        int W, H, photos, density;
    } cases[] = {{3000, 2000, 10, 3}, {2400, 1600, 18, 1}, {1201, 1601, 7, 4}, {800, 600, 10, 3}, {999, 999, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " " + std::to_string(c.photos));
        const std::vector<TRect> r = AutoCollageShapeCells(c.W, c.H, tri, c.photos * c.density, s, c.photos);
        ASSERT_GE(int(r.size()), c.photos) << "every photo gets a cell";
        const int m = RoundEven(c.W * s.CanvasPole / 1000.0);
        const double fit = std::min((c.W - 2.0 * m) / 400, (c.H - 2.0 * m) / 400);
        const double whole = std::min(c.W / 400.0, c.H / 400.0);
        for (const TRect& cell : r) {
            const double cx = (cell.Left + cell.Right) / 2.0, cy = (cell.Top + cell.Bottom) / 2.0;
            // Fitted into the room, fitted to the canvas, stretched over it.
            EXPECT_TRUE(inside((cx - (m + (c.W - 2.0 * m - 400 * fit) / 2)) / fit, (cy - (m + (c.H - 2.0 * m - 400 * fit) / 2)) / fit))
                << cx << "," << cy;
            EXPECT_TRUE(inside((cx - (c.W - 400 * whole) / 2) / whole, (cy - (c.H - 400 * whole) / 2) / whole)) << cx << "," << cy;
            EXPECT_TRUE(inside(cx * 400 / c.W, cy * 400 / c.H)) << cx << "," << cy;
        }
        // The black below the base (290 of 400 down the picture) stays free: no cell reaches more
        // than half a cell (and its gap) below the base line of the fitted picture.
        const double base = m + (c.H - 2.0 * m - 400 * fit) / 2 + 290 * fit;
        for (const TRect& cell : r)
            EXPECT_LE(cell.Bottom, base + cell.Height() * 0.5 + 1) << cell.Top;
    }
}

TEST(AutoCollage, RecommendationFollowsTheNumberOfPhotos)
{
    const std::string notEnough = "Not enough photos. Add few files please";
    const std::string ok = "OK! You can create collage";
    struct Case {
        int n;
        std::string text;
        bool enabled, bold;
    };
    // Full grids are square numbers. The text names the nearer square first and the other one in
    // brackets: 7 is 2 short of 9 and 3 over 4, so add 2 or remove 3. Neighbouring squares differ
    // by an odd number, so the two distances cannot be equal. Below 3 photos the answer is a
    // refusal, even for 1, which is a square.
    const Case cases[] = {
        {0, notEnough, false, false},
        {1, notEnough, false, false},
        {2, notEnough, false, false},
        {3, "We recommend TO ADD 1 PHOTOS (or remove 2 photos)", true, false},
        {4, ok, true, true},
        {5, "We recommend TO REMOVE 1 PHOTOS (or add 4 photos)", true, false},
        {6, "We recommend TO REMOVE 2 PHOTOS (or add 3 photos)", true, false},
        {7, "We recommend TO ADD 2 PHOTOS (or remove 3 photos)", true, false},
        {8, "We recommend TO ADD 1 PHOTOS (or remove 4 photos)", true, false},
        {9, ok, true, true},
        {10, "We recommend TO REMOVE 1 PHOTOS (or add 6 photos)", true, false},
        {12, "We recommend TO REMOVE 3 PHOTOS (or add 4 photos)", true, false},
        {13, "We recommend TO ADD 3 PHOTOS (or remove 4 photos)", true, false},
        {144, ok, true, true},
    };
    for (const Case& c : cases) {
        const TRecommendation r = AutoCollageRecommendation(c.n);
        EXPECT_EQ(r.Text, c.text) << c.n;
        EXPECT_EQ(r.Enabled, c.enabled) << c.n;
        EXPECT_EQ(r.Bold, c.bold) << c.n;
    }
}

TEST(AutoCollage, PresetsSetTheirControlsAndLeaveTheRest)
{
    struct Case {
        int index;
        int canvas, photo;
        bool randPos;
        int posAmp;
        bool randAngle;
        int angleAmp;
    };
    // The start values 7 and 9 for the amplitudes show which presets leave them alone.
    const Case cases[] = {
        {0, 20, 20, false, 7, false, 9}, {1, 30, 80, false, 7, false, 9}, {2, 5, 5, false, 7, false, 9},
        {3, 20, 20, true, 25, false, 9}, {4, 20, 20, true, 25, true, 25}, {5, 1, 20, true, 45, true, 50},
    };
    for (const Case& c : cases) {
        // Both switches start on and both poles at 99, values that no preset has. A preset that
        // forgot to switch one off or to set a pole would leave them to be seen.
        TAutoCollageSettings s{99, 99, true, 7, true, 9};
        ApplyAutoCollagePreset(c.index, s);
        EXPECT_EQ(s, (TAutoCollageSettings{c.canvas, c.photo, c.randPos, c.posAmp, c.randAngle, c.angleAmp}))
            << kAutoCollagePresets[c.index];
    }
    // The presets are numbered 0 to 5. An index past the end must change nothing.
    TAutoCollageSettings s;
    ApplyAutoCollagePreset(6, s);
    EXPECT_EQ(s, TAutoCollageSettings{});
}

TEST(AutoCollage, GridOfTheSimpleCollage)
{
    // With the default settings: margin 800 x 0.02 = 16, two cells a side for 4 photos, cells of
    // (800 - 32) / 2 = 384 by (600 - 32) / 2 = 284, and a gap of 384 x 0.02 = 7.68, rounded to 8.
    const TAutoCollageGrid g = AutoCollageGrid(800, 600, 4, TAutoCollageSettings{});
    EXPECT_EQ(g.Margin, 16);
    EXPECT_EQ(g.Cells, 2);
    EXPECT_EQ(g.CellWidth, 384);
    EXPECT_EQ(g.CellHeight, 284);
    EXPECT_EQ(g.Gap, 8);
    // The gap is taken off on all four sides: left 16 + 8 = 24, right 16 + 384 - 8 = 392. Cell 3
    // is column 1, row 1, so it starts at 16 + 384 + 8 = 408 and 16 + 284 + 8 = 308.
    EXPECT_EQ(AutoCollageCell(g, 0, 0), (TRect{24, 24, 392, 292}));
    EXPECT_EQ(AutoCollageCell(g, 3, 0), (TRect{408, 308, 776, 576}));
    // The third argument shifts a cell by the same amount on both axes without changing its size:
    // 408 - 5 = 403 and 24 - 5 = 19.
    EXPECT_EQ(AutoCollageCell(g, 1, -5), (TRect{403, 19, 771, 287}));
    // The margin grows with the amplitudes: 20 + 25 thousandths, plus 25 / 2000.
    TAutoCollageSettings random;
    ApplyAutoCollagePreset(4, random);
    EXPECT_EQ(AutoCollageGrid(800, 600, 9, random).Margin, 46); // 800 x 0.0575
    // The side of the grid is the square root of the count rounded up: 5 photos need 3 x 3, and 10
    // no longer fit into 9 cells and need 4 x 4.
    EXPECT_EQ(AutoCollageGrid(1000, 600, 5, random).Cells, 3);
    EXPECT_EQ(AutoCollageGrid(1000, 600, 10, random).Cells, 4);
}

TEST(AutoCollage, CentreCropKeepsTheHeightOfWidePhotos)
{
    EXPECT_EQ(CentreCropRect(1200, 800, 1.0), (TRect{200, 0, 1000, 800}));
    EXPECT_EQ(CentreCropRect(800, 1200, 1.0), (TRect{0, 200, 800, 1000}));
    EXPECT_EQ(CentreCropRect(301, 100, 1.0), (TRect{100, 0, 200, 100})) << "offset 100.5 -> 100";
    EXPECT_EQ(CentreCropRect(303, 100, 1.0), (TRect{102, 0, 202, 100})) << "offset 101.5 -> 102";
    EXPECT_EQ(CentreCropRect(400, 300, 4.0 / 3), (TRect{0, 0, 400, 300}));
    // A tall photo in a wide cell keeps its width: 200 / 1.5 = 133.3 rows from (301 - 133) / 2 = 84.
    EXPECT_EQ(CentreCropRect(200, 301, 1.5), (TRect{0, 84, 200, 217}));
    // 201 / 2 = 100.5 rows -> 100 (to even), from (303 - 100) / 2 = 101.5 -> 102.
    EXPECT_EQ(CentreCropRect(201, 303, 2.0), (TRect{0, 102, 201, 202}));
}

// The crop compares the photo with the grid cell before the gaps (384 x 284 here, gap 8), not
// with the 368 x 268 the photo is stretched to.
TEST(AutoCollage, CropFollowsTheCellBeforeTheGaps)
{
    // The ratio is 1.352. The cases 156 and 155 wide sit on the two sides of the limit of 0.2,
    // above which a photo is cropped and below which it is stretched whole.
    const double c = 384.0 / 284;
    const struct {
        int w, h;
        TRect want;
        const char* why;
    } cases[] = {
        {300, 100, {82, 0, 217, 100}, "135.2 wide, offset 82.5 -> 82"},
        {156, 100, {10, 0, 145, 100}, "0.208 from the cell: cropped, offset 10.5 -> 10"},
        {155, 100, {0, 0, 155, 100}, "0.198 from the cell: stretched whole"},
        {100, 300, {0, 113, 100, 187}, "tall: keeps the width, 74 high"},
        {384, 284, {0, 0, 384, 284}, "the cell's own proportion"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(AutoCollageCrop(k.w, k.h, c), k.want) << k.w << " x " << k.h << ": " << k.why;
    EXPECT_EQ(AutoCollageCrop(120, 100, 1.0), (TRect{0, 0, 120, 100})) << "exactly 0.2 away is not more than 0.2";

    // Columns numbered in red and green: the stretched photo starts at column 82 and ends at 216.
    TBitmap32 photo(300, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            photo.SetPixel(x, y, Color32(x & 255, x >> 8, 0));
    // The ratio for the crop and the size of the result are separate arguments on purpose. Using
    // 368 / 268 = 1.373 for the crop would keep 137 columns.
    const TBitmap32 fitted = FitPhotoToCell(photo, c, 368, 268);
    ASSERT_EQ(fitted.Width(), 368);
    ASSERT_EQ(fitted.Height(), 268);
    EXPECT_EQ(fitted.Pixel(0, 100), Color32(82, 0, 0));
    EXPECT_EQ(fitted.Pixel(367, 100), Color32(216, 0, 0)) << "135 columns, not 137";
}

// Photos added together lie in the grid over the visible area, each fitted whole into its cell;
// none overlaps another and all lie inside the area.
TEST(AutoCollage, PhotosAddedTogetherLieInAGridOverTheVisibleArea)
{
    // A left edge of 100.5 shows whether the area's own offset is added to the places without
    // being rounded.
    const TFloatRect area{100.5f, 50, 901, 651}; // 800.5 x 601: sizes that do not divide
    const std::vector<std::pair<int, int>> sizes{{4000, 3000}, {300, 300}, {100, 900}, {1, 1}, {4001, 3}};
    const std::vector<TFloatRect> places = PhotoGridPlaces(area, sizes);
    ASSERT_EQ(places.size(), sizes.size());
    // 800 x 601 (800.5 rounds to even), m = 16, 3 x 3 cells of 256 x 190 (189.67), gap 5: cell 0
    // is 246 x 180 at (21, 21) of the area; a 4:3 photo fills its height, 240 x 180, centred.
    EXPECT_EQ(places[0], (TFloatRect{124.5f, 71, 364.5f, 251}));
    for (size_t i = 0; i < places.size(); ++i) {
        const TFloatRect& p = places[i];
        EXPECT_GE(p.Left, area.Left) << i;
        EXPECT_LE(p.Right, area.Right) << i;
        EXPECT_GE(p.Top, area.Top) << i;
        EXPECT_LE(p.Bottom, area.Bottom) << i;
        const double aspect = double(sizes[i].first) / sizes[i].second;
        // The photos 1 x 1 and 4001 x 3 are left out of the proportion check. At 246 wide the
        // second would be just 0.18 high, too thin for such a comparison. They still have to stay
        // inside the area and clear of the others.
        if (sizes[i].second > 3) {
            EXPECT_NEAR((p.Right - p.Left) / (p.Bottom - p.Top), aspect, 0.01) << "its own proportions: " << i;
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(p.Left >= places[j].Right || p.Right <= places[j].Left || p.Top >= places[j].Bottom ||
                        p.Bottom <= places[j].Top)
                << i << " overlaps " << j;
    }
    EXPECT_TRUE(PhotoGridPlaces(TFloatRect{0, 0, 1, 1}, sizes).empty()) << "too small for the grid: cells of round(1 / 3) = 0";
    EXPECT_EQ(PhotoGridPlaces(TFloatRect{0, 0, 2, 2}, sizes).size(), 5u) << "cells of one unit still take them";
    EXPECT_TRUE(PhotoGridPlaces(area, {}).empty());
}

// Photos named by their colour: "r,g,b,w,h" becomes a w x h picture of that colour with a
// differently coloured right half, so crops and stretches show.
TBitmap32 FakePhoto(const std::string& name)
{
    int r = 0, g = 0, b = 0, w = 0, h = 0;
    // A name such as broken.jpg does not give five numbers and raises Error with the name in its
    // text, which the test of an unreadable photo looks for.
    if (std::sscanf(name.c_str(), "%d,%d,%d,%d,%d", &r, &g, &b, &w, &h) != 5)
        throw Error("Cannot open \"" + name + "\": not a picture.");
    // Half transparent, so the tests can see that a placed photo has been made opaque.
    TBitmap32 p(w, h, Color32(r, g, b, 128));
    p.FillRect(w / 2, 0, w, h, Color32(255 - r, 255 - g, 255 - b, 128));
    return p;
}

TEST(AutoCollage, SimpleCollagePlacesEachPhotoInItsCellAtOnePixelAPixel)
{
    TDocument doc;
    doc.ResetCanvas(800, 600, Color32(255, 255, 255));
    // A selected layer from before the build. The build has to clear it and its frame, or the
    // count below would not be 3.
    test::AddSelectedLayer(doc, TBitmap32(5, 5), {0, 0, 5, 5});
    // Cells of 384 x 284 (1.35): a 4:3 photo is within 0.2 and stretched; a square one is cropped.
    const std::vector<std::string> files{"10,20,30,400,300", "40,50,60,300,300", "70,80,90,800,300"};
    BuildAutoCollage(doc, files, TAutoCollageSettings{}, 1, FakePhoto);
    ASSERT_EQ(doc.LayerCount(), 3) << "the earlier layer went, and nothing is selected";
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
    EXPECT_EQ(doc.SelectionFrame(), nullptr);
    // Three photos still use a 2 x 2 grid, filled row by row: top left, top right, bottom left.
    // The fourth cell stays empty.
    const TFloatRect want[] = {{24, 24, 392, 292}, {408, 24, 776, 292}, {24, 308, 392, 576}};
    for (int i = 0; i < 3; ++i) {
        const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Location, want[i]) << i;
        EXPECT_EQ(l->Bitmap.Width(), 368);
        EXPECT_EQ(l->Bitmap.Height(), 268);
        EXPECT_EQ(l->Bitmap.DrawMode, TDrawMode::Blend);
        EXPECT_EQ(l->Bitmap.StretchFilter, TStretchFilter::Linear);
        EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(0, 0)), 255u) << "opaque";
    }
    // Stretched without a crop: the two halves meet in the middle.
    const TBitmap32& a = AsBitmapLayer(doc.Layer(0))->Bitmap;
    EXPECT_EQ(a.Pixel(0, 100), Color32(10, 20, 30));
    EXPECT_EQ(a.Pixel(367, 100), Color32(245, 235, 225));
    // The halves meet at 184, the middle of 368. Columns 170 and 197 lie well to each side, clear
    // of the pixels that the linear stretch mixes at the seam.
    EXPECT_EQ(a.Pixel(170, 100), Color32(10, 20, 30));
    EXPECT_EQ(a.Pixel(197, 100), Color32(245, 235, 225));
    // The square photo is cut to 300 x 222 about its centre: both halves still show, equally.
    const TBitmap32& b = AsBitmapLayer(doc.Layer(1))->Bitmap;
    EXPECT_EQ(b.Pixel(0, 0), Color32(40, 50, 60));
    EXPECT_EQ(b.Pixel(367, 267), Color32(215, 205, 195));
    // The wide one is cut to 406 x 300 from x = 197: the left half shows 203 of its 406 columns.
    const TBitmap32& c = AsBitmapLayer(doc.Layer(2))->Bitmap;
    // 300 x 1.352 gives 406 columns, starting at (800 - 406) / 2 = 197. The colour changes at
    // column 400 of the photo, which is 203 of 406, so again at the middle, 184, and 170 and 200
    // fall on different sides.
    EXPECT_EQ(c.Pixel(170, 10), Color32(70, 80, 90));
    EXPECT_EQ(c.Pixel(200, 10), Color32(185, 175, 165));
}

TEST(AutoCollage, RandomLayoutReproducesFromItsSeedAndNeverTurnsTheFirstPhoto)
{
    TAutoCollageSettings s;
    ApplyAutoCollagePreset(5, s); // "Chaotic Collage"
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(std::to_string(20 * i) + ",100,100,160,120");
    auto build = [&](uint64_t seed) {
        auto doc = std::make_unique<TDocument>();
        doc->ResetCanvas(1000, 800, Color32(0, 0, 0));
        BuildAutoCollage(*doc, files, s, seed, FakePhoto);
        return doc;
    };
    const auto one = build(42), two = build(42), other = build(43);
    const TAutoCollageGrid g = AutoCollageGrid(1000, 800, 5, s);
    // The largest shift: the preset's amplitude of 45 percent of a cell's width. It is used for
    // both axes, though a cell is less high than wide.
    const int v = int(std::lround(0.45 * g.CellWidth));
    bool differs = false;
    for (int i = 0; i < 5; ++i) {
        const TBitmapLayer* a = AsBitmapLayer(one->Layer(i));
        const TBitmapLayer* b = AsBitmapLayer(two->Layer(i));
        EXPECT_EQ(a->Location, b->Location) << i;
        EXPECT_TRUE(a->Bitmap == b->Bitmap) << i;
        differs |= !(a->Location == AsBitmapLayer(other->Layer(i))->Location);
    }
    EXPECT_TRUE(differs) << "another seed, another layout";
    // The first photo: shifted by t in 1 - v ... v on both axes, never turned.
    const TBitmapLayer* first = AsBitmapLayer(one->Layer(0));
    const TRect cell = AutoCollageCell(g, 0, 0);
    // The shift is read back from the layer's left edge. The top must have moved by the same t,
    // and the bounds are those of v - Random(2 * v), which runs from 1 - v to v.
    const float t = first->Location.Left - cell.Left;
    EXPECT_EQ(first->Location.Top - cell.Top, t);
    EXPECT_GE(t, 1 - v);
    EXPECT_LE(t, v);
    EXPECT_EQ(first->Bitmap.Width(), cell.Width());
    EXPECT_EQ(first->Bitmap.Height(), cell.Height());
    EXPECT_EQ(AlphaOf(first->Bitmap.Pixel(0, 0)), 255u);
    // The others are turned: bigger boxes with transparent corners; the last stays selected.
    int turned = 0;
    for (int i = 1; i < 5; ++i) {
        const TBitmap32& b = AsBitmapLayer(one->Layer(i))->Bitmap;
        // A turned photo has the size of its bounding box, so a width other than the cell's marks
        // it as turned. Its corner then lies outside the photo and must be transparent.
        if (b.Width() != cell.Width()) {
            ++turned;
            EXPECT_EQ(AlphaOf(b.Pixel(0, 0)), 0u) << i;
        }
    }
    EXPECT_GE(turned, 3) << "an angle of exactly 0 is rare";
    // Turning works on the selected layer, and the last photo is turned last.
    EXPECT_EQ(one->SelectedLayer(), one->Layer(4));
}

TEST(AutoCollage, TurningKeepsTheCentreAndGivesTheBoundingBox)
{
    const std::pair<int, int> cases[] = {{45, 0}, {-30, 0}, {90, 0}, {10, 0}};
    for (auto [angle, unused] : cases) {
        TDocument doc;
        doc.ResetCanvas(1000, 1000, Color32(0, 0, 0));
        // The layer is shown at one pixel a pixel with its centre at (300, 250), the point that
        // must not move.
        TBitmapLayer* l = test::AddSelectedLayer(doc, TBitmap32(400, 100, Color32(9, 9, 9)), {100, 200, 500, 300});
        RotateSelectedLayer(doc, angle);
        const double a = angle * 3.14159265358979 / 180;
        // The box around a turned 400 x 100 rectangle. At 45 degrees both sides are 0.7071 x 500 =
        // 353.55, and at 90 they are 100 and 400. The absolute values let -30 give the same box as
        // 30.
        const double w1 = std::abs(std::cos(a)) * 400 + std::abs(std::sin(a)) * 100;
        const double h1 = std::abs(std::sin(a)) * 400 + std::abs(std::cos(a)) * 100;
        EXPECT_EQ(l->Bitmap.Width(), int(std::lround(w1))) << angle;
        EXPECT_EQ(l->Bitmap.Height(), int(std::lround(h1))) << angle;
        // The location keeps the exact 353.55 while the bitmap has 354 whole pixels. Rounding the
        // location too would move the centre.
        EXPECT_NEAR(l->Location.Width(), w1, 1e-3);
        EXPECT_NEAR((l->Location.Left + l->Location.Right) / 2, 300, 1e-3) << angle;
        EXPECT_NEAR((l->Location.Top + l->Location.Bottom) / 2, 250, 1e-3) << angle;
        EXPECT_EQ(doc.SelectedLayer(), l);
        EXPECT_EQ(doc.SelectionFrame()->Location, l->Location) << "the frame follows";
    }
}

TEST(AutoCollage, AddedPhotoIsShownNineTenthsOfALowCanvas)
{
    TDocument doc;
    doc.ResetCanvas(1000, 500, Color32(0, 0, 0));
    // The photo is higher than the canvas, so it is shown 0.9 x 500 = 450 high and 450 x 1.5 = 675
    // wide about (500, 250). The left edge is 500 - 337.5 = 162.5, not rounded.
    TBitmapLayer* big = AddAutoCollagePhoto(doc, TBitmap32(1200, 800, Color32(1, 2, 3, 7)), 500, 250);
    EXPECT_EQ(big->Location.Height(), 450);
    EXPECT_EQ(big->Location.Width(), 675);
    EXPECT_EQ(big->Location.Left, 500 - 337.5f);
    EXPECT_EQ(AlphaOf(big->Bitmap.Pixel(0, 0)), 255u);
    EXPECT_EQ(doc.SelectedLayer(), nullptr);
    // A photo that fits keeps its own size: 500 - 150 = 350 and 250 - 100 = 150. It is not
    // enlarged to nine tenths.
    TBitmapLayer* small = AddAutoCollagePhoto(doc, TBitmap32(300, 200), 500, 250);
    EXPECT_EQ(small->Location, (TFloatRect{350, 150, 650, 350}));
}

TEST(AutoCollage, AnUnreadablePhotoStopsTheBuildAndKeepsTheLayersSoFar)
{
    TDocument doc;
    doc.ResetCanvas(800, 600, Color32(0, 0, 0));
    const std::vector<std::string> files{"1,1,1,40,30", "2,2,2,40,30", "broken.jpg", "4,4,4,40,30"};
    // Drives the builder by hand, Start first and then one PlaceNext for each photo, so the state
    // after two good photos and one failure can be looked at.
    TAutoCollageBuilder b(doc, files, TAutoCollageSettings{}, 7, FakePhoto);
    b.Start();
    b.PlaceNext();
    b.PlaceNext();
    try {
        b.PlaceNext();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("broken.jpg"), std::string::npos) << e.what();
    }
    // The failing photo leaves no half-made layer, and the fourth one is not tried.
    EXPECT_EQ(doc.LayerCount(), 2);
}

TEST(AutoCollage, RefusesTooFewPhotosOrATooSmallCanvasWithoutTouchingTheDocument)
{
    TDocument doc;
    doc.ResetCanvas(2, 2, Color32(0, 0, 0));
    test::AddSelectedLayer(doc, TBitmap32(5, 5), {0, 0, 5, 5});
    const std::vector<std::string> sixteen(16, "1,1,1,40,30"); // cells of round(2 / 4) = 0 pixels
    // The constructor itself refuses, before Start, which is why the layers are untouched.
    EXPECT_THROW(TAutoCollageBuilder(doc, sixteen, TAutoCollageSettings{}, 1, FakePhoto), Error);
    // Two photos need 2 x 2 cells of one pixel, which this canvas has, so it is the number of
    // photos that is refused here.
    EXPECT_THROW(TAutoCollageBuilder(doc, {"1,1,1,4,3", "1,1,1,4,3"}, TAutoCollageSettings{}, 1, FakePhoto), Error);
    EXPECT_EQ(doc.LayerCount(), 2) << "the photo and its selection frame stay";
}

TEST(AutoCollage, FavoriteFoldersRoundTripWithDuplicatesInOrder)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessaria_fold_test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Fold.lst").string();
    // The folder has a fixed name, so a list left behind by a run that was broken off would spoil
    // the check for a missing file.
    std::filesystem::remove(path);
    EXPECT_TRUE(ReadFavoriteFolders(path).empty()) << "a missing file is an empty list";
    const std::vector<std::string> folders{"/home/ann/Pictures", "/media/card/DCIM", "/home/ann/Pictures",
                                           "/home/ann/Фото 2026"};
    WriteFavoriteFolders(path, folders);
    // Binary mode and a comparison of the raw bytes pin the format: each path is followed by a
    // carriage return and a line feed, the last one too, and the non-ASCII name is written as its
    // UTF-8 bytes.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "/home/ann/Pictures\r\n/media/card/DCIM\r\n/home/ann/Pictures\r\n/home/ann/Фото 2026\r\n");
    EXPECT_EQ(ReadFavoriteFolders(path), folders);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tessaria

namespace tessaria {
namespace {

// Rebuilds the collage step by step with public functions and compares it with BuildAutoCollage.
// The reference is the definition of the random layout: a change to the order or number of Random
// calls in the builder fails here, even if the new layout looks as good.
TEST(AutoCollage, PhotosLoadedAndTurnedAheadGiveExactlyTheOneAtATimeResult)
{
    TAutoCollageSettings s;
    ApplyAutoCollagePreset(4, s); // "Random Collage"
    std::vector<std::string> files;
    // Size, proportion and colour change from photo to photo, from 120 x 90 to 198 x 132, so two
    // photos exchanged or fitted to the wrong cell would be noticed.
    for (int i = 0; i < 7; ++i)
        files.push_back(std::to_string(30 * i) + "," + std::to_string(200 - 20 * i) + ",50," +
                        std::to_string(120 + 13 * i) + "," + std::to_string(90 + 7 * i));
    const uint64_t seed = 2026;
    TDocument built;
    built.ResetCanvas(900, 700, Color32(0, 0, 0));
    BuildAutoCollage(built, files, s, seed, FakePhoto);

    // The rule, one photo at a time on this thread.
    TDocument ref;
    ref.ResetCanvas(900, 700, Color32(0, 0, 0));
    const TAutoCollageGrid g = AutoCollageGrid(900, 700, 7, s);
    // Positions and angles come from two separate sequences, the second seeded from the first
    // seed. Angles can therefore be worked out ahead without changing where the photos go.
    RandSeed(seed);
    for (int i = 0; i < 7; ++i) {
        const TRect cell = AutoCollageCell(g, i, 0);
        // Added at the canvas centre first, as the builder's rule has it. The location set there
        // is replaced below, but the layer's opaque alpha, draw mode and filter come from this
        // call.
        TBitmapLayer* l = AddAutoCollagePhoto(ref, FitPhotoToCell(FakePhoto(files[size_t(i)]),
                                                                     double(g.CellWidth) / g.CellHeight, cell.Width(),
                                                                     cell.Height()),
                                              450, 350);
        const int v = int(std::lround(s.PosAmp / 100.0 * g.CellWidth));
        // One number is drawn for each photo, the first included, and in the order of the files.
        // Skipping a draw would shift all later photos.
        const TRect r = AutoCollageCell(g, i, v - Random(2 * v));
        l->Location = {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
    }
    RandSeed(AutoCollageAngleSeed(seed));
    // Starts at 1 because the first photo is not turned, and no angle is drawn for it. The layer
    // has to be selected before RotateSelectedLayer.
    for (int i = 1; i < 7; ++i) {
        ref.SelectLayer(ref.Layer(i));
        // With an amplitude of 25 this is 25 - Random(50), whole degrees from -24 to 25.
        RotateSelectedLayer(ref, s.AngleAmp - Random(2 * s.AngleAmp));
    }
    for (int i = 0; i < 7; ++i) {
        const TBitmapLayer* a = AsBitmapLayer(built.Layer(i));
        const TBitmapLayer* b = AsBitmapLayer(ref.Layer(i));
        EXPECT_EQ(a->Location, b->Location) << i;
        // Exact equality, with no tolerance: pictures prepared ahead must not differ by a single
        // level from those made one after another.
        EXPECT_TRUE(a->Bitmap == b->Bitmap) << i;
        EXPECT_EQ(a->Bitmap.DrawMode, b->Bitmap.DrawMode);
        EXPECT_EQ(a->Bitmap.StretchFilter, b->Bitmap.StretchFilter);
    }
    EXPECT_EQ(built.SelectedLayer(), built.Layer(6));
}

} // namespace
} // namespace tessaria
