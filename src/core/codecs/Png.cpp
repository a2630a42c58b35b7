// PNG reading (alpha kept) and 24-bit writing through libpng.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"

#include <csetjmp>
#include <png.h>

namespace tessaria {

using namespace codec;

TBitmap32 DecodePng(std::span<const uint8_t> data, const std::string& name)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        std::string msg = image.message;
        png_image_free(&image);
        Fail(name, "the PNG data is damaged (" + msg + ")");
    }
    const int64_t w = image.width, h = image.height;
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
        png_image_free(&image);
        CheckSize(name, w, h);
    }
    // B, G, R, A bytes are the little-endian layout of TColor32.
    image.format = PNG_FORMAT_BGRA;
    TBitmap32 out;
    out.SetSizeUninitialized(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, out.Bits(), static_cast<png_int_32>(image.width * 4), nullptr)) {
        std::string msg = image.message;
        png_image_free(&image);
        Fail(name, "the PNG data is damaged (" + msg + ")");
    }
    return out;
}

namespace {

struct PngSink {
    std::vector<uint8_t>* out;
};

void PngWrite(png_structp png, png_bytep bytes, png_size_t len)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), bytes, bytes + len);
}
void PngFlush(png_structp) {}

// Runs the libpng calls; returns false (with the message set) when libpng reported an error.
// No object with a destructor lives in this frame after setjmp.
bool EncodeRows(png_structp png, png_infop info, const TBitmap32& bmp, uint8_t* row, char* message)
{
    if (setjmp(png_jmpbuf(png))) {
        std::snprintf(message, 200, "the PNG encoder failed");
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.Width()), static_cast<png_uint_32>(bmp.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast zlib level with the cheap "sub" filter: a few per cent larger than the default
    // level, several times faster on large collages.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < bmp.Height(); ++y) {
        const TColor32* s = bmp.Row(y);
        for (int x = 0; x < bmp.Width(); ++x) {
            row[3 * x] = static_cast<uint8_t>(s[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(s[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(s[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::vector<uint8_t> EncodePng24(const TBitmap32& bmp)
{
    if (bmp.Empty())
        FailWrite("PNG", "the picture is empty");
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(static_cast<size_t>(bmp.Width()) * 3);
    PngSink sink{&out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        FailWrite("PNG", "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        FailWrite("PNG", "out of memory");
    }
    png_set_write_fn(png, &sink, PngWrite, PngFlush);
    char message[200] = {0};
    const bool ok = EncodeRows(png, info, bmp, row.data(), message);
    png_destroy_write_struct(&png, &info);
    if (!ok)
        FailWrite("PNG", message);
    return out;
}

void SavePng24(const std::string& path, const TBitmap32& bmp)
{
    const auto bytes = EncodePng24(bmp);
    WriteFileAtomically(path, bytes);
}

} // namespace tessaria
