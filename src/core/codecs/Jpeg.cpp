// JPEG reading (EXIF orientation applied, optional DCT down-scaling) and writing at a
// quality of 1 to 100, through libjpeg-turbo; EXIF is read with libexif.
#include "codecs/CodecUtil.h"
#include "codecs/Colour.h"
#include "common/AtomicFile.h"
#include "common/LazyLibrary.h"
#include "common/Pages.h"
#include "common/Parallel.h"
#include "raster/Orient.h"
#include "raster/Rounding.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libexif/exif-data.h>
// jerror.h after jpeglib.h: its message numbers follow the library version jpeglib.h gives.
#include <jerror.h>

TESSARIA_LAZY_LIBRARY(jpeg);

namespace tessaria {

using namespace codec;

namespace {

// More scans than any encoder writes (a progressive file has about ten): each scan can make
// the decoder walk every block again, so a small file of many scans costs minutes.
constexpr int kMaxJpegScans = 100;

struct ErrorManager {
    jpeg_error_mgr pub;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// A warning means damaged or missing data; decoding on would only make up pixels (and, for a
// truncated file of a large picture, spend a minute doing so), so the first one ends the
// decode. Two are exceptions: extra bytes between markers (some cameras write them, and
// skipping them costs nothing) and a damaged colour profile (chunks missing, repeated or
// misnumbered), whose picture is read as sRGB, as other readers do.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA && cinfo->err->msg_code != JWRN_BOGUS_ICC)
        OnError(cinfo);
}

void OnProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "it has more than %d scans", kMaxJpegScans);
        longjmp(err->jump, 1);
    }
}

// Start-of-scan markers in the file; entropy-coded data never holds one (a 0xFF there is
// followed by a zero byte or a restart marker), so this counts the scans without decoding.
int CountScans(std::span<const uint8_t> data)
{
    int n = 0;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xDA)
            ++n;
    return n;
}

struct Decoded {
    int width = 0, height = 0;
    int orientation = 1;
};

// All libjpeg work in one frame without destructible objects after setjmp. Fills `out`
// (sized by the callback `size`) and returns an empty string, or the error text.
template <typename SizeFn>
std::string DecodeInto(std::span<const uint8_t> data, int scaleDenom, SizeFn size, TBitmap32& out,
                       std::vector<uint8_t>& exif, std::vector<uint8_t>& icc, std::vector<uint8_t>& cmykRow,
                       std::unique_ptr<TCmykToSrgb>& inks, const std::function<void(int)>& rowsDone,
                       TPixelModel* model = nullptr)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.progress.progress_monitor = OnProgress;
    cinfo.progress = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return err.message;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &err.progress;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF); // an ICC profile, in pieces
    jpeg_read_header(&cinfo, TRUE);
    {
        JOCTET* profile = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&cinfo, &profile, &length) && profile) {
            icc.assign(profile, profile + length);
            free(profile);
        }
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            exif.assign(m->data, m->data + m->data_length);
            break;
        }
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // A profile that is not of the pixels' colour space does not describe them: read as sRGB.
    const TPixelModel pixels = cinfo.jpeg_color_space == JCS_GRAYSCALE ? TPixelModel::Grey : TPixelModel::Rgb;
    if (model)
        *model = pixels;
    if (!cmyk && !icc.empty() && !ProfileFitsPixels(icc, pixels))
        icc.clear();
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scaleDenom);
    cinfo.dct_method = JDCT_ISLOW;
    if (!size(static_cast<int64_t>(cinfo.image_width), static_cast<int64_t>(cinfo.image_height))) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    if (CountScans(data) > kMaxJpegScans) {
        jpeg_destroy_decompress(&cinfo);
        return "it has more than " + std::to_string(kMaxJpegScans) + " scans";
    }
    // Huffman coding spends at least one bit on every block of a component, so a file too short
    // for its blocks is truncated: refuse it before the decoder allocates for the whole picture.
    if (!cinfo.arith_code && cinfo.num_components > 0) {
        uint64_t blocks = ~uint64_t(0);
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks = std::min<uint64_t>(blocks, uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks);
        if (data.size() * 8 < blocks) {
            jpeg_destroy_decompress(&cinfo);
            return "the file is truncated";
        }
    }
    jpeg_start_decompress(&cinfo);
    out.SetSizeUninitialized(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    // A large picture's new pages are made on the other core while the rows are decoded.
    const TPagesAhead pagesAhead(out.Row(0), size_t(out.Width()) * size_t(out.Height()) * sizeof(TColor32));
    // CMYK goes through the file's profile (or the plain subtraction of the inks without one).
    // Adobe writes CMYK inverted, each byte 255 - ink; a file without Adobe's marker does not.
    if (cmyk) {
        cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
        inks = std::make_unique<TCmykToSrgb>(icc, cinfo.saw_Adobe_marker != 0);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (cmyk) {
            JSAMPROW row = cmykRow.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            inks->Convert(row, out.Row(y), static_cast<int>(cinfo.output_width));
        } else {
            // Straight into the bitmap, as many rows per call as the decoder has ready.
            JSAMPROW rows[16];
            const int n = std::min<int>(16, static_cast<int>(cinfo.output_height) - y);
            for (int i = 0; i < n; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(out.Row(y + i));
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
            rowsDone(static_cast<int>(cinfo.output_scanline));
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {};
}

} // namespace

int OrientationFromExif(const std::vector<uint8_t>& exif)
{
    if (exif.empty())
        return 1;
    ExifData* ed = exif_data_new_from_data(exif.data(), static_cast<unsigned>(exif.size()));
    if (!ed)
        return 1;
    int orientation = 1;
    if (ExifEntry* e = exif_data_get_entry(ed, EXIF_TAG_ORIENTATION)) {
        if (e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
            const int v = exif_get_short(e->data, exif_data_get_byte_order(ed));
            if (v >= 1 && v <= 8)
                orientation = v;
        }
    }
    exif_data_unref(ed);
    return orientation;
}

void ApplyExifOrientation(TBitmap32& bmp, int orientation)
{
    switch (orientation) {
    case 2: FlipHorizontal(bmp); break;
    case 3: Rotate180(bmp); break;
    case 4: FlipVertical(bmp); break;
    case 5: RotateClockwise90(bmp); FlipHorizontal(bmp); break; // transpose
    case 6: RotateClockwise90(bmp); break;
    case 7: RotateClockwise90(bmp); FlipVertical(bmp); break; // transverse
    case 8: RotateCounterclockwise90(bmp); break;
    default: break;
    }
}

namespace {

// The EXIF APP1 segment's payload ("Exif\0\0" and the TIFF structure), found by walking the
// markers up to the first scan; empty when there is none.
std::span<const uint8_t> ExifSegment(std::span<const uint8_t> data)
{
    std::span<const uint8_t> exif;
    WalkJpegSegments(data, [&](uint8_t marker, size_t, std::span<const uint8_t> payload) {
        if (marker == 0xE1 && payload.size() > 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0) {
            exif = payload;
            return false;
        }
        return true;
    });
    return exif;
}

} // namespace

int JpegExifOrientation(std::span<const uint8_t> data)
{
    const std::span<const uint8_t> exif = ExifSegment(data);
    return exif.empty() ? 1 : OrientationFromExif(std::vector<uint8_t>(exif.begin(), exif.end()));
}

std::vector<uint8_t> JpegExifThumbnail(std::span<const uint8_t> data)
{
    const std::span<const uint8_t> exif = ExifSegment(data);
    if (exif.empty())
        return {};
    ExifData* ed = exif_data_new_from_data(exif.data(), static_cast<unsigned>(exif.size()));
    if (!ed)
        return {};
    std::vector<uint8_t> thumbnail;
    if (ed->data && ed->size > 4 && ed->data[0] == 0xFF && ed->data[1] == 0xD8)
        thumbnail.assign(ed->data, ed->data + ed->size);
    exif_data_unref(ed);
    return thumbnail;
}

namespace {

// Converts the decoded rows to sRGB on a thread of its own as the decoder hands them over, so
// that the conversion costs little more than the decoding. Started on the first band of a large
// picture whose profile needs converting; Finish waits for the last rows.
class TColourPipeline {
public:
    TColourPipeline(TBitmap32& out, const std::vector<uint8_t>& icc, const TPixelModel& model)
        : m_out(out), m_icc(icc), m_model(model)
    {
    }
    ~TColourPipeline() { Finish(); }

    void RowsDecoded(int rows)
    {
        if (!m_started) {
            m_started = true;
            // The profile is known once the header is read: before the first band.
            if (int64_t(m_out.Width()) * m_out.Height() >= kPipelinePixels && !m_icc.empty()) {
                m_converter = std::make_unique<TSrgbConverter>(m_icc, m_model);
                if (m_converter->Active())
                    m_thread = std::thread([this] { Work(); });
                else
                    m_converter.reset();
            }
        }
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ready = rows;
        }
        m_wake.notify_one();
    }

    // Waits for the conversion; true when it converted the whole picture.
    bool Finish()
    {
        if (!m_thread.joinable())
            return false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
        return m_converted == m_out.Height();
    }

private:
    static constexpr int64_t kPipelinePixels = int64_t(2) << 20;

    void Work()
    {
        for (;;) {
            int upTo = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_done || m_ready > m_converted; });
                if (m_ready <= m_converted && m_done)
                    return;
                upTo = m_ready;
            }
            m_converter->ConvertRows(m_out, m_converted, upTo);
            m_converted = upTo;
        }
    }

    TBitmap32& m_out;
    const std::vector<uint8_t>& m_icc;
    const TPixelModel& m_model; // known once the header is read
    std::unique_ptr<TSrgbConverter> m_converter;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_ready = 0;        // rows decoded (under the mutex)
    int m_converted = 0;    // rows converted (the worker's; read after join)
    bool m_done = false;
    bool m_started = false;
};

} // namespace

TBitmap32 DecodeJpeg(std::span<const uint8_t> data, const std::string& name, int scaleDenom)
{
    TESSARIA_REQUIRE_LIBRARY(jpeg, "JPEG");
    if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8)
        scaleDenom = 1;
    TBitmap32 out;
    std::vector<uint8_t> exif, icc, cmykRow;
    std::unique_ptr<TCmykToSrgb> inks; // made for a CMYK picture
    std::string sizeProblem;
    int64_t badW = 0, badH = 0;
    auto sizeOk = [&](int64_t w, int64_t h) {
        if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
            badW = w;
            badH = h;
            sizeProblem = "size";
            return false;
        }
        return true;
    };
    // A large picture with a profile is brought to sRGB on a second thread, band by band, while
    // later rows are still being decoded; a small one after decoding.
    TPixelModel model = TPixelModel::Rgb;
    TColourPipeline colour(out, icc, model);
    const std::function<void(int)> rowsDone = [&](int rows) { colour.RowsDecoded(rows); };
    const std::string error = DecodeInto(data, scaleDenom, sizeOk, out, exif, icc, cmykRow, inks, rowsDone, &model);
    const bool converted = colour.Finish();
    if (!sizeProblem.empty())
        CheckSize(name, badW, badH);
    if (!error.empty())
        Fail(name, "the JPEG data is damaged (" + error + ")");
    if (!inks && !converted)
        ConvertToSrgb(out, icc, model); // nothing for no profile or sRGB

    ApplyExifOrientation(out, OrientationFromExif(exif));
    return out;
}

namespace {

// Where the compressed bytes go: 64 KiB at a time to a sink (a file written as it is made, or
// memory), so no growing buffer is copied over and over.
using TJpegSink = TByteSink;
struct TFileDestination {
    jpeg_destination_mgr pub;
    const TJpegSink* sink = nullptr;
    ErrorManager* err = nullptr;
    std::vector<JOCTET> buffer;
};

// Writes the first n bytes of the buffer; on failure the error manager gets the message.
bool FlushDestination(TFileDestination* d, size_t n)
{
    bool ok = true;
    try {
        (*d->sink)(std::span<const uint8_t>(d->buffer.data(), n));
    } catch (const std::exception& e) {
        std::snprintf(d->err->message, sizeof d->err->message, "%s", e.what());
        ok = false;
    }
    return ok;
}

void InitFileDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TFileDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
}

boolean EmptyFileDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TFileDestination*>(cinfo->dest);
    if (!FlushDestination(d, d->buffer.size()))
        longjmp(d->err->jump, 2); // nothing of C++ is alive in this frame any more
    InitFileDestination(cinfo);
    return TRUE;
}

void TermFileDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<TFileDestination*>(cinfo->dest);
    if (!FlushDestination(d, d->buffer.size() - d->pub.free_in_buffer))
        longjmp(d->err->jump, 2);
}

// How a picture is encoded: the rows [FirstRow, FirstRow + Rows) of the bitmap (all when Rows is
// 0), with a restart marker after every row of blocks when asked.
struct TJpegRows {
    int FirstRow = 0;
    int Rows = 0;
    bool RestartEachRow = false;
};

// Encodes into `sink`. Returns the error message, empty when done; `writeFailed` tells a failure
// of the sink from one of libjpeg.
std::string EncodeInto(const TBitmap32& bmp, int quality, const TPictureMeta& meta, const TJpegSink& sink, bool* writeFailed,
                       const TJpegRows& range = {})
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.progress.progress_monitor = OnProgress;
    cinfo.progress = nullptr;
    // Set up before setjmp, so nothing of it changes between setjmp and a longjmp.
    TFileDestination file;
    file.sink = &sink;
    file.err = &err;
    file.buffer.resize(size_t(1) << 16);
    file.pub.init_destination = InitFileDestination;
    file.pub.empty_output_buffer = EmptyFileDestination;
    file.pub.term_destination = TermFileDestination;
    if (const int why = setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        *writeFailed = why == 2;
        return err.message;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &file.pub;
    const int firstRow = range.FirstRow, rowCount = range.Rows > 0 ? range.Rows : bmp.Height();
    cinfo.image_width = static_cast<JDIMENSION>(bmp.Width());
    cinfo.image_height = static_cast<JDIMENSION>(rowCount);
    // The bitmap's own rows go in as they are: B, G, R and an ignored fourth byte.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    if (quality >= 90) { // keep full colour resolution where the user asked for quality
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (range.RestartEachRow)
        cinfo.restart_in_rows = 1;
    if (meta.Dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1; // dots per inch
        cinfo.X_density = static_cast<UINT16>(std::min(meta.Dpi, 65535));
        cinfo.Y_density = cinfo.X_density;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!meta.Icc.empty())
        jpeg_write_icc_profile(&cinfo, meta.Icc.data(), static_cast<unsigned int>(meta.Icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[16];
        const unsigned n = std::min(16u, cinfo.image_height - cinfo.next_scanline);
        for (unsigned i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(
                const_cast<TColor32*>(bmp.Row(firstRow + static_cast<int>(cinfo.next_scanline + i))));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return {};
}

// The rows of blocks a picture of this quality is coded in (16 rows with halved chroma, else 8).
int BlockRowHeight(int quality) { return quality >= 90 ? 8 : 16; }

// Where a baseline JPEG's entropy-coded data begins (after its SOS segment) and its SOF0 segment's
// offset; false when the stream is not laid out as our encoder writes it.
bool FindScan(std::span<const uint8_t> j, size_t& sof, size_t& scan)
{
    sof = 0;
    scan = WalkJpegSegments(j, [&](uint8_t marker, size_t at, std::span<const uint8_t>) {
        if (marker == 0xC0)
            sof = at;
        return true;
    });
    return scan != 0 && sof != 0;
}

// Encodes horizontal strips of whole rows of blocks on the worker threads, each a stream of its own
// with a restart marker after every row of blocks, and joins them into one baseline stream: the
// first strip's headers (with the whole height), then each strip's coded rows, the restart markers
// numbered on across the strips. The coefficients, and so the decoded pixels, are those of a
// single encoding; only the restart markers are added. Returns false when it cannot be used (the
// sink has then been given nothing).
//
// `waitRows`, when given, blocks until the bitmap's first n rows are there (the bitmap being decoded
// meanwhile) and returns false when they never will be; the strips then stop with an error.
bool EncodeStrips(const TBitmap32& bmp, int quality, const TPictureMeta& meta, const TJpegSink& sink, int strips,
                  std::string& error, bool* writeFailed, const std::function<bool(int)>& waitRows = {})
{
    const int blockRows = (bmp.Height() + BlockRowHeight(quality) - 1) / BlockRowHeight(quality);
    strips = std::min(strips, blockRows);
    if (strips < 2)
        return false;
    std::vector<std::vector<uint8_t>> streams(static_cast<size_t>(strips));
    std::vector<std::string> errors(static_cast<size_t>(strips));
    ParallelFor(strips, 1, [&](int begin, int end) {
        for (int k = begin; k < end; ++k) {
            const int first = int(int64_t(blockRows) * k / strips) * BlockRowHeight(quality);
            const int last = std::min(bmp.Height(), int(int64_t(blockRows) * (k + 1) / strips) * BlockRowHeight(quality));
            if (waitRows && !waitRows(last)) {
                errors[size_t(k)] = "the picture was not decoded";
                continue;
            }
            std::vector<uint8_t>& out = streams[size_t(k)];
            out.reserve(size_t(bmp.Width()) * size_t(last - first) / 2 + 4096);
            bool failed = false;
            errors[size_t(k)] = EncodeInto(bmp, quality, k == 0 ? meta : TPictureMeta{},
                                           [&](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); },
                                           &failed, TJpegRows{first, last - first, true});
        }
    });
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return true;
        }
    // The first strip up to the end of its coded data, with the whole picture's height.
    size_t sof = 0, scan = 0;
    std::vector<uint8_t>& head = streams[0];
    if (!FindScan(head, sof, scan) || head.size() < scan + 2 || head[head.size() - 2] != 0xFF ||
        head.back() != 0xD9)
        return false;
    std::vector<std::span<const uint8_t>> data;
    for (int k = 1; k < strips; ++k) {
        size_t s0 = 0, s1 = 0;
        const std::vector<uint8_t>& p = streams[size_t(k)];
        if (!FindScan(p, s0, s1) || p.size() < s1 + 2)
            return false;
        data.emplace_back(p.data() + s1, p.size() - s1 - 2); // less EOI
    }
    head[sof + 5] = uint8_t(bmp.Height() >> 8);
    head[sof + 6] = uint8_t(bmp.Height() & 0xFF);
    // Restart markers so far in the first strip: one between each of its rows of blocks.
    int restarts = 0;
    for (size_t i = scan; i + 1 < head.size() - 2; ++i)
        if (head[i] == 0xFF && head[i + 1] >= 0xD0 && head[i + 1] <= 0xD7)
            ++restarts, ++i;
    try {
        sink(std::span<const uint8_t>(head.data(), head.size() - 2));
        std::vector<uint8_t> buffer;
        buffer.reserve(size_t(1) << 16);
        for (std::span<const uint8_t> d : data) {
            buffer.clear();
            buffer.push_back(0xFF);
            buffer.push_back(uint8_t(0xD0 + restarts++ % 8));
            size_t from = 0;
            for (size_t i = 0; i + 1 < d.size(); ++i)
                if (d[i] == 0xFF && d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7) {
                    buffer.insert(buffer.end(), d.begin() + long(from), d.begin() + long(i) + 1);
                    buffer.push_back(uint8_t(0xD0 + restarts++ % 8));
                    from = i + 2;
                    ++i;
                }
            buffer.insert(buffer.end(), d.begin() + long(from), d.end());
            sink(buffer);
        }
        const uint8_t eoi[2] = {0xFF, 0xD9};
        sink(eoi);
    } catch (const std::exception& e) {
        error = e.what();
        *writeFailed = true;
    }
    return true;
}

// Pictures from this size on are encoded in strips on the worker threads.
constexpr int64_t kStripPixels = int64_t(2) << 20;

// How many strips a picture is encoded in: twice the worker threads for a large picture.
int StripCount(int64_t pixels) { return pixels >= kStripPixels && WorkerCount() > 1 ? 2 * WorkerCount() : 1; }

// Encodes with EncodeStrips when the picture is large and there are threads for it.
std::string EncodeAny(const TBitmap32& bmp, int quality, const TPictureMeta& meta, const TJpegSink& sink, bool* writeFailed,
                      int strips)
{
    if (strips < 0)
        strips = StripCount(int64_t(bmp.Width()) * bmp.Height());
    std::string error;
    if (strips > 1 && EncodeStrips(bmp, quality, meta, sink, strips, error, writeFailed))
        return error;
    return EncodeInto(bmp, quality, meta, sink, writeFailed);
}

} // namespace

namespace {
void CheckJpegSize(const TBitmap32& bmp)
{
    if (bmp.Empty())
        FailWrite("JPEG", "the picture is empty");
    if (bmp.Width() > 65500 || bmp.Height() > 65500)
        FailWrite("JPEG", "JPEG pictures are limited to 65500 pixels a side");
}
} // namespace

std::vector<uint8_t> EncodeJpeg(const TBitmap32& bmp, int quality, const TPictureMeta& meta) { return EncodeJpegInStrips(bmp, quality, meta, -1); }

std::vector<uint8_t> EncodeJpegInStrips(const TBitmap32& bmp, int quality, const TPictureMeta& meta, int strips)
{
    TESSARIA_REQUIRE_LIBRARY(jpeg, "JPEG");
    CheckJpegSize(bmp);
    quality = std::clamp(quality, 1, 100);
    std::vector<uint8_t> out;
    // Room for a typical photo's file (pages are only touched as they are written), so the
    // buffer seldom moves while it grows.
    out.reserve(static_cast<size_t>(bmp.Width()) * static_cast<size_t>(bmp.Height()) / (quality >= 90 ? 1 : 6) + 4096);
    bool writeFailed = false;
    const std::string error = EncodeAny(
        bmp, quality, meta, [&](std::span<const uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); },
        &writeFailed, strips);
    if (!error.empty())
        FailWrite("JPEG", error);
    return out;
}

namespace {
// Whether a JPEG decodes to its pixels as they stand: no EXIF turn, no colour profile, no CMYK.
// Also gives its size.
bool DecodesAsItStands(std::span<const uint8_t> d, int& w, int& h)
{
    if (JpegExifOrientation(d) > 1)
        return false;
    bool plain = true;
    const size_t scan = WalkJpegSegments(d, [&](uint8_t marker, size_t, std::span<const uint8_t> payload) {
        if (marker == 0xE2 && payload.size() >= 12 && std::memcmp(payload.data(), "ICC_PROFILE", 12) == 0)
            plain = false;
        if (IsJpegFrameMarker(marker)) {
            if (payload.size() < 6)
                plain = false;
            else {
                h = int(payload[1]) << 8 | payload[2];
                w = int(payload[3]) << 8 | payload[4];
                plain = plain && (payload[5] == 1 || payload[5] == 3);
            }
        }
        return plain;
    });
    return scan != 0 && w > 0 && h > 0;
}
} // namespace

bool TranscodeJpeg(std::span<const uint8_t> data, const std::string& name, const std::string& path, int quality,
                   const TPictureMeta& meta)
{
    TESSARIA_REQUIRE_LIBRARY(jpeg, "JPEG");
    int w = 0, h = 0;
    if (!DecodesAsItStands(data, w, h) || w > kMaxPictureSide || h > kMaxPictureSide ||
        int64_t(w) * h > kMaxPicturePixels || w > 65500 || h > 65500)
        return false;
    const int strips = StripCount(int64_t(w) * h);
    if (strips < 2)
        return false;
    quality = std::clamp(quality, 1, 100);
    AtomicFileWriter writer(path);
    TBitmap32 picture;
    std::mutex lock;
    std::condition_variable more;
    int rows = 0;
    bool over = false;
    auto waitRows = [&](int need) {
        std::unique_lock<std::mutex> hold(lock);
        more.wait(hold, [&] { return rows >= need || over; });
        return rows >= need;
    };
    std::string encodeError;
    bool writeFailed = false, encoded = true;
    // The encoder starts once the picture has its size, and takes each strip when its rows are in.
    std::thread encoder([&] {
        if (!waitRows(1)) {
            encodeError = "the picture was not decoded";
            return;
        }
        encoded = EncodeStrips(picture, quality, meta, [&](std::span<const uint8_t> b) { writer.Write(b); }, strips,
                               encodeError, &writeFailed, waitRows);
    });
    std::vector<uint8_t> exif, icc, cmykRow;
    std::unique_ptr<TCmykToSrgb> inks;
    std::string decodeError;
    try {
        decodeError = DecodeInto(
            data, 1, [&](int64_t dw, int64_t dh) { return dw == w && dh == h; }, picture, exif, icc, cmykRow, inks,
            [&](int done) {
                const std::lock_guard<std::mutex> hold(lock);
                rows = done;
                more.notify_all();
            });
        if (decodeError.empty() && (picture.Width() != w || picture.Height() != h))
            decodeError = "its size is not the one its header gives";
    } catch (...) {
        decodeError = "the decoder failed";
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        over = true;
        more.notify_all();
    }
    encoder.join();
    if (!decodeError.empty())
        Fail(name, "the JPEG data is damaged (" + decodeError + ")");
    if (!encoded)
        throw Error("The picture could not be encoded in strips.", TErrorSide::Writing);
    if (writeFailed)
        throw Error(encodeError, TErrorSide::Writing);
    if (!encodeError.empty())
        FailWrite("JPEG", encodeError);
    writer.Commit();
    return true;
}

void SaveJpeg(const std::string& path, const TBitmap32& bmp, int quality, const TPictureMeta& meta)
{
    // Written to the file as it is compressed: no copy of the whole file in memory.
    CheckJpegSize(bmp);
    AtomicFileWriter writer(path);
    bool writeFailed = false;
    const std::string error = EncodeAny(
        bmp, std::clamp(quality, 1, 100), meta, [&](std::span<const uint8_t> bytes) { writer.Write(bytes); }, &writeFailed,
        -1);
    if (writeFailed)
        throw Error(error, TErrorSide::Writing);
    if (!error.empty())
        FailWrite("JPEG", error);
    writer.Commit();
}

} // namespace tessaria
