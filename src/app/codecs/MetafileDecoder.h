// Renders WMF and EMF files for the core's picture loader: the helper program tessaria-metafile
// turns the metafile into SVG (libwmf, libemf2svg) in a process of its own, and Qt's SVG
// renderer rasterises it.
#pragma once
#include "codecs/Picture.h"

namespace tessaria {

// Registers the decoder with the core loader; called once at start-up.
void RegisterMetafileDecoder();
// Renders one metafile; an empty bitmap, or Error with the reason, when it cannot be rendered.
TBitmap32 RenderMetafile(std::span<const uint8_t> data, TPictureFormat format);

} // namespace tessaria
