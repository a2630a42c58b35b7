// GIF reading (first frame) and writing from 1, 4, 8 or 24-bit pictures, through giflib;
// colour reduction by libimagequant.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"

#include <algorithm>
#include <gif_lib.h>
#include <libimagequant.h>
#include <memory>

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

int WriteToVector(GifFileType* gif, const GifByteType* buf, int len)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), buf, buf + len);
    return len;
}

void RowCallback(liq_color rowOut[], int rowIndex, int width, void* user)
{
    const auto* bmp = static_cast<const TBitmap32*>(user);
    const TColor32* s = bmp->Row(rowIndex);
    for (int x = 0; x < width; ++x)
        rowOut[x] = liq_color{static_cast<unsigned char>(s[x] >> 16), static_cast<unsigned char>(s[x] >> 8),
                              static_cast<unsigned char>(s[x]), 255};
}

struct Quantized {
    std::vector<GifColorType> palette;
    std::vector<uint8_t> indices; // row by row
};

Quantized Quantize(const TBitmap32& bmp, int maxColors)
{
    Quantized q;
    liq_attr* attr = liq_attr_create();
    if (!attr)
        FailWrite("GIF", "out of memory");
    liq_set_max_colors(attr, maxColors);
    // Large collages are quantized at a faster setting; the palette quality stays high.
    const int64_t pixels = int64_t(bmp.Width()) * bmp.Height();
    liq_set_speed(attr, pixels > 4000000 ? 8 : 4);
    liq_image* img = liq_image_create_custom(attr, RowCallback, const_cast<TBitmap32*>(&bmp), bmp.Width(),
                                             bmp.Height(), 0);
    liq_result* res = nullptr;
    liq_error e = img ? liq_image_quantize(img, attr, &res) : LIQ_OUT_OF_MEMORY;
    if (e == LIQ_OK) {
        liq_set_dithering_level(res, 1.0f);
        q.indices.resize(static_cast<size_t>(pixels));
        e = liq_write_remapped_image(res, img, q.indices.data(), q.indices.size());
    }
    if (e == LIQ_OK) {
        const liq_palette* pal = liq_get_palette(res);
        for (unsigned k = 0; k < pal->count; ++k)
            q.palette.push_back(GifColorType{pal->entries[k].r, pal->entries[k].g, pal->entries[k].b});
    }
    if (res)
        liq_result_destroy(res);
    if (img)
        liq_image_destroy(img);
    liq_attr_destroy(attr);
    if (e != LIQ_OK || q.palette.empty())
        FailWrite("GIF", "the colours could not be reduced");
    return q;
}

} // namespace

std::vector<uint8_t> EncodeGif(const TBitmap32& bmp, TGifDepth depth)
{
    if (bmp.Empty())
        FailWrite("GIF", "the picture is empty");
    if (bmp.Width() > 65535 || bmp.Height() > 65535)
        FailWrite("GIF", "GIF pictures are limited to 65535 pixels a side");
    const int maxColors = depth == TGifDepth::Bits1 ? 2 : depth == TGifDepth::Bits4 ? 16 : 256;
    Quantized q = Quantize(bmp, maxColors);
    int tableSize = 2;
    while (tableSize < static_cast<int>(q.palette.size()))
        tableSize *= 2;
    q.palette.resize(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(tableSize, q.palette.data());
    if (!map)
        FailWrite("GIF", "out of memory");
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
    if (!gif) {
        GifFreeMapObject(map);
        FailWrite("GIF", GifProblem(err));
    }
    bool ok = EGifPutScreenDesc(gif, bmp.Width(), bmp.Height(), GifBitSize(tableSize), 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, bmp.Width(), bmp.Height(), false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < bmp.Height(); ++y)
        ok = EGifPutLine(gif, q.indices.data() + static_cast<size_t>(y) * bmp.Width(), bmp.Width()) != GIF_ERROR;
    const int code = gif->Error;
    if (EGifCloseFile(gif, &err) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        FailWrite("GIF", GifProblem(code ? code : err));
    return out;
}

void SaveGif(const std::string& path, const TBitmap32& bmp, TGifDepth depth)
{
    const auto bytes = EncodeGif(bmp, depth);
    WriteFileAtomically(path, bytes);
}

} // namespace tessaria
