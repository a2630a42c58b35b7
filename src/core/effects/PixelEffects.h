// The pixel effects library: routines on the 24-bit work bitmap (noise, grayscale, blur, spray,
// mosaic, wave, invert, colorize; the blur lives in raster/Blur.h) and on TBitmap32 (contrast, brightness, colour balance), and
// the procedure that runs a work-bitmap routine on the selected layer or the canvas.
#pragma once
#include "document/Document.h"
#include "raster/Bitmap32.h"
#include "raster/Blur.h" // SplitBlur and RepeatSplitBlur belong to the library too

#include <functional>

namespace tessaria {

void ColorNoise(TWorkBitmap& bmp, int amount);
void MonoNoise(TWorkBitmap& bmp, int amount);
void ToGrayscale(TWorkBitmap& bmp);
void SprayPixels(TWorkBitmap& bmp, int amount);
void MosaicBlocks(TWorkBitmap& bmp, int n);
void WaveRows(TWorkBitmap& bmp, int amplitude, int interference, int style);
void InvertChannels(TWorkBitmap& bmp);
// `winColor`: a Windows colour value (red in the low byte).
void Colorize(TWorkBitmap& bmp, uint32_t winColor);

void AdjustContrast(TBitmap32& bmp, int a);
void AdjustBrightness(TBitmap32& bmp, int a);
void BalanceSmooth(TBitmap32& bmp, int r, int g, int b);
void BalanceFast(TBitmap32& bmp, int r, int g, int b);

// Runs a work-bitmap routine on the selected content layer (its alpha set aside before and put
// back after) or, with no layer selected, on the canvas. The caller records the undo snapshot first.
void ApplyEffectToTarget(TDocument& doc, const std::function<void(TWorkBitmap&)>& routine);

} // namespace tessaria
