#include "files/Pdf.h"

#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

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

cairo_status_t ToWriter(void* closure, const unsigned char* data, unsigned int length)
{
    try {
        static_cast<AtomicFileWriter*>(closure)->Write(std::span<const uint8_t>(data, length));
        return CAIRO_STATUS_SUCCESS;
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

void WritePdf(const std::string& path, const TBitmap32& picture, const TPdfSettings& s)
{
    if (picture.Empty())
        throw Error("Cannot write the PDF: the picture is empty.");
    const int w = picture.Width(), h = picture.Height();
    double pageW = 0, pageH = 0;
    PdfPageSize(w, h, s, pageW, pageH);
    // cairo takes pages of at most 14400 points (200 inches) a side in some viewers; PDF itself
    // allows that much, so a larger page is refused with the reason.
    if (pageW > 14400 || pageH > 14400)
        throw Error("Cannot write the PDF: at " + std::to_string(s.Dpi) + " dpi the page would be wider than 200 inches.");
    // The picture's placement: its physical size on its own page; on paper, that size shrunk (never
    // grown) to fit within the margins, centred.
    double drawW = w * kPointsPerInch / std::max(1, s.Dpi), drawH = h * kPointsPerInch / std::max(1, s.Dpi);
    double x = 0, y = 0;
    if (s.Paper != TPdfPaper::Collage) {
        const double margin = std::max(0.0, s.MarginMm) * kPointsPerInch / kMmPerInch;
        const double roomW = std::max(1.0, pageW - 2 * margin), roomH = std::max(1.0, pageH - 2 * margin);
        const double k = std::min({1.0, roomW / drawW, roomH / drawH});
        drawW *= k;
        drawH *= k;
        x = (pageW - drawW) / 2;
        y = (pageH - drawH) / 2;
    }

    // The picture as cairo sees it: TColor32's layout is cairo's RGB24 (the top byte unused).
    std::unique_ptr<cairo_surface_t, TSurfaceDestroy> image(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<TColor32*>(picture.Bits())), CAIRO_FORMAT_RGB24, w, h, w * 4));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw Error("Cannot write the PDF: there is not enough memory.");
    // JPEG: the encoded bytes go into the file as they are (DCT), instead of the raw pixels.
    auto jpeg = std::make_unique<std::vector<uint8_t>>();
    if (!s.Lossless) {
        *jpeg = EncodeJpeg(picture, 95, ExportMeta(s.Dpi));
        cairo_surface_set_mime_data(image.get(), CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(), nullptr, nullptr);
    }

    AtomicFileWriter writer(path);
    {
        std::unique_ptr<cairo_surface_t, TSurfaceDestroy> pdf(cairo_pdf_surface_create_for_stream(ToWriter, &writer, pageW, pageH));
        cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, "Tessaria");
        std::unique_ptr<cairo_t, TContextDestroy> cr(cairo_create(pdf.get()));
        cairo_translate(cr.get(), x, y);
        cairo_scale(cr.get(), drawW / w, drawH / h);
        cairo_set_source_surface(cr.get(), image.get(), 0, 0);
        // Sampled as it is: the viewer or printer scales the picture, not cairo.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_FAST);
        cairo_paint(cr.get());
        cairo_show_page(cr.get());
        cr.reset();
        cairo_surface_finish(pdf.get());
        const cairo_status_t status = cairo_surface_status(pdf.get());
        if (status != CAIRO_STATUS_SUCCESS)
            throw Error(std::string("Cannot write the PDF: ") + cairo_status_to_string(status) + ".");
    }
    writer.Commit();
}

} // namespace tessaria
