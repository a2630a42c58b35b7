// Picture frames: a square tile holding a piece of a frame's top side becomes four mitred
// sides round the selected layer (or the canvas), which grows by the frame's thickness.
#pragma once
#include "common/Setting.h"
#include "document/Document.h"

#include <span>
#include <string>

namespace tessaria {

// The thickness as a share of the target's width.
inline constexpr TIntSetting kFramePercent{"Size (%)", 1, 35, 10};

struct TFrameSettings {
    int Percent = kFramePercent.Default;
};

// Loads a frame tile: every pixel opaque, except that a 32-bit BMP keeps its alpha. Throws
// Error (naming the file) when it cannot be read or is not square.
TBitmap32 LoadFrameTile(const std::string& path);
// The same from a tile file's bytes (`path` names it in messages).
TBitmap32 FrameTileFromBytes(std::span<const uint8_t> bytes, const std::string& path);

// The sizes a frame is built with: thickness C, outer size OW x OH, the work frame SW x SH at
// tile scale with its inner lengths iw, ih and the tile counts nx, ny along the sides.
struct TFrameLayout {
    int C = 0, OW = 0, OH = 0, SW = 0, SH = 0, iw = 0, ih = 0, nx = 0, ny = 0;
};
// Throws Error for a thickness under one pixel or sizes beyond the picture limits.
TFrameLayout FrameLayoutFor(int width, int height, int tileSide, int percent);
// The work frame at tile scale: four sides of tile copies with mitred corners, transparent
// inside.
TBitmap32 FrameWorkBitmap(const TBitmap32& tile, const TFrameLayout& layout);

// The framed picture: `target` (W x H) inside a frame of thickness C = round(percent / 100 * W)
// made of `tile`, (W + 2C) x (H + 2C) in all. `copyTarget`: the canvas is copied in; a layer's
// picture is blended by its alpha. Throws Error for a thickness under one pixel or a result
// beyond the picture limits.
TBitmap32 FramedBitmap(const TBitmap32& target, const TBitmap32& tile, int percent, bool copyTarget);
// The frame's thickness in target pixels (0 when it rounds to nothing).
int FrameThickness(int targetWidth, int percent);

// Frames the selected content layer (growing right and down at its display scale, selected
// afresh) or, with none selected, the canvas, with the tile in `path`. No undo snapshot.
void BuildFrameFromFile(TDocument& doc, const std::string& path, const TFrameSettings& settings);
// The same with a tile already read (LoadFrameTile, FrameTileFromBytes).
void BuildFrame(TDocument& doc, const TBitmap32& tile, const TFrameSettings& settings);

} // namespace tessaria
