#include "codecs/MetafileDecoder.h"

#include "common/Error.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <emf2svg.h>
}
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace tessaria {

namespace {

QByteArray WmfToSvg(std::span<const uint8_t> data)
{
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    // libwmf reads but does not change the buffer; its API is not const-correct.
    std::vector<unsigned char> copy(data.begin(), data.end());
    QByteArray svg;
    wmfD_Rect bbox{};
    if (wmf_mem_open(api, copy.data(), static_cast<long>(copy.size())) == wmf_E_None &&
        wmf_scan(api, 0, &bbox) == wmf_E_None) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        static char description[] = "Tessaria";
        device->Description = description;
        device->bbox = bbox;
        unsigned int w = 0, h = 0;
        wmf_display_size(api, &w, &h, 96, 96);
        device->width = std::clamp(w, 1u, unsigned(kMaxPictureSide));
        device->height = std::clamp(h, 1u, unsigned(kMaxPictureSide));
        const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, device->out, &text, &length);
        if (played && text)
            svg = QByteArray(text, static_cast<qsizetype>(length));
    }
    wmf_api_destroy(api);
    return svg;
}

QByteArray EmfToSvg(std::span<const uint8_t> data)
{
    generatorOptions options{};
    static char ns[] = "";
    options.nameSpace = ns;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    std::vector<char> copy(data.begin(), data.end());
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(copy.data(), copy.size(), &out, &length, &options);
    QByteArray svg;
    if (ok && out)
        svg = QByteArray(out, static_cast<qsizetype>(length));
    std::free(out);
    return svg;
}

} // namespace

TBitmap32 RenderMetafile(std::span<const uint8_t> data, TPictureFormat format)
{
    const QByteArray svg = format == TPictureFormat::Wmf ? WmfToSvg(data) : EmfToSvg(data);
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        size = renderer.viewBox().size();
    if (size.isEmpty())
        return {};
    size = size.boundedTo(QSize(kMaxPictureSide, kMaxPictureSide));
    if (int64_t(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    // A metafile opens as an ordinary picture: white paper, fully opaque.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    TBitmap32 out(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) // Format_ARGB32 is TColor32's layout
        std::memcpy(out.Row(y), image.constScanLine(y), static_cast<size_t>(size.width()) * 4);
    out.ResetAlpha(255);
    return out;
}

void RegisterMetafileDecoder() { SetMetafileDecoder(RenderMetafile); }

} // namespace tessaria
