// Quarter turns and mirror flips of a whole bitmap; exact and reversible.
#pragma once
#include "raster/Bitmap32.h"

namespace tessaria {

// Clockwise: the old pixel (x, y) moves to (oldHeight - 1 - y, x).
void RotateClockwise90(TBitmap32& bmp);
// Counter-clockwise: the old pixel (x, y) moves to (y, oldWidth - 1 - x).
void RotateCounterclockwise90(TBitmap32& bmp);
void Rotate180(TBitmap32& bmp);
// Row y takes old row (height - 1 - y).
void FlipVertical(TBitmap32& bmp);
// Column x takes old column (width - 1 - x).
void FlipHorizontal(TBitmap32& bmp);

} // namespace tessaria
