// The effects browser (nine effects previewed on a 100-pixel-wide copy and written as BMP files)
// and the atmosphere overlay (a light picture laid over the target by its own brightness).
#pragma once
#include "document/Document.h"

#include <string>

namespace tessaria {

inline constexpr int kBrowserEffectCount = 9;
struct TBrowserEffect {
    const char* Title;
    const char* File;
};
inline constexpr TBrowserEffect kBrowserEffects[kBrowserEffectCount] = {
    {"Blur", "Blur.bmp"},           {"Color noise", "Color Noise.bmp"}, {"Contrast", "Contrast.bmp"},
    {"Grayscale", "GrayScale.bmp"}, {"Invert", "Invert.bmp"},           {"Mono Noise", "Mono Noise.bmp"},
    {"Mosaic", "Mosaic.bmp"},       {"Spray", "Spray.bmp"},             {"Wave", "Wave.bmp"}};

// 100 pixels wide, round(H / W x 100) high, the target drawn scaled with its own draw mode and
// stretch filter over transparent black.
TBitmap32 BrowserThumbnailSource(const TBitmap32& target);
// Writes the nine previews into `folder` (ending with '/'); Contrast and Invert as 32-bit BMPs,
// the others as 24-bit. Throws Error when the folder cannot be written.
void WriteBrowserPreviews(const std::string& folder, const TBitmap32& source);
// Applies effect `index` with its full setting to the target (selected content layer, alpha kept;
// else the canvas). No snapshot.
void ApplyBrowserEffect(TDocument& doc, int index);

// The atmosphere picture of number n (1..9), relative to the data folder; empty for any other n.
std::string PlasmaFile(int n);
// Lays `picture` over the target: stretched (linear) to its size, alpha = its own intensity,
// blended.
void PlasmaOverlay(TBitmap32& target, const TBitmap32& picture);

inline constexpr const char* kSelectLayerMessage = "Пожалуйста, выделите слой для обработки.";
// The same in English, shown beneath it.
inline constexpr const char* kSelectLayerMessageEnglish = "Please select the layer to work on first.";

} // namespace tessaria
