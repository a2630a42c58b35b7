// Helpers the decoders share: size checks and error messages that name the file.
#pragma once
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"

#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace tessaria::codec {

// Where a writer hands its bytes, in order, as it makes them.
using TByteSink = std::function<void(std::span<const uint8_t>)>;

// What `write` hands its sink, gathered in memory (the Encode* functions).
inline std::vector<uint8_t> GatherBytes(const std::function<void(const TByteSink&)>& write)
{
    std::vector<uint8_t> out;
    write([&](std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    return out;
}

// What `write` hands its sink, written into `path` as it comes (the Save* functions): no copy of
// the whole file in memory, and an earlier file of that name kept until the new one is whole.
inline void WriteIntoFile(const std::string& path, const std::function<void(const TByteSink&)>& write)
{
    AtomicFileWriter writer(path);
    write([&](std::span<const uint8_t> bytes) { writer.Write(bytes); });
    writer.Commit();
}

[[noreturn]] inline void Fail(const std::string& name, const std::string& problem)
{
    throw Error("Cannot read the picture " + name + ": " + problem + ".", TErrorSide::Reading);
}

[[noreturn]] inline void FailWrite(const std::string& what, const std::string& problem)
{
    throw Error("Cannot write the " + what + " picture: " + problem + ".", TErrorSide::Writing);
}

// Refuses sizes no decoder should allocate for.
inline void CheckSize(const std::string& name, int64_t width, int64_t height)
{
    const std::string problem = PictureSizeProblem(width, height);
    if (!problem.empty())
        throw Error("Cannot read the picture " + name + ": " + problem + ".", TErrorSide::Limit);
}

// Walks a JPEG's marker segments from SOI: visit(marker, at, payload) for each segment, `at` the
// offset of its marker and `payload` what follows its length field; fill bytes and stand-alone
// markers are stepped over. The walk ends after the first scan's header (SOS), at EOI, where the
// stream is malformed or cut short, or when visit returns false. Returns the offset where the
// first scan's coded data begins, 0 when the walk did not get there.
template <typename Visit>
size_t WalkJpegSegments(std::span<const uint8_t> d, Visit visit)
{
    if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return 0;
    size_t i = 2;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF)
            return 0;
        const uint8_t marker = d[i + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9)
            return 0;
        const size_t length = (size_t(d[i + 2]) << 8) | d[i + 3];
        if (length < 2 || i + 2 + length > d.size())
            return 0;
        if (!visit(marker, i, d.subspan(i + 4, length - 2)))
            return 0;
        if (marker == 0xDA)
            return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}

// Whether a JPEG marker starts a frame (SOF0-SOF15, less DHT, JPG and DAC).
inline bool IsJpegFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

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
