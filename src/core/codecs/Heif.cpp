// HEIF, HEIC and AVIF pictures through libheif: the primary picture, with the file's rotation
// and mirroring applied; the size is checked before it is decoded.
#include "codecs/CodecUtil.h"

#include <libheif/heif.h>

#include <memory>

namespace tessaria {

using namespace codec;

namespace {

struct TContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

void Check(const heif_error& e, const std::string& name, const char* what)
{
    if (e.code != heif_error_Ok)
        Fail(name, std::string(what) + (e.message && *e.message ? std::string(" (") + e.message + ")" : std::string()));
}

} // namespace

TBitmap32 DecodeHeif(std::span<const uint8_t> data, const std::string& name)
{
    std::unique_ptr<heif_context, TContextFree> ctx(heif_context_alloc());
    if (!ctx)
        Fail(name, "there is not enough memory");
    Check(heif_context_read_from_memory_without_copy(ctx.get(), data.data(), data.size(), nullptr), name,
          "it is not a HEIF or AVIF picture, or it is damaged");
    heif_image_handle* raw = nullptr;
    Check(heif_context_get_primary_image_handle(ctx.get(), &raw), name, "it holds no picture");
    std::unique_ptr<heif_image_handle, THandleFree> handle(raw);
    // The size as shown (after the file's own rotation), checked before decoding.
    CheckSize(name, heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr), name,
          "the picture cannot be decoded");
    std::unique_ptr<heif_image, TImageFree> image(rawImage);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    CheckSize(name, w, h);
    int stride = 0;
    const uint8_t* src = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!src || stride < w * 4)
        Fail(name, "the decoded picture has no pixels");
    TBitmap32 out;
    out.SetSizeUninitialized(w, h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * stride;
        TColor32* d = out.Row(y);
        for (int x = 0; x < w; ++x, s += 4)
            d[x] = Color32(s[0], s[1], s[2], s[3]);
    }
    return out;
}

} // namespace tessaria
