// The general picture loader: picks the decoder by the file's first bytes.
#include "codecs/CodecUtil.h"
#include "common/AtomicFile.h"

namespace tessaria {

using namespace codec;

namespace {
TMetafileDecoder& MetafileDecoderSlot()
{
    static TMetafileDecoder decoder;
    return decoder;
}
} // namespace

void SetMetafileDecoder(TMetafileDecoder decoder) { MetafileDecoderSlot() = std::move(decoder); }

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
    if (n >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43))))
        return TPictureFormat::Tiff;
    if (n >= 44 && Le32(d.data()) == 1 && std::memcmp(d.data() + 40, " EMF", 4) == 0)
        return TPictureFormat::Emf;
    if (n >= 4 && Le32(d.data()) == 0x9AC6CDD7u) // placeable metafile
        return TPictureFormat::Wmf;
    if (n >= 18 && (Le16(d.data()) == 1 || Le16(d.data()) == 2) && Le16(d.data() + 2) == 9 &&
        (Le16(d.data() + 4) == 0x0100 || Le16(d.data() + 4) == 0x0300))
        return TPictureFormat::Wmf;
    if (n >= 6 && Le16(d.data()) == 0 && (Le16(d.data() + 2) == 1 || Le16(d.data() + 2) == 2) && Le16(d.data() + 4) > 0)
        return TPictureFormat::Ico;
    return TPictureFormat::Unknown;
}

TBitmap32 DecodePicture(std::span<const uint8_t> data, const std::string& name)
{
    switch (DetectPictureFormat(data)) {
    case TPictureFormat::Bmp: return DecodeBmp(data, name);
    case TPictureFormat::Png: return DecodePng(data, name);
    case TPictureFormat::Jpeg: return DecodeJpeg(data, name);
    case TPictureFormat::Gif: return DecodeGif(data, name);
    case TPictureFormat::Tiff: return DecodeTiff(data, name);
    case TPictureFormat::Ico: return DecodeIco(data, name);
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf: {
        const auto& decoder = MetafileDecoderSlot();
        if (!decoder)
            Fail(name, "metafiles cannot be rendered in this build");
        const TPictureFormat f = DetectPictureFormat(data);
        TBitmap32 out = decoder(data, f);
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
    const auto data = ReadWholeFile(path);
    return DecodePicture(data, path);
}

} // namespace tessaria
