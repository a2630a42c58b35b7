// PNG reading (alpha kept) through libpng; 24-bit writing of our own over zlib, in bands on
// the worker pool.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "common/AtomicFile.h"
#include "common/Parallel.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <span>

namespace tessaria {

using namespace codec;

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The ICC profile of the iCCP chunk before the picture data (inflated, at most 4 MB), or nothing:
// also when an sRGB chunk says the picture is sRGB. A damaged chunk is nothing too. Without either,
// a cHRM chunk's white point and primaries make the profile (the pixels come from libpng already
// brought to a 2.2 power from the gAMA chunk's gamma, so that is its curve).
std::vector<uint8_t> PngProfile(std::span<const uint8_t> data)
{
    constexpr size_t kMaxProfile = size_t(4) << 20;
    size_t at = 8;
    std::vector<uint8_t> profile;
    double chrm[8] = {};
    bool hasChrm = false;
    while (data.size() >= at + 12) {
        const uint32_t length = Get32(data.data() + at);
        const uint8_t* type = data.data() + at + 4;
        if (length > data.size() - at - 12)
            break;
        const uint8_t* body = data.data() + at + 8;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "sRGB", 4) == 0)
            return {};
        if (std::memcmp(type, "cHRM", 4) == 0 && length == 32) {
            hasChrm = true;
            for (int i = 0; i < 8; ++i) {
                chrm[i] = Get32(body + 4 * i) / 100000.0;
                hasChrm = hasChrm && chrm[i] > 0 && chrm[i] < 1; // every x and y inside the diagram
            }
        }
        if (std::memcmp(type, "iCCP", 4) == 0 && profile.empty()) {
            const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(body, 0, std::min<size_t>(length, 80)));
            if (nul && size_t(nul - body) + 2 <= length && nul[1] == 0) {
                z_stream z{};
                if (inflateInit(&z) == Z_OK) {
                    const size_t head = size_t(nul - body) + 2;
                    z.next_in = const_cast<Bytef*>(body + head);
                    z.avail_in = static_cast<uInt>(length - head);
                    // Grown as it inflates (most profiles are a few kilobytes), up to the cap.
                    int r = Z_OK;
                    size_t used = 0;
                    while (r == Z_OK && profile.size() < kMaxProfile) {
                        profile.resize(std::min(kMaxProfile, std::max<size_t>(size_t(64) << 10, profile.size() * 2)));
                        z.next_out = profile.data() + used;
                        z.avail_out = static_cast<uInt>(profile.size() - used);
                        r = inflate(&z, Z_NO_FLUSH);
                        used = profile.size() - z.avail_out;
                        if (r == Z_BUF_ERROR && z.avail_out > 0)
                            break; // the data ran out before the stream's end
                        if (r == Z_BUF_ERROR)
                            r = Z_OK; // the buffer was full: grow it
                    }
                    // Shortened, never grown: erase says so to the compiler, as resize does not.
                    if (r == Z_STREAM_END && used <= profile.size())
                        profile.erase(profile.begin() + std::ptrdiff_t(used), profile.end());
                    else
                        profile.clear();
                    inflateEnd(&z);
                }
            }
        }
        at += size_t(length) + 12;
    }
    if (profile.empty() && hasChrm) {
        const double white[2] = {chrm[0], chrm[1]}, red[2] = {chrm[2], chrm[3]}, green[2] = {chrm[4], chrm[5]},
                     blue[2] = {chrm[6], chrm[7]};
        profile = MakeRgbProfile(white, red, green, blue, TTransfer::Power, 1 / 2.2);
    }
    return profile;
}

} // namespace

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
    const TPixelModel model = (image.format & PNG_FORMAT_FLAG_COLOR) ? TPixelModel::Rgb : TPixelModel::Grey;
    // B, G, R, A bytes are the little-endian layout of TColor32.
    image.format = PNG_FORMAT_BGRA;
    TBitmap32 out;
    out.SetSizeUninitialized(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, out.Bits(), static_cast<png_int_32>(image.width * 4), nullptr)) {
        std::string msg = image.message;
        png_image_free(&image);
        Fail(name, "the PNG data is damaged (" + msg + ")");
    }
    ConvertToSrgb(out, PngProfile(data), model);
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
// (a sync flush; the last band finishes the stream), with the Adler-32 of its filtered bytes
// and the CRC of the IDAT chunk that carries it. The buffers are kept from band to band.
struct Band {
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> deflated; // "IDAT" followed by the segment
    size_t size = 0;               // bytes of `deflated` in use
    uLong adler = 1;
    size_t length = 0;
    uLong crc = 0;
    bool ok = false;
};

void DeflateBand(const TBitmap32& bmp, int top, int bottom, bool first, bool last, Band& band)
{
    const size_t rowBytes = static_cast<size_t>(bmp.Width()) * 3 + 1;
    band.length = rowBytes * static_cast<size_t>(bottom - top);
    if (band.filtered.size() < band.length)
        band.filtered.resize(band.length);
    for (int y = top; y < bottom; ++y) {
        uint8_t* d = band.filtered.data() + rowBytes * static_cast<size_t>(y - top);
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
    band.adler = adler32(adler32(0, nullptr, 0), band.filtered.data(), static_cast<uInt>(band.length));
    band.ok = false;
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const size_t head = first ? 6 : 4; // "IDAT", and the zlib header before the first segment
    const size_t need = head + deflateBound(&z, static_cast<uLong>(band.length)) + 16;
    if (band.deflated.size() < need)
        band.deflated.resize(need);
    std::copy_n("IDAT\x78\x01", head, band.deflated.begin()); // deflate, 32 K window, fastest level
    z.next_in = band.filtered.data();
    z.avail_in = static_cast<uInt>(band.length);
    z.next_out = band.deflated.data() + head;
    z.avail_out = static_cast<uInt>(need - head);
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = last ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0);
    band.size = need - z.avail_out;
    band.crc = crc32(0, band.deflated.data(), static_cast<uInt>(band.size));
    deflateEnd(&z);
}

// Writes the PNG to `sink` piece by piece: the picture is cut into bands of rows that are
// filtered and deflated on the worker pool a few at a time, and each band goes out as an IDAT
// chunk of its own as soon as the bands before it are out. Their raw deflate segments, each
// ending on a sync flush, make one zlib stream. The bands depend only on the picture's size, so
// the file is the same on any number of threads.
void WritePng24(const TBitmap32& bmp, const TPictureMeta& meta, const TByteSink& sink)
{
    if (bmp.Empty())
        FailWrite("PNG", "the picture is empty");
    std::vector<uint8_t> head{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(bmp.Width()));
    Put32(header, static_cast<uint32_t>(bmp.Height()));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filters, no interlace
    PutChunk(head, "IHDR", header.data(), header.size());
    if (meta.SrgbChunk) {
        const uint8_t perceptual = 0;
        PutChunk(head, "sRGB", &perceptual, 1);
    } else if (!meta.Icc.empty()) {
        // iCCP: a name, its terminator, the compression method and the deflated profile.
        std::vector<uint8_t> body{'I', 'C', 'C', 0, 0};
        uLongf packed = compressBound(static_cast<uLong>(meta.Icc.size()));
        const size_t at = body.size();
        body.resize(at + packed);
        if (compress2(body.data() + at, &packed, meta.Icc.data(), static_cast<uLong>(meta.Icc.size()), 9) == Z_OK) {
            body.resize(at + packed);
            PutChunk(head, "iCCP", body.data(), body.size());
        }
    }
    if (meta.Dpi > 0) {
        // pHYs: pixels per metre on both axes, unit 1 (the metre).
        std::vector<uint8_t> phys;
        const auto perMetre = static_cast<uint32_t>(std::lround(meta.Dpi / 0.0254));
        Put32(phys, perMetre);
        Put32(phys, perMetre);
        phys.push_back(1);
        PutChunk(head, "pHYs", phys.data(), phys.size());
    }
    sink(head);

    const int rowsPerBand = std::max(1, (1 << 20) / (bmp.Width() * 3 + 1)); // about 1 MB of rows
    const int bands = (bmp.Height() + rowsPerBand - 1) / rowsPerBand;
    // Bands in flight: two a worker, but their buffers (about 2 MB a band: the filtered rows and
    // their deflated bytes) no more than a quarter of the picture.
    const size_t pictureBytes = size_t(bmp.Width()) * size_t(bmp.Height()) * 4;
    const int roomFor = int(std::max<size_t>(1, pictureBytes / 4 / (size_t(2) << 20)));
    const int window = std::min({bands, 2 * std::max(1, WorkerCount()), std::max(roomFor, 2)});
    std::vector<Band> slots(static_cast<size_t>(window));
    uLong adler = adler32(0, nullptr, 0);
    for (int done = 0; done < bands; done += window) {
        const int count = std::min(window, bands - done);
        ParallelFor(count, 1, [&](int begin, int end) {
            for (int k = begin; k < end; ++k) {
                const int i = done + k;
                DeflateBand(bmp, i * rowsPerBand, std::min(bmp.Height(), (i + 1) * rowsPerBand), i == 0,
                            i == bands - 1, slots[static_cast<size_t>(k)]);
            }
        });
        for (int k = 0; k < count; ++k) {
            const Band& b = slots[static_cast<size_t>(k)];
            if (!b.ok)
                FailWrite("PNG", "the PNG encoder failed");
            adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
            std::vector<uint8_t> size, crc;
            Put32(size, static_cast<uint32_t>(b.size - 4));
            Put32(crc, static_cast<uint32_t>(b.crc));
            sink(size);
            sink(std::span<const uint8_t>(b.deflated.data(), b.size));
            sink(crc);
        }
    }
    std::vector<uint8_t> tail, sum;
    Put32(sum, static_cast<uint32_t>(adler));
    PutChunk(tail, "IDAT", sum.data(), sum.size());
    PutChunk(tail, "IEND", nullptr, 0);
    sink(tail);
}

} // namespace

std::vector<uint8_t> EncodePng24(const TBitmap32& bmp, const TPictureMeta& meta)
{
    return GatherBytes([&](const TByteSink& sink) { WritePng24(bmp, meta, sink); });
}

void SavePng24(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta)
{
    WriteIntoFile(path, [&](const TByteSink& sink) { WritePng24(bmp, meta, sink); });
}

} // namespace tessaria
