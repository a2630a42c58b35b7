// Gallery thumbnails: JPEGs are decoded at a reduced DCT scale, everything else in full and
// scaled down with linear sampling.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"
#include "raster/Draw.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <cmath>

namespace tessaria {

using namespace codec;

TBitmap32 FitWithin(const TBitmap32& bmp, int maxWidth, int maxHeight)
{
    if (bmp.Empty() || maxWidth <= 0 || maxHeight <= 0)
        return TBitmap32{};
    if (bmp.Width() <= maxWidth && bmp.Height() <= maxHeight)
        return bmp;
    const double k = std::min(double(maxWidth) / bmp.Width(), double(maxHeight) / bmp.Height());
    const int w = std::max(1, RoundEven(bmp.Width() * k)), h = std::max(1, RoundEven(bmp.Height() * k));
    TBitmap32 out(w, h);
    StretchDraw(out, TDoubleRect{0, 0, double(w), double(h)}, bmp,
                TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
    return out;
}

bool JpegDimensions(std::span<const uint8_t> data, int& width, int& height)
{
    bool found = false;
    WalkJpegSegments(data, [&](uint8_t marker, size_t, std::span<const uint8_t> payload) {
        if (!IsJpegFrameMarker(marker) || payload.size() < 5)
            return true;
        height = (payload[1] << 8) | payload[2];
        width = (payload[3] << 8) | payload[4];
        found = width > 0 && height > 0;
        return false;
    });
    return found;
}

TBitmap32 LoadThumbnail(const std::string& path, int maxWidth, int maxHeight)
{
    const auto data = ReadWholeFile(path, kMaxPictureFileBytes);
    if (DetectPictureFormat(data) != TPictureFormat::Jpeg)
        return FitWithin(DecodePicture(data, path), maxWidth, maxHeight);
    int w = 0, h = 0;
    if (!JpegDimensions(data, w, h))
        return FitWithin(DecodeJpeg(data, path), maxWidth, maxHeight);
    const int orientation = JpegExifOrientation(data);
    // A camera's own small picture serves when it shows the whole photo (the same shape, so not
    // one left over from before a crop) at least at the size wanted; nothing else is decoded.
    if (const std::vector<uint8_t> small = JpegExifThumbnail(data); !small.empty()) {
        int tw = 0, th = 0;
        const double shown = std::min(double(maxWidth) / (orientation >= 5 ? h : w),
                                      double(maxHeight) / (orientation >= 5 ? w : h));
        if (JpegDimensions(small, tw, th) && tw > 0 && th > 0 &&
            std::fabs(double(tw) / th - double(w) / h) <= 0.01 * double(w) / h && tw >= std::ceil(w * shown) &&
            th >= std::ceil(h * shown)) {
            try {
                TBitmap32 picture = DecodeJpeg(small, path);
                if (picture.Width() == tw && picture.Height() == th) {
                    ApplyExifOrientation(picture, orientation);
                    return FitWithin(picture, maxWidth, maxHeight);
                }
            } catch (const Error&) {
                // a damaged small picture: the photo itself is read below
            }
        }
    }
    if (orientation >= 5)
        std::swap(w, h);
    // The largest DCT reduction whose result still covers the thumbnail.
    const double k = std::min(double(maxWidth) / w, double(maxHeight) / h);
    int denom = 8;
    while (denom > 1 && 1.0 / denom < k)
        denom /= 2;
    TBitmap32 scaled = DecodeJpeg(data, path, denom);
    return FitWithin(scaled, maxWidth, maxHeight);
}

} // namespace tessaria
