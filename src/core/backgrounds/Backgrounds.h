// Background sources that overwrite the canvas: ready pictures (fitted, pale, texturized),
// album pages (single and mirrored half spreads), tiled textures and a solid colour.
#pragma once
#include "raster/Bitmap32.h"

#include <string>

namespace tessaria {

// Copies the tile at (a w, b h) over the whole target, replacing pixels; edge copies clipped.
void TileBitmap(const TBitmap32& tile, TBitmap32& target);
// The same with a picture file at its own size; false (target unchanged) when the file is missing.
bool TilePictureFile(const std::string& path, TBitmap32& target);

struct TPictureOptions {
    bool FitToCanvas = true; // "Fit to canvas size"
    bool Pale = false;       // "Pale background"
    bool Texturize = false;  // "Texturize" (needs the texture tile)
};
// Draws picture P as the background. Without "Fit to canvas size" the canvas takes P's size first.
// `texture` is used only for "Texturize".
void ApplyPictureBackground(TBitmap32& canvas, const TBitmap32& picture, const TPictureOptions& options,
                            const TBitmap32& texture);

// An album page at list position `position` (0..2 whole pages, later ones half spreads shown
// with their mirror image). With `fitCanvas` the canvas height changes to the page's shape.
void ApplyAlbumPage(TBitmap32& canvas, const TBitmap32& page, int position, bool fitCanvas);

// The texture size list: "Actual pixels", "10%", "15%", "20%", "25%".
inline constexpr const char* kTextureSizes[] = {"Actual pixels", "10%", "15%", "20%", "25%"};
// Tile size for a size option over a canvas `canvasWidth` wide (option 0: the texture's own size).
void TextureTileSize(int option, int canvasWidth, int textureWidth, int textureHeight, int& tileWidth,
                     int& tileHeight);
// Tiles the texture over the target at the option's size.
void ApplyTexture(TBitmap32& target, const TBitmap32& texture, int option, int canvasWidth);

// The Background tab's sources, in the order of their radio buttons.
enum class TBackgroundSource { Picture = 0, Album = 1, Texture = 2, SolidColor = 3, Gradient = 4 };

// A data picture's name as a gallery shows it: the file name without its extension, a leading
// number and separators dropped ("01 rose.png" -> "Rose", "_mask016.jpg" -> "Mask016");
// a name that is only a number stays as it is ("03.jpg" -> "03").
std::string GalleryName(const std::string& fileName);

} // namespace tessaria
