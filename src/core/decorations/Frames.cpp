#include "decorations/Frames.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "decorations/Decoration.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <cmath>

namespace tessaria {

namespace {

// The tile turned for each side: bottom (flipped), right (a quarter turn clockwise) and left
// (a quarter turn counter-clockwise).
struct TSideTiles {
    TBitmap32 top, bottom, right, left;
};

TSideTiles SideTiles(const TBitmap32& f)
{
    const int t = f.Width();
    TSideTiles s{f, TBitmap32(t, t), TBitmap32(t, t), TBitmap32(t, t)};
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x) {
            // The tile's top row is the frame's outer edge and must land on the outer edge of each
            // side. With t = 4, pixel (1, 0) goes to (1, 3) in the bottom tile, (3, 1) in the
            // right one and (0, 2) in the left one.
            const TColor32 p = f.Pixel(x, y);
            s.bottom.SetPixel(x, t - 1 - y, p);
            s.right.SetPixel(t - 1 - y, x, p);
            s.left.SetPixel(y, t - 1 - x, p);
        }
    return s;
}

// `count` copies of a tile side by side (across) or stacked (down).
TBitmap32 Strip(const TBitmap32& tile, int count, bool across)
{
    const int t = tile.Width();
    TBitmap32 strip(across ? count * t : t, across ? t : count * t);
    for (int k = 0; k < count; ++k)
        Draw(strip, across ? k * t : 0, across ? 0 : k * t, tile.BoundsRect(), tile, TDrawSettings{});
    return strip;
}

void StretchInto(TBitmap32& s, const TBitmap32& strip, int left, int top, int right, int bottom)
{
    // A side may have no length when the work frame is just two tiles wide or high; the corners
    // then make up that side.
    if (right <= left || bottom <= top || strip.Empty())
        return;
    StretchDraw(s, TDoubleRect{double(left), double(top), double(right), double(bottom)}, strip,
                TDrawSettings{TStretchFilter::Nearest, TDrawMode::Opaque, 255});
}

// Copies into the corner square at (ox, oy) the pixels (j, i) of `tile` for which `takes` holds.
template <typename Rule>
void Corner(TBitmap32& s, int ox, int oy, const TBitmap32& tile, Rule takes)
{
    const int t = tile.Width();
    for (int i = 0; i < t; ++i)
        for (int j = 0; j < t; ++j)
            if (takes(j, i))
                s.SetPixel(ox + j, oy + i, tile.Pixel(j, i));
}

} // namespace

TBitmap32 LoadFrameTile(const std::string& path) { return FrameTileFromBytes(ReadWholeFile(path, kMaxPictureFileBytes), path); }

TBitmap32 FrameTileFromBytes(std::span<const uint8_t> bytes, const std::string& path)
{
    TBitmap32 tile = DecodePicture(bytes, path);
    // Only a 32-bit BMP brings its own alpha.
    const bool bmp32 = DetectPictureFormat(bytes) == TPictureFormat::Bmp && bytes.size() > 29 && bytes[28] == 32 &&
                       bytes[29] == 0;
    if (!bmp32)
        tile.ResetAlpha(255);
    if (tile.Width() != tile.Height())
        throw Error("The frame picture " + path + " is not square (" + std::to_string(tile.Width()) + " x " +
                    std::to_string(tile.Height()) + " pixels); a frame tile must be square.");
    return tile;
}

int FrameThickness(int targetWidth, int percent) { return RoundEven(percent / 100.0 * targetWidth); }

TFrameLayout FrameLayoutFor(int W, int H, int t, int percent)
{
    TFrameLayout l;
    // A 1000 x 600 picture at 10 % gets C = 100 and an outer size of 1200 x 800. With a 50-pixel
    // tile k is 0.5, so the work frame is 600 x 400, iw = 500, ih = 300, nx = 12 and ny = 8.
    l.C = FrameThickness(W, percent);
    // This must come before the division by C below.
    if (l.C < 1)
        throw Error("At " + std::to_string(percent) + " % the frame of a picture " + std::to_string(W) +
                    " pixels wide would be thinner than one pixel; choose a larger size.");
    const int64_t OW = int64_t(W) + 2 * int64_t(l.C), OH = int64_t(H) + 2 * int64_t(l.C);
    RequireDecoratedSize(OW, OH);
    l.OW = static_cast<int>(OW);
    l.OH = static_cast<int>(OH);
    const double k = double(t) / l.C;
    // A large tile on a thin frame makes k large, so the work frame can break the limits even when
    // the result does not. The check runs on 64-bit values, before they are narrowed to int.
    RequireDecoratedSize(static_cast<int64_t>(k * OW), static_cast<int64_t>(k * OH));
    l.SW = RoundEven(k * OW);
    l.SH = RoundEven(k * OH);
    l.iw = l.SW - 2 * t;
    l.ih = l.SH - 2 * t;
    l.nx = RoundEven(double(l.SW) / t);
    l.ny = RoundEven(double(l.SH) / t);
    if (l.iw < 0 || l.ih < 0 || l.nx < 1 || l.ny < 1)
        throw Error("The frame picture is too large for a frame this thin; choose a larger size.");
    return l;
}

TBitmap32 FrameWorkBitmap(const TBitmap32& f, const TFrameLayout& l)
{
    // Every copy plain; the inner rectangle stays transparent.
    const int t = f.Width(), SW = l.SW, SH = l.SH, iw = l.iw, ih = l.ih;
    const TSideTiles tiles = SideTiles(f);
    TBitmap32 s(SW, SH, 0);
    // The strip holds enough copies for the whole side, corners included, and is squeezed into the
    // length between them: 600 pixels into 500 in the layout example.
    StretchInto(s, Strip(tiles.top, l.nx, true), t, 0, t + iw, t);
    // Each corner square is shared by two sides, split along its mitre. Both rules include the
    // diagonal, so the later call owns it: the top tile in the two upper corners, the right tile
    // at bottom right and the left tile at bottom left. Reordering the calls moves these seams.
    Corner(s, SW - t, SH - t, tiles.bottom, [](int j, int i) { return j <= i; });
    Corner(s, 0, SH - t, tiles.bottom, [t](int j, int i) { return j >= t - 1 - i; });
    StretchInto(s, Strip(tiles.bottom, l.nx, true), t, t + ih, t + iw, 2 * t + ih);
    StretchInto(s, Strip(tiles.right, l.ny, false), t + iw, t, 2 * t + iw, t + ih);
    Corner(s, SW - t, 0, tiles.right, [t](int j, int i) { return j >= t - 1 - i; });
    Corner(s, SW - t, 0, tiles.top, [t](int j, int i) { return j <= t - 1 - i; });
    Corner(s, SW - t, SH - t, tiles.right, [](int j, int i) { return j >= i; });
    StretchInto(s, Strip(tiles.left, l.ny, false), 0, t, t, t + ih);
    Corner(s, 0, 0, tiles.left, [](int j, int i) { return j <= i; });
    Corner(s, 0, SH - t, tiles.left, [t](int j, int i) { return j <= t - 1 - i; });
    Corner(s, 0, 0, tiles.top, [](int j, int i) { return j >= i; });
    return s;
}

TBitmap32 FramedBitmap(const TBitmap32& target, const TBitmap32& f, int percent, bool copyTarget)
{
    const TFrameLayout l = FrameLayoutFor(target.Width(), target.Height(), f.Width(), percent);
    const TBitmap32 s = FrameWorkBitmap(f, l);
    // Scaled to the target's size by linear sampling, the right column and bottom row left clear.
    TBitmap32 out(l.OW, l.OH, 0);
    StretchDraw(out, TDoubleRect{0, 0, double(l.OW - 1), double(l.OH - 1)}, s,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    // Drawn after the frame, so an opaque picture covers any frame colour that linear sampling
    // spread into the opening.
    Draw(out, l.C, l.C, target.BoundsRect(), target,
         TDrawSettings{TStretchFilter::Nearest, copyTarget ? TDrawMode::Opaque : TDrawMode::Blend, 255});
    return out;
}

void BuildFrameFromFile(TDocument& doc, const std::string& path, const TFrameSettings& settings)
{
    if (DecorationTarget(doc).Bitmap->Empty())
        return;
    BuildFrame(doc, LoadFrameTile(path), settings);
}

void BuildFrame(TDocument& doc, const TBitmap32& tile, const TFrameSettings& settings)
{
    const TDecorationTarget target = DecorationTarget(doc);
    if (target.Bitmap->Empty())
        return;
    const TBitmap32& b = *target.Bitmap;
    TBitmap32 out = FramedBitmap(b, tile, settings.Percent, target.Layer == nullptr);
    if (!target.Layer) {
        out.DrawMode = b.DrawMode;
        out.StretchFilter = b.StretchFilter;
        PutDecorated(doc, target, std::move(out), {});
        return;
    }
    // The layer keeps its display scale and its top-left corner, and grows right and down.
    const TFloatRect grown = KeepScaleLocation(target.Layer->Location, b.Width(), b.Height(), out.Width(), out.Height());
    out.DrawMode = TDrawMode::Blend;
    out.MasterAlpha = b.MasterAlpha;
    out.StretchFilter = b.StretchFilter;
    PutDecorated(doc, target, std::move(out), grown);
}

} // namespace tessaria
