#include "files/Pdf.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/LazyLibrary.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

TESSARIA_LAZY_LIBRARY(cairo);

namespace tessaria {

namespace {

constexpr double kPointsPerInch = 72, kMmPerInch = 25.4;

// Paper sizes in millimetres, portrait.
void PaperMm(TPdfPaper paper, double& w, double& h)
{
    switch (paper) {
    case TPdfPaper::A4: w = 210, h = 297; break;
    case TPdfPaper::Letter: w = 215.9, h = 279.4; break;
    case TPdfPaper::A3: w = 297, h = 420; break;
    case TPdfPaper::Collage: w = h = 0; break;
    }
}

// Where cairo's bytes go, and why the file could not take them (cairo itself only knows that
// a write failed).
struct TPdfSink {
    AtomicFileWriter& Writer;
    std::string Problem;
};

cairo_status_t ToWriter(void* closure, const unsigned char* data, unsigned int length)
{
    auto* sink = static_cast<TPdfSink*>(closure);
    try {
        sink->Writer.Write(std::span<const uint8_t>(data, length));
        return CAIRO_STATUS_SUCCESS;
    } catch (const std::exception& e) {
        if (sink->Problem.empty())
            sink->Problem = e.what();
        return CAIRO_STATUS_WRITE_ERROR;
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

struct TSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TContextDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

} // namespace

void PdfPageSize(int width, int height, const TPdfSettings& s, double& pageWidth, double& pageHeight)
{
    const double dpi = std::max(1, s.Dpi);
    if (s.Paper == TPdfPaper::Collage) {
        pageWidth = width * kPointsPerInch / dpi;
        pageHeight = height * kPointsPerInch / dpi;
        return;
    }
    double w = 0, h = 0;
    PaperMm(s.Paper, w, h);
    if (width > height)
        std::swap(w, h);
    pageWidth = w * kPointsPerInch / kMmPerInch;
    pageHeight = h * kPointsPerInch / kMmPerInch;
}

TPdfPlacement PdfPicturePlacement(int width, int height, const TPdfSettings& s)
{
    TPdfPlacement at;
    at.Width = width * kPointsPerInch / std::max(1, s.Dpi);
    at.Height = height * kPointsPerInch / std::max(1, s.Dpi);
    if (s.Paper == TPdfPaper::Collage || width <= 0 || height <= 0)
        return at;
    double pageW = 0, pageH = 0;
    PdfPageSize(width, height, s, pageW, pageH);
    const double margin = std::max(0.0, s.MarginMm) * kPointsPerInch / kMmPerInch;
    const double roomW = std::max(1.0, pageW - 2 * margin), roomH = std::max(1.0, pageH - 2 * margin);
    const double k = std::min(roomW / at.Width, roomH / at.Height);
    at.Width *= k;
    at.Height *= k;
    at.X = (pageW - at.Width) / 2;
    at.Y = (pageH - at.Height) / 2;
    return at;
}

namespace {

// Acrobat takes pages of at most 14400 points (200 inches) a side.
void CheckPageSize(double pageW, double pageH, const TPdfSettings& s)
{
    if (pageW > 14400 || pageH > 14400)
        throw Error("Cannot write the PDF: at " + std::to_string(s.Dpi) + " dpi the page would be wider than 200 inches.");
}

// Draws one picture as the current page of `pdf` (sized for it first).
void DrawPage(cairo_surface_t* pdf, const TBitmap32& picture, const TPdfSettings& s)
{
    if (picture.Empty())
        throw Error("Cannot write the PDF: the picture is empty.");
    const int w = picture.Width(), h = picture.Height();
    double pageW = 0, pageH = 0;
    PdfPageSize(w, h, s, pageW, pageH);
    CheckPageSize(pageW, pageH, s);
    const TPdfPlacement at = PdfPicturePlacement(w, h, s);
    const double drawW = at.Width, drawH = at.Height, x = at.X, y = at.Y;
    cairo_pdf_surface_set_size(pdf, pageW, pageH);
    // The picture as cairo sees it. Lossless: TColor32's layout is cairo's RGB24 (the top byte
    // unused), so cairo reads the bitmap's own rows, which it never writes to; it keeps a copy of
    // its own once this surface is gone (the pictures are written out after the page). JPEG: the
    // encoded bytes go into the file as they are (DCT) and the pixels are never read, so cairo is
    // given a stand-in of one pixel that carries them, drawn over the picture's whole place (the
    // file's image takes its size from the JPEG itself), and there is nothing to copy.
    const bool standIn = !s.Lossless;
    static const TColor32 kStandInPixel = 0;
    std::unique_ptr<cairo_surface_t, TSurfaceDestroy> image(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<TColor32*>(standIn ? &kStandInPixel : picture.Bits())),
        CAIRO_FORMAT_RGB24, standIn ? 1 : w, standIn ? 1 : h, standIn ? 4 : w * 4));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("Cannot write the PDF: there is not enough memory.");
    // cairo keeps the JPEG's bytes (and frees them) with the surface.
    if (!s.Lossless) {
        auto* jpeg = new std::vector<uint8_t>(EncodeJpeg(picture, 95, ExportMeta(s.Dpi)));
        const cairo_status_t set = cairo_surface_set_mime_data(
            image.get(), CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(),
            [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); }, jpeg);
        if (set != CAIRO_STATUS_SUCCESS) {
            delete jpeg;
            throw Error("Cannot write the PDF: there is not enough memory.");
        }
    }
    std::unique_ptr<cairo_t, TContextDestroy> cr(cairo_create(pdf));
    cairo_translate(cr.get(), x, y);
    cairo_scale(cr.get(), drawW / (standIn ? 1 : w), drawH / (standIn ? 1 : h));
    cairo_set_source_surface(cr.get(), image.get(), 0, 0);
    // Sampled as it is: the viewer or printer scales the picture, not cairo.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_FAST);
    cairo_paint(cr.get());
    cairo_show_page(cr.get());
    cr.reset();
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS)
        throw Error(std::string("Cannot write the PDF: ") + cairo_status_to_string(cairo_surface_status(pdf)) + ".");
}

// Writes a PDF whose pages `drawPage(pdf, i)` draws, i from 0 to count - 1.
void WritePages(const std::string& path, int count, const std::function<void(cairo_surface_t*, int)>& drawPage)
{
    TESSARIA_REQUIRE_LIBRARY(cairo, "PDF (cairo)");
    if (count < 1)
        throw Error("Cannot write the PDF: it has no page.");
    AtomicFileWriter writer(path);
    TPdfSink sink{writer, {}};
    {
        std::unique_ptr<cairo_surface_t, TSurfaceDestroy> pdf(cairo_pdf_surface_create_for_stream(ToWriter, &sink, 72, 72));
        cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, "Tessaria");
        // A failed write is told as the file said it (which file, and why), not as cairo's
        // "error while writing to output stream".
        const auto fail = [&](const std::string& cairoSays) {
            throw Error(!sink.Problem.empty() ? sink.Problem : "Cannot write the PDF " + path + ": " + cairoSays + ".");
        };
        for (int i = 0; i < count; ++i) {
            try {
                drawPage(pdf.get(), i);
            } catch (const Error& e) {
                if (!sink.Problem.empty())
                    fail(e.what());
                throw;
            }
        }
        cairo_surface_finish(pdf.get());
        const cairo_status_t status = cairo_surface_status(pdf.get());
        if (status != CAIRO_STATUS_SUCCESS || !sink.Problem.empty())
            fail(cairo_status_to_string(status));
    }
    writer.Commit();
}

} // namespace

void WritePdfPages(const std::string& path, int count, const std::function<TBitmap32(int)>& page, const TPdfSettings& s)
{
    WritePages(path, count, [&](cairo_surface_t* pdf, int i) { DrawPage(pdf, page(i), s); });
}

void WritePdf(const std::string& path, const TBitmap32& picture, const TPdfSettings& s)
{
    if (picture.Empty())
        throw Error("Cannot write the PDF: the picture is empty.");
    // Checked before the file is begun, so that a refused page leaves an earlier file alone.
    double pageW = 0, pageH = 0;
    PdfPageSize(picture.Width(), picture.Height(), s, pageW, pageH);
    CheckPageSize(pageW, pageH, s);
    WritePages(path, 1, [&](cairo_surface_t* pdf, int) { DrawPage(pdf, picture, s); });
}

} // namespace tessaria
