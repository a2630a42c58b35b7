/*
 * Two slider dialogs that adjust the document's target picture in place while a backup keeps the
 * unadjusted pixels. Showing a dialog zeroes its sliders and takes the backup; a released slider
 * then computes the target anew from that backup, so adjustments replace one another and do not
 * pile up. Reset() and a done() other than Accepted copy the backup back, whereas Accepted leaves
 * the target as last adjusted. done() empties the backup in both cases.
 */
#include "effects/AdjustmentDialogs.h"

#include "effects/Adjustments.h"
#include "history/History.h"
#include "widgets/DialogButtons.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

namespace {
QSlider* Bar(int range, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(-range, range);
    s->setValue(0);
    s->setMinimumWidth(260);
    return s;
}

QHBoxLayout* Buttons(QDialog* d, std::function<void()> reset)
{
    auto* r = new QPushButton(QStringLiteral("Reset"), d);
    QObject::connect(r, &QPushButton::clicked, d, reset);
    return OkCancelRow(d, QStringLiteral("Cancel"), r);
}

// A plain copy: a backup must keep half-transparent alpha exactly.
void PutBack(TDocument& doc, const TBitmap32& backup)
{
    RestoreFromBackup(AdjustmentTarget(doc), backup);
    doc.Changed();
}
} // namespace

TBrid::TBrid(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Brightness and Contrast"));
    auto* layout = new QGridLayout(this);
    m_brightness = Bar(200, this);
    m_contrast = Bar(200, this);
    layout->addWidget(new QLabel(QStringLiteral("Brightness"), this), 0, 0);
    layout->addWidget(m_brightness, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Contrast"), this), 1, 0);
    layout->addWidget(m_contrast, 1, 1);
    layout->addLayout(Buttons(this, [this] { Reset(); }), 2, 0, 1, 2);
    // sliderReleased comes from the user letting go of the handle and not from setValue(), so
    // showEvent() and Reset() can zero the sliders without setting off an adjustment.
    connect(m_brightness, &QSlider::sliderReleased, this, &TBrid::BrightnessReleased);
    connect(m_contrast, &QSlider::sliderReleased, this, &TBrid::ContrastReleased);
}

void TBrid::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_brightness->setValue(0);
    m_contrast->setValue(0);
    m_toneBackup = AdjustmentTarget(m_doc);
}

// Both values are passed whichever slider was released, since the backup carries neither
// adjustment. ContrastReleased() differs only in the last argument, false there and true here.
void TBrid::BrightnessReleased()
{
    ApplyBrightnessContrast(AdjustmentTarget(m_doc), m_toneBackup, m_brightness->value(), m_contrast->value(), true);
    m_doc.Changed();
}

void TBrid::ContrastReleased()
{
    ApplyBrightnessContrast(AdjustmentTarget(m_doc), m_toneBackup, m_brightness->value(), m_contrast->value(), false);
    m_doc.Changed();
}

void TBrid::Reset()
{
    m_brightness->setValue(0);
    m_contrast->setValue(0);
    PutBack(m_doc, m_toneBackup);
}

void TBrid::done(int result)
{
    // An empty backup means none is held, as before the first show or after an earlier done(), so
    // there is nothing to put back.
    if (result != QDialog::Accepted && !m_toneBackup.Empty())
        PutBack(m_doc, m_toneBackup);
    m_toneBackup = TBitmap32();
    QDialog::done(result);
}

TGamma::TGamma(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Color Balance"));
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    auto* grid = new QGridLayout(settings);
    const char* left[3] = {"Cyan", "Magenta", "Yellow"};
    const char* right[3] = {"Red", "Green", "Blue"};
    // Row i pairs a slider with its two labels, -50 lying at the left one and 50 at the right.
    // SetBalance() passes the bars on in this same order.
    for (int i = 0; i < 3; ++i) {
        m_bars[i] = Bar(50, settings);
        grid->addWidget(new QLabel(QString::fromLatin1(left[i]), settings), i, 0);
        grid->addWidget(m_bars[i], i, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(right[i]), settings), i, 2);
        connect(m_bars[i], &QSlider::sliderReleased, this, &TGamma::SetBalance);
    }
    layout->addWidget(settings);
    auto* speed = new QGroupBox(QStringLiteral("Speed and Quality"), this);
    auto* sl = new QHBoxLayout(speed);
    m_speed = new QRadioButton(QStringLiteral("High speed"), speed);
    m_quality = new QRadioButton(QStringLiteral("High Quality"), speed);
    m_speed->setChecked(true);
    sl->addWidget(m_speed);
    sl->addWidget(m_quality);
    // clicked comes once per choice; toggled would come from both buttons, as one goes off and the
    // other on, and the balance would be computed twice.
    connect(m_speed, &QRadioButton::clicked, this, &TGamma::SetBalance);
    connect(m_quality, &QRadioButton::clicked, this, &TGamma::SetBalance);
    layout->addWidget(speed);
    layout->addLayout(Buttons(this, [this] { Reset(); }));
}

void TGamma::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    for (QSlider* s : m_bars)
        s->setValue(0);
    m_balanceBackup = AdjustmentTarget(m_doc);
}

void TGamma::SetBalance()
{
    ApplyColorBalance(AdjustmentTarget(m_doc), m_balanceBackup, m_bars[0]->value(), m_bars[1]->value(),
                      m_bars[2]->value(), m_speed->isChecked());
    m_doc.Changed();
}

void TGamma::Reset()
{
    for (QSlider* s : m_bars)
        s->setValue(0);
    PutBack(m_doc, m_balanceBackup);
}

void TGamma::done(int result)
{
    // The order matters: the snapshot is taken while the target still holds the adjusted picture,
    // and only then does the backup overwrite it. The other way round, the snapshot would hold the
    // restored picture.
    if (result != QDialog::Accepted && !m_balanceBackup.Empty()) {
        RecordEffectUndo(m_doc); // "Undo" then brings back the last adjusted picture
        PutBack(m_doc, m_balanceBackup);
    }
    m_balanceBackup = TBitmap32();
    QDialog::done(result);
}

} // namespace tessaria
