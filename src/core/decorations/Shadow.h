// Drop shadows and halos: a blurred copy of a layer's silhouette drawn into the layer's own,
// enlarged bitmap (black below and to the right, or a colour all round).
#pragma once
#include "common/Setting.h"
#include "document/Document.h"

namespace tessaria {

inline constexpr TIntSetting kShadowSize{"Size and distance", 1, 25, 8}; // percent of the width
inline constexpr TIntSetting kShadowBlur{"Blur level", 0, 100, 15};
inline constexpr TIntSetting kHaloSize{"Size", 5, 20, 12}; // percent of the width

struct TShadowSettings {
    int Size = kShadowSize.Default;
    int Blur = kShadowBlur.Default;
};

// The shadowed picture of L (W x H): (W + a) x (H + a), a = round(W * s / 100), the photo at
// the top left and a black shadow b = round(W * s / 200) pixels right and down whose opacity
// is L's blurred alpha. Throws Error when the result would exceed the picture limits.
TBitmap32 ShadowedBitmap(const TBitmap32& layer, const TShadowSettings& settings);
// How much taller a layer's location becomes when a W x H bitmap gets a shadow, so that the
// photo keeps its proportions: it shows smaller by W / (W + a) both ways, and the location's
// height follows, W (H + a) / ((W + a) H).
double ShadowHeightFactor(int W, int H, const TShadowSettings& settings);
// Shadows the selected content layer's bitmap in place; the location keeps its top left and
// width and its height follows (ShadowHeightFactor). Nothing without a selected layer. No undo
// snapshot.
void DrawLayerShadow(TDocument& doc, const TShadowSettings& settings);

struct THaloSettings {
    int Size = kHaloSize.Default;
    uint32_t Color = 0x00FFFFFFu;  // a Windows colour (red in the low byte); white
};

// The picture of L (W x H) with a halo of `color` (Windows value) round it: (W + E) x (H + E),
// E = round(2pW), the photo at (m, m), m = round(pW), p = size / 100.
TBitmap32 HaloBitmap(const TBitmap32& layer, int size, uint32_t color);
// Surrounds the selected content layer with a halo. `keepPlace`: the location widens so the
// photo stays where it was, and the layer is selected afresh; otherwise the location stays.
// Nothing without a selected layer. No undo snapshot.
void DrawLayerHalo(TDocument& doc, const THaloSettings& settings, uint32_t color, bool keepPlace);

} // namespace tessaria
