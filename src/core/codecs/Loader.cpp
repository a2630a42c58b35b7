// The general picture loader: picks the decoder by the file's first bytes.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "common/AtomicFile.h"
#include "common/Error.h"

#include <cmath>

namespace tessaria {

using namespace codec;

namespace {
// A function-local static is built on first use, so the decoder can be set even while other files'
// statics are still being initialised. It starts out empty, and DecodePicture tests for that.
TMetafileDecoder& MetafileDecoderSlot()
{
    static TMetafileDecoder decoder;
    return decoder;
}
} // namespace

// Only the slot's construction is guarded by the language, not later assignment, so set the
// decoder before other threads start decoding.
void SetMetafileDecoder(TMetafileDecoder decoder) { MetafileDecoderSlot() = std::move(decoder); }

// Returns an empty string when the records chain up to an end record, otherwise the reason. Only
// sizes and type numbers are checked, not what the records hold, and bytes after the end record
// are ignored.
std::string CheckMetafileStructure(std::span<const uint8_t> d, TPictureFormat format)
{
    const size_t n = d.size();
    if (format == TPictureFormat::Emf) {
        // EMR_HEADER: type 1, its size (at least 88 bytes), the file's size in bytes at 48.
        if (n < 88 || Le32(d.data()) != 1)
            return "the metafile header is damaged";
        const uint32_t headerSize = Le32(d.data() + 4);
        if (headerSize < 88 || headerSize % 4 != 0 || headerSize > n)
            return "the metafile header is damaged";
        // The header is itself the first record, so the walk starts at 0 and puts it through the
        // same checks.
        size_t at = 0;
        while (at + 8 <= n) {
            const uint32_t type = Le32(d.data() + at), size = Le32(d.data() + at + 4);
            // Comparing with n - at cannot overflow, since the loop condition keeps at below n.
            // The minimum of 8 makes every round advance, so the walk ends.
            if (size < 8 || size % 4 != 0 || size > n - at)
                return "a metafile record has a damaged size";
            if (type == 0 || type > 122)
                return "the metafile holds an unknown record";
            at += size;
            if (type == 14) // EMR_EOF
                return {};
        }
        return "the metafile has no end record (it is truncated)";
    }
    if (format == TPictureFormat::Wmf) {
        // With the 22-byte placeable header in front, the 18-byte standard header must fit behind
        // it, so such a file needs at least 40 bytes.
        size_t at = n >= 4 && Le32(d.data()) == 0x9AC6CDD7u ? 22 : 0; // a placeable header first
        if (n < at + 18)
            return "the metafile header is damaged";
        // This size counts 16-bit words: 9 words are the 18 bytes skipped below.
        const uint16_t headerWords = Le16(d.data() + at + 2);
        if (headerWords != 9)
            return "the metafile header is damaged";
        at += 18;
        while (at + 6 <= n) {
            // Record sizes count 16-bit words too. Widening before doubling keeps a size of
            // 0x80000000 from wrapping to 0. The smallest record is 6 bytes: a 4-byte size and a
            // 2-byte function.
            const uint64_t bytes = uint64_t(Le32(d.data() + at)) * 2;
            const uint16_t function = Le16(d.data() + at + 4);
            if (bytes < 6 || bytes > n - at)
                return "a metafile record has a damaged size";
            at += static_cast<size_t>(bytes);
            if (function == 0) // META_EOF
                return {};
        }
        return "the metafile has no end record (it is truncated)";
    }
    return "it is not a metafile";
}

// Returns an empty string when the size is acceptable. The sides are checked before the area, so
// the product is only taken of numbers already within kMaxPictureSide.
std::string PictureSizeProblem(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return "the picture has no pixels";
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
               std::to_string(kMaxPictureSide) + " pixels a side are supported";
    if (width * height > kMaxPicturePixels)
        return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
               std::to_string(width * height / 1000000) + " megapixels); at most " +
               std::to_string(kMaxPicturePixels / 1000000) + " megapixels are supported";
    return {};
}

// The order matters where signatures are weak. Each test checks the length before reading, so
// short or empty data falls through to Unknown.
TPictureFormat DetectPictureFormat(std::span<const uint8_t> d)
{
    const size_t n = d.size();
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return TPictureFormat::Bmp;
    if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return TPictureFormat::Png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return TPictureFormat::Jpeg;
    if (n >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0)
        return TPictureFormat::Gif;
    // The byte-order mark decides on which side of the zero byte the version stands; 42 is classic
    // TIFF and 43 is BigTIFF.
    if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43))))
        return TPictureFormat::Tiff;
    if (n >= 44 && Le32(d.data()) == 1 && std::memcmp(d.data() + 40, " EMF", 4) == 0)
        return TPictureFormat::Emf;
    if (n >= 4 && Le32(d.data()) == 0x9AC6CDD7u) // placeable metafile
        return TPictureFormat::Wmf;
    // A metafile without the placeable header has no magic number, so type, header size and
    // version must all agree. An EMF also starts with 1, but has 0 where 9 is wanted here.
    if (n >= 18 && (Le16(d.data()) == 1 || Le16(d.data()) == 2) && Le16(d.data() + 2) == 9 &&
        (Le16(d.data() + 4) == 0x0100 || Le16(d.data() + 4) == 0x0300))
        return TPictureFormat::Wmf;
    if (n >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 && std::memcmp(d.data() + 8, "WEBP", 4) == 0)
        return TPictureFormat::Webp;
    // A box size comes first, so "ftyp" stands at 4 and the major brand at 8. Other files of this
    // family, such as MP4, do not match the brands.
    if (n >= 12 && std::memcmp(d.data() + 4, "ftyp", 4) == 0) {
        static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
        for (const char* b : brands)
            if (std::memcmp(d.data() + 8, b, 4) == 0)
                return TPictureFormat::Heif;
    }
    // This weak test must stay behind the "ftyp" one: a HEIF file whose first box is 256 bytes
    // long starts 00 00 01 00, which reads here as reserved 0 and type 1.
    if (n >= 6 && Le16(d.data()) == 0 && (Le16(d.data() + 2) == 1 || Le16(d.data() + 2) == 2) && Le16(d.data() + 4) > 0)
        return TPictureFormat::Ico;
    return TPictureFormat::Unknown;
}

// The function relies on Fail not returning: the paths that end in it have no return value of
// their own.
TBitmap32 DecodePicture(std::span<const uint8_t> data, const std::string& name)
{
    switch (DetectPictureFormat(data)) {
    case TPictureFormat::Bmp: return DecodeBmp(data, name);
    case TPictureFormat::Png: return DecodePng(data, name);
    case TPictureFormat::Jpeg: return DecodeJpeg(data, name);
    case TPictureFormat::Gif: return DecodeGif(data, name);
    case TPictureFormat::Tiff: return DecodeTiff(data, name);
    case TPictureFormat::Ico: return DecodeIco(data, name);
    case TPictureFormat::Webp: return DecodeWebp(data, name);
    case TPictureFormat::Heif: return DecodeHeif(data, name);
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf: {
        const auto& decoder = MetafileDecoderSlot();
        if (!decoder)
            Fail(name, "metafiles cannot be rendered in this build");
        const TPictureFormat f = DetectPictureFormat(data);
        // The structure is checked before the decoder gets the data, so a truncated file is
        // refused with a precise reason.
        if (const std::string problem = CheckMetafileStructure(data, f); !problem.empty())
            Fail(name, problem);
        TBitmap32 out;
        // An Error from the decoder is raised again through Fail so that it is reported against
        // this picture's name. Other exception types pass through unchanged.
        try {
            out = decoder(data, f);
        } catch (const Error& e) {
            Fail(name, e.what());
        }
        if (out.Empty())
            Fail(name, "the metafile could not be rendered");
        return out;
    }
    case TPictureFormat::Unknown: break;
    }
    if (data.empty())
        Fail(name, "the file is empty");
    Fail(name, "the file is not a picture in a known format");
}

TBitmap32 LoadPicture(const std::string& path)
{
    const auto data = ReadWholeFile(path, kMaxPictureFileBytes);
    return DecodePicture(data, path);
}

TPictureMeta ExportMeta(int dpi)
{
    TPictureMeta meta;
    meta.Dpi = dpi;
    meta.Icc = SrgbProfile();
    meta.SrgbChunk = true; // PNG says sRGB in 13 bytes; the other formats carry the profile
    return meta;
}

// Gives the horizontal density in dots per inch, or 0 when the file states none in a known unit.
int PictureDpi(std::span<const uint8_t> d)
{
    auto be16 = [&](size_t at) { return int(d[at]) << 8 | d[at + 1]; };
    // The upper half is made unsigned before the shift, as a high first byte would not fit a
    // signed int.
    auto be32 = [&](size_t at) { return uint32_t(be16(at)) << 16 | uint32_t(be16(at + 2)); };
    switch (DetectPictureFormat(d)) {
    case TPictureFormat::Jpeg:
        // The JFIF segment, when it comes first: units 1 (inch) or 2 (centimetre), then X density.
        if (d.size() >= 18 && d[2] == 0xFF && d[3] == 0xE0 && std::memcmp(d.data() + 6, "JFIF", 5) == 0) {
            const int units = d[13], x = be16(14);
            // 118 dots per centimetre give 299.72, rounded to 300.
            return units == 1 ? x : units == 2 ? int(std::lround(x * 2.54)) : 0;
        }
        return 0;
    case TPictureFormat::Png:
        // Chunks start after the 8-byte signature. Each has 12 bytes around its data: length, type
        // and checksum. The loop condition keeps the subtraction below from wrapping.
        for (size_t at = 8; d.size() >= at + 12;) {
            const uint32_t length = be32(at);
            if (length > d.size() - at - 12)
                break;
            // The data starts at +8 with the X density, and the unit byte is at +16, where 1 means
            // metre. 11811 dots per metre give 299.9994, rounded to 300.
            if (std::memcmp(d.data() + at + 4, "pHYs", 4) == 0 && length >= 9)
                return d[at + 16] == 1 ? int(std::lround(be32(at + 8) * 0.0254)) : 0;
            // PNG requires pHYs to come before the image data, so searching further is pointless.
            if (std::memcmp(d.data() + at + 4, "IDAT", 4) == 0)
                break;
            at += size_t(length) + 12;
        }
        return 0;
    case TPictureFormat::Tiff: return codec::TiffDpi(d);
    case TPictureFormat::Bmp: return d.size() >= 46 ? int(std::lround(codec::Le32(d.data() + 38) * 0.0254)) : 0;
    default: return 0;
    }
}

} // namespace tessaria
