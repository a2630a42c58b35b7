// A picture's fingerprint, for telling whether two pictures hold the same pixels.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <span>

namespace tessaria {

// A 64-bit fingerprint of a picture's pixels and size: the history shares one compressed copy
// between snapshots of the same pixels, and a layer's recipe knows the picture it made by it.
inline uint64_t PixelFingerprint(const TBitmap32& b)
{
    const std::span<const TColor32> px = b.Pixels();
    uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
    size_t i = 0;
    for (; i + 8 <= px.size(); i += 8)
        for (int k = 0; k < 4; ++k) {
            const uint64_t w = (uint64_t(px[i + 2 * k]) << 32) | px[i + 2 * k + 1];
            lanes[k] = (lanes[k] ^ w) * 0x100000001B3ull;
            lanes[k] ^= lanes[k] >> 29;
        }
    uint64_t h = lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7) ^ (uint64_t(b.Width()) << 32) ^ b.Height();
    for (; i < px.size(); ++i)
        h = (h ^ px[i]) * 0x100000001B3ull;
    return h;
}

} // namespace tessaria
