// GIF reading (first frame) and writing from 1, 4, 8 or 24-bit pictures, through giflib;
// the palette by libimagequant, error diffusion of our own.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"
#include "common/LazyLibrary.h"
#include "common/Parallel.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

TESSARIA_LAZY_LIBRARY(gif);
TESSARIA_LAZY_LIBRARY(imagequant);

namespace tessaria {

using namespace codec;

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min<size_t>(static_cast<size_t>(len), r->size - r->pos);
    if (n == 0)
        return 0;
    std::memcpy(buf, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* g) const
    {
        int err = 0;
        DGifCloseFile(g, &err);
    }
};

std::string GifProblem(int code)
{
    const char* s = GifErrorString(code);
    return s ? s : "the GIF data is damaged";
}

} // namespace

TBitmap32 DecodeGif(std::span<const uint8_t> data, const std::string& name)
{
    TESSARIA_REQUIRE_LIBRARY(gif, "GIF");
    MemoryReader reader{data.data(), data.size(), 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &err));
    if (!gif)
        Fail(name, "it is not a readable GIF file (" + GifProblem(err) + ")");
    int transparent = -1;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            Fail(name, "the GIF data is damaged or truncated");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                Fail(name, "the GIF data is damaged or truncated");
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1))
                transparent = ext[4];
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    Fail(name, "the GIF data is damaged or truncated");
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                Fail(name, "the GIF data is damaged or truncated");
            const GifImageDesc& d = gif->Image;
            int64_t sw = gif->SWidth, sh = gif->SHeight;
            if (sw <= 0 || sh <= 0) {
                sw = d.Left + int64_t(d.Width);
                sh = d.Top + int64_t(d.Height);
            }
            CheckSize(name, sw, sh);
            if (d.Width <= 0 || d.Height <= 0)
                Fail(name, "the GIF frame has no pixels");
            CheckSize(name, d.Width, d.Height);
            // LZW codes take at least two bits and none stands for more than 4096 pixels, so
            // the bytes left bound the frame: refuse before allocating what they cannot hold.
            const uint64_t left = reader.size - reader.pos;
            if (uint64_t(d.Width) * uint64_t(d.Height) > left * 4 * 4096)
                Fail(name, "the file is too short for a picture of " + std::to_string(d.Width) + " x " +
                               std::to_string(d.Height) + " pixels (it is truncated)");
            // The logical screen is the picture's size; one far larger than anything the whole
            // file could fill (four times over) is not a picture but a request for memory.
            if (uint64_t(sw) * uint64_t(sh) > uint64_t(data.size()) * 4 * 4 * 4096)
                Fail(name, "the file is too short for a picture of " + std::to_string(sw) + " x " +
                               std::to_string(sh) + " pixels (it is truncated)");
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            if (!map || map->ColorCount <= 0)
                Fail(name, "the GIF has no colour table");
            TColor32 palette[256];
            for (int k = 0; k < 256; ++k) {
                if (k < map->ColorCount) {
                    const GifColorType& c = map->Colors[k];
                    palette[k] = Color32(c.Red, c.Green, c.Blue, 255);
                } else {
                    palette[k] = 0xFF000000u;
                }
            }
            if (transparent >= 0 && transparent < 256)
                palette[transparent] = 0x00FFFFFFu;
            TBitmap32 out(static_cast<int>(sw), static_cast<int>(sh), 0x00FFFFFFu);
            std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
            // Interlaced frames store rows in four passes.
            std::vector<int> order;
            order.reserve(static_cast<size_t>(d.Height));
            if (d.Interlace) {
                const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (int p = 0; p < 4; ++p)
                    for (int y = start[p]; y < d.Height; y += step[p])
                        order.push_back(y);
            } else {
                for (int y = 0; y < d.Height; ++y)
                    order.push_back(y);
            }
            for (int y : order) {
                if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR)
                    Fail(name, "the GIF picture data is damaged or truncated");
                const int64_t oy = d.Top + int64_t(y);
                if (oy < 0 || oy >= sh)
                    continue;
                TColor32* row = out.Row(static_cast<int>(oy));
                for (int x = 0; x < d.Width; ++x) {
                    const int64_t ox = d.Left + int64_t(x);
                    if (ox >= 0 && ox < sw)
                        row[ox] = palette[line[x]];
                }
            }
            return out;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    Fail(name, "the GIF file holds no picture");
}

namespace {

// Where giflib's bytes go: a sink (a vector, or the file being written), and what the sink threw,
// kept until giflib has returned (it is C, so nothing may be thrown through it).
struct GifOutput {
    TByteSink sink;
    std::exception_ptr failure;
};

int WriteToSink(GifFileType* gif, const GifByteType* buf, int len)
{
    auto* out = static_cast<GifOutput*>(gif->UserData);
    if (out->failure)
        return 0;
    try {
        out->sink(std::span<const uint8_t>(buf, size_t(std::max(len, 0))));
    } catch (...) {
        out->failure = std::current_exception();
        return 0;
    }
    return len;
}

struct Quantized {
    std::vector<GifColorType> palette;
    std::vector<uint8_t> indices; // row by row
};

// Pictures with no more colours than the palette holds keep every colour exactly.
bool ExactColours(const TBitmap32& bmp, int maxColors, Quantized& q)
{
    std::vector<TColor32> colours;
    TColor32 last = 0;
    bool any = false;
    for (int y = 0; y < bmp.Height(); ++y) {
        const TColor32* row = bmp.Row(y);
        for (int x = 0; x < bmp.Width(); ++x) {
            const TColor32 c = row[x] & 0xFFFFFFu;
            if (any && c == last)
                continue;
            any = true;
            last = c;
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) {
                if (static_cast<int>(colours.size()) == maxColors)
                    return false;
                colours.push_back(c);
            }
        }
    }
    std::sort(colours.begin(), colours.end());
    for (TColor32 c : colours)
        q.palette.push_back(GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                         static_cast<GifByteType>(c)});
    q.indices.resize(static_cast<size_t>(bmp.Width()) * bmp.Height());
    uint8_t lastIndex = 0;
    last = colours[0];
    for (int y = 0; y < bmp.Height(); ++y) {
        const TColor32* row = bmp.Row(y);
        uint8_t* out = q.indices.data() + static_cast<size_t>(y) * bmp.Width();
        for (int x = 0; x < bmp.Width(); ++x) {
            const TColor32 c = row[x] & 0xFFFFFFu;
            if (c != last) {
                last = c;
                lastIndex = static_cast<uint8_t>(std::lower_bound(colours.begin(), colours.end(), c) - colours.begin());
            }
            out[x] = lastIndex;
        }
    }
    return true;
}

// The picture as libimagequant sees it: every `step`-th pixel of every `step`-th row.
struct Sampled {
    const TBitmap32* bmp;
    int step;
};

void SampledRow(liq_color rowOut[], int rowIndex, int width, void* user)
{
    const auto* s = static_cast<const Sampled*>(user);
    const TColor32* row = s->bmp->Row(rowIndex * s->step);
    for (int x = 0; x < width; ++x) {
        const TColor32 c = row[x * s->step];
        rowOut[x] = liq_color{static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                              static_cast<unsigned char>(c), 255};
    }
}

// The palette: libimagequant (at a speed that still refines its colours) over the picture, or
// over an even sample of about 3 million pixels of a larger one. libimagequant reads the
// colours at four levels a step: the palette then spreads over the whole range of the
// picture's colours instead of crowding where most pixels are, which leaves error diffusion the
// colours it needs to keep the average colour of every area (measured on a 24-megapixel photo:
// 2.4 dB closer after 4 x 4 averaging, 0.2 dB further pixel by pixel, three times as fast).
// Nearest colours are plain distances in RGB, the measure the diffusion keeps.
std::vector<GifColorType> ChoosePalette(const TBitmap32& bmp, int maxColors)
{
    const int64_t pixels = int64_t(bmp.Width()) * bmp.Height();
    Sampled sampled{&bmp, 1};
    while (pixels / (int64_t(sampled.step) * sampled.step) > 3000000)
        ++sampled.step;
    const int sw = (bmp.Width() + sampled.step - 1) / sampled.step;
    const int sh = (bmp.Height() + sampled.step - 1) / sampled.step;
    std::vector<liq_color> sample(static_cast<size_t>(sw) * sh);
    ParallelFor(sh, RowsPerTask(sw), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            SampledRow(sample.data() + static_cast<size_t>(y) * sw, y, sw, &sampled);
    });
    liq_attr* attr = liq_attr_create();
    if (!attr)
        FailWrite("GIF", "out of memory");
    liq_set_max_colors(attr, maxColors);
    liq_set_speed(attr, 4);
    liq_set_min_posterization(attr, 2);
    liq_image* img = liq_image_create_rgba(attr, sample.data(), sw, sh, 0);
    liq_result* res = nullptr;
    std::vector<GifColorType> palette;
    if (img && liq_image_quantize(img, attr, &res) == LIQ_OK) {
        const liq_palette* pal = liq_get_palette(res);
        for (unsigned k = 0; k < pal->count; ++k)
            palette.push_back(GifColorType{pal->entries[k].r, pal->entries[k].g, pal->entries[k].b});
    }
    if (res)
        liq_result_destroy(res);
    if (img)
        liq_image_destroy(img);
    liq_attr_destroy(attr);
    if (palette.empty())
        FailWrite("GIF", "the colours could not be reduced");
    return palette;
}

// Floyd-Steinberg error diffusion onto the palette. The nearest palette entry is looked up per
// cell of 4 x 4 x 4 colour levels (worked out the first time a cell is met); the diffused
// error makes up for the cell's coarseness.
// Fills `indices`, a ring of `ringRows` rows, row by row: publishes the number of finished rows
// in `rowsDone`, and waits before reusing a row of the ring until `rowsWritten` has passed it.
void Dither(const TBitmap32& bmp, const std::vector<GifColorType>& palette, std::vector<uint8_t>& indices, int ringRows,
            std::atomic<int>& rowsDone, const std::atomic<int>& rowsWritten)
{
    const int w = bmp.Width(), h = bmp.Height();
    const int n = static_cast<int>(palette.size());
    std::vector<int> pr(static_cast<size_t>(n)), pg(static_cast<size_t>(n)), pb(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        pr[k] = palette[k].Red;
        pg[k] = palette[k].Green;
        pb[k] = palette[k].Blue;
    }
    std::vector<int16_t> lut(size_t(1) << 18, -1);
    auto nearest = [&](int r, int g, int b) {
        const size_t cell = (size_t(r >> 2) << 12) | (size_t(g >> 2) << 6) | size_t(b >> 2);
        int16_t& slot = lut[cell];
        if (slot < 0) {
            const int cr = (r & ~3) + 2, cg = (g & ~3) + 2, cb = (b & ~3) + 2;
            int best = 0, bestD = INT32_MAX;
            for (int k = 0; k < n; ++k) {
                const int dr = pr[k] - cr, dg = pg[k] - cg, db = pb[k] - cb;
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestD) {
                    bestD = d;
                    best = k;
                }
            }
            slot = static_cast<int16_t>(best);
        }
        return slot;
    };
    // Errors in sixteenths, three channels, with a spare pixel on each side.
    std::vector<int> errA(static_cast<size_t>(w + 2) * 3, 0), errB(errA.size(), 0);
    int* cur = errA.data();
    int* next = errB.data();
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    for (int y = 0; y < h; ++y) {
        const TColor32* row = bmp.Row(y);
        while (y - rowsWritten.load(std::memory_order_acquire) >= ringRows)
            std::this_thread::yield();
        uint8_t* out = indices.data() + static_cast<size_t>(y % ringRows) * w;
        std::fill(next, next + (w + 2) * 3, 0);
        int er = 0, eg = 0, eb = 0; // carried to the right, in sixteenths
        for (int x = 0; x < w; ++x) {
            const TColor32 c = row[x];
            int* e = cur + (x + 1) * 3;
            const int r = clamp(int((c >> 16) & 0xFF) + ((e[0] + er + 8) >> 4));
            const int g = clamp(int((c >> 8) & 0xFF) + ((e[1] + eg + 8) >> 4));
            const int b = clamp(int(c & 0xFF) + ((e[2] + eb + 8) >> 4));
            const int k = nearest(r, g, b);
            out[x] = static_cast<uint8_t>(k);
            const int dr = r - pr[k], dg = g - pg[k], db = b - pb[k];
            er = 7 * dr;
            eg = 7 * dg;
            eb = 7 * db;
            int* below = next + x * 3; // x - 1, x, x + 1 with the offset of one
            below[0] += 3 * dr;
            below[1] += 3 * dg;
            below[2] += 3 * db;
            below[3] += 5 * dr;
            below[4] += 5 * dg;
            below[5] += 5 * db;
            below[6] += dr;
            below[7] += dg;
            below[8] += db;
        }
        std::swap(cur, next);
        rowsDone.store(y + 1, std::memory_order_release);
    }
}

// Rows of indices the dithering runs ahead of the writer (a ring, not the whole picture).
constexpr int kDitherRingRows = 256;

// The palette, and the indices at once when the colours are few; otherwise `dithered` is set
// and the indices are made by Dither, a ring of rows ahead of the file being written.
Quantized Quantize(const TBitmap32& bmp, int maxColors, bool& dithered)
{
    Quantized q;
    dithered = !ExactColours(bmp, maxColors, q);
    if (dithered) {
        q.palette = ChoosePalette(bmp, maxColors);
        q.indices.resize(static_cast<size_t>(bmp.Width()) * std::min(bmp.Height(), kDitherRingRows));
    }
    return q;
}

} // namespace

namespace {

void WriteGif(const TBitmap32& bmp, TGifDepth depth, const TByteSink& sink)
{
    TESSARIA_REQUIRE_LIBRARY(gif, "GIF");
    TESSARIA_REQUIRE_LIBRARY(imagequant, "palette (imagequant)");
    if (bmp.Empty())
        FailWrite("GIF", "the picture is empty");
    if (bmp.Width() > 65535 || bmp.Height() > 65535)
        FailWrite("GIF", "GIF pictures are limited to 65535 pixels a side");
    const int maxColors = depth == TGifDepth::Bits1 ? 2 : depth == TGifDepth::Bits4 ? 16 : 256;
    bool dithered = false;
    Quantized q = Quantize(bmp, maxColors, dithered);
    const std::vector<GifColorType> palette = q.palette;
    int tableSize = 2;
    while (tableSize < static_cast<int>(q.palette.size()))
        tableSize *= 2;
    q.palette.resize(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(tableSize, q.palette.data());
    if (!map)
        FailWrite("GIF", "out of memory");
    GifOutput out{sink, nullptr};
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteToSink, &err);
    if (!gif) {
        GifFreeMapObject(map);
        FailWrite("GIF", GifProblem(err));
    }
    bool ok = EGifPutScreenDesc(gif, bmp.Width(), bmp.Height(), GifBitSize(tableSize), 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, bmp.Width(), bmp.Height(), false, nullptr) != GIF_ERROR;
    // Rows are dithered on a second thread while this one compresses the finished ones.
    const int ringRows = dithered ? std::min(bmp.Height(), kDitherRingRows) : bmp.Height();
    std::atomic<int> rowsDone{dithered ? 0 : bmp.Height()};
    std::atomic<int> rowsWritten{0};
    std::atomic<bool> ditherFailed{false};
    auto ditherAll = [&] {
        try {
            Dither(bmp, palette, q.indices, ringRows, rowsDone, rowsWritten);
        } catch (...) { // out of memory: the writer stops and the save fails
            ditherFailed = true;
            rowsDone.store(bmp.Height(), std::memory_order_release);
        }
    };
    std::thread ditherer;
    int ringRowsAfterAll = 0; // set when the rows were all dithered first
    if (dithered && ok) {
        try {
            ditherer = std::thread(ditherAll);
        } catch (const std::system_error&) { // no thread to be had: the whole picture's rows, then write
            q.indices.resize(static_cast<size_t>(bmp.Width()) * bmp.Height());
            rowsWritten.store(bmp.Height(), std::memory_order_release);
            Dither(bmp, palette, q.indices, bmp.Height(), rowsDone, rowsWritten);
            rowsWritten.store(0, std::memory_order_release);
            ringRowsAfterAll = bmp.Height();
        }
    }
    for (int y = 0; ok && y < bmp.Height(); ++y) {
        while (rowsDone.load(std::memory_order_acquire) <= y)
            std::this_thread::yield();
        const int ring = ringRowsAfterAll > 0 ? ringRowsAfterAll : ringRows;
        ok = !ditherFailed &&
             EGifPutLine(gif, q.indices.data() + static_cast<size_t>(y % ring) * bmp.Width(), bmp.Width()) != GIF_ERROR;
        rowsWritten.store(y + 1, std::memory_order_release);
    }
    // A writer that stopped early lets the dithering run to its end without waiting.
    rowsWritten.store(bmp.Height(), std::memory_order_release);
    if (ditherer.joinable())
        ditherer.join();
    ok = ok && !ditherFailed;
    const int code = gif->Error;
    if (EGifCloseFile(gif, &err) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    if (out.failure)
        std::rethrow_exception(out.failure); // the file's own message (a full disk, say)
    if (ditherFailed)
        FailWrite("GIF", "not enough memory to reduce the colours");
    if (!ok)
        FailWrite("GIF", GifProblem(code ? code : err));
}

} // namespace

std::vector<uint8_t> EncodeGif(const TBitmap32& bmp, TGifDepth depth)
{
    return GatherBytes([&](const TByteSink& sink) { WriteGif(bmp, depth, sink); });
}

// Written into the file as giflib compresses it: no copy of the encoded picture.
void SaveGif(const std::string& path, const TBitmap32& bmp, TGifDepth depth)
{
    WriteIntoFile(path, [&](const TByteSink& sink) { WriteGif(bmp, depth, sink); });
}

} // namespace tessaria
