// Helpers the decoders share: size checks and error messages that name the file.
#pragma once
#include "codecs/Picture.h"
#include "common/Error.h"

#include <cstring>

namespace tessaria::codec {

[[noreturn]] inline void Fail(const std::string& name, const std::string& problem)
{
    throw Error("Cannot read the picture " + name + ": " + problem + ".");
}

[[noreturn]] inline void FailWrite(const std::string& what, const std::string& problem)
{
    throw Error("Cannot write the " + what + " picture: " + problem + ".");
}

// Refuses sizes no decoder should allocate for.
inline void CheckSize(const std::string& name, int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        Fail(name, "the picture has no pixels");
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        Fail(name, "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels; at most " + std::to_string(kMaxPictureSide) + " pixels a side are supported");
    if (width * height > kMaxPicturePixels)
        Fail(name, "the picture is too large (" + std::to_string(width * height / 1000000) + " megapixels)");
}

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void PutLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace tessaria::codec
