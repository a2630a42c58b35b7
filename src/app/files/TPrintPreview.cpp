/*
 * Shows a picture on the printer's page and prints it with the same drawing code, so preview and
 * paper agree. The form works on a QPrinter owned by the caller: the boxes are written into it by
 * ApplyPageLayout, and both the preview widget and the printed size text read the page back from
 * it. PaintPreview and PrintNow both end in PrintPicture, which gets the picture's rectangle from
 * PlacePicture.
 */
#include "files/TPrintPreview.h"

#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TPrintPreview::TPrintPreview(QPrinter& printer, QWidget* parent) : QDialog(parent), m_printer(printer)
{
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(900, 640);
    auto* layout = new QHBoxLayout(this);
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    layout->addWidget(m_preview, 1);
    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    m_orientation = new QComboBox(this);
    m_orientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    m_placement = new QComboBox(this);
    // The rows follow the values of Placement, because the row number is cast to it wherever the
    // picture is placed.
    m_placement->addItems({QStringLiteral("Fit to page"), QStringLiteral("Actual size, centred"),
                           QStringLiteral("Fill the page")});
    m_margins = new QDoubleSpinBox(this);
    m_margins->setRange(0, 50);
    m_margins->setValue(10);
    m_margins->setSuffix(QStringLiteral(" mm"));
    form->addRow(QStringLiteral("Orientation"), m_orientation);
    form->addRow(QStringLiteral("Size and position"), m_placement);
    form->addRow(QStringLiteral("Margins"), m_margins);
    side->addLayout(form);
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("PrintedSize"));
    m_size->setWordWrap(true);
    side->addWidget(m_size);
    auto* choose = new QPushButton(QStringLiteral("Printer..."), this);
    auto* print = new QPushButton(QStringLiteral("Print"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    print->setDefault(true);
    side->addWidget(choose);
    side->addStretch();
    side->addWidget(print);
    side->addWidget(close);
    layout->addLayout(side);

    // By the signal's name: the print support library is opened on first use, and its classes'
    // meta-objects are data, which cannot wait for that.
    connect(m_preview, SIGNAL(paintRequested(QPrinter*)), this, SLOT(PaintPreview(QPrinter*)));
    // The order matters: the printer takes the new layout first, since the preview and the size
    // text are both worked out from the printer.
    auto refresh = [this] {
        ApplyPageLayout();
        m_preview->updatePreview();
        ShowPrintedSize();
    };
    connect(m_orientation, &QComboBox::currentIndexChanged, this, refresh);
    connect(m_placement, &QComboBox::currentIndexChanged, this, refresh);
    connect(m_margins, &QDoubleSpinBox::valueChanged, this, refresh);
    connect(choose, &QPushButton::clicked, this, [this, refresh] {
        QPrintDialog dialog(&m_printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        // The print dialog can change the paper or the resolution of the shared printer, so the
        // layout, the preview and the size text are all renewed.
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    });
    connect(print, &QPushButton::clicked, this, [this] {
        QPrintDialog dialog(&m_printer, this);
        if (dialog.exec() == QDialog::Accepted) {
            PrintNow();
            accept();
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TPrintPreview::ApplyPageLayout()
{
    m_printer.setPageOrientation(m_orientation->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    const double m = m_margins->value();
    m_printer.setPageMargins(QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

int TPrintPreview::Run(const QImage& picture)
{
    m_picture = picture;
    // Start in the collage's own orientation: landscape for a wide collage.
    {
        // Setting the box would run refresh through its signal. It is kept quiet because the same
        // three steps follow below for the new picture anyway.
        const QSignalBlocker quiet(m_orientation);
        m_orientation->setCurrentIndex(picture.width() > picture.height() ? 1 : 0);
    }
    ApplyPageLayout();
    m_preview->updatePreview();
    ShowPrintedSize();
    const int result = exec();
    // The picture is let go once the dialog closes, so a large collage does not stay in memory
    // with it.
    m_picture = QImage();
    return result;
}

QString TPrintPreview::PrintedSizeText(QSize pixels, QSizeF inches)
{
    if (pixels.isEmpty() || inches.isEmpty())
        return {};
    // Taken from the width alone: 3000 pixels over 10 inches give 300 dpi.
    const double dpi = pixels.width() / inches.width();
    QString text = QStringLiteral("Printed %1 \u00D7 %2 cm (%3 \u00D7 %4 in) at %5 dpi")
                       .arg(inches.width() * 2.54, 0, 'f', 1)
                       .arg(inches.height() * 2.54, 0, 'f', 1)
                       .arg(inches.width(), 0, 'f', 1)
                       .arg(inches.height(), 0, 'f', 1)
                       .arg(qRound(dpi));
    // Under 150 dpi photos print visibly soft.
    if (qRound(dpi) < kLowPrintDpi)
        text += QStringLiteral(" \u2014 below %1 dpi the print may look soft; print it smaller").arg(kLowPrintDpi);
    return text;
}

void TPrintPreview::ShowPrintedSize()
{
    const double res = m_printer.resolution();
    // The page starts at 0, 0 because a painter on a printer has its origin at the corner of the
    // printable area, not of the paper.
    const QRectF page(QPointF(0, 0), m_printer.pageLayout().paintRectPixels(int(res)).size());
    const QRectF target = PlacePicture(page, m_picture.size(), m_printer.logicalDpiX(), m_printer.logicalDpiY(),
                                       static_cast<Placement>(m_placement->currentIndex()));
    // Device pixels divided by the resolution give inches: 3000 at 300 dpi are 10 inches.
    m_size->setText(res > 0 ? PrintedSizeText(m_picture.size(), target.size() / res) : QString());
}

void TPrintPreview::PaintPreview(QPrinter* printer)
{
    PrintPicture(*printer, m_picture, static_cast<Placement>(m_placement->currentIndex()), m_margins->value());
}

void TPrintPreview::PrintNow()
{
    ApplyPageLayout();
    PrintPicture(m_printer, m_picture, static_cast<Placement>(m_placement->currentIndex()), m_margins->value());
}

QRectF TPrintPreview::PlacePicture(const QRectF& page, QSize picture, double dpiX, double dpiY, Placement placement)
{
    // An empty picture or page would lead to a division by zero below.
    if (picture.isEmpty() || page.isEmpty())
        return {};
    double w, h;
    if (placement == Placement::ActualSize) {
        // One picture pixel at 96 dots per inch, shrunk to the page when it is larger.
        w = picture.width() * dpiX / 96.0;
        h = picture.height() * dpiY / 96.0;
        // At 300 dpi a picture 960 pixels wide becomes 3000 device pixels. On a page 2250 wide k
        // is 0.75 and it shrinks to 2250; the 1.0 keeps a small picture from being enlarged.
        const double k = std::min({1.0, page.width() / w, page.height() / h});
        w *= k;
        h *= k;
    } else {
        const double kx = page.width() / picture.width(), ky = page.height() / picture.height();
        // For a 1000 x 1000 picture on a 2000 x 3000 page, kx is 2 and ky is 3. Fitting takes 2
        // and leaves bands above and below; filling takes 3 and covers the whole page.
        const double k = placement == Placement::FillPage ? std::max(kx, ky) : std::min(kx, ky);
        w = picture.width() * k;
        h = picture.height() * k;
    }
    // Centres the result. When filling, the offset can be negative: 3000 on a page 2000 wide
    // starts at -500, so equal parts overhang on both sides.
    return QRectF(page.x() + (page.width() - w) / 2, page.y() + (page.height() - h) / 2, w, h);
}

void TPrintPreview::PrintPicture(QPrinter& printer, const QImage& picture, Placement placement, double marginMm)
{
    // Set before the painter starts, and before the printable area is read below, so that the
    // drawing uses these margins.
    printer.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
    QPainter painter(&printer);
    // The painter is inactive when printing could not be started.
    if (!painter.isActive() || picture.isNull())
        return;
    const QRectF page(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    const QRectF target = PlacePicture(page, picture.size(), printer.logicalDpiX(), printer.logicalDpiY(), placement);
    // Cuts off what overhangs the printable area when the picture fills the page.
    painter.setClipRect(page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

} // namespace tessaria
