// The DIB decoder shared by the BMP and icon readers.
#pragma once
#include "codecs/CodecUtil.h"

namespace tessaria {

// Decodes a device-independent bitmap whose header starts at headerOffset. The pixels start
// at pixelOffset when hasPixelOffset, else right after the header and colour table. Icon DIBs
// have a doubled height and an AND mask after the colour bitmap.
TBitmap32 DecodeDib(std::span<const uint8_t> data, size_t headerOffset, size_t pixelOffset, bool hasPixelOffset,
                    bool iconDib, const std::string& name, const TRowsRead& rowsRead = {});

} // namespace tessaria
