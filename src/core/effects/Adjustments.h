// Tone and colour adjustments of the selected layer or the canvas: the slider dialogs' live
// application over a backup, and the one-step commands (grayscale, invert, colorize, sepia,
// ancient photo).
#pragma once
#include "document/Document.h"

#include <string>

namespace tessaria {

inline constexpr uint32_t kSepiaColor = 7847880; // R 200, G 191, B 119

// The bitmap an adjustment works on: the selected content layer's, else the canvas.
TBitmap32& AdjustmentTarget(TDocument& doc);

// Puts a slider dialog's backup pixels back into the target, keeping the target's drawing settings.
void RestoreFromBackup(TBitmap32& target, const TBitmap32& backup);

// Brightness and contrast over the backup: the slider released last is applied first.
void ApplyBrightnessContrast(TBitmap32& target, const TBitmap32& backup, int brightness, int contrast,
                             bool brightnessReleasedLast);
// Colour balance over the backup: BalanceFast in "High speed", else BalanceSmooth.
void ApplyColorBalance(TBitmap32& target, const TBitmap32& backup, int red, int green, int blue, bool highSpeed);

// The commands; each records the effect snapshot first.
void GrayscaleCommand(TDocument& doc);
void InvertCommand(TDocument& doc);
// The snapshot is taken by the caller before the colour dialog; this applies the chosen colour.
void ColorizeWith(TDocument& doc, uint32_t winColor);
void SimpleSepiaCommand(TDocument& doc);
// "Simple Sepia", then a vignette from the mask picture; a missing mask throws after the sepia.
void AncientPhotoCommand(TDocument& doc, const std::string& maskPath);

} // namespace tessaria
