// WebP pictures through libwebp: the size is checked before any pixel is decoded.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "common/AtomicFile.h"
#include "common/LazyLibrary.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

// Turns WebP bytes into a bitmap and a bitmap into lossy WebP bytes. Decoding goes through the
// demuxer, which yields the EXIF and ICC chunks and the first frame; the frame is decoded straight
// into the bitmap, and then the profile and the orientation are applied. Encoding collects the
// compressed picture in memory and passes it through the muxer only when there is a colour profile
// to embed. Saving writes the finished bytes in one atomic step.
TESSARIA_LAZY_LIBRARY(webp);
TESSARIA_LAZY_LIBRARY(webpdemux);
TESSARIA_LAZY_LIBRARY(webpmux);

namespace tessaria {

using namespace codec;

TBitmap32 DecodeWebp(std::span<const uint8_t> data, const std::string& name)
{
    TESSARIA_REQUIRE_LIBRARY(webp, "WebP");
    TESSARIA_REQUIRE_LIBRARY(webpdemux, "WebP");
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        Fail(name, "it is not a WebP picture, or it is damaged");
    CheckSize(name, features.width, features.height);

    // An animation: its first frame, through the demuxer; a still picture directly.
    WebPData whole{data.data(), data.size()};
    WebPDemuxer* demux = WebPDemux(&whole);
    if (!demux)
        Fail(name, "the WebP container is damaged");
    std::vector<uint8_t> exif;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The chunk starts at the TIFF header, without the six bytes that precede it in a JPEG's
        // APP1 segment; they are put in front so that the buffer has the JPEG form.
        exif.assign({'E', 'x', 'i', 'f', 0, 0});
        exif.insert(exif.end(), chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    std::vector<uint8_t> icc;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPIterator frame;
    const uint8_t* bits = data.data();
    size_t size = data.size();
    // Frames count from 1, as 0 would ask for the last one. Without a frame, `bits` and `size`
    // still span the whole file.
    const bool framed = WebPDemuxGetFrame(demux, 1, &frame) != 0;
    if (framed) {
        bits = frame.fragment.bytes;
        size = frame.fragment.size;
    }
    // A frame may be smaller than the canvas measured above, so its own size is read and held to
    // the limits before the bitmap is allocated.
    int w = 0, h = 0;
    const bool sized = WebPGetInfo(bits, size, &w, &h) != 0;
    TBitmap32 out;
    bool ok = false;
    if (sized && w > 0 && h > 0 && int64_t(w) * h <= kMaxPicturePixels && w <= kMaxPictureSide && h <= kMaxPictureSide) {
        out.SetSizeUninitialized(w, h);
        // Bytes B, G, R, A are the bitmap's own pixel layout.
        ok = WebPDecodeBGRAInto(bits, size, reinterpret_cast<uint8_t*>(out.Bits()), size_t(w) * h * 4, w * 4) != nullptr;
    }
    // A failed decode is only noted in `ok` until the iterator and then the demuxer are released,
    // because Fail leaves the function.
    if (framed)
        WebPDemuxReleaseIterator(&frame);
    WebPDemuxDelete(demux);
    if (!ok)
        Fail(name, "the WebP picture is damaged");
    ConvertToSrgb(out, icc);
    ApplyExifOrientation(out, OrientationFromExif(exif));
    return out;
}

std::vector<uint8_t> EncodeWebp(const TBitmap32& bmp, int quality, const TPictureMeta& meta)
{
    TESSARIA_REQUIRE_LIBRARY(webp, "WebP");
    TESSARIA_REQUIRE_LIBRARY(webpmux, "WebP");
    if (bmp.Empty())
        FailWrite("WebP", "the picture is empty");
    if (bmp.Width() > WEBP_MAX_DIMENSION || bmp.Height() > WEBP_MAX_DIMENSION)
        FailWrite("WebP", "WebP pictures are limited to " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");
    // The simple encoder's settings, with the pixels read as B G R and an ignored fourth byte:
    // the canvas's alpha is not the picture's transparency. They go straight from the bitmap to
    // the encoder's Y'CbCr planes, with no copy of the picture on the way.
    WebPConfig config;
    WebPPicture picture;
    // Quality is held to 1..100: 0 becomes 1 and 150 becomes 100.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, float(std::clamp(quality, 1, 100))) || !WebPPictureInit(&picture))
        FailWrite("WebP", "the encoder could not start");
    picture.width = bmp.Width();
    picture.height = bmp.Height();
    picture.use_argb = 0;
    WebPMemoryWriter written;
    WebPMemoryWriterInit(&written);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &written;
    const bool encoded = WebPPictureImportBGRX(&picture, reinterpret_cast<const uint8_t*>(bmp.Bits()), bmp.Width() * 4) &&
                         WebPEncode(&config, &picture);
    // This frees the picture's planes but not the encoded bytes, which belong to `written` and are
    // cleared separately on both paths below.
    WebPPictureFree(&picture);
    if (!encoded || written.size == 0) {
        WebPMemoryWriterClear(&written);
        FailWrite("WebP", "the encoder failed");
    }
    std::vector<uint8_t> plain(written.mem, written.mem + written.size);
    WebPMemoryWriterClear(&written);
    if (meta.Icc.empty())
        return plain;
    WebPData image{plain.data(), plain.size()};
    // The 1 makes the muxer keep its own copy of the image.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    if (!mux)
        FailWrite("WebP", "the container could not be made");
    WebPData chunk{meta.Icc.data(), meta.Icc.size()};
    WebPData out{};
    const bool ok = WebPMuxSetChunk(mux, "ICCP", &chunk, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK;
    // The assembled bytes in `out` are a separate allocation, so they outlive the muxer and need
    // their own WebPDataClear.
    WebPMuxDelete(mux);
    if (!ok)
        FailWrite("WebP", "the colour profile could not be added");
    std::vector<uint8_t> bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return bytes;
}

void SaveWebp(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta)
{
    // Encoding finishes before the writer is entered, so a failed encode leaves an existing file
    // untouched.
    WriteFileAtomically(path, EncodeWebp(bmp, quality, meta));
}

} // namespace tessaria
