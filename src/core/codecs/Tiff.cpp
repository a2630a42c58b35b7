// TIFF reading (any layout libtiff can turn into RGBA) and 24-bit writing, in memory.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "common/AtomicFile.h"
#include "common/LazyLibrary.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>

TESSARIA_LAZY_LIBRARY(tiff);

namespace tessaria {

using namespace codec;

namespace {

struct MemoryStream {
    std::vector<uint8_t> owned;          // writing
    const uint8_t* data = nullptr;       // reading
    size_t size = 0;
    size_t pos = 0;
    bool writable = false;

    const uint8_t* Bytes() const { return writable ? owned.data() : data; }
};

tsize_t StreamRead(thandle_t h, tdata_t buf, tsize_t len)
{
    auto* s = static_cast<MemoryStream*>(h);
    if (len <= 0 || s->pos >= s->size)
        return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(len), s->size - s->pos);
    std::memcpy(buf, s->Bytes() + s->pos, n);
    s->pos += n;
    return static_cast<tsize_t>(n);
}

tsize_t StreamWrite(thandle_t h, tdata_t buf, tsize_t len)
{
    auto* s = static_cast<MemoryStream*>(h);
    if (!s->writable || len < 0)
        return -1;
    const size_t end = s->pos + static_cast<size_t>(len);
    if (end > s->owned.size())
        s->owned.resize(end);
    std::memcpy(s->owned.data() + s->pos, buf, static_cast<size_t>(len));
    s->pos = end;
    s->size = std::max(s->size, end);
    return len;
}

toff_t StreamSeek(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<MemoryStream*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(s->pos) : whence == SEEK_END ? int64_t(s->size) : 0;
    const int64_t target = base + static_cast<int64_t>(off);
    if (target < 0)
        return static_cast<toff_t>(-1);
    if (!s->writable && static_cast<size_t>(target) > s->size)
        return static_cast<toff_t>(-1);
    s->pos = static_cast<size_t>(target);
    return static_cast<toff_t>(target);
}

int StreamClose(thandle_t) { return 0; }
toff_t StreamSize(thandle_t h) { return static_cast<toff_t>(static_cast<MemoryStream*>(h)->size); }
int StreamMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void StreamUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff reports through global handlers; they are silenced so that nothing is printed, and
// failures are told by the return values.
void Quiet(const char*, const char*, va_list) {}

struct Silence {
    TIFFErrorHandler oldError = TIFFSetErrorHandler(Quiet);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(Quiet);
    ~Silence()
    {
        TIFFSetErrorHandler(oldError);
        TIFFSetWarningHandler(oldWarning);
    }
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// How many bytes of decoded data one stored byte can give at most, by compression: PackBits
// repeats a byte 128 times for two, LZW codes of 9 bits or more stand for at most 4096 bytes,
// deflate's limit is 1032 to 1, a JPEG block of 64 samples takes at least a bit; fax coding can
// give a whole white row for a bit or two. Unknown schemes get a generous bound.
uint64_t MaxExpansion(uint16_t compression, uint32_t width)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096 * 8 / 9 + 1;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 64 * 4 * 8;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return std::max<uint64_t>(64, width);
    default: return 1 << 16;
    }
}

// The bytes of the strips (or tiles) that really lie in the file.
uint64_t StoredBytes(TIFF* tif, uint64_t fileSize)
{
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return fileSize; // left to the decoder
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (offsets[i] < fileSize)
            total += std::min(counts[i], fileSize - offsets[i]);
    return total;
}

} // namespace

TBitmap32 DecodeTiff(std::span<const uint8_t> data, const std::string& name)
{
    TESSARIA_REQUIRE_LIBRARY(tiff, "TIFF");
    Silence quiet;
    MemoryStream stream;
    stream.data = data.data();
    stream.size = data.size();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen(name.c_str(), "rm", &stream, StreamRead, StreamWrite,
                                                         StreamSeek, StreamClose, StreamSize, StreamMap, StreamUnmap));
    if (!tif)
        Fail(name, "it is not a readable TIFF file");
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    CheckSize(name, w, h);
    char emsg[1024] = {0};
    if (!TIFFRGBAImageOK(tif.get(), emsg))
        Fail(name, std::string("the TIFF layout is not supported (") + emsg + ")");
    // The stored strips or tiles that lie in the file bound what they can decode to: refuse
    // before allocating when they cannot hold the picture the header claims.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const uint64_t stored = StoredBytes(tif.get(), data.size());
    const uint64_t need = TIFFIsTiled(tif.get()) ? static_cast<uint64_t>(TIFFTileSize64(tif.get())) * TIFFNumberOfTiles(tif.get())
                                                 : static_cast<uint64_t>(TIFFScanlineSize64(tif.get())) * h;
    if (need / MaxExpansion(compression, w) > stored)
        Fail(name, "the file holds less pixel data than its header claims");
    TBitmap32 out(static_cast<int>(w), static_cast<int>(h));
    uint32_t iccSize = 0;
    const void* icc = nullptr;
    uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    const bool hasProfile = TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0;
    // CMYK with its profile, as a JPEG's: 8-bit inks, one plane, in rows from the top. (Other CMYK
    // layouts take libtiff's plain subtraction of the inks.)
    if (photometric == PHOTOMETRIC_SEPARATED && hasProfile && !TIFFIsTiled(tif.get())) {
        uint16_t spp = 1, bits = 1, planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK, orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkset);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
        const TCmykToSrgb inks(std::span(static_cast<const uint8_t*>(icc), iccSize), false);
        if (inks.Managed() && spp == 4 && bits == 8 && planar == PLANARCONFIG_CONTIG && inkset == INKSET_CMYK &&
            orientation == ORIENTATION_TOPLEFT && TIFFScanlineSize64(tif.get()) == int64_t(w) * 4) {
            std::vector<uint8_t> row(size_t(w) * 4);
            for (uint32_t y = 0; y < h; ++y) {
                if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0)
                    Fail(name, "the TIFF picture data is damaged or truncated");
                inks.Convert(row.data(), out.Row(int(y)), int(w));
            }
            return out;
        }
    }
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, reinterpret_cast<uint32_t*>(out.Bits()), ORIENTATION_TOPLEFT, 1))
        Fail(name, "the TIFF picture data is damaged or truncated");
    // libtiff packs A B G R from the top byte down; TColor32 wants A R G B.
    for (TColor32& p : out.Pixels())
        p = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
    // An embedded profile of an RGB or grey picture: its pixels to sRGB. (CMYK it could not take
    // above has been turned into RGB by libtiff's plain subtraction of the inks.)
    if (photometric != PHOTOMETRIC_SEPARATED && hasProfile)
        ConvertToSrgb(out, std::span(static_cast<const uint8_t*>(icc), iccSize),
                      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ? TPixelModel::Grey
                                                                                                      : TPixelModel::Rgb);
    return out;
}

int codec::TiffDpi(std::span<const uint8_t> data)
{
    TESSARIA_REQUIRE_LIBRARY(tiff, "TIFF");
    Silence quiet;
    MemoryStream stream;
    stream.data = data.data();
    stream.size = data.size();
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("resolution", "rm", &stream, StreamRead, StreamWrite, StreamSeek,
                                                         StreamClose, StreamSize, StreamMap, StreamUnmap));
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) || !(x > 0 && x < 1e6f))
        return 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER)
        return int(std::lround(x * 2.54));
    return unit == RESUNIT_INCH ? int(std::lround(x)) : 0;
}

namespace {

// A file being written, for libtiff: its writes go straight to the descriptor (libtiff seeks
// back to fill in the header), and the first failure's cause is kept for the message.
struct FileStream {
    int fd = -1;
    int error = 0;
};

tsize_t FileRead(thandle_t, tdata_t, tsize_t) { return -1; }
tsize_t FileWrite(thandle_t h, tdata_t buf, tsize_t len)
{
    auto* f = static_cast<FileStream*>(h);
    const auto* p = static_cast<const uint8_t*>(buf);
    tsize_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(f->fd, p + done, size_t(len - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f->error = n < 0 ? errno : ENOSPC;
            return done;
        }
        done += n;
    }
    return done;
}
toff_t FileSeek(thandle_t h, toff_t off, int whence)
{
    const off_t at = lseek(static_cast<FileStream*>(h)->fd, off_t(off), whence);
    return at < 0 ? toff_t(-1) : toff_t(at);
}
toff_t FileSize(thandle_t h)
{
    struct stat st {};
    return fstat(static_cast<FileStream*>(h)->fd, &st) == 0 ? toff_t(st.st_size) : 0;
}

// The picture as 8-bit RGB, LZW with the horizontal predictor, into an open TIFF.
void WriteTiff24(TIFF* tif, const TBitmap32& bmp, const TPictureMeta& meta)
{
    const auto w = static_cast<uint32_t>(bmp.Width()), h = static_cast<uint32_t>(bmp.Height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (meta.Dpi > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(meta.Dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(meta.Dpi));
    }
    if (!meta.Icc.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(meta.Icc.size()), meta.Icc.data());
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (uint32_t y = 0; y < h; ++y) {
        const TColor32* s = bmp.Row(static_cast<int>(y));
        for (uint32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(s[x] >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(s[x] >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(s[x]);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            FailWrite("TIFF", "the encoder failed");
    }
    if (!TIFFWriteDirectory(tif))
        FailWrite("TIFF", "the encoder failed");
}

} // namespace

std::vector<uint8_t> EncodeTiff24(const TBitmap32& bmp, const TPictureMeta& meta)
{
    TESSARIA_REQUIRE_LIBRARY(tiff, "TIFF");
    if (bmp.Empty())
        FailWrite("TIFF", "the picture is empty");
    Silence quiet;
    MemoryStream stream;
    stream.writable = true;
    TIFF* tif = TIFFClientOpen("export", "w", &stream, StreamRead, StreamWrite, StreamSeek, StreamClose, StreamSize,
                               StreamMap, StreamUnmap);
    if (!tif)
        FailWrite("TIFF", "the encoder could not start");
    std::unique_ptr<TIFF, TiffCloser> guard(tif);
    WriteTiff24(tif, bmp, meta);
    guard.reset();
    stream.owned.resize(stream.size);
    return std::move(stream.owned);
}

// Written straight into the file, a strip at a time: no copy of the whole encoded picture.
void SaveTiff24(const std::string& path, const TBitmap32& bmp, const TPictureMeta& meta)
{
    TESSARIA_REQUIRE_LIBRARY(tiff, "TIFF");
    if (bmp.Empty())
        FailWrite("TIFF", "the picture is empty");
    AtomicFileWriter writer(path);
    Silence quiet;
    FileStream stream;
    stream.fd = writer.Descriptor();
    const auto failed = [&] {
        if (stream.error != 0)
            throw Error("Cannot write the file " + path + ": " + std::strerror(stream.error));
    };
    {
        TIFF* tif = TIFFClientOpen("export", "w", &stream, FileRead, FileWrite, FileSeek, StreamClose, FileSize,
                                   StreamMap, StreamUnmap);
        if (!tif)
            FailWrite("TIFF", "the encoder could not start");
        std::unique_ptr<TIFF, TiffCloser> guard(tif);
        try {
            WriteTiff24(tif, bmp, meta);
        } catch (const Error&) {
            failed();
            throw;
        }
    }
    failed();
    writer.Commit();
}

} // namespace tessaria
