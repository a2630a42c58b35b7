// The bytes of a libheif context as a file, for tests and fuzz seeds that make HEIF/AVIF files.
#pragma once
#include <libheif/heif.h>

#include <cstdint>
#include <vector>

namespace tessaria::test {

inline std::vector<uint8_t> HeifContextBytes(heif_context* ctx)
{
    std::vector<uint8_t> out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
        auto* v = static_cast<std::vector<uint8_t>*>(user);
        v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(ctx, &writer, &out);
    return out;
}

} // namespace tessaria::test
