// Writing small RGBA PNG files for tests (libpng's simple API), so alpha in the file can be set.
#pragma once
#include "raster/Bitmap32.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tessaria::test {

inline std::vector<uint8_t> EncodeRgbaPng(const TBitmap32& b)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(b.Width());
    img.height = static_cast<png_uint_32>(b.Height());
    img.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, b.Bits(), 0, nullptr);
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, b.Bits(), 0, nullptr));
    out.resize(size);
    return out;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tessaria::test
