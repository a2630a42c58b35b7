// The JPEG peer: libjpeg-turbo alone decoding a file with the same settings as our decoder
// (accurate integer DCT, BGRA out) into a buffer that only grows; and camera-like files made
// with libjpeg-turbo as a camera would (4:2:0), with an EXIF block when given.
#pragma once
#include "raster/Bitmap32.h"

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tessaria::bench {

inline void PeerDecodeJpeg(const unsigned char* data, size_t size, std::vector<unsigned char>& buffer)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    if (buffer.size() < stride * cinfo.output_height)
        buffer.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned n = cinfo.output_height - cinfo.output_scanline < 16u ? cinfo.output_height - cinfo.output_scanline : 16u;
        for (unsigned i = 0; i < n; ++i)
            rows[i] = buffer.data() + (cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// `photo` as a camera JPEG at `quality` (4:2:0), with `exif` (the APP1 payload, "Exif\0\0" and
// the TIFF structure) when it is not empty.
inline std::vector<uint8_t> CameraJpeg(const TBitmap32& photo, int quality, const std::vector<uint8_t>& exif = {})
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = static_cast<JDIMENSION>(photo.Width());
    cinfo.image_height = static_cast<JDIMENSION>(photo.Height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(photo.Row(static_cast<int>(cinfo.next_scanline))));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(data, data + size);
    std::free(data);
    return out;
}

// The EXIF block of a camera photo: the orientation, and IFD1 pointing at `small` (a small JPEG
// picture of the photo) when it is not empty.
inline std::vector<uint8_t> CameraExif(int orientation, const std::vector<uint8_t>& small = {})
{
    auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
    };
    std::vector<uint8_t> exif;
    exif.reserve(64 + small.size());
    exif.assign({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0});
    put16(exif, 1);
    put16(exif, 0x0112), put16(exif, 3), put32(exif, 1), put32(exif, uint32_t(orientation));
    put32(exif, small.empty() ? 0 : 26); // IFD1 follows the first
    if (!small.empty()) {
        put16(exif, 2);
        put16(exif, 0x0201), put16(exif, 4), put32(exif, 1), put32(exif, 56); // where the picture starts
        put16(exif, 0x0202), put16(exif, 4), put32(exif, 1), put32(exif, uint32_t(small.size()));
        put32(exif, 0);
        exif.insert(exif.end(), small.begin(), small.end());
    }
    return exif;
}

} // namespace tessaria::bench
