// Reading and writing pictures: the general loader that picks a decoder by the file's
// content, one decoder per format, the writers of the export formats, and thumbnails.
#pragma once
#include "raster/Bitmap32.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tessaria {

enum class TPictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Ico, Wmf, Emf, Webp, Heif };

// Largest width or height any decoder accepts, and the largest pixel count.
inline constexpr int kMaxPictureSide = 32000;
inline constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;
// No picture file is larger than the plainest encoding of the largest picture (16-bit RGBA
// without compression, 8 bytes a pixel) and room for metadata; larger files are not read.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t(kMaxPicturePixels) * 8 + (uint64_t(64) << 20);

// Empty when a width x height picture is within the limits above, else what is wrong, with the
// limit ("the picture is 30000 x 30000 pixels (900 megapixels); at most 268 megapixels ...").
std::string PictureSizeProblem(int64_t width, int64_t height);

// Tells the format from the first bytes of a file.
TPictureFormat DetectPictureFormat(std::span<const uint8_t> data);

// The general loader: reads the file and decodes it by its content. Pictures without alpha
// come back with alpha 255; 32-bit BMPs, PNGs and icons keep theirs. Errors name the file.
TBitmap32 LoadPicture(const std::string& path);
// The same on bytes already in memory; `name` is used in error messages.
TBitmap32 DecodePicture(std::span<const uint8_t> data, const std::string& name);

// Told, now and then while rows are decoded, of a part of the file the decoder is done with (in
// file order); a reader of a mapped file gives those pages back.
using TRowsRead = std::function<void(std::span<const uint8_t> done)>;
TBitmap32 DecodeBmp(std::span<const uint8_t> data, const std::string& name, const TRowsRead& rowsRead = {});
TBitmap32 DecodePng(std::span<const uint8_t> data, const std::string& name);
// scaleDenom 1, 2, 4 or 8 decodes at that fraction of the size (DCT scaling). EXIF
// orientation is applied, so the picture stands upright.
TBitmap32 DecodeJpeg(std::span<const uint8_t> data, const std::string& name, int scaleDenom = 1);
// The first frame, on the logical screen; transparent pixels get alpha 0.
TBitmap32 DecodeGif(std::span<const uint8_t> data, const std::string& name);
TBitmap32 DecodeTiff(std::span<const uint8_t> data, const std::string& name);
// The largest image of the icon file.
TBitmap32 DecodeIco(std::span<const uint8_t> data, const std::string& name);
// WebP (still pictures; an animation gives its first frame), with its EXIF orientation applied.
TBitmap32 DecodeWebp(std::span<const uint8_t> data, const std::string& name);
// HEIF, HEIC and AVIF: the primary picture, turned and mirrored as the file asks.
TBitmap32 DecodeHeif(std::span<const uint8_t> data, const std::string& name);

// Metafiles (WMF, EMF) are rendered by a decoder that the application registers; without one
// they are refused with a clear message.
using TMetafileDecoder = std::function<TBitmap32(std::span<const uint8_t> data, TPictureFormat format)>;
// The decoder returns an empty bitmap, or throws Error with the problem, when it cannot render.
void SetMetafileDecoder(TMetafileDecoder decoder);
// Checks a metafile's structure before it goes to a renderer: the headers, and that every
// record's size is sane and lies inside the file up to the end-of-file record. Returns the
// problem, or an empty string.
std::string CheckMetafileStructure(std::span<const uint8_t> data, TPictureFormat format);

// Width and height from a JPEG's frame header, without decoding; false when there is none.
bool JpegDimensions(std::span<const uint8_t> data, int& width, int& height);
// The EXIF orientation (1..8) of a JPEG file's bytes; 1 when there is none.
int JpegExifOrientation(std::span<const uint8_t> data);
// The small JPEG picture a camera stores in the EXIF data (as stored: not turned by the
// orientation), or nothing.
std::vector<uint8_t> JpegExifThumbnail(std::span<const uint8_t> data);
// The orientation (1..8) an EXIF block ("Exif\0\0" and a TIFF structure) gives; 1 when none.
int OrientationFromExif(const std::vector<uint8_t>& exif);
// Turns and mirrors a decoded picture so that a picture with EXIF orientation `orientation`
// stands upright.
void ApplyExifOrientation(TBitmap32& bmp, int orientation);

// What a written picture says of itself beside its pixels. The default says nothing.
struct TPictureMeta {
    int Dpi = 0;               // the resolution in dots per inch (0: none written)
    std::vector<uint8_t> Icc;  // an ICC profile to embed (empty: none)
    bool SrgbChunk = false;    // PNG: the small "sRGB" chunk in place of a profile
};
// What exports carry: sRGB (the PNG chunk, else the compact sRGB profile) and the resolution.
TPictureMeta ExportMeta(int dpi);

// Writers. Each writes to a temporary file and renames it over `path`, so a failure leaves
// an earlier file of that name intact. The resolution goes in as JFIF density (JPEG), pHYs
// (PNG), X/YResolution in inches (TIFF) and pixels per metre (BMP).
std::vector<uint8_t> EncodeBmp32(const TBitmap32& bmp, const TPictureMeta& meta = {}); // bottom-up, B G R A
void SaveBmp32(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta = {});
std::vector<uint8_t> EncodeBmp24(const TWorkBitmap& bmp); // bottom-up, B G R, rows padded to 4
void SaveBmp24(const std::string& path, const TWorkBitmap& bmp);
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bmp, int quality, const TPictureMeta& meta = {}); // alpha dropped
// EncodeJpeg in `strips` horizontal strips encoded side by side and joined with restart markers
// (the same decoded pixels); -1 chooses (strips for large pictures when there are threads), 1 is
// one stream.
std::vector<uint8_t> EncodeJpegInStrips(const TBitmap32& bmp, int quality, const TPictureMeta& meta, int strips);
// Writes a JPEG file's picture to `path` as a JPEG again, decoding and encoding side by side: the
// new file's strips are encoded on the worker threads as soon as their rows are decoded. The file
// is the one DecodeJpeg and SaveJpeg give. Returns false, having written nothing, when the picture
// needs more than decoding (an EXIF turn, a colour profile, CMYK) or is too small to gain; throws
// Error as they do, its side telling whether the picture or the new file was the problem.
bool TranscodeJpeg(std::span<const uint8_t> data, const std::string& name, const std::string& path, int quality,
                   const TPictureMeta& meta);
void SaveJpeg(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta = {});
std::vector<uint8_t> EncodePng24(const TBitmap32& bmp, const TPictureMeta& meta = {}); // alpha dropped
void SavePng24(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta = {});
std::vector<uint8_t> EncodeTiff24(const TBitmap32& bmp, const TPictureMeta& meta = {}); // alpha dropped
void SaveTiff24(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta = {});
// WebP (lossy at `quality` 1..100, alpha dropped; the profile in an ICCP chunk) and AVIF (AV1
// through libheif at `quality`; the profile in its colour box). Both throw Error when the encoder
// is missing or fails.
std::vector<uint8_t> EncodeWebp(const TBitmap32& bmp, int quality, const TPictureMeta& meta = {});
void SaveWebp(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta = {});
std::vector<uint8_t> EncodeAvif(const TBitmap32& bmp, int quality, const TPictureMeta& meta = {});
void SaveAvif(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta = {});
// The resolution a picture file states, in dots per inch (rounded; 0 when it states none). JPEG
// (JFIF), PNG (pHYs), TIFF and BMP.
int PictureDpi(std::span<const uint8_t> data);

// GIF colour depth: 1, 4 and 8 bits give at most 2, 16 and 256 colours; 24 leaves the
// reduction to at most 256 colours to the writer.
enum class TGifDepth { Bits1 = 1, Bits4 = 4, Bits8 = 8, Bits24 = 24 };
std::vector<uint8_t> EncodeGif(const TBitmap32& bmp, TGifDepth depth);
void SaveGif(const std::string& path, const TBitmap32& bmp, TGifDepth depth);

// A picture scaled to fit within maxWidth x maxHeight (never enlarged), proportions kept.
// JPEGs are decoded at a reduced DCT scale, which makes galleries of photos fast.
TBitmap32 LoadThumbnail(const std::string& path, int maxWidth, int maxHeight);
// Scales a picture to fit the box with linear sampling (never enlarges).
TBitmap32 FitWithin(const TBitmap32& bmp, int maxWidth, int maxHeight);

} // namespace tessaria
