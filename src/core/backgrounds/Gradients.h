// Gradient fills: the 24 background kinds drawn through a 256-entry ramp as a small pattern
// stretched over the canvas, and the two plain linear gradients of selector layers.
#pragma once
#include "raster/Bitmap32.h"

#include <array>
#include <cstdint>

namespace tessaria {

inline constexpr int kGradientKinds = 24;
// The list texts, as they stand.
inline constexpr const char* kGradientNames[kGradientKinds] = {
    "Diagonal - Reflected", "Radial - Central", "Radial - Top", "Radial - Bottom", "Radial - Left",
    "Radial - Right", "Radial - Top Left", "Radial - Top Right", "Radial - Bottom Left", "Radial - Bottom Right",
    "Linear - Horizontal", "Linear - Vertical", "Reflected - Horizontal", "Reflected - Vertical",
    "Diagonal - Linear Forward", "Diagonal - Linear Backward", "Diagonal - Reflected Forward",
    "Diagonal - Reflected Backward", "Arrow - Left", "Arrow - Right", "Arrow - Up", "Arrow - Down", "Diamond",
    "Butterfy"};

inline constexpr uint32_t kDefaultGradientStart = 8388863;  // GC2: R 255, G 0, B 128
inline constexpr uint32_t kDefaultGradientEnd = 14898176;   // GC1: R 0, G 84, B 227
inline constexpr int kDefaultGradientKind = 10;             // "Linear - Horizontal"

using TGradientPalette = std::array<TColor32, 256>;
// Entry i: start + i (end - start) / 255 per channel, truncated toward zero; opaque.
// Colours are Windows colour values (system colours resolved by the caller).
TGradientPalette GradientPalette(uint32_t startWin, uint32_t endWin);
// The kind's small pattern (kind 0: 2 x 2 of the two colours); empty for a kind outside 0..23.
TBitmap32 GradientPattern(int kind, const TGradientPalette& palette);
// The palette index of pattern pixel (x, y) of a kind 1..23 (for tests and the pattern itself).
int GradientIndex(int kind, int x, int y);
// Overwrites the whole canvas with the pattern stretched (linear) to its size. Returns false and
// draws nothing for a kind outside 0..23.
bool RenderBackgroundGradient(TBitmap32& canvas, int kind, uint32_t startWin, uint32_t endWin);

// Left to right: column x of W takes start - round((x / W)(start - end)) per channel.
void Gradient(uint32_t startWin, uint32_t endWin, TBitmap32& bitmap);
// Top to bottom, the same down the rows.
void GradientDown(uint32_t startWin, uint32_t endWin, TBitmap32& bitmap);

} // namespace tessaria
