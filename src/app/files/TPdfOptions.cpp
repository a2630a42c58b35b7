/*
 * Lets the user choose the page and the storage of a PDF export, and describes the resulting sizes
 * in words. ShowFor supplies the picture's pixels and resolution, Settings turns the boxes into a
 * TPdfSettings, and UpdateSize runs the page calculations on those settings whenever the picture
 * or the page choice changes.
 */
#include "files/TPdfOptions.h"

#include "widgets/DialogButtons.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TPdfOptions::TPdfOptions(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export to PDF"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_paper = new QComboBox(this);
    m_paper->addItems({QStringLiteral("The collage's own size"), QStringLiteral("A4"), QStringLiteral("Letter"),
                       QStringLiteral("A3")});
    m_storage = new QComboBox(this);
    m_storage->addItems({QStringLiteral("JPEG, quality 95 (smaller file)"), QStringLiteral("Lossless (larger file)")});
    m_size = new QLabel(this);
    m_size->setWordWrap(true);
    form->addRow(QStringLiteral("Page"), m_paper);
    form->addRow(QStringLiteral("Picture"), m_storage);
    form->addRow(QString(), m_size);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this, QStringLiteral("Cancel"), nullptr, QStringLiteral("Export...")));
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] { UpdateSize(); });
}

void TPdfOptions::ShowFor(int width, int height, int dpi)
{
    m_width = width;
    m_height = height;
    m_dpi = dpi;
    UpdateSize();
}

TPdfSettings TPdfOptions::Settings() const
{
    TPdfSettings s;
    s.Dpi = m_dpi;
    // The box's rows must stay in the order of TPdfPaper, because the row number is cast to it. An
    // empty selection (-1) becomes the first row.
    s.Paper = static_cast<TPdfPaper>(std::max(0, m_paper->currentIndex()));
    s.Lossless = m_storage->currentIndex() == 1;
    return s;
}

void TPdfOptions::UpdateSize()
{
    // Before ShowFor has run the size is still 0 x 0, and there is nothing to describe.
    if (m_width <= 0 || m_height <= 0) {
        m_size->clear();
        return;
    }
    double pw = 0, ph = 0;
    const TPdfSettings s = Settings();
    PdfPageSize(m_width, m_height, s, pw, ph);
    // Pixels to centimetres: 3000 pixels at 300 dpi are 10 inches, so 25.4 cm.
    const double cmW = m_width * 2.54 / m_dpi, cmH = m_height * 2.54 / m_dpi;
    QString text = QStringLiteral("The picture: %1 x %2 pixels at %3 dpi = %4 x %5 cm.")
                       .arg(m_width)
                       .arg(m_height)
                       .arg(m_dpi)
                       .arg(cmW, 0, 'f', 1)
                       .arg(cmH, 0, 'f', 1);
    // Page sizes are in points, 72 to the inch.
    text += QStringLiteral("\nThe page: %1 x %2 cm").arg(pw * 2.54 / 72, 0, 'f', 1).arg(ph * 2.54 / 72, 0, 'f', 1);
    // On paper the picture is scaled, so its effective resolution changes: 3000 pixels across 540
    // points (7.5 inches) print at 400 dpi.
    if (s.Paper != TPdfPaper::Collage) {
        const TPdfPlacement at = PdfPicturePlacement(m_width, m_height, s);
        text += QStringLiteral(",\nthe picture fitted inside 1 cm margins: %1 x %2 cm at %3 dpi")
                    .arg(at.Width * 2.54 / 72, 0, 'f', 1)
                    .arg(at.Height * 2.54 / 72, 0, 'f', 1)
                    .arg(qRound(m_width * 72.0 / at.Width));
    }
    m_size->setText(text + QLatin1Char('.'));
    // The text grows by a line on paper: the dialog grows with it instead of clipping it.
    if (layout()) {
        layout()->activate();
        if (isVisible())
            adjustSize();
    }
}

} // namespace tessaria
