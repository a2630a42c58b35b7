// The split blur: each pass replaces every pixel by the mean of the four pixels d away along
// the diagonals, in place from the top; repeated passes make the soft blur of shadows and halos.
#pragma once
#include "raster/Bitmap32.h"

namespace tessaria {

// In place, spreading down and to the right. Where the rule would read outside the picture
// (d >= height or d >= width) the pixel's own row or column is used instead.
void SplitBlur(TWorkBitmap& bmp, int d);
// n + 1 passes of SplitBlur with d = 3.
void RepeatSplitBlur(TWorkBitmap& bmp, int n);
// Blurs a 32-bit bitmap in place with round(v x width / 800) + 1 split-blur passes; every
// pixel's alpha becomes 255.
void BlurBitmap(TBitmap32& bmp, int v);
// BlurBitmap for a grey bitmap (red, green and blue alike in every pixel, as the silhouettes of
// shadows and halos are): the same pixels, a third of the work.
void BlurGreyBitmap(TBitmap32& bmp, int v);

} // namespace tessaria
