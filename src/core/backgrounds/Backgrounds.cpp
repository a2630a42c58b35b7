/*
 * Fills a canvas by two routes: exact row copies for tiling, and an opaque linear stretch that
 * replaces pixels. Textures are first scaled to one tile and then go through the same tiling as
 * picture files. Ready pictures switch from replacing to blending when white or a texture has been
 * laid beneath them, so that underlay must be drawn first. Album pages are turned or mirrored in
 * private copies, which leaves the caller's page untouched. Empty sources end the drawing
 * functions early. Gallery names are plain text work, separate from the drawing.
 */
#include "backgrounds/Backgrounds.h"

#include "codecs/Picture.h"
#include "raster/Draw.h"
#include "raster/Orient.h"
#include "raster/Rounding.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tessaria {

namespace {

// Stretches `src` into `r` of `dst` with linear sampling, replacing pixels.
void StretchReplace(TBitmap32& dst, const TBitmap32& src, const TDoubleRect& r)
{
    StretchDraw(dst, r, src, TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
}

} // namespace

void TileBitmap(const TBitmap32& tile, TBitmap32& target)
{
    if (tile.Empty() || target.Empty())
        return;
    // Plain copies side by side from (0, 0): each tile row is laid across the width once, then
    // copied into every target row it falls on.
    const int W = target.Width(), tw = tile.Width(), th = tile.Height();
    std::vector<TColor32> across(static_cast<size_t>(W));
    for (int ty = 0; ty < th && ty < target.Height(); ++ty) {
        const TColor32* src = tile.Row(ty);
        // The last copy is cut to the room left: with W = 10 and tw = 4 the copies start at 0, 4
        // and 8 and take 4, 4 and 2 pixels.
        for (int x = 0; x < W; x += tw)
            std::memcpy(across.data() + x, src, sizeof(TColor32) * static_cast<size_t>(std::min(tw, W - x)));
        for (int y = ty; y < target.Height(); y += th)
            std::memcpy(target.Row(y), across.data(), sizeof(TColor32) * static_cast<size_t>(W));
    }
}

bool TilePictureFile(const std::string& path, TBitmap32& target)
{
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    TileBitmap(LoadPicture(path), target);
    return true;
}

void ApplyPictureBackground(TBitmap32& canvas, const TBitmap32& picture, const TPictureOptions& o,
                            const TBitmap32& texture)
{
    if (picture.Empty())
        return;
    if (!o.FitToCanvas)
        canvas.SetSize(picture.Width(), picture.Height(), 0xFFFFFFFFu);
    uint8_t master = 255;
    // Over white, a master of 88 lets the picture count for about a third (88 / 255).
    if (o.Pale) {
        canvas.Clear(0xFFFFFFFFu);
        master = 88;
    }
    // Runs after the pale step, so with both options set the texture covers the white and 85
    // replaces 88.
    if (o.Texturize) {
        TileBitmap(texture, canvas);
        master = 85;
    }
    const TDrawSettings how{TStretchFilter::Linear, (o.Pale || o.Texturize) ? TDrawMode::Blend : TDrawMode::Opaque,
                            master};
    if (o.FitToCanvas)
        StretchDraw(canvas, TDoubleRect{0, 0, double(canvas.Width()), double(canvas.Height())}, picture, how);
    else
        Draw(canvas, 0, 0, picture.BoundsRect(), picture, how);
}

void ApplyAlbumPage(TBitmap32& canvas, const TBitmap32& page, int position, bool fitCanvas)
{
    if (page.Empty() || canvas.Empty())
        return;
    const int W = canvas.Width();
    // Decided once, from the canvas as it came in; a square counts as landscape. The resize below
    // can turn a wide canvas into a tall one, yet the drawing must keep the orientation the height
    // was computed for.
    const bool landscape = double(W) / canvas.Height() >= 1.0;
    const double pw = page.Width(), ph = page.Height();
    const bool spread = position >= 3;
    // The height follows the shape of what will be drawn. For a 600 x 900 page and W = 1000, a
    // landscape spread is two pages wide, so h = 1000 * 900 / 1200 = 750. In portrait the page is
    // turned, which swaps pw and ph: a whole page gives 1000 * 600 / 900 = 667.
    if (fitCanvas) {
        int h;
        if (!spread)
            h = landscape ? RoundEven(W * ph / pw) : RoundEven(W * pw / ph);
        else
            h = landscape ? RoundEven(W * ph / (2 * pw)) : RoundEven(W * 2 * pw / ph);
        canvas.SetSize(W, std::max(1, h), 0xFFFFFFFFu);
    }
    const double w = canvas.Width(), H = canvas.Height();
    if (!spread) {
        if (landscape) {
            StretchReplace(canvas, page, TDoubleRect{0, 0, w, H});
        } else {
            TBitmap32 r = page;
            RotateClockwise90(r);
            StretchReplace(canvas, r, TDoubleRect{0, 0, w, H});
        }
        return;
    }
    if (landscape) {
        // Both rectangles share this whole-pixel edge, so an odd width leaves neither a gap nor an
        // overlap.
        const double half = RoundEven(w / 2);
        // The mirror image goes on the left, so the page's own left edge meets itself at the seam
        // and the picture runs on unbroken.
        TBitmap32 mirrored = page;
        FlipHorizontal(mirrored);
        StretchReplace(canvas, mirrored, TDoubleRect{0, 0, half, H});
        StretchReplace(canvas, page, TDoubleRect{half, 0, w, H});
    } else {
        // The same seam, now horizontal: the turned page's top edge meets its flipped copy.
        const double half = RoundEven(H / 2);
        TBitmap32 r = page;
        RotateClockwise90(r);
        TBitmap32 flipped = r;
        FlipVertical(flipped);
        StretchReplace(canvas, flipped, TDoubleRect{0, 0, w, half});
        StretchReplace(canvas, r, TDoubleRect{0, half, w, H});
    }
}

void TextureTileSize(int option, int canvasWidth, int textureWidth, int textureHeight, int& tileWidth,
                     int& tileHeight)
{
    static const double divisors[] = {0, 10, 6.7, 5, 4};
    // Options outside 1..4 keep the texture's own size, so the 0 in the table is never a divisor;
    // the width test guards the division in the height.
    if (option <= 0 || option > 4 || textureWidth <= 0) {
        tileWidth = textureWidth;
        tileHeight = textureHeight;
        return;
    }
    tileWidth = std::max(1, RoundEven(canvasWidth / divisors[option]));
    // Derived from the rounded width to keep the proportions: option 3 on a 1000 wide canvas gives
    // 200, and a 400 x 300 texture then becomes 200 x 150.
    tileHeight = std::max(1, RoundEven(double(tileWidth) * textureHeight / textureWidth));
}

void ApplyTexture(TBitmap32& target, const TBitmap32& texture, int option, int canvasWidth)
{
    if (texture.Empty())
        return;
    int tw, th;
    TextureTileSize(option, canvasWidth, texture.Width(), texture.Height(), tw, th);
    if (option <= 0) {
        TileBitmap(texture, target);
        return;
    }
    // Scaled once before tiling, so all the copies are identical.
    TBitmap32 tile(tw, th);
    StretchReplace(tile, texture, TDoubleRect{0, 0, double(tw), double(th)});
    TileBitmap(tile, target);
}

std::string GalleryName(const std::string& fileName)
{
    std::string name = fileName.substr(0, fileName.find_last_of('.'));
    // A name such as ".png" has nothing before its dot and is kept whole.
    if (name.empty())
        name = fileName;
    std::string tidy;
    for (char c : name)
        tidy += (c == '_' || c == '-') ? ' ' : c;
    // Drop a leading sort number and the blanks round it, unless that is all there is.
    size_t start = 0;
    while (start < tidy.size() && (std::isdigit(static_cast<unsigned char>(tidy[start])) || tidy[start] == ' '))
        ++start;
    // Digits and blanks alone: keep the number from its first non-blank, or start at 0 when there
    // are just blanks.
    if (start == tidy.size())
        start = tidy.find_first_not_of(' ') == std::string::npos ? 0 : tidy.find_first_not_of(' ');
    else if (start > 0 && tidy[start - 1] != ' ' && std::isdigit(static_cast<unsigned char>(tidy[start - 1])))
        start = tidy.find_first_not_of(' '); // "3D frame": the number belongs to the word
    tidy = tidy.substr(start);
    while (!tidy.empty() && tidy.back() == ' ')
        tidy.pop_back();
    if (!tidy.empty())
        tidy[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tidy[0])));
    // A name made of separators alone trims to nothing, so the untidied name is returned.
    return tidy.empty() ? name : tidy;
}

} // namespace tessaria
