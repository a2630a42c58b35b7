// HEIF, HEIC and AVIF pictures through libheif: the primary picture, with the file's rotation
// and mirroring applied; the size is checked before it is decoded. libheif, and the AV1 and
// HEVC decoders it brings, are loaded the first time such a picture is read rather than when
// the program starts (they are a good part of its start-up otherwise). An AVIF picture without
// rotation, mirroring or cut is read through libavif where it is installed: its decoder's planes
// are converted band by band into the picture's own memory and given back behind the bands.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "codecs/HeifBoxes.h"
#include "common/AtomicFile.h"
#include "common/Pages.h"
#include "common/Parallel.h"

#include <avif/avif.h>
#include <dlfcn.h>
#include <libheif/heif.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaria {

using namespace codec;

namespace {

// The libheif functions used here, looked up once; `ok` is false when the library is missing.
struct THeifApi {
    decltype(&heif_context_alloc) context_alloc = nullptr;
    decltype(&heif_context_free) context_free = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) read_from_memory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primary_handle = nullptr;
    decltype(&heif_image_handle_get_width) handle_width = nullptr;
    decltype(&heif_image_handle_get_height) handle_height = nullptr;
    decltype(&heif_image_handle_release) handle_release = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) has_alpha = nullptr;
    decltype(&heif_decode_image) decode_image = nullptr;
    decltype(&heif_image_get_width) image_width = nullptr;
    decltype(&heif_image_get_height) image_height = nullptr;
    decltype(&heif_image_get_plane_readonly) plane = nullptr;
    decltype(&heif_image_release) image_release = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) set_size_limit = nullptr; // may be missing
    // For reading libheif's planar RGB (all may be missing: then its interleaved RGB is read).
    decltype(&heif_image_handle_get_luma_bits_per_pixel) luma_bits = nullptr;
    decltype(&heif_image_get_colorspace) image_colorspace = nullptr;
    decltype(&heif_image_get_chroma_format) image_chroma = nullptr;
    decltype(&heif_image_get_bits_per_pixel) image_bits = nullptr;
    bool planes = false;
    // The colour description (all may be missing: the picture is then taken as sRGB).
    decltype(&heif_image_handle_get_color_profile_type) profile_type = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile_size) raw_profile_size = nullptr;
    decltype(&heif_image_handle_get_raw_color_profile) raw_profile = nullptr;
    decltype(&heif_image_handle_get_nclx_color_profile) nclx_profile = nullptr;
    decltype(&heif_nclx_color_profile_free) nclx_free = nullptr;
    bool colour = false;
    // Writing AVIF (all may be missing: then AVIF cannot be written).
    decltype(&heif_context_get_encoder_for_format) encoder_for_format = nullptr;
    decltype(&heif_encoder_set_lossy_quality) encoder_quality = nullptr;
    decltype(&heif_encoder_release) encoder_release = nullptr;
    decltype(&heif_image_create) image_create = nullptr;
    decltype(&heif_image_add_plane) image_add_plane = nullptr;
    decltype(&heif_image_get_plane) image_plane = nullptr;
    decltype(&heif_image_set_raw_color_profile) image_set_profile = nullptr;
    decltype(&heif_context_encode_image) encode_image = nullptr;
    decltype(&heif_context_write) context_write = nullptr;
    bool encode = false;
    bool ok = false;
};

template <typename F>
void Bind(void* lib, const char* symbol, F& f, bool& ok)
{
    f = reinterpret_cast<F>(dlsym(lib, symbol));
    ok = ok && f != nullptr;
}

const THeifApi& Heif()
{
    static const THeifApi api = [] {
        THeifApi a;
        void* lib = dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            lib = dlopen("libheif.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return a;
        bool ok = true;
        Bind(lib, "heif_context_alloc", a.context_alloc, ok);
        Bind(lib, "heif_context_free", a.context_free, ok);
        Bind(lib, "heif_context_read_from_memory_without_copy", a.read_from_memory, ok);
        Bind(lib, "heif_context_get_primary_image_handle", a.primary_handle, ok);
        Bind(lib, "heif_image_handle_get_width", a.handle_width, ok);
        Bind(lib, "heif_image_handle_get_height", a.handle_height, ok);
        Bind(lib, "heif_image_handle_release", a.handle_release, ok);
        Bind(lib, "heif_image_handle_has_alpha_channel", a.has_alpha, ok);
        Bind(lib, "heif_decode_image", a.decode_image, ok);
        Bind(lib, "heif_image_get_width", a.image_width, ok);
        Bind(lib, "heif_image_get_height", a.image_height, ok);
        Bind(lib, "heif_image_get_plane_readonly", a.plane, ok);
        Bind(lib, "heif_image_release", a.image_release, ok);
        a.ok = ok;
        bool optional = true;
        Bind(lib, "heif_context_set_maximum_image_size_limit", a.set_size_limit, optional);
        bool planes = true;
        Bind(lib, "heif_image_handle_get_luma_bits_per_pixel", a.luma_bits, planes);
        Bind(lib, "heif_image_get_colorspace", a.image_colorspace, planes);
        Bind(lib, "heif_image_get_chroma_format", a.image_chroma, planes);
        Bind(lib, "heif_image_get_bits_per_pixel", a.image_bits, planes);
        a.planes = planes;
        bool colour = true;
        Bind(lib, "heif_image_handle_get_color_profile_type", a.profile_type, colour);
        Bind(lib, "heif_image_handle_get_raw_color_profile_size", a.raw_profile_size, colour);
        Bind(lib, "heif_image_handle_get_raw_color_profile", a.raw_profile, colour);
        Bind(lib, "heif_image_handle_get_nclx_color_profile", a.nclx_profile, colour);
        Bind(lib, "heif_nclx_color_profile_free", a.nclx_free, colour);
        a.colour = colour;
        bool encode = true;
        Bind(lib, "heif_context_get_encoder_for_format", a.encoder_for_format, encode);
        Bind(lib, "heif_encoder_set_lossy_quality", a.encoder_quality, encode);
        Bind(lib, "heif_encoder_release", a.encoder_release, encode);
        Bind(lib, "heif_image_create", a.image_create, encode);
        Bind(lib, "heif_image_add_plane", a.image_add_plane, encode);
        Bind(lib, "heif_image_get_plane", a.image_plane, encode);
        Bind(lib, "heif_image_set_raw_color_profile", a.image_set_profile, encode);
        Bind(lib, "heif_context_encode_image", a.encode_image, encode);
        Bind(lib, "heif_context_write", a.context_write, encode);
        a.encode = encode;
        return a;
    }();
    return api;
}

struct TContextFree {
    void operator()(heif_context* c) const { Heif().context_free(c); }
};
struct THandleFree {
    void operator()(heif_image_handle* h) const { Heif().handle_release(h); }
};
struct TImageFree {
    void operator()(heif_image* i) const { Heif().image_release(i); }
};

// libheif's decoders free their working pictures before they return, but the allocator keeps
// those pages for later (about half a picture more in memory while ours is made): give them back.
void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void Check(const heif_error& e, const std::string& name, const char* what)
{
    if (e.code == heif_error_Ok)
        return;
    if (e.subcode == heif_suberror_Security_limit_exceeded)
        Fail(name, "the picture is larger than supported: at most " + std::to_string(kMaxPictureSide) +
                       " pixels a side and " + std::to_string(kMaxPicturePixels / 1000000) + " megapixels");
    std::string detail = e.message ? e.message : "";
    // libheif's messages may end in a line break.
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' ' || detail.back() == '.'))
        detail.pop_back();
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    Fail(name, std::string(what) + (detail.empty() ? std::string() : " (" + detail + ")"));
}

// Converts libheif's planar 8-bit RGB into `out`; false (and `out` untouched) when the picture is
// not that. The planes' pages are given back about every 4 MB as their rows are read.
bool PlanarRgbToPixels(const THeifApi& heif, heif_image* image, TBitmap32& out, const std::string& name)
{
    if (heif.image_colorspace(image) != heif_colorspace_RGB || heif.image_chroma(image) != heif_chroma_444)
        return false;
    const heif_channel channels[] = {heif_channel_R, heif_channel_G, heif_channel_B};
    const int w = heif.image_width(image, heif_channel_R), h = heif.image_height(image, heif_channel_R);
    const uint8_t* planes[3] = {};
    int strides[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (heif.image_bits(image, channels[i]) != 8 || heif.image_width(image, channels[i]) != w ||
            heif.image_height(image, channels[i]) != h)
            return false;
        planes[i] = heif.plane(image, channels[i], &strides[i]);
        if (!planes[i] || strides[i] < w)
            return false;
    }
    CheckSize(name, w, h);
    out.SetSizeUninitialized(w, h);
    const bool release = size_t(strides[0]) * size_t(h) >= (size_t(8) << 20);
    const uint8_t* done[3] = {planes[0], planes[1], planes[2]};
    for (int y = 0; y < h; ++y) {
        const uint8_t* r = planes[0] + size_t(y) * strides[0];
        const uint8_t* g = planes[1] + size_t(y) * strides[1];
        const uint8_t* b = planes[2] + size_t(y) * strides[2];
        TColor32* d = out.Row(y);
        for (int x = 0; x < w; ++x)
            d[x] = Color32(r[x], g[x], b[x], 255);
        const uint8_t* end = planes[0] + size_t(y + 1) * strides[0];
        if (release && (end - done[0] >= (ptrdiff_t(4) << 20) || y == h - 1))
            for (int i = 0; i < 3; ++i)
                done[i] = ReleasePages(done[i], planes[i] + size_t(y + 1) * strides[i]);
    }
    return true;
}

// The profile the picture's pixels are in: its ICC profile, or one made from its colour
// description; empty for sRGB, for none, and when it cannot be read.
std::vector<uint8_t> ColourProfileOf(const THeifApi& heif, const heif_image_handle* handle)
{
    if (!heif.colour)
        return {};
    switch (heif.profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t n = heif.raw_profile_size(handle);
        if (n == 0 || n > (size_t(16) << 20))
            return {};
        std::vector<uint8_t> icc(n);
        if (heif.raw_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return icc;
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        const bool read = heif.nclx_profile(handle, &nclx).code == heif_error_Ok;
        std::vector<uint8_t> icc;
        if (read && nclx)
            icc = ProfileForNclx(int(nclx->color_primaries), int(nclx->transfer_characteristics));
        if (nclx) // freed even when libheif reports an error with it
            heif.nclx_free(nclx);
        return icc;
    }
    default: return {};
    }
}

// The libavif functions used here, looked up once; `ok` is false when the library is missing.
struct TAvifApi {
    decltype(&avifDecoderCreate) decoder_create = nullptr;
    decltype(&avifDecoderDestroy) decoder_destroy = nullptr;
    decltype(&avifDecoderSetIOMemory) set_io_memory = nullptr;
    decltype(&avifDecoderParse) parse = nullptr;
    decltype(&avifDecoderNextImage) next_image = nullptr;
    decltype(&avifRGBImageSetDefaults) rgb_defaults = nullptr;
    decltype(&avifImageYUVToRGB) yuv_to_rgb = nullptr;
    bool ok = false;
};

const TAvifApi& Avif()
{
    static const TAvifApi api = [] {
        TAvifApi a;
        // Only the library of the version whose structures are laid out here.
#if AVIF_VERSION_MAJOR == 0 && AVIF_VERSION_MINOR == 11
        void* lib = dlopen("libavif.so.15", RTLD_NOW | RTLD_LOCAL);
#elif AVIF_VERSION_MAJOR == 1
        void* lib = dlopen("libavif.so.16", RTLD_NOW | RTLD_LOCAL);
#else
        void* lib = nullptr;
#endif
        if (!lib)
            return a;
        bool ok = true;
        Bind(lib, "avifDecoderCreate", a.decoder_create, ok);
        Bind(lib, "avifDecoderDestroy", a.decoder_destroy, ok);
        Bind(lib, "avifDecoderSetIOMemory", a.set_io_memory, ok);
        Bind(lib, "avifDecoderParse", a.parse, ok);
        Bind(lib, "avifDecoderNextImage", a.next_image, ok);
        Bind(lib, "avifRGBImageSetDefaults", a.rgb_defaults, ok);
        Bind(lib, "avifImageYUVToRGB", a.yuv_to_rgb, ok);
        a.ok = ok;
        return a;
    }();
    return api;
}

// Whether the file says it is an AVIF still picture (its major brand).
bool IsAvifStill(std::span<const uint8_t> d) { return d.size() >= 12 && std::memcmp(d.data() + 8, "avif", 4) == 0; }

// Rows converted at a time: even, so that a band of a 4:2:0 picture begins on a chroma row.
constexpr int kAvifBandRows = 64;

// Reads an AVIF still through libavif into `out`. False, with `out` untouched, where libavif is
// not there, cannot read the file, or the picture needs what libheif does for it (a rotation, a
// mirroring, a cut): libheif then reads it as before.
bool DecodeWithLibavif(std::span<const uint8_t> data, const std::string& name, TBitmap32& out)
{
    const TAvifApi& avif = Avif();
    if (!avif.ok || !IsAvifStill(data))
        return false;
    std::unique_ptr<avifDecoder, decltype(avif.decoder_destroy)> decoder(avif.decoder_create(), avif.decoder_destroy);
    if (!decoder)
        return false;
    decoder->maxThreads = std::max(1, WorkerCount());
    decoder->imageSizeLimit = uint32_t(std::min<int64_t>(kMaxPicturePixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    decoder->imageDimensionLimit = kMaxPictureSide;
    decoder->strictFlags = AVIF_STRICT_DISABLED; // as lenient as libheif
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    if (avif.set_io_memory(decoder.get(), data.data(), data.size()) != AVIF_RESULT_OK ||
        avif.parse(decoder.get()) != AVIF_RESULT_OK)
        return false;
    const avifImage* header = decoder->image;
    if (header->transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR | AVIF_TRANSFORM_CLAP))
        return false;
    CheckSize(name, header->width, header->height);
    if (avif.next_image(decoder.get()) != AVIF_RESULT_OK)
        return false;
    const avifImage* image = decoder->image;
    const int w = int(image->width), h = int(image->height);
    CheckSize(name, w, h);
    if (!image->yuvPlanes[AVIF_CHAN_Y])
        return false;
    const bool alpha = image->alphaPlane != nullptr;
    const int chromaShift = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? 1 : 0;
    const int planes = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
    TBitmap32 picture;
    picture.SetSizeUninitialized(w, h);
    // Each band is a view of the decoder's planes; chroma is taken from the nearest sample (as
    // libheif does), so a band's pixels are the whole picture's. The planes are given back
    // behind the bands when they are large.
    const bool release = size_t(image->yuvRowBytes[AVIF_CHAN_Y]) * size_t(h) >= (size_t(8) << 20);
    const uint8_t* released[4] = {image->yuvPlanes[0], planes > 1 ? image->yuvPlanes[1] : nullptr,
                                  planes > 1 ? image->yuvPlanes[2] : nullptr, image->alphaPlane};
    for (int y0 = 0; y0 < h; y0 += kAvifBandRows) {
        const int rows = std::min(kAvifBandRows, h - y0);
        avifImage band = *image;
        band.height = uint32_t(rows);
        band.imageOwnsYUVPlanes = AVIF_FALSE;
        band.imageOwnsAlphaPlane = AVIF_FALSE;
        band.yuvPlanes[0] = image->yuvPlanes[0] + size_t(y0) * image->yuvRowBytes[0];
        for (int c = 1; c < planes; ++c)
            band.yuvPlanes[c] = image->yuvPlanes[c] + size_t(y0 >> chromaShift) * image->yuvRowBytes[c];
        if (alpha)
            band.alphaPlane = image->alphaPlane + size_t(y0) * image->alphaRowBytes;
        avifRGBImage rgb;
        avif.rgb_defaults(&rgb, &band);
        rgb.format = AVIF_RGB_FORMAT_BGRA; // the picture's own byte order
        rgb.depth = 8;
        rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_NEAREST;
        rgb.ignoreAlpha = alpha ? AVIF_FALSE : AVIF_TRUE;
        rgb.pixels = reinterpret_cast<uint8_t*>(picture.Row(y0));
        rgb.rowBytes = uint32_t(w) * 4;
        if (avif.yuv_to_rgb(&band, &rgb) != AVIF_RESULT_OK)
            return false;
        if (!alpha)
            for (int y = y0; y < y0 + rows; ++y) {
                TColor32* row = picture.Row(y);
                for (int x = 0; x < w; ++x)
                    row[x] |= 0xFF000000u;
            }
        if (release) {
            const int next = y0 + rows, nextChroma = next >> chromaShift;
            released[0] = ReleasePages(released[0], image->yuvPlanes[0] + size_t(next) * image->yuvRowBytes[0]);
            for (int c = 1; c < planes; ++c)
                released[c] = ReleasePages(released[c], image->yuvPlanes[c] + size_t(nextChroma) * image->yuvRowBytes[c]);
            if (alpha)
                released[3] = ReleasePages(released[3], image->alphaPlane + size_t(next) * image->alphaRowBytes);
        }
    }
    std::vector<uint8_t> icc;
    if (image->icc.size > 0 && image->icc.size <= (size_t(16) << 20))
        icc.assign(image->icc.data, image->icc.data + image->icc.size);
    else if (image->icc.size == 0)
        icc = ProfileForNclx(int(image->colorPrimaries), int(image->transferCharacteristics));
    decoder.reset();
    out = std::move(picture);
    ConvertToSrgb(out, icc);
    return true;
}

} // namespace

TBitmap32 DecodeHeif(std::span<const uint8_t> data, const std::string& name)
{
    {
        // A grid whose tiles cannot fill the size it declares is refused before anything is decoded.
        const std::string gridProblem = HeifGridProblem(ReadHeifGridInfo(data));
        if (!gridProblem.empty())
            Fail(name, gridProblem);
        TBitmap32 out;
        if (DecodeWithLibavif(data, name, out))
            return out;
    }
    const THeifApi& heif = Heif();
    if (!heif.ok)
        Fail(name, "HEIF and AVIF pictures need libheif, which is not installed");
    // A grid whose tiles cannot fill the size it declares is refused before anything is decoded.
    const std::string gridProblem = HeifGridProblem(ReadHeifGridInfo(data));
    if (!gridProblem.empty())
        Fail(name, gridProblem);
    std::unique_ptr<heif_context, TContextFree> ctx(heif.context_alloc());
    if (!ctx)
        Fail(name, "there is not enough memory");
    if (heif.set_size_limit)
        heif.set_size_limit(ctx.get(), kMaxPictureSide);
    Check(heif.read_from_memory(ctx.get(), data.data(), data.size(), nullptr), name,
          "it is not a HEIF or AVIF picture, or it is damaged");
    heif_image_handle* raw = nullptr;
    Check(heif.primary_handle(ctx.get(), &raw), name, "it holds no picture");
    std::unique_ptr<heif_image_handle, THandleFree> handle(raw);
    // The size as shown (after the file's own rotation), checked before decoding.
    CheckSize(name, heif.handle_width(handle.get()), heif.handle_height(handle.get()));
    const bool alpha = heif.has_alpha(handle.get()) != 0;
    // An 8-bit picture without alpha is taken as libheif's planar RGB, the step its conversion
    // makes before it interleaves: one whole RGB picture fewer in memory, and the planes are given
    // back as they are read. (Deeper pictures come interleaved, where libheif brings them to 8 bits.)
    if (!alpha && heif.planes && heif.luma_bits(handle.get()) == 8) {
        heif_image* planes = nullptr;
        Check(heif.decode_image(handle.get(), &planes, heif_colorspace_RGB, heif_chroma_444, nullptr), name,
              "the picture cannot be decoded");
        std::unique_ptr<heif_image, TImageFree> native(planes);
        GiveBackFreedMemory();
        TBitmap32 out;
        if (PlanarRgbToPixels(heif, native.get(), out, name)) {
            native.reset();
            ConvertToSrgb(out, ColourProfileOf(heif, handle.get()));
            return out;
        }
    }
    // Three bytes a pixel where there is no alpha: the decoder's picture is a quarter smaller.
    const int bytes = alpha ? 4 : 3;
    heif_image* rawImage = nullptr;
    Check(heif.decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
          name, "the picture cannot be decoded");
    std::unique_ptr<heif_image, TImageFree> image(rawImage);
    GiveBackFreedMemory();
    const int w = heif.image_width(image.get(), heif_channel_interleaved);
    const int h = heif.image_height(image.get(), heif_channel_interleaved);
    CheckSize(name, w, h);
    int stride = 0;
    const uint8_t* src = heif.plane(image.get(), heif_channel_interleaved, &stride);
    if (!src || stride < w * bytes)
        Fail(name, "the decoded picture has no pixels");
    TBitmap32 out;
    out.SetSizeUninitialized(w, h);
    // Large pictures give the decoder's rows back about every 4 MB as they are converted (the
    // decoder's picture is read once, top to bottom, and only freed afterwards), so that it and
    // its copy are never both whole in memory.
    const bool release = size_t(stride) * size_t(h) >= (size_t(16) << 20);
    const uint8_t* released = src;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * stride;
        TColor32* d = out.Row(y);
        if (alpha)
            for (int x = 0; x < w; ++x, s += 4)
                d[x] = Color32(s[0], s[1], s[2], s[3]);
        else
            for (int x = 0; x < w; ++x, s += 3)
                d[x] = Color32(s[0], s[1], s[2], 255);
        const uint8_t* done = src + size_t(y + 1) * stride;
        if (release && (done - released >= (ptrdiff_t(4) << 20) || y == h - 1))
            released = ReleasePages(released, done);
    }
    image.reset();
    ConvertToSrgb(out, ColourProfileOf(heif, handle.get()));
    return out;
}

namespace {
struct TEncoderFree {
    void operator()(heif_encoder* e) const { Heif().encoder_release(e); }
};
} // namespace

std::vector<uint8_t> EncodeAvif(const TBitmap32& bmp, int quality, const TPictureMeta& meta)
{
    const THeifApi& heif = Heif();
    if (!heif.ok || !heif.encode)
        FailWrite("AVIF", "AVIF pictures need libheif, which is not installed");
    if (bmp.Empty())
        FailWrite("AVIF", "the picture is empty");
    std::unique_ptr<heif_context, TContextFree> ctx(heif.context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!ctx || heif.encoder_for_format(ctx.get(), heif_compression_AV1, &rawEncoder).code != heif_error_Ok || !rawEncoder)
        FailWrite("AVIF", "libheif here has no AV1 encoder (libaom)");
    std::unique_ptr<heif_encoder, TEncoderFree> encoder(rawEncoder);
    heif.encoder_quality(encoder.get(), std::clamp(quality, 1, 100));
    heif_image* rawImage = nullptr;
    const int w = bmp.Width(), h = bmp.Height();
    if (heif.image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code != heif_error_Ok)
        FailWrite("AVIF", "there is not enough memory");
    std::unique_ptr<heif_image, TImageFree> image(rawImage);
    if (heif.image_add_plane(image.get(), heif_channel_interleaved, w, h, 8).code != heif_error_Ok)
        FailWrite("AVIF", "there is not enough memory");
    int stride = 0;
    uint8_t* plane = heif.image_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        FailWrite("AVIF", "there is not enough memory");
    for (int y = 0; y < h; ++y) {
        const TColor32* s = bmp.Row(y);
        uint8_t* d = plane + size_t(y) * stride;
        for (int x = 0; x < w; ++x, d += 3)
            d[0] = uint8_t(RedOf(s[x])), d[1] = uint8_t(GreenOf(s[x])), d[2] = uint8_t(BlueOf(s[x]));
    }
    if (!meta.Icc.empty())
        heif.image_set_profile(image.get(), "prof", meta.Icc.data(), meta.Icc.size());
    heif_image_handle* handle = nullptr;
    const heif_error e = heif.encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &handle);
    if (e.code != heif_error_Ok)
        FailWrite("AVIF", std::string("the encoder failed") + (e.message && *e.message ? std::string(" (") + e.message + ")" : ""));
    heif.handle_release(handle);
    std::vector<uint8_t> out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
        auto* v = static_cast<std::vector<uint8_t>*>(user);
        v->insert(v->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif.context_write(ctx.get(), &writer, &out).code != heif_error_Ok || out.empty())
        FailWrite("AVIF", "the file could not be assembled");
    return out;
}

void SaveAvif(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta)
{
    WriteFileAtomically(path, EncodeAvif(bmp, quality, meta));
}

} // namespace tessaria
