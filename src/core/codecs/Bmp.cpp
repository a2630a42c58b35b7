// BMP reading (1, 4, 8, 16, 24 and 32 bits; uncompressed, bit fields, RLE4 and RLE8;
// bottom-up and top-down) and 32-bit writing. The DIB part is shared with the icon decoder.
#include "codecs/Bmp.h"

#include "common/AtomicFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace tessaria {

using namespace codec;

namespace {

// Values of the header's compression field; DecodeDib refuses all others.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One colour channel inside a packed pixel. The default has mask 0, which stands for a channel the
// bitmap does not have.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // A 5-bit 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255. Channels wider than 8
    // bits just lose their low bits.
    uint32_t Extract(uint32_t v) const
    {
        // Also keeps a channel of 0 bits away from the division below, where max would be 0.
        if (mask == 0)
            return 0;
        uint32_t x = (v & mask) >> shift;
        if (bits >= 8)
            return x >> (bits - 8);
        // Scale an n-bit value to 0..255 exactly (x * 255 / max, rounded).
        const uint32_t max = (1u << bits) - 1;
        return (x * 255 + max / 2) / max;
    }
};

// Mask 0x03E0 gives shift 5 and 5 bits. A zero mask is left at the defaults, since its count of
// trailing zeros, 32, would be an invalid shift.
Channel MakeChannel(uint32_t mask)
{
    Channel c;
    c.mask = mask;
    if (mask) {
        c.shift = std::countr_zero(mask);
        // The mask's span (its width when contiguous, as it should be).
        c.bits = 32 - std::countl_zero(mask >> c.shift);
    }
    return c;
}

// Reads the stream as byte pairs. A count above 0 repeats the value; a count of 0 makes the second
// byte a command: 0 ends the line, 1 ends the bitmap, 2 moves the position, and 3 or more starts a
// run of literal pixels. A stream that stops without an end marker is accepted, but one cut inside
// a move or a literal run fails.
void DecodeRle(const std::string& name, const uint8_t* p, size_t len, int bpp, int width, int height,
               std::vector<uint8_t>& indices)
{
    // Indices, row 0 = bottom row as stored; pixels the stream skips keep index 0.
    indices.assign(static_cast<size_t>(width) * height, 0);
    int x = 0, y = 0;
    size_t i = 0;
    // Sole writer of the indices. It drops pixels outside the picture but still advances x, so an
    // overlong run is cut at the row's edge and does not spill into the next row.
    auto put = [&](uint8_t v) {
        if (x < width && y < height)
            indices[static_cast<size_t>(y) * width + x] = v;
        ++x;
    };
    while (i + 1 < len) {
        const uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // For RLE4 the value holds two colours that alternate, high nibble first: count 5 with
            // value 0x12 gives 1 2 1 2 1.
            for (int k = 0; k < count; ++k)
                put(bpp == 8 ? value : static_cast<uint8_t>((k & 1) ? (value & 0x0F) : (value >> 4)));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            if (i + 1 >= len)
                Fail(name, "the compressed pixel data is truncated");
            // Moves right and up, as row 0 is the bottom row. The pixels passed over keep index 0.
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else { // absolute run
            const int n = value;
            // Five RLE4 pixels take 3 bytes, and one padding byte follows them.
            const size_t bytes = bpp == 8 ? n : (n + 1) / 2;
            if (i + bytes > len)
                Fail(name, "the compressed pixel data is truncated");
            for (int k = 0; k < n; ++k)
                put(bpp == 8 ? p[i + k] : static_cast<uint8_t>((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)));
            i += bytes;
            if (bytes & 1)
                ++i; // runs are padded to a whole word
        }
        // Stops once y has passed the picture. At y == height the stream is still read, for its
        // end marker, and put drops any pixels.
        if (y > height)
            return;
    }
}

} // namespace

// Checks the header first, then sets up channel masks or a palette, finds the pixel data, and
// converts row by row to 32-bit colour. With hasPixelOffset false, the pixels are taken to follow
// the header, masks and palette directly. With iconDib, an AND mask behind the pixels may supply
// the transparency.
TBitmap32 DecodeDib(std::span<const uint8_t> data, size_t headerOffset, size_t pixelOffset, bool hasPixelOffset,
                    bool iconDib, const std::string& name, const TRowsRead& rowsRead)
{
    const uint8_t* base = data.data();
    const size_t size = data.size();
    if (headerOffset + 4 > size)
        Fail(name, "the file is truncated");
    const uint32_t hsize = Le32(base + headerOffset);
    // Size 12 is the old core header, with unsigned 16-bit dimensions and 3-byte palette entries.
    // The others share the 40-byte layout at their start.
    if (hsize != 12 && (hsize < 40 || hsize > 124))
        Fail(name, "the bitmap header has an unknown size (" + std::to_string(hsize) + ")");
    if (headerOffset + hsize > size)
        Fail(name, "the file is truncated");
    const uint8_t* h = base + headerOffset;
    // 64 bits wide so that negating the lowest 32-bit height below cannot overflow.
    int64_t width, height;
    int bpp;
    uint32_t compression = kBiRgb, clrUsed = 0;
    bool topDown = false;
    size_t paletteEntry = 4;
    if (hsize == 12) {
        width = Le16(h + 4);
        height = Le16(h + 6);
        bpp = Le16(h + 10);
        paletteEntry = 3;
    } else {
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        bpp = Le16(h + 14);
        compression = Le32(h + 16);
        clrUsed = Le32(h + 32);
    }
    if (iconDib)
        height /= 2; // the height counts the colour bitmap and the AND mask
    if (height < 0) {
        topDown = true;
        height = -height;
    }
    // Has to come before the dimensions are used to size any buffer.
    CheckSize(name, width, height);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Fail(name, "the bitmap has an unsupported depth of " + std::to_string(bpp) + " bits per pixel");
    const bool rle = compression == kBiRle8 || compression == kBiRle4;
    if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields && !rle)
        Fail(name, "the bitmap uses an unsupported compression (" + std::to_string(compression) + ")");
    if ((compression == kBiRle8 && bpp != 8) || (compression == kBiRle4 && bpp != 4))
        Fail(name, "the bitmap's compression does not fit its depth");
    // DecodeRle's output is always flipped below, which is right only for bottom-up data.
    if (rle && topDown)
        Fail(name, "a compressed bitmap cannot be stored top-down");

    // Colour masks for 16 and 32 bits.
    Channel cr, cg, cb, ca;
    bool useAlpha = false;
    if (bpp == 16 || bpp == 32) {
        if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
            // The same offset serves both layouts: behind a 40-byte header, or inside a longer
            // one.
            size_t maskAt = headerOffset + 40;
            if (hsize >= 52)
                maskAt = headerOffset + 40; // masks are part of the V2+ header at the same place
            if (maskAt + 12 > size)
                Fail(name, "the file is truncated");
            cr = MakeChannel(Le32(base + maskAt));
            cg = MakeChannel(Le32(base + maskAt + 4));
            cb = MakeChannel(Le32(base + maskAt + 8));
            // The fourth mask is read only if the header is long enough to contain it or the
            // compression value announces it. Otherwise those bytes belong to something else.
            if ((hsize >= 56 || compression == kBiAlphaBitfields) && maskAt + 16 <= size)
                ca = MakeChannel(Le32(base + maskAt + 12));
            useAlpha = ca.mask != 0;
        } else if (bpp == 16) {
            // Without explicit masks, 16-bit pixels are 5-5-5, with the top bit unused.
            cr = MakeChannel(0x7C00);
            cg = MakeChannel(0x03E0);
            cb = MakeChannel(0x001F);
        } else {
            cr = MakeChannel(0x00FF0000);
            cg = MakeChannel(0x0000FF00);
            cb = MakeChannel(0x000000FF);
            ca = MakeChannel(0xFF000000);
            useAlpha = true; // a 32-bit bitmap keeps its fourth byte as alpha
        }
    }

    // Palette.
    std::vector<TColor32> palette;
    // With a 40-byte header the three or four masks stand between header and palette and must be
    // stepped over. Longer headers already include them in hsize.
    size_t afterHeader = headerOffset + hsize;
    if (compression == kBiBitfields && hsize == 40)
        afterHeader += 12;
    else if (compression == kBiAlphaBitfields && hsize == 40)
        afterHeader += 16;
    if (bpp <= 8) {
        // A count of 0 means the full table for the depth, so 16 entries at 4 bits.
        size_t n = clrUsed ? clrUsed : (size_t(1) << bpp);
        if (n > 256)
            Fail(name, "the colour table is too large");
        if (afterHeader + n * paletteEntry > size)
            Fail(name, "the colour table is truncated");
        // Padded to 256 entries of opaque black, so an index beyond the stored colours still finds
        // an entry. The row loops rely on this and do not check their indices.
        palette.resize(256, 0xFF000000u);
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* e = base + afterHeader + k * paletteEntry;
            palette[k] = Color32(e[2], e[1], e[0], 255);
        }
        afterHeader += n * paletteEntry;
    }
    const size_t pixels = hasPixelOffset ? pixelOffset : afterHeader;
    // Also keeps size - pixels below from wrapping round.
    if (pixels > size)
        Fail(name, "the pixel data lies outside the file");

    const int w = static_cast<int>(width), hgt = static_cast<int>(height);
    TBitmap32 out;
    out.SetSizeUninitialized(w, hgt); // every row is written below
    if (rle) {
        std::vector<uint8_t> idx;
        DecodeRle(name, base + pixels, size - pixels, bpp, w, hgt, idx);
        for (int y = 0; y < hgt; ++y) {
            // Row 0 of the indices is the bottom row of the picture.
            TColor32* row = out.Row(hgt - 1 - y);
            const uint8_t* s = idx.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                row[x] = palette[s[x]];
        }
        return out;
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    // This one check covers every row read in the loop below, which has no bounds tests of its
    // own.
    if (stride * hgt > size - pixels)
        Fail(name, "the file holds less pixel data than its header claims");
    size_t told = 0; // bytes of pixel rows already reported as read
    for (int y = 0; y < hgt; ++y) {
        const uint8_t* s = base + pixels + stride * y;
        // Once at least 4 MiB of rows lie behind the current one, they are reported together.
        // Whatever is left when the loop ends is not reported.
        if (rowsRead && stride * y - told >= (size_t(4) << 20)) {
            rowsRead(data.subspan(pixels + told, stride * y - told));
            told = stride * y;
        }
        TColor32* row = out.Row(topDown ? y : hgt - 1 - y);
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit of its byte; at 4 bits it is the high nibble.
            for (int x = 0; x < w; ++x)
                row[x] = palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                row[x] = palette[(x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                row[x] = palette[s[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const uint32_t v = Le16(s + 2 * x);
                row[x] = Color32(cr.Extract(v), cg.Extract(v), cb.Extract(v), useAlpha ? ca.Extract(v) : 255);
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x)
                row[x] = Color32(s[3 * x + 2], s[3 * x + 1], s[3 * x], 255);
            break;
        case 32:
            // With the standard masks the stored bytes already have TColor32's layout, so the row
            // is copied whole. Without an alpha channel the fourth byte is undefined and is
            // overwritten with 255.
            if (cr.mask == 0x00FF0000 && cg.mask == 0x0000FF00 && cb.mask == 0x000000FF &&
                (!useAlpha || ca.mask == 0xFF000000)) {
                std::memcpy(row, s, static_cast<size_t>(w) * 4);
                if (!useAlpha)
                    for (int x = 0; x < w; ++x)
                        row[x] |= 0xFF000000u;
            } else {
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = Le32(s + 4 * x);
                    row[x] = Color32(cr.Extract(v), cg.Extract(v), cb.Extract(v), useAlpha ? ca.Extract(v) : 255);
                }
            }
            break;
        }
    }
    if (iconDib) {
        // The AND mask follows the colour bitmap: 1 = transparent. 32-bit icons carry their own
        // alpha; the mask is used only when that alpha is all zero.
        const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
        const size_t maskAt = pixels + stride * hgt;
        bool hasAlpha = false;
        if (bpp == 32)
            for (TColor32 px : out.Pixels())
                if (px >> 24) {
                    hasAlpha = true;
                    break;
                }
        // An alpha of zero everywhere would make the icon invisible, so it becomes opaque first
        // and the mask then cuts out its transparent parts.
        if (bpp == 32 && !hasAlpha)
            out.ResetAlpha(255);
        // A mask that is missing or cut short is ignored and is no error; the icon then stays
        // opaque.
        if (!hasAlpha && maskAt + maskStride * hgt <= size) {
            for (int y = 0; y < hgt; ++y) {
                const uint8_t* m = base + maskAt + maskStride * y;
                TColor32* row = out.Row(hgt - 1 - y);
                for (int x = 0; x < w; ++x)
                    if ((m[x >> 3] >> (7 - (x & 7))) & 1)
                        row[x] &= 0x00FFFFFFu;
            }
        }
    }
    return out;
}

TBitmap32 DecodeBmp(std::span<const uint8_t> data, const std::string& name, const TRowsRead& rowsRead)
{
    // 18 bytes cover the 14-byte file header and the size field of the bitmap header behind it.
    if (data.size() < 18 || data[0] != 'B' || data[1] != 'M')
        Fail(name, "it is not a BMP file");
    const uint32_t offBits = Le32(data.data() + 10);
    return DecodeDib(data, 14, offBits, true, false, name, rowsRead);
}

namespace {

// A bottom-up BMP with a BITMAPINFOHEADER, its rows `stride` bytes (`rowBytes` of them filled
// by `row(y, out)`, the rest zero), handed to `sink` a megabyte of rows at a time.
void WriteBmp(uint32_t w, uint32_t h, uint16_t bits, uint32_t perMetre, size_t rowBytes, size_t stride,
              const std::function<void(uint32_t y, uint8_t* out)>& row, const TByteSink& sink)
{
    const uint32_t imageSize = static_cast<uint32_t>(stride * h);
    std::vector<uint8_t> head;
    head.push_back('B');
    head.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header. There is no palette, so the
    // pixels start right there.
    PutLe32(head, 54 + imageSize); // file size
    PutLe32(head, 0);              // reserved
    PutLe32(head, 54);             // offset of the pixels
    PutLe32(head, 40);             // BITMAPINFOHEADER
    PutLe32(head, w);
    PutLe32(head, h); // positive: bottom-up
    PutLe16(head, 1); // planes
    PutLe16(head, bits);
    PutLe32(head, kBiRgb);
    PutLe32(head, imageSize);
    PutLe32(head, perMetre); // resolution, pixels per metre (0: none given)
    PutLe32(head, perMetre);
    PutLe32(head, 0); // colours used
    PutLe32(head, 0); // important colours
    sink(head);
    // A stride of 4000 gives 262 rows a batch. The outer bound sends a row longer than a megabyte
    // on its own, and the inner one avoids dividing by zero for an empty picture.
    const size_t rowsPerBatch = std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(stride, 1));
    std::vector<uint8_t> batch(std::min<size_t>(rowsPerBatch, h) * stride, 0);
    for (uint32_t y = 0; y < h;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(rowsPerBatch, h - y));
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* out = batch.data() + size_t(k) * stride;
            // y + k counts rows in file order, so the first one asked for is the picture's bottom
            // row, h - 1.
            row(h - 1 - (y + k), out);
            std::fill(out + rowBytes, out + stride, uint8_t(0));
        }
        // The last batch may be shorter than the buffer, so only its n rows are sent.
        sink(std::span<const uint8_t>(batch.data(), size_t(n) * stride));
        y += n;
    }
}

uint32_t PerMetre(const TPictureMeta& meta)
{
    // An inch is 0.0254 m, so 96 dpi becomes 3780. A resolution of 0 or less is written as 0.
    return meta.Dpi > 0 ? static_cast<uint32_t>(std::lround(meta.Dpi / 0.0254)) : 0;
}

// B G R A is the little-endian layout of TColor32.
void WriteBmp32(const TBitmap32& bmp, const TPictureMeta& meta, const TByteSink& sink)
{
    // Four bytes a pixel keep each row a multiple of 4, so stride and row length are equal.
    const size_t rowBytes = size_t(bmp.Width()) * 4;
    WriteBmp(uint32_t(bmp.Width()), uint32_t(bmp.Height()), 32, PerMetre(meta), rowBytes, rowBytes,
             [&](uint32_t y, uint8_t* out) { std::memcpy(out, bmp.Row(static_cast<int>(y)), rowBytes); }, sink);
}

void WriteBmp24(const TWorkBitmap& bmp, const TByteSink& sink)
{
    // Five pixels fill 15 bytes and get a stride of 16. Rows are copied byte for byte, so they
    // must already be in the B G R order that BMP stores. No resolution is written.
    const size_t rowBytes = size_t(bmp.Width()) * 3;
    WriteBmp(uint32_t(bmp.Width()), uint32_t(bmp.Height()), 24, 0, rowBytes, (rowBytes + 3) / 4 * 4,
             [&](uint32_t y, uint8_t* out) { std::memcpy(out, bmp.Row(static_cast<int>(y)), rowBytes); }, sink);
}

} // namespace

std::vector<uint8_t> EncodeBmp32(const TBitmap32& bmp, const TPictureMeta& meta)
{
    // Uses the same writer as SaveBmp32, so a change to the format reaches both.
    return GatherBytes([&](const TByteSink& sink) { WriteBmp32(bmp, meta, sink); });
}

std::vector<uint8_t> EncodeBmp24(const TWorkBitmap& bmp)
{
    return GatherBytes([&](const TByteSink& sink) { WriteBmp24(bmp, sink); });
}

// Both writers stream a megabyte of rows at a time to the file: no second copy of the picture.
void SaveBmp24(const std::string& path, const TWorkBitmap& bmp)
{
    WriteIntoFile(path, [&](const TByteSink& sink) { WriteBmp24(bmp, sink); });
}

void SaveBmp32(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta)
{
    WriteIntoFile(path, [&](const TByteSink& sink) { WriteBmp32(bmp, meta, sink); });
}

} // namespace tessaria
