// Icon files: the largest image of the directory, stored as PNG or as a DIB with an AND mask.
#include "codecs/Bmp.h"

namespace tessaria {

using namespace codec;

TBitmap32 DecodeIco(std::span<const uint8_t> data, const std::string& name)
{
    if (data.size() < 6 || Le16(data.data()) != 0 || (Le16(data.data() + 2) != 1 && Le16(data.data() + 2) != 2))
        Fail(name, "it is not an icon file");
    const int count = Le16(data.data() + 4);
    if (count == 0)
        Fail(name, "the icon file holds no image");
    // Checked once for the whole directory, so the loop below can read every 16-byte entry without
    // further tests.
    if (6 + size_t(count) * 16 > data.size())
        Fail(name, "the icon directory is truncated");
    int best = -1;
    int64_t bestArea = -1;
    int bestBits = -1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = data.data() + 6 + i * 16;
        // A side of 256 does not fit in a byte and is stored as 0.
        const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = Le16(e + 6);
        const int64_t area = int64_t(w) * h;
        // Equal areas go to the higher bits value, and a full tie keeps the earlier entry. Areas
        // are at least 1, so the first entry always replaces the -1 and best is a valid index.
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            best = i;
            bestArea = area;
            bestBits = bits;
        }
    }
    const uint8_t* e = data.data() + 6 + best * 16;
    const uint32_t size = Le32(e + 8), offset = Le32(e + 12);
    // Compared by subtraction, because offset + size could wrap in 32 bits: 16 + 0xFFFFFFFF gives
    // 15.
    if (offset >= data.size() || size > data.size() - offset)
        Fail(name, "an icon image lies outside the file");
    auto image = data.subspan(offset, size);
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= 8 && std::memcmp(image.data(), pngSig, 8) == 0)
        return DecodePng(image, name);
    return DecodeDib(image, 0, 0, false, true, name);
}

} // namespace tessaria
