#include "codecs/MetafileDecoder.h"

#include "common/Error.h"
#include "shell/AppFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstring>

namespace tessaria {

namespace {

constexpr int kHelperMilliseconds = 15000;
constexpr qint64 kMaxSvgBytes = qint64(256) << 20;

// The metafile turned into SVG by tessaria-metafile, the helper beside the executable that
// runs the converters in a process of their own (see its source). Throws Error with the reason
// when the helper fails, is killed by its limits or cannot be started.
QByteArray ConvertInHelper(std::span<const uint8_t> data, TPictureFormat format)
{
    const QString helper = QString::fromStdString(AppFolder()) + QStringLiteral("tessaria-metafile");
    if (!QFileInfo(helper).isExecutable())
        throw Error("the metafile converter tessaria-metafile is missing beside the program");
    QProcess process;
    process.setProgram(helper);
    process.setArguments({format == TPictureFormat::Wmf ? QStringLiteral("wmf") : QStringLiteral("emf")});
    process.start();
    if (!process.waitForStarted(kHelperMilliseconds))
        throw Error("the metafile converter could not be started");
    process.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    process.closeWriteChannel();
    QByteArray svg;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        svg += process.readAllStandardOutput();
        if (svg.size() > kMaxSvgBytes || clock.elapsed() > kHelperMilliseconds) {
            process.kill();
            process.waitForFinished();
            throw Error("the metafile takes too long to convert");
        }
    }
    svg += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The helper's own reasons carry its name; anything else means it broke down.
        static const QString prefix = QStringLiteral("tessaria-metafile: ");
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitStatus() == QProcess::NormalExit && err.startsWith(prefix))
            throw Error(err.mid(prefix.size()).section('\n', 0, 0).trimmed().toStdString());
        throw Error("the metafile converter stopped on this file (the file is damaged)");
    }
    return svg;
}

} // namespace

TBitmap32 RenderMetafile(std::span<const uint8_t> data, TPictureFormat format)
{
    const QByteArray svg = ConvertInHelper(data, format);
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
