// PNG reading (alpha kept) through libpng; 24-bit writing of our own over zlib, in bands on
// the worker pool.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"

#include "common/Parallel.h"

#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <zlib.h>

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

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size)
{
    Put32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<uint32_t>(crc));
}

// One band of rows, "sub"-filtered and deflated as a raw segment that ends on a byte boundary
// (a sync flush; the last band finishes the stream), with the Adler-32 of its filtered bytes.
struct Band {
    std::vector<uint8_t> deflated;
    uLong adler = 1;
    size_t length = 0;
    bool ok = false;
};

void DeflateBand(const TBitmap32& bmp, int top, int bottom, bool last, Band& band)
{
    const size_t rowBytes = static_cast<size_t>(bmp.Width()) * 3 + 1;
    std::vector<uint8_t> filtered(rowBytes * static_cast<size_t>(bottom - top));
    for (int y = top; y < bottom; ++y) {
        uint8_t* d = filtered.data() + rowBytes * static_cast<size_t>(y - top);
        d[0] = 1; // "sub": each byte less the same channel of the pixel to its left
        const TColor32* s = bmp.Row(y);
        uint32_t prev = 0;
        for (int x = 0; x < bmp.Width(); ++x) {
            const uint32_t c = s[x];
            d[1 + 3 * x] = static_cast<uint8_t>((c >> 16) - (prev >> 16));
            d[2 + 3 * x] = static_cast<uint8_t>((c >> 8) - (prev >> 8));
            d[3 + 3 * x] = static_cast<uint8_t>(c - prev);
            prev = c;
        }
    }
    band.length = filtered.size();
    band.adler = adler32(adler32(0, nullptr, 0), filtered.data(), static_cast<uInt>(filtered.size()));
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    band.deflated.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = band.deflated.data();
    z.avail_out = static_cast<uInt>(band.deflated.size());
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
    band.deflated.resize(band.deflated.size() - z.avail_out);
    deflateEnd(&z);
}

} // namespace

// The picture is cut into bands of rows that are filtered and deflated on the worker pool;
// their raw deflate segments, each ending on a sync flush, join into one zlib stream. The
// bands depend only on the picture's height, so the file is the same on any number of threads.
std::vector<uint8_t> EncodePng24(const TBitmap32& bmp)
{
    if (bmp.Empty())
        FailWrite("PNG", "the picture is empty");
    const int rowsPerBand = std::max(1, (1 << 20) / (bmp.Width() * 3 + 1)); // about 1 MB of rows
    const int bands = (bmp.Height() + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> parts(static_cast<size_t>(bands));
    ParallelFor(bands, 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            DeflateBand(bmp, i * rowsPerBand, std::min(bmp.Height(), (i + 1) * rowsPerBand), i == bands - 1,
                        parts[static_cast<size_t>(i)]);
    });
    uLong adler = adler32(0, nullptr, 0);
    size_t total = 2 + 4;
    for (const Band& b : parts) {
        if (!b.ok)
            FailWrite("PNG", "the PNG encoder failed");
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
        total += b.deflated.size();
    }
    std::vector<uint8_t> stream;
    stream.reserve(total);
    stream.insert(stream.end(), {0x78, 0x01}); // deflate, 32 K window, fastest level
    for (const Band& b : parts)
        stream.insert(stream.end(), b.deflated.begin(), b.deflated.end());
    Put32(stream, static_cast<uint32_t>(adler));

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(stream.size() + stream.size() / (1 << 20) * 12 + 64);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(bmp.Width()));
    Put32(header, static_cast<uint32_t>(bmp.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    const size_t chunk = size_t(1) << 20;
    for (size_t at = 0; at < stream.size(); at += chunk)
        PutChunk(out, "IDAT", stream.data() + at, std::min(chunk, stream.size() - at));
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

void SavePng24(const std::string& path, const TBitmap32& bmp)
{
    const auto bytes = EncodePng24(bmp);
    WriteFileAtomically(path, bytes);
}

} // namespace tessaria
