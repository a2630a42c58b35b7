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
    const std::string problem = PictureSizeProblem(width, height);
    if (!problem.empty())
        Fail(name, problem);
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

// The resolution a TIFF file states, in dots per inch (0: none).
int TiffDpi(std::span<const uint8_t> data);

} // namespace tessaria::codec
