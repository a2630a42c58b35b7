// Layer decorations: frames, shadow, halo, borders, the button effect and the contour band,
// checked against the rules' own numbers and against plain step-by-step versions of the rules.
#include "DocUtil.h"
#include "SimdUtil.h"
#include "TestUtil.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "decorations/Borders.h"
#include "decorations/Button.h"
#include "decorations/Frames.h"
#include "decorations/Shadow.h"
#include "history/History.h"
#include "raster/Blend.h"
#include "raster/Blur.h"
#include "raster/Draw.h"

#include <gtest/gtest.h>

using namespace tessaria;
using tessaria::test::MixedAlphaBitmap;
using tessaria::test::RandomBitmap;
using tessaria::test::AddSelectedLayer;
using tessaria::test::TempDir;

namespace ref {

// The shadow exactly as its steps read, with whole-bitmap operations.
TBitmap32 Shadow(const TBitmap32& l, int s, int v)
{
    const int W = l.Width(), H = l.Height();
    const double x = s / 100.0;
    // Both sizes come from the width alone, so the height grows by the same a. For W = 400 and s =
    // 8, a is 32 and b is 16. They are rounded separately with ties to even: W = 50 with s = 25
    // gives 12.5 and so a = 12, with b = 6.
    const int a = RoundEven(W * x), b = RoundEven(W * x / 2);
    TBitmap32 g(W, H);
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W; ++i) {
            // Coverage is stored inverted: an opaque pixel becomes black and a fully transparent
            // one white, so that it matches the white margin of p.
            const uint32_t c = 255 - AlphaOf(l.Pixel(i, y));
            g.SetPixel(i, y, Color32(c, c, c));
        }
    TBitmap32 p(W + a, H + a, 0x00FFFFFFu);
    Draw(p, b, b, g.BoundsRect(), g, TDrawSettings{});
    TBitmap32 q = p;
    // Inverting only the colour bits turns covered places white and the margin black, while the
    // alpha byte stays as it is. The blur then spreads coverage outwards, and its brightness can
    // serve directly as the shadow's alpha.
    for (TColor32& c : q.Pixels())
        c = (c & 0xFF000000u) | (~c & 0x00FFFFFFu);
    BlurBitmap(q, v);
    TBitmap32 out(W + a, H + a, 0);
    // The intensity goes into the top byte and the colour bits stay zero, which makes a black
    // shadow whose strength lies in the alpha alone.
    for (int y = 0; y < H + a; ++y)
        for (int i = 0; i < W + a; ++i)
            out.SetPixel(i, y, uint32_t(MaskIntensity(q.Pixel(i, y))) << 24);
    // The photo goes on last and at the top left, not at the shadow's offset b. The shadow
    // therefore shows only in the margin and through see-through pixels of the photo.
    Draw(out, 0, 0, l.BoundsRect(), l, TDrawSettings{TStretchFilter::Nearest, TDrawMode::Blend, 255});
    return out;
}

// The halo exactly as its steps read.
TBitmap32 Halo(const TBitmap32& l, int size, TColor32 k)
{
    const int W = l.Width(), H = l.Height();
    const double p = size / 100.0;
    // E is the whole growth, m the photo's offset and u the inset of the glow mask. W = 500 with
    // size 12 gives 120, 60 and 30. Each is rounded on its own, so E need not be 2m: W = 503 gives
    // 121 and 60, which leaves one more pixel at the right and bottom.
    const int E = RoundEven(2 * p * W), m = RoundEven(p * W), u = RoundEven(p * W * 0.5);
    TBitmap32 b(W + E, H + E, k | 0xFF000000u);
    TBitmap32 d(W, H);
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W; ++i) {
            // Here the alpha is used as it is, not inverted as for the shadow, because the mask is
            // laid on black.
            const uint32_t c = AlphaOf(l.Pixel(i, y));
            d.SetPixel(i, y, Color32(c, c, c));
        }
    const TDrawSettings blend{TStretchFilter::Nearest, TDrawMode::Blend, 255};
    // Blending onto the opaque halo colour mixes that colour into soft edges. The copy in out
    // keeps this result, since b is cleared next and reused as the mask.
    Draw(b, m, m, l.BoundsRect(), l, blend);
    TBitmap32 out = b;
    b.Clear(0xFF000000u);
    // The mask is stretched to leave only u free at the edges. For 500 x 300 at size 12 it covers
    // 30 to 590 across while the photo covers 60 to 560, so the glow reaches 30 pixels past the
    // photo before the blur widens it.
    StretchDraw(b, TDoubleRect{double(u), double(u), double(b.Width() - u), double(b.Height() - u)}, d, TDrawSettings{});
    BlurBitmap(b, 15);
    // Colour comes from the blended picture and alpha from the blurred mask. This overwrites the
    // alpha under the photo too, which is why the photo has to be drawn a second time afterwards.
    for (int y = 0; y < out.Height(); ++y)
        for (int i = 0; i < out.Width(); ++i)
            out.SetPixel(i, y, (out.Pixel(i, y) & 0x00FFFFFFu) | (uint32_t(MaskIntensity(b.Pixel(i, y))) << 24));
    Draw(out, m, m, l.BoundsRect(), l, blend);
    return out;
}

} // namespace ref

namespace {

// A tile whose every pixel differs, so each corner pixel tells which side it came from.
TBitmap32 DistinctTile(int t)
{
    TBitmap32 f(t, t);
    // Column and row drive separate colour channels, so a turned or mirrored tile can't pass for
    // the upright one. In a 16-pixel tile both channels run from 0 to 135 in steps of 9.
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x)
            f.SetPixel(x, y, Color32(uint32_t(x * 9), uint32_t(y * 9), uint32_t((x * 7 + y * 3) & 0xFF)));
    return f;
}


// The tile is stored as a 32-bit BMP because that format brings its alpha back on loading, so
// pixels read from a finished frame can be compared with the tile in memory.
std::string WriteTile(const TempDir& dir, const std::string& name, const TBitmap32& tile)
{
    const std::string path = dir.File(name);
    SaveBmp32(path, tile);
    return path;
}

} // namespace

TEST(Frames, LayoutFollowsTheWidth)
{
    // The wanted numbers stand in the order C, OW, OH, SW, SH, iw, ih, nx, ny. In the first row 10
    // % of 600 gives C = 60 and an outer size of 720 x 520. Scaled by t / C = 50 / 60 that is 600
    // x 433, the inside is 100 less each way, and 12 and 9 tiles of 50 cover the two lengths.
    const struct {
        int W, H, t, percent;
        TFrameLayout want;
    } cases[] = {
        {600, 400, 50, 10, {60, 720, 520, 600, 433, 500, 333, 12, 9}},
        {100, 100, 50, 35, {35, 170, 170, 243, 243, 143, 143, 5, 5}},
        {100, 900, 64, 10, {10, 120, 920, 768, 5888, 640, 5760, 12, 92}}, // as thick top and bottom as at the sides
    };
    // The thickness rounds to the nearest pixel, ties to even.
    const struct {
        // The ties show the rule best: 10.5 goes down to 10 while 11.5 goes up to 12, and 0.5
        // becomes 0 while 1.5 becomes 2. A thickness of 0 is a valid answer here; it is
        // BuildFrameFromFile that refuses it.
        int width, percent, C;
    } thickness[] = {{107, 10, 11}, {105, 10, 10}, {115, 10, 12}, {104, 10, 10}, {5, 10, 0}, {15, 10, 2}, {1, 35, 0}, {2, 35, 1}};
    for (const auto& t : thickness)
        EXPECT_EQ(FrameThickness(t.width, t.percent), t.C) << t.width << " at " << t.percent << " %";
    EXPECT_EQ(FrameLayoutFor(107, 50, 50, 10).C, 11) << "10.7 rounds up";
    for (const auto& c : cases) {
        const TFrameLayout l = FrameLayoutFor(c.W, c.H, c.t, c.percent);
        EXPECT_EQ(l.C, c.want.C);
        EXPECT_EQ(l.OW, c.want.OW);
        EXPECT_EQ(l.OH, c.want.OH);
        EXPECT_EQ(l.SW, c.want.SW);
        EXPECT_EQ(l.SH, c.want.SH);
        EXPECT_EQ(l.iw, c.want.iw);
        EXPECT_EQ(l.ih, c.want.ih);
        EXPECT_EQ(l.nx, c.want.nx);
        EXPECT_EQ(l.ny, c.want.ny);
    }
}

TEST(Frames, CornersAreMitredAndEachDiagonalBelongsToItsSide)
{
    const int t = 16;
    const TBitmap32 f = DistinctTile(t);
    const TFrameLayout l = FrameLayoutFor(200, 150, t, 10);
    const TBitmap32 s = FrameWorkBitmap(f, l);
    // These four give the tile pixel expected at a corner position for the top, bottom, right and
    // left side. Tile row 0 lies on the outer edge in each of them: Fb mirrors the tile, Fr reads
    // it downwards along the right side and Fl reads it upwards along the left side.
    auto F = [&](int x, int y) { return f.Pixel(x, y); };
    auto Fb = [&](int x, int y) { return f.Pixel(x, t - 1 - y); };
    auto Fr = [&](int x, int y) { return f.Pixel(y, t - 1 - x); };
    auto Fl = [&](int x, int y) { return f.Pixel(t - 1 - y, x); };
    // Every pixel of the four corner squares is checked, so a cut that is off by one fails on the
    // diagonal. At j = 3, i = 5 in the top left the left side wins and the pixel must be F(10, 3).
    for (int i = 0; i < t; ++i)
        for (int j = 0; j < t; ++j) {
            SCOPED_TRACE(std::to_string(j) + "," + std::to_string(i));
            EXPECT_EQ(s.Pixel(j, i), j >= i ? F(j, i) : Fl(j, i)) << "top left: the top side holds the diagonal";
            EXPECT_EQ(s.Pixel(l.SW - t + j, i), j <= t - 1 - i ? F(j, i) : Fr(j, i)) << "top right";
            EXPECT_EQ(s.Pixel(l.SW - t + j, l.SH - t + i), j >= i ? Fr(j, i) : Fb(j, i)) << "bottom right";
            EXPECT_EQ(s.Pixel(j, l.SH - t + i), j <= t - 1 - i ? Fl(j, i) : Fb(j, i)) << "bottom left";
        }
    EXPECT_EQ(s.Pixel(l.SW / 2, l.SH / 2), 0u) << "the inside stays transparent";
    // Column t is the first one past the corner, where the second copy of the tile begins. It
    // shows that the tiles are counted from the left edge and not from the end of the mitre.
    EXPECT_EQ(s.Pixel(t, 0), F(0, 0)) << "the top side starts with the tile";
}

TEST(Frames, LayerGrowsRightAndDownAtItsScaleAndThePhotoSitsInside)
{
    TempDir dir;
    const std::string tile = WriteTile(dir, "t.bmp", DistinctTile(50));
    TDocument doc;
    doc.ResetCanvas(1000, 800, 0xFFFFFFFFu);
    TBitmap32 photo = RandomBitmap(600, 400, 3, false);
    photo.MasterAlpha = 180;
    // The layer stays at half a canvas unit per pixel after framing. The new 720 x 520 pixels
    // therefore take 360 x 260 units, and the expected right and bottom are 10 + 360 and 20 + 260.
    TBitmapLayer* l = AddSelectedLayer(doc, photo, {10, 20, 310, 220}); // shown at half size
    BuildFrameFromFile(doc, tile, TFrameSettings{10});
    ASSERT_EQ(l->Bitmap.Width(), 720);
    ASSERT_EQ(l->Bitmap.Height(), 520);
    // The photo starts at C = 60 in both directions and must be copied unscaled, so its first and
    // last pixels are found at (60, 60) and (659, 459).
    EXPECT_EQ(l->Bitmap.Pixel(60, 60), photo.Pixel(0, 0));
    EXPECT_EQ(l->Bitmap.Pixel(659, 459), photo.Pixel(599, 399));
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(719, 100)), 0u) << "the right column stays clear";
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(100, 519)), 0u) << "the bottom row stays clear";
    EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(30, 30)), 255u);
    EXPECT_EQ(l->Bitmap.MasterAlpha, 180);
    EXPECT_EQ(l->Bitmap.DrawMode, TDrawMode::Blend);
    EXPECT_EQ(l->Location, (TFloatRect{10, 20, 370, 280}));
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location) << "selected afresh";
    // At 35 % a 100-pixel-wide layer becomes 170 wide.
    TBitmapLayer* small = AddSelectedLayer(doc, RandomBitmap(100, 60, 4, false), {0, 0, 100, 60});
    // The thickness is 35 % of the width, and the height gets the same 35 pixels at top and
    // bottom: 60 + 70 = 130.
    BuildFrameFromFile(doc, tile, TFrameSettings{35});
    EXPECT_EQ(small->Bitmap.Width(), 170);
    EXPECT_EQ(small->Bitmap.Height(), 130);
}

TEST(Frames, TheCanvasGrowsAndTheLayersStay)
{
    TempDir dir;
    const std::string tile = WriteTile(dir, "t.bmp", DistinctTile(20));
    TDocument doc;
    doc.ResetCanvas(400, 300, Color32(10, 20, 30));
    // The layer is added but not selected, so the frame goes round the canvas. With C = 40 the
    // canvas picture moves to (40, 40), while the layer keeps its coordinates.
    TBitmapLayer* l = doc.AddBitmapLayer();
    l->Bitmap.SetSize(5, 5, 0xFF0000FFu);
    l->Location = {1, 2, 6, 7};
    BuildFrameFromFile(doc, tile, TFrameSettings{10});
    EXPECT_EQ(doc.Canvas.Width(), 480);
    EXPECT_EQ(doc.Canvas.Height(), 380);
    EXPECT_EQ(doc.Canvas.Pixel(40, 40), Color32(10, 20, 30));
    EXPECT_EQ(l->Location, (TFloatRect{1, 2, 6, 7}));
}

TEST(Frames, BadTilesAndThicknessesAreRefusedAndChangeNothing)
{
    TempDir dir;
    const std::string oblong = WriteTile(dir, "oblong.bmp", TBitmap32(20, 10, 0xFF808080u));
    const std::string square = WriteTile(dir, "square.bmp", DistinctTile(20));
    // The thin case is 1 % of 50, which is 0.5 and rounds to 0. The last case passes the thickness
    // check with 3150, but 31500 + 6300 = 37800 is over the limit of 32000.
    const struct {
        const char* name;
        int width;
        std::string tile;
        int percent;
        const char* words;
    } cases[] = {
        {"oblong tile", 300, oblong, 10, "is not square"},
        {"thinner than a pixel", 50, square, 1, "thinner than one pixel"},
        {"missing tile", 300, dir.File("missing.bmp"), 10, "missing.bmp"},
        {"beyond the limits", 31500, square, 10, "32000 pixels a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDocument doc;
        doc.ResetCanvas(c.width, 4, 0xFFFFFFFFu);
        const TBitmap32 before = doc.Canvas;
        // The message is matched by a fragment, so each case has to fail for its own reason and
        // not through some earlier check.
        try {
            BuildFrameFromFile(doc, c.tile, TFrameSettings{c.percent});
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // An unchanged canvas is not enough: the undo slot must be empty too. The tile and the
        // sizes therefore have to be checked before a snapshot is recorded, or a refused frame
        // would cost the user the one undo step.
        EXPECT_EQ(doc.Canvas, before);
        EXPECT_EQ(doc.Undo.Kind, TUndoKind::None);
    }
}

TEST(Frames, ABmpTileKeepsItsAlphaOthersBecomeOpaque)
{
    TempDir dir;
    TBitmap32 tile = DistinctTile(8);
    tile.SetPixel(0, 0, Color32(1, 2, 3, 40));
    SaveBmp32(dir.File("a.bmp"), tile);
    // A 24-bit PNG has no room for alpha, so the value 40 is gone after saving and the loaded tile
    // has to be opaque.
    SavePng24(dir.File("a.png"), tile);
    EXPECT_EQ(AlphaOf(LoadFrameTile(dir.File("a.bmp")).Pixel(0, 0)), 40u);
    EXPECT_EQ(AlphaOf(LoadFrameTile(dir.File("a.png")).Pixel(0, 0)), 255u);
}

TEST(Shadow, SizesOffsetAndTheStepByStepRule)
{
    // 400 x 300 with s = 8: 432 x 332, offset 16; the fast path equals the steps as written,
    // for opaque, soft-edged and see-through photos and for no blur at all.
    const struct {
        // The sizes bring out the rounding. 123 at 25 % grows by 31 with the shadow at 15, so the
        // two margins differ by one. 37 at 1 % grows by 0, and the result has the photo's own
        // size.
        int W, H, s, v;
        bool mixedAlpha;
    } cases[] = {{400, 300, 8, 15, false}, {400, 300, 8, 0, true}, {123, 77, 25, 100, true}, {37, 51, 1, 15, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " s=" + std::to_string(c.s));
        const TBitmap32 photo = c.mixedAlpha ? MixedAlphaBitmap(c.W, c.H, 5) : RandomBitmap(c.W, c.H, 5, false);
        test::WithOneAndAllThreads([&] {
            const TBitmap32 got = ShadowedBitmap(photo, TShadowSettings{c.s, c.v});
            EXPECT_EQ(got, ref::Shadow(photo, c.s, c.v));
        });
    }
    const TBitmap32 opaque(400, 300, 0xFF204080u);
    const TBitmap32 shadowed = ShadowedBitmap(opaque, TShadowSettings{8, 15});
    ASSERT_EQ(shadowed.Width(), 432);
    ASSERT_EQ(shadowed.Height(), 332);
    EXPECT_EQ(shadowed.Pixel(0, 0), 0xFF204080u) << "the photo at the top left";
    // Before the blur the shadow covers x from 16 to 416 and y from 16 to 316. (410, 200) is right
    // of the photo but 6 pixels inside the shadow, and (431, 2) lies beyond it both to the right
    // and above.
    EXPECT_EQ(shadowed.Pixel(410, 200) & 0x00FFFFFFu, 0u) << "the shadow is black";
    EXPECT_GT(AlphaOf(shadowed.Pixel(410, 200)), 128u) << "and dark inside its reach";
    EXPECT_LT(AlphaOf(shadowed.Pixel(431, 2)), 10u) << "next to nothing above the shifted shadow";
}

TEST(Shadow, ATransparentPhotoCastsNothingAndTheLayerGrows)
{
    TBitmap32 photo(200, 100, 0x00FFFFFFu);
    // Only a 10 x 10 corner is opaque. The layer grows by 16 and the shadow of that corner starts
    // at 8, so (150, 80) is far out of the blur's reach.
    photo.FillRect(0, 0, 10, 10, 0xFF000000u);
    const TBitmap32 got = ShadowedBitmap(photo, TShadowSettings{8, 15});
    EXPECT_EQ(AlphaOf(got.Pixel(150, 80)), 0u) << "no shadow where the photo is transparent";
    TDocument doc;
    doc.ResetCanvas(500, 500, 0xFFFFFFFFu);
    TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(400, 300, 0xFF112233u), {5, 5, 205, 155});
    DrawLayerShadow(doc, TShadowSettings{8, 15});
    EXPECT_EQ(l->Bitmap.Width(), 432);
    // 150 * 400 * 332 / (432 * 300) = 153.7037: the top left and the width stay.
    EXPECT_EQ(l->Location.Left, 5.0f);
    EXPECT_EQ(l->Location.Top, 5.0f);
    EXPECT_EQ(l->Location.Right, 205.0f);
    EXPECT_NEAR(l->Location.Bottom, 158.7037, 1e-3) << "the height follows: the photo keeps its proportions";
    // With nothing selected the shadow leaves the canvas alone, whereas frames and borders are
    // then applied to the canvas itself.
    doc.SelectLayer(nullptr);
    DrawLayerShadow(doc, TShadowSettings{8, 15});
    EXPECT_EQ(doc.Canvas.Width(), 500) << "no layer, nothing to do";
    // Beyond the limits: refused before allocating.
    TDocument big;
    big.ResetCanvas(10, 10, 0xFFFFFFFFu);
    // 25 % of 30000 is 7500, and the resulting 37500 is past the limit of 32000. After the throw
    // the layer must still hold its old bitmap.
    TBitmapLayer* wide = AddSelectedLayer(big, TBitmap32(30000, 2, 0xFF000000u), {0, 0, 10, 1});
    EXPECT_THROW(DrawLayerShadow(big, TShadowSettings{25, 15}), Error);
    EXPECT_EQ(wide->Bitmap.Width(), 30000);
}

TEST(Shadow, ThePhotoKeepsItsProportions)
{
    // The photo shows W / (W + a) of the location's width and H / (H + a) of its height; with
    // the height following, both shrink by W / (W + a).
    const struct {
        int W, H, s;
        TFloatRect at;
        double bottom; // by hand: top + height * W (H + a) / ((W + a) H)
    } cases[] = {
        {400, 300, 8, {0, 0, 400, 300}, 400.0 * 332 / 432},              // a = 32: 307.4074
        {401, 299, 25, {0, 0, 401, 299}, 401.0 * 399 / 501},             // a = round(100.25) = 100
        {50, 30, 25, {10, 20, 60, 50}, 20 + 30.0 * 50 * 42 / (62 * 30)}, // a = round(12.5) = 12
        {7, 3, 1, {0, 0, 14, 6}, 6.0},                                   // a = round(0.07) = 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " s=" + std::to_string(c.s));
        TDocument doc;
        doc.ResetCanvas(600, 600, 0xFFFFFFFFu);
        TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(c.W, c.H, 0xFF112233u), c.at);
        DrawLayerShadow(doc, TShadowSettings{c.s, 15});
        EXPECT_EQ(l->Location.Left, c.at.Left);
        EXPECT_EQ(l->Location.Top, c.at.Top);
        EXPECT_EQ(l->Location.Right, c.at.Right);
        EXPECT_NEAR(l->Location.Bottom, c.bottom, 1e-3);
        // The growth is read back from the bitmap instead of being computed again, so this check
        // of the proportions holds whatever the rounding gave. In the first row the photo shows at
        // 370.37 x 277.78, which is 4 : 3 as before.
        const double a = l->Bitmap.Width() - c.W;
        const double shownW = (c.at.Right - c.at.Left) * c.W / (c.W + a);
        const double shownH = (l->Location.Bottom - l->Location.Top) * c.H / (c.H + a);
        EXPECT_NEAR(shownW / shownH, double(c.at.Right - c.at.Left) / (c.at.Bottom - c.at.Top), 1e-4);
        EXPECT_EQ(doc.SelectionFrame()->Location, l->Location) << "the frame fits the taller layer";
    }
}

TEST(Halo, SizesPlaceAndTheStepByStepRule)
{
    const struct {
        int W, H, size;
        TColor32 colour;
    } cases[] = {{500, 300, 12, 0xFFFFFFu}, {503, 211, 12, 0x3366CCu}, {64, 200, 20, 0x000000u}, {41, 17, 5, 0xFF8000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        const TBitmap32 photo = MixedAlphaBitmap(c.W, c.H, 9);
        // HaloBitmap takes a Windows colour, with red in the low byte, while the reference takes
        // the bitmap's own order. 0x3366CC must go in as 0xCC6633, or the two pictures would
        // differ in red and blue.
        const uint32_t win = WinColorFromColor32(c.colour | 0xFF000000u);
        test::WithOneAndAllThreads([&] { EXPECT_EQ(HaloBitmap(photo, c.size, win), ref::Halo(photo, c.size, c.colour)); });
    }
    TDocument doc;
    doc.ResetCanvas(1000, 800, 0xFFFFFFFFu);
    const TBitmap32 photo(500, 300, 0xFF445566u);
    TBitmapLayer* l = AddSelectedLayer(doc, photo, {100, 100, 600, 400});
    // The default settings grow a 500-pixel width by 120, so the photo sits 60 pixels in. The
    // layer is shown at one unit per pixel, and moving its corner by the same 60 keeps the photo
    // where it was on the canvas.
    DrawLayerHalo(doc, THaloSettings{}, 0x00FFFFFFu, true);
    ASSERT_EQ(l->Bitmap.Width(), 620);
    ASSERT_EQ(l->Bitmap.Height(), 420);
    EXPECT_EQ(l->Bitmap.Pixel(60, 60), 0xFF445566u) << "the photo at (60, 60)";
    EXPECT_EQ(l->Bitmap.Pixel(0, 200) & 0x00FFFFFFu, 0xFFFFFFu) << "the halo colour round it";
    EXPECT_EQ(l->Location, (TFloatRect{40, 40, 660, 460})) << "keep place: 60 left and up, 620 x 420";
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location);
    // Without keep place the rectangle stays.
    TBitmapLayer* m = AddSelectedLayer(doc, photo, {0, 0, 250, 150});
    DrawLayerHalo(doc, THaloSettings{}, 0x00FFFFFFu, false);
    EXPECT_EQ(m->Bitmap.Width(), 620);
    EXPECT_EQ(m->Location, (TFloatRect{0, 0, 250, 150}));
}

TEST(Borders, BandsSizesAndLocation)
{
    TDocument doc;
    doc.ResetCanvas(1000, 800, 0xFFFFFFFFu);
    const TBitmap32 photo = RandomBitmap(300, 200, 2, false);
    TBitmapLayer* l = AddSelectedLayer(doc, photo, {10, 10, 160, 110}); // half size
    TBorderSettings s;
    s.MainColor = 0x000000FFu; // red
    s.InnerColor = 0x00FFFFFFu;
    // The default band is 20 wide with an inner band of 3. The inner band lies against the photo,
    // from 20 - 3 = 17 up to but not including 320 + 3 = 323 across and 220 + 3 = 223 down.
    DrawSimpleBorder(doc, s);
    const TBitmap32& b = l->Bitmap;
    ASSERT_EQ(b.Width(), 340);
    ASSERT_EQ(b.Height(), 240);
    EXPECT_EQ(b.Pixel(16, 16), Color32(255, 0, 0));
    EXPECT_EQ(b.Pixel(17, 17), Color32(255, 255, 255)) << "the inner band from (17, 17)";
    EXPECT_EQ(b.Pixel(322, 222), Color32(255, 255, 255)) << "to (323, 223)";
    EXPECT_EQ(b.Pixel(323, 223), Color32(255, 0, 0));
    EXPECT_EQ(b.Pixel(20, 20), photo.Pixel(0, 0));
    EXPECT_EQ(l->Location, (TFloatRect{10, 10, 200, 150})) << "190 x 140: 2w canvas units, not scaled";
    EXPECT_EQ(doc.SelectionFrame()->Location, l->Location);
    // The inner band can never reach the main band's width: 20 is held to 19, so the outermost
    // pixel keeps the main colour; 21 and more the same.
    const TBitmap32 small(7, 5, Color32(1, 2, 3));
    for (const int inner : {19, 20, 21, 1000}) {
        s.Width = 20;
        s.Inner = inner;
        // The result is 47 x 45, so (46, 44) is its last pixel. With the inner width held to 19,
        // exactly one ring of the main colour is left outside and white starts at (1, 1).
        const TBitmap32 held = BorderedBitmap(small, s, false);
        EXPECT_EQ(held.Pixel(0, 0), Color32(255, 0, 0)) << inner;
        EXPECT_EQ(held.Pixel(46, 44), Color32(255, 0, 0)) << inner;
        EXPECT_EQ(held.Pixel(1, 1), Color32(255, 255, 255)) << inner;
    }
    s.Inner = 0;
    EXPECT_EQ(BorderedBitmap(small, s, false).Pixel(19, 19), Color32(255, 0, 0)) << "no inner band";
}

TEST(Borders, OrnamentTilesAndAMissingPatternLeavesTheBandClear)
{
    TempDir dir;
    TBitmap32 pattern = DistinctTile(7);
    SaveBmp32(dir.File("pat1.bmp"), pattern);
    TBorderSettings s;
    s.UseOrnament = true;
    s.PatternFile = dir.File("pat1.bmp");
    const TBitmap32 photo(30, 20, 0xFF010203u);
    const TBitmap32 tiled = BorderedBitmap(photo, s, false);
    EXPECT_EQ(tiled.Pixel(0, 0), pattern.Pixel(0, 0) | 0xFF000000u);
    // The pattern repeats every 7 pixels from the corner: 9 mod 7 = 2 and 15 mod 7 = 1. The band
    // is made opaque whatever alpha the pattern file holds.
    EXPECT_EQ(tiled.Pixel(9, 15), pattern.Pixel(2, 1) | 0xFF000000u) << "copies from the top left";
    // Unlike a missing frame tile, a missing pattern is no error: the border is still built, with
    // a see-through main band.
    s.PatternFile = dir.File("missing.bmp");
    const TBitmap32 clear = BorderedBitmap(photo, s, false);
    EXPECT_EQ(AlphaOf(clear.Pixel(0, 0)), 0u) << "the main band is transparent";
    EXPECT_EQ(clear.Pixel(17, 17), Color32(255, 255, 255)) << "the inner band is drawn";
    EXPECT_EQ(clear.Pixel(20, 20), 0xFF010203u) << "and the photo";
    // No inner band with c = 0; the canvas copy; the limits.
    s.UseOrnament = false;
    s.Inner = 0;
    s.MainColor = 0x00FF0000u; // blue
    EXPECT_EQ(BorderedBitmap(photo, s, true).Pixel(19, 19), Color32(0, 0, 255));
    TDocument big;
    big.ResetCanvas(31500, 2, 0xFFFFFFFFu);
    // 31500 + 2 * 1000 = 33500 exceeds the size limit, so the call throws and leaves the canvas as
    // it was.
    s.Width = 1000;
    EXPECT_THROW(DrawSimpleBorder(big, s), Error);
    EXPECT_EQ(big.Canvas.Width(), 31500);
}

TEST(Button, RingsContrastsAndDepth)
{
    EXPECT_EQ(ButtonRings(480, 2), 10);
    // The expected depths fit 4800 / width, rounded with ties to even and held between 1 and 16.
    // 9600 gives 0.5, which rounds to 0 and is raised to 1, and 100 gives 48, which is cut to 16.
    // Width 0 must give 16 and not divide by zero.
    const struct {
        int width, depth;
    } depths[] = {{480, 10}, {9600, 1}, {20000, 1}, {300, 16}, {100, 16}, {1600, 3}, {4800, 1},
                  {1000, 5} /* 4.8 rounds up */, {1920, 2} /* 2.5: ties to even */, {1371, 4} /* 3.501 */, {301, 16}, {299, 16},
                  {0, 16}};
    for (const auto& d : depths)
        EXPECT_EQ(ButtonDepthFor(d.width), d.depth) << d.width;
    // Outer ring contrast 50 (white 255, black 127), innermost 5 (white 25, black 12).
    const TColor32 grey = Color32(100, 100, 100);
    TBitmap32 b(480, 300, grey);
    // The contrast falls by 5 from ring to ring. The light side uses twice the contrast as a
    // percentage of 255 and the dark side the contrast itself, with fractions dropped: contrast 5
    // gives 25 and 12.
    DrawButtonRings(b, TButtonSettings{2, 10, false});
    EXPECT_EQ(b.Pixel(100, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(100, 299), BlendPixel(Color32(0, 0, 0, 127), grey, 255));
    EXPECT_EQ(b.Pixel(100, 9), BlendPixel(Color32(255, 255, 255, 25), grey, 255));
    EXPECT_EQ(b.Pixel(470, 100), BlendPixel(Color32(0, 0, 0, 12), grey, 255)) << "ring 9's right column";
    EXPECT_EQ(b.Pixel(100, 10), grey) << "inside the band";
    // With the relief ring 5 is untouched and ring 9 is lit the other way (contrast -40).
    TBitmap32 r(480, 300, grey);
    // With the relief the contrast falls by 10 a ring, so it is 50 - 5 * 10 = 0 at ring 5 and
    // negative further in. At -40 the top turns dark with 102 and the bottom light with 204.
    DrawButtonRings(r, TButtonSettings{2, 10, true});
    EXPECT_EQ(r.Pixel(100, 5), grey);
    EXPECT_EQ(r.Pixel(100, 9), BlendPixel(Color32(0, 0, 0, 102), grey, 255));
    EXPECT_EQ(r.Pixel(100, 290), BlendPixel(Color32(255, 255, 255, 204), grey, 255));
    // A line below full opacity keeps the layer's alpha; a full one makes it opaque.
    TBitmap32 soft(480, 300, Color32(100, 100, 100, 90));
    DrawButtonRings(soft, TButtonSettings{2, 10, false});
    EXPECT_EQ(AlphaOf(soft.Pixel(100, 9)), 90u);
    EXPECT_EQ(AlphaOf(soft.Pixel(100, 0)), 255u);
}

TEST(Button, RaisedRectangleDrawsOnlyInsideAndOnlyWhenItCan)
{
    TBitmap32 b(6, 5, 0xFF000000u);
    // Left equals right in the first call, and the second is large enough but has no contrast.
    // Either one alone must make the call do nothing.
    RaisedRectangle(b, 3, 3, 3, 9, 50);
    RaisedRectangle(b, -2, -2, 9, 9, 0);
    EXPECT_EQ(b, TBitmap32(6, 5, 0xFF000000u)) << "empty rectangle or contrast 0";
    RaisedRectangle(b, -2, 1, 9, 4, 100); // clipped to the bitmap
    EXPECT_EQ(b.Pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(5, 2), 0xFF000000u) << "the right column lies outside";
    // The template path ignores the relief and needs a layer.
    TDocument doc;
    doc.ResetCanvas(40, 40, 0xFF808080u);
    ApplyButtonEffect(doc, TButtonSettings{5, 4, true});
    EXPECT_EQ(doc.Canvas, TBitmap32(40, 40, 0xFF808080u));
    TBitmapLayer* l = AddSelectedLayer(doc, TBitmap32(400, 100, 0xFF808080u), {0, 0, 400, 100});
    TBitmap32 expect = l->Bitmap;
    DrawButtonRings(expect, TButtonSettings{5, 4, false});
    ApplyButtonEffect(doc, TButtonSettings{5, 4, true});
    EXPECT_EQ(l->Bitmap, expect);
}

TEST(Contour, WhiteBandOfRoundedHalfThePerimeterShare)
{
    TBitmap32 b(400, 300, 0xFF000000u);
    DrawContourFrame(b, 0.01);
    // Five white pixels are expected on the left, right and bottom. Both the last white pixel and
    // its first untouched neighbour are checked, so a band one pixel too wide or too narrow fails.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(b.Pixel(x, 150), 0xFFFFFFFFu) << x;
    EXPECT_EQ(b.Pixel(5, 150), 0xFF000000u);
    EXPECT_EQ(b.Pixel(395, 150), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(394, 150), 0xFF000000u);
    EXPECT_EQ(b.Pixel(200, 295), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(200, 294), 0xFF000000u);
}
