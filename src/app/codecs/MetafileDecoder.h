// Renders WMF and EMF files for the core's picture loader: the metafile becomes SVG
// (libwmf, libemf2svg) and Qt's SVG renderer rasterises it.
#pragma once
#include "codecs/Picture.h"

namespace tessaria {

// Registers the decoder with the core loader; called once at start-up.
void RegisterMetafileDecoder();
// Renders one metafile; an empty bitmap when it cannot be rendered.
TBitmap32 RenderMetafile(std::span<const uint8_t> data, TPictureFormat format);

} // namespace tessaria
