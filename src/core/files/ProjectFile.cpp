// Layout of a project file, from its start (all integers little-endian):
//
//   layer pictures   one BMP stream per content layer, bottom layer first
//   canvas picture   one BMP stream
//   layer records    108 bytes per layer of the list (bottom first, the selection frame left
//                    out); present only when there is at least one record
//   size list        decimal text, one number per line, each line ended by CR LF: the size
//                    of every layer picture, of the canvas picture, then of the records block
//   trailer          uint32: byte length of the size list + 4
//
// A BMP stream is a complete BMP file: 14-byte file header, 40-byte info header, no palette,
// 32 bits per pixel, rows bottom-up, each pixel B, G, R, A.
//
// Record: 0  kind, a length byte and that many characters ("bitmap" for a content layer,
//            all 72 bytes zero for any other layer)
//         72 uint32 master alpha
//         76 float32 x 4 location: left, top, right, bottom (stored bit for bit)
//         92 scaled flag, 93 cropped flag, 94..103 zero,
//         104 interpolation (1 linear, 0 nearest), 105..107 zero.
//
// Reading goes from the end: trailer -> size list -> records -> canvas -> pictures, each
// counted back from the start of the size list. The k-th "bitmap" record belongs to the
// k-th picture.
#include "files/ProjectFile.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"

#include <cstdint>
#include <cstring>

namespace tessaria {

namespace {

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutRecord(std::vector<uint8_t>& out, const TPositionedLayer* layer)
{
    uint8_t r[kLayerRecordSize] = {0};
    if (const TBitmapLayer* l = AsBitmapLayer(layer)) {
        r[0] = 6;
        std::memcpy(r + 1, "bitmap", 6);
        const uint32_t alpha = l->Bitmap.MasterAlpha;
        std::memcpy(r + 72, &alpha, 4);
        const float loc[4] = {l->Location.Left, l->Location.Top, l->Location.Right, l->Location.Bottom};
        std::memcpy(r + 76, loc, 16);
        r[92] = l->Scaled ? 1 : 0;
        r[93] = l->Cropped ? 1 : 0;
        r[104] = l->Bitmap.StretchFilter == TStretchFilter::Nearest ? 0 : 1;
    }
    out.insert(out.end(), r, r + kLayerRecordSize);
}

[[noreturn]] void Bad(const std::string& name, const std::string& problem)
{
    throw Error("Cannot open the project " + name + ": " + problem + ".");
}

bool IsPlainBitmapStream(std::span<const uint8_t> b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint32_t offset = Get32(b.data() + 10), header = Get32(b.data() + 14);
    const int32_t width = static_cast<int32_t>(Get32(b.data() + 18)), height = static_cast<int32_t>(Get32(b.data() + 22));
    const uint16_t bits = static_cast<uint16_t>(b[28] | (b[29] << 8));
    const uint32_t compression = Get32(b.data() + 30);
    if ((header != 40 && header != 108 && header != 124) || bits != 32 || (compression != 0 && compression != 3))
        return false;
    if (width <= 0 || height == 0 || height == INT32_MIN || offset < 14 + header || offset > b.size())
        return false;
    const uint64_t pixels = uint64_t(width) * uint64_t(height < 0 ? -int64_t(height) : height) * 4;
    return uint64_t(offset) + pixels == b.size();
}

} // namespace

namespace {

// Writes the project block by block; `sink(bytes)` receives the file in order.
template <typename Sink>
void StreamProject(const TDocument& doc, Sink&& sink)
{
    std::vector<uint64_t> sizes;
    std::vector<uint8_t> chunk;
    chunk.reserve(size_t(1) << 20);
    auto flush = [&] {
        if (!chunk.empty())
            sink(std::span<const uint8_t>(chunk));
        chunk.clear();
    };
    auto picture = [&](const TBitmap32& b) {
        // The BMP header, then the rows bottom-up straight from the bitmap.
        const auto header = EncodeBmp32(TBitmap32());
        std::vector<uint8_t> h(header.begin(), header.end());
        const uint32_t w = b.Width(), hgt = b.Height(), image = w * hgt * 4;
        auto put32 = [&h](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                h[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put32(2, 54 + image);
        put32(18, w);
        put32(22, hgt);
        put32(34, image);
        chunk.insert(chunk.end(), h.begin(), h.end());
        for (uint32_t y = 0; y < hgt; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(b.Row(static_cast<int>(hgt - 1 - y)));
            chunk.insert(chunk.end(), row, row + size_t(w) * 4);
            if (chunk.size() >= (size_t(1) << 20))
                flush();
        }
        sizes.push_back(54 + uint64_t(image));
    };
    for (int i = 0; i < doc.LayerCount(); ++i)
        if (const TBitmapLayer* l = AsBitmapLayer(doc.Layer(i)))
            picture(l->Bitmap);
    picture(doc.Canvas);
    size_t records = 0;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        if (doc.Layer(i) == doc.SelectionFrame())
            continue;
        PutRecord(chunk, doc.Layer(i));
        ++records;
    }
    if (records > 0)
        sizes.push_back(records * kLayerRecordSize);
    std::string list;
    for (uint64_t v : sizes)
        list += std::to_string(v) + "\r\n";
    chunk.insert(chunk.end(), list.begin(), list.end());
    Put32(chunk, static_cast<uint32_t>(list.size() + 4));
    flush();
}

} // namespace

namespace {
TProjectExtras& Extras()
{
    static TProjectExtras extras;
    return extras;
}
} // namespace

void SetProjectExtras(const TProjectExtras& extras) { Extras() = extras; }

std::vector<uint8_t> EncodeProject(const TDocument& doc)
{
    std::vector<uint8_t> out;
    if (Extras().Encode)
        out = Extras().Encode(doc);
    StreamProject(doc, [&out](std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    return out;
}

void WriteProject(const std::string& path, const TDocument& doc)
{
    AtomicFileWriter writer(path);
    if (Extras().Encode) {
        const std::vector<uint8_t> leading = Extras().Encode(doc);
        if (!leading.empty())
            writer.Write(leading);
    }
    StreamProject(doc, [&writer](std::span<const uint8_t> bytes) { writer.Write(bytes); });
    writer.Commit();
}

namespace {

void ReadProjectFrom(std::span<const uint8_t> data, const std::string& name, TDocument& doc, const TMappedFile* file)
{
    const uint64_t size = data.size();
    if (size < 4)
        Bad(name, "the file is too short");
    const uint64_t trailer = Get32(data.data() + size - 4);
    if (trailer < 4 || trailer > size)
        Bad(name, "the size list does not fit the file");
    const uint64_t listStart = size - trailer;
    // The size list: decimal numbers, one per line.
    std::vector<uint64_t> s;
    {
        const char* p = reinterpret_cast<const char*>(data.data() + listStart);
        const char* end = reinterpret_cast<const char*>(data.data() + size - 4);
        while (p < end) {
            const char* q = p;
            uint64_t v = 0;
            while (q < end && *q >= '0' && *q <= '9') {
                if (v > (uint64_t(1) << 40))
                    Bad(name, "a size in the size list is too large");
                v = v * 10 + static_cast<uint64_t>(*q - '0');
                ++q;
            }
            if (q == p)
                Bad(name, "a line of the size list is not a decimal number");
            if (q < end && *q == '\r')
                ++q;
            if (q >= end || *q != '\n')
                Bad(name, "a line of the size list is not a decimal number");
            s.push_back(v);
            p = q + 1;
        }
    }
    const size_t n = s.size();
    if (n == 0)
        Bad(name, "the size list is empty");
    auto block = [&](uint64_t endOffset, uint64_t length) {
        // The `length` bytes that end `endOffset` bytes before the start of the size list.
        if (endOffset > listStart || length > listStart - endOffset)
            Bad(name, "a block lies outside the file");
        return data.subspan(static_cast<size_t>(listStart - endOffset - length), static_cast<size_t>(length));
    };
    auto decode = [&](std::span<const uint8_t> bytes, const char* what) {
        // A picture stream is an uncompressed 32-bit bitmap whose size is exactly its pixels and
        // headers, which also bounds the memory a stream can claim by the file's own length.
        if (!IsPlainBitmapStream(bytes))
            Bad(name, std::string("the ") + what + " is not an uncompressed 32-bit bitmap of the size it claims");
        const int32_t height = static_cast<int32_t>(Get32(bytes.data() + 22));
        const std::string tooLarge = PictureSizeProblem(Get32(bytes.data() + 18), height < 0 ? -int64_t(height) : height);
        if (!tooLarge.empty())
            Bad(name, std::string("the ") + what + " cannot be opened: " + tooLarge);
        try {
            // The mapped pages go back as the rows are read, so that a large picture is not held
            // twice.
            TBitmap32 picture = DecodeBmp(bytes, name, file ? TRowsRead([file](std::span<const uint8_t> done) {
                                                          file->Release(done);
                                                      })
                                                             : TRowsRead{});
            if (file)
                file->Release(bytes);
            return picture;
        } catch (const Error&) {
            Bad(name, std::string("the ") + what + " cannot be decoded");
        }
    };
    // What lies before the first picture stream is not the format's: editing data, if anything.
    auto readLeading = [&](uint64_t streams) {
        doc.OpenNote.clear();
        if (Extras().Read && streams <= listStart && listStart - streams > 0)
            doc.OpenNote = Extras().Read(data.first(static_cast<size_t>(listStart - streams)), doc);
    };
    if (n == 1) {
        doc.Canvas = decode(block(0, s[0]), "canvas picture");
        doc.Canvas.DrawMode = TDrawMode::Blend;
        doc.CanvasSizeChanged();
        readLeading(s[0]);
        return;
    }
    const uint64_t recordBytes = s[n - 1];
    if (recordBytes % kLayerRecordSize != 0)
        Bad(name, "the layer records are not a whole number of records");
    const auto records = block(0, recordBytes);
    TBitmap32 canvas = decode(block(recordBytes, s[n - 2]), "canvas picture");
    const size_t count = static_cast<size_t>(recordBytes / kLayerRecordSize);
    const size_t pictures = n - 2;
    // Walk the records from the last, pictures from the end backwards.
    std::vector<std::unique_ptr<TBitmapLayer>> layers;
    uint64_t d = recordBytes + s[n - 2];
    size_t k = 0;
    for (size_t i = count; i-- > 0;) {
        const uint8_t* r = records.data() + i * kLayerRecordSize;
        if (!(r[0] == 6 && std::memcmp(r + 1, "bitmap", 6) == 0))
            continue;
        if (k >= pictures)
            Bad(name, "there are more layer records than layer pictures");
        const uint64_t u = s[n - 3 - k];
        auto layer = std::make_unique<TBitmapLayer>();
        layer->Bitmap = decode(block(d, u), "layer picture");
        layer->Bitmap.DrawMode = TDrawMode::Blend;
        const uint32_t alpha = Get32(r + 72);
        layer->Bitmap.MasterAlpha = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
        float loc[4];
        std::memcpy(loc, r + 76, 16);
        layer->Location = TFloatRect{loc[0], loc[1], loc[2], loc[3]};
        layer->Scaled = r[92] != 0;
        layer->Cropped = r[93] != 0;
        layer->Bitmap.StretchFilter = r[104] != 0 ? TStretchFilter::Linear : TStretchFilter::Nearest;
        layers.push_back(std::move(layer));
        ++k;
        d += u;
    }
    if (k != pictures)
        Bad(name, "there are more layer pictures than layer records");
    doc.Canvas = std::move(canvas);
    doc.Canvas.DrawMode = TDrawMode::Blend;
    doc.CanvasSizeChanged();
    // The records arrived top first; the list goes bottom first.
    TBitmapLayer* top = nullptr;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        top = it->get();
        doc.AddLayer(std::move(*it));
    }
    doc.SelectLayer(nullptr);
    if (top)
        doc.SelectLayer(top);
    readLeading(d);
}

} // namespace

void ReadProject(std::span<const uint8_t> data, const std::string& name, TDocument& doc)
{
    ReadProjectFrom(data, name, doc, nullptr);
}

void ReadProject(const TMappedFile& file, const std::string& name, TDocument& doc)
{
    ReadProjectFrom(file.Bytes(), name, doc, &file);
}

} // namespace tessaria
