// The JPEG peer: libjpeg-turbo alone decoding a file with the same settings as our decoder
// (accurate integer DCT, BGRA out) into a buffer that only grows.
#pragma once
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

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

} // namespace tessaria::bench
