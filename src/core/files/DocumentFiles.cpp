/*
 * Maps file names to formats and moves documents between disk and memory through the codec and
 * project functions. Loading branches on the extension: a project is read from a mapped file,
 * while a picture is decoded from its bytes and becomes the canvas. Writing takes two steps in
 * order: PrepareToWrite builds the flattened picture for picture types, and WriteDocumentAs then
 * reads it, so the scope returned by the first must outlive the second. The remaining functions
 * parse dialog filters, count colours to pick a GIF depth, and hold the JPEG quality.
 */
#include "files/DocumentFiles.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "files/ProjectFile.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace tessaria {

namespace {
std::string ExtensionOf(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
} // namespace

// Only the all-lower and all-upper spellings match, so "a.Jpg" gives None, as does a type such as
// ".png" that has no kind here. SaveAsTypeOf, in contrast, folds case first.
TSaveKind SaveKindForPath(const std::string& path)
{
    const std::string e = ExtensionOf(path);
    if (e == ".bmp" || e == ".BMP")
        return TSaveKind::Bmp;
    if (e == ".tsa" || e == ".TSA")
        return TSaveKind::Project;
    if (e == ".gif" || e == ".GIF")
        return TSaveKind::Gif;
    if (e == ".jpg" || e == ".jpeg" || e == ".JPG" || e == ".JPEG")
        return TSaveKind::Jpeg;
    return TSaveKind::None;
}

bool SaveEnabledForPath(const std::string& path) { return SaveKindForPath(path) != TSaveKind::None; }

const char* SaveAsExtension(TSaveAsType type)
{
    switch (type) {
    case TSaveAsType::Project: return ".tsa";
    case TSaveAsType::Bmp: return ".bmp";
    case TSaveAsType::Jpeg: return ".jpg";
    case TSaveAsType::Gif: return ".gif";
    case TSaveAsType::Png: return ".png";
    case TSaveAsType::Tiff: return ".tif";
    case TSaveAsType::Webp: return ".webp";
    case TSaveAsType::Avif: return ".avif";
    }
    // Reached only by a value outside the enumeration, since the switch returns for each
    // enumerator.
    return ".tsa";
}

std::string SaveAsTarget(const std::string& typed, TSaveAsType type)
{
    // A name that already ends with the type's extension keeps it (no "x.tsa.tsa").
    const std::string ext = SaveAsExtension(type);
    // The strict comparison means a name consisting of the extension alone counts as a bare name:
    // ".tsa" becomes ".tsa.tsa". It also keeps the subtraction below from wrapping round.
    if (typed.size() > ext.size()) {
        std::string tail = typed.substr(typed.size() - ext.size());
        // Only the copied tail is lowered, so "x.TSA" matches and is returned with the case the
        // user typed.
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        if (tail == ext)
            return typed;
    }
    return typed + ext;
}

std::vector<TFilterEntry> ParseFilter(const std::string& filter)
{
    // Empty pieces are kept, because dropping one would shift every later description onto the
    // wrong patterns.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<TFilterEntry> out;
    // Pairs are taken two at a time: "A|*.a;*.b|B|*.c" has four parts and gives two entries. A
    // last description without patterns is dropped, so an empty filter gives no entries.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFilterEntry e;
        e.Description = parts[i];
        size_t p = 0;
        const std::string& pats = parts[i + 1];
        while (p <= pats.size()) {
            const size_t semi = pats.find(';', p);
            const std::string one = pats.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (!one.empty())
                e.Patterns.push_back(one);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        out.push_back(std::move(e));
    }
    return out;
}

void LoadDocumentFile(const std::string& path, TDocument& doc)
{
    const std::string e = ExtensionOf(path);
    if (e == ".tsa" || e == ".TSA") {
        const TMappedFile file(path);
        ReadProject(file, path, doc);
        return;
    }
    LoadPictureDocument(ReadWholeFile(path, kMaxPictureFileBytes), path, doc);
}

int PictureResolution(std::span<const uint8_t> data)
{
    const int dpi = PictureDpi(data);
    // A resolution outside the range, such as 0 or 2400, is replaced by the default rather than
    // clamped.
    return dpi >= 1 && dpi <= 1600 ? dpi : TDocument::kDefaultResolution;
}

void LoadPictureDocument(std::span<const uint8_t> data, const std::string& path, TDocument& doc)
{
    const std::string e = ExtensionOf(path);
    // Decoding comes before any change to the document, so a decoder that throws leaves `doc` as
    // it was.
    TBitmap32 picture = (e == ".gif" || e == ".GIF") ? DecodeGif(data, path) : DecodePicture(data, path);
    // A GIF is drawn into an ordinary, opaque picture.
    if (e == ".gif" || e == ".GIF")
        picture.ResetAlpha(255);
    picture.DrawMode = TDrawMode::Blend;
    picture.MasterAlpha = 255;
    doc.Resolution = PictureResolution(data);
    doc.Canvas = std::move(picture);
    // Must follow the assignment of the new canvas, as the call is given no size of its own.
    doc.CanvasSizeChanged();
}

TFlatImageScope PrepareToWrite(TDocument& doc, TSaveAsType type)
{
    if (type != TSaveAsType::Project)
        doc.BuildFlatImage();
    // A project gets a scope too, so callers handle every type alike.
    return TFlatImageScope(doc);
}

void WriteDocumentAs(const std::string& path, const TDocument& doc, TSaveAsType type, int jpegQuality,
                     TGifDepth gifDepth)
{
    switch (type) {
    case TSaveAsType::Project: WriteProject(path, doc); break;
    // Pictures say they are sRGB and carry the document's resolution.
    case TSaveAsType::Bmp: SaveBmp32(path, doc.FlatImage, ExportMeta(doc.Resolution)); break;
    case TSaveAsType::Jpeg: SaveJpeg(path, doc.FlatImage, jpegQuality, ExportMeta(doc.Resolution)); break;
    // GIF takes its depth instead of a quality, and unlike the other picture types it is passed no
    // export metadata.
    case TSaveAsType::Gif: SaveGif(path, doc.FlatImage, gifDepth); break;
    case TSaveAsType::Png: SavePng24(path, doc.FlatImage, ExportMeta(doc.Resolution)); break;
    case TSaveAsType::Tiff: SaveTiff24(path, doc.FlatImage, ExportMeta(doc.Resolution)); break;
    // The quality is the JPEG dialog's; both say sRGB (WebP and AVIF have no resolution field).
    case TSaveAsType::Webp: SaveWebp(path, doc.FlatImage, jpegQuality, ExportMeta(doc.Resolution)); break;
    case TSaveAsType::Avif: SaveAvif(path, doc.FlatImage, jpegQuality, ExportMeta(doc.Resolution)); break;
    }
}

int CountColors(const TBitmap32& bmp)
{
    // A bit per 24-bit colour: 2 MiB, and one pass over the pixels.
    std::vector<uint64_t> seen((1u << 24) / 64, 0);
    int count = 0;
    for (TColor32 p : bmp.Pixels()) {
        // Masks off alpha, so pixels that differ only in opacity count as one colour.
        const uint32_t c = p & 0xFFFFFF;
        // The upper 18 bits choose the word and the lower 6 the bit: colour 65 is bit 1 of word 1.
        uint64_t& word = seen[c >> 6];
        const uint64_t bit = uint64_t(1) << (c & 63);
        if (!(word & bit)) {
            word |= bit;
            ++count;
        }
    }
    return count;
}

int TJpegQuality::Set(int v)
{
    m_value = std::clamp(v, 1, 100);
    return m_value;
}

int TJpegQuality::SetText(const std::string& text)
{
    // Six digits at most keep std::stoi within int, so it cannot throw: "999999" becomes 100 and
    // "0" becomes 1. A sign or a space is not a digit, so "-5" keeps the old value.
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return m_value;
    return Set(std::stoi(text));
}

TGifDepth GifAutoDepth(const TBitmap32& bmp)
{
    const int n = CountColors(bmp);
    // The limits are the palette sizes 2, 16 and 256, so 17 colours already need 8 bits.
    return n <= 2 ? TGifDepth::Bits1 : n <= 16 ? TGifDepth::Bits4 : n <= 256 ? TGifDepth::Bits8 : TGifDepth::Bits24;
}

const std::vector<TPictureType>& FurtherPictureTypes()
{
    static const std::vector<TPictureType> types = {{"TIFF Image", {"tif", "tiff"}},
                                                    {"WebP Image", {"webp"}},
                                                    {"HEIF Image", {"heic", "heif"}},
                                                    {"AVIF Image", {"avif"}}};
    return types;
}

const std::vector<std::string>& PhotoExtensions()
{
    // Built once, on the first call, from the five basic extensions plus FurtherPictureTypes, so a
    // type added there appears here as well.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> e = {".bmp", ".jpg", ".jpeg", ".gif", ".png"};
        for (const TPictureType& t : FurtherPictureTypes())
            for (const std::string& x : t.Extensions)
                e.push_back("." + x);
        return e;
    }();
    return extensions;
}

std::optional<TSaveAsType> SaveAsTypeOf(const std::string& path)
{
    // Searching for the slash too keeps a dot in a folder name from counting: "a.b/c" stops at the
    // slash and gives no type.
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return std::nullopt;
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, TSaveAsType> types[] = {
        {".tsa", TSaveAsType::Project}, {".bmp", TSaveAsType::Bmp},   {".jpg", TSaveAsType::Jpeg},
        {".jpeg", TSaveAsType::Jpeg},   {".gif", TSaveAsType::Gif},   {".png", TSaveAsType::Png},
        {".tif", TSaveAsType::Tiff},    {".tiff", TSaveAsType::Tiff}, {".webp", TSaveAsType::Webp},
        {".avif", TSaveAsType::Avif}};
    for (const auto& [e, t] : types)
        if (ext == e)
            return t;
    return std::nullopt;
}

} // namespace tessaria
