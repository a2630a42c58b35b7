/*
 * Edits an image size held in pixels by m_model, with the boxes as views of it in the chosen unit.
 * A width or height typed in is converted to pixels and given to the model, then Show() writes the
 * model's numbers into the other boxes. A change of unit or resolution leaves the model alone:
 * ShowUnit() refits the boxes, and Show() must follow because new limits or decimals may have
 * altered what they display. Opening the dialog starts the model from the canvas.
 */
#include "effects/TRasm.h"

#include "widgets/DialogButtons.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tessaria {

namespace {
constexpr int kMaxSide = 10000;
const char* Suffix(TSizeUnit unit)
{
    switch (unit) {
    case TSizeUnit::Inches: return " in";
    case TSizeUnit::Centimetres: return " cm";
    case TSizeUnit::Millimetres: return " mm";
    default: return " pixels";
    }
}
} // namespace

TRasm::TRasm(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Image Size"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_w = new QDoubleSpinBox(this);
    m_h = new QDoubleSpinBox(this);
    m_size = new QSpinBox(this);
    m_size->setRange(1, 32000);
    m_size->setSuffix(QStringLiteral(" KBytes"));
    m_prop = new QCheckBox(QStringLiteral("Keep proportions"), this);
    m_prop->setChecked(true);
    m_resample = new QComboBox(this);
    m_resample->addItems({QStringLiteral("Nearest"), QStringLiteral("Bilinear"), QStringLiteral("Spline")});
    m_unit = new QComboBox(this);
    // Added in enum order, so that the combo's index is the TSizeUnit value Unit() casts it back
    // to.
    for (int i = 0; i < kSizeUnitCount; ++i)
        m_unit->addItem(QString::fromLatin1(SizeUnitName(static_cast<TSizeUnit>(i))));
    m_dpi = new QSpinBox(this);
    m_dpi->setRange(1, 1600);
    m_dpi->setSuffix(QStringLiteral(" dpi"));
    m_dpi->setToolTip(QStringLiteral("Changes the printed size only; the pixels stay as they are."));
    form->addRow(QStringLiteral("Width"), m_w);
    form->addRow(QStringLiteral("Height"), m_h);
    form->addRow(QStringLiteral("Size"), m_size);
    form->addRow(QString(), m_prop);
    form->addRow(QStringLiteral("Resampling method"), m_resample);
    form->addRow(QStringLiteral("Units"), m_unit);
    form->addRow(QStringLiteral("Resolution"), m_dpi);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
    ShowUnit();
    auto toPixels = [this](double v) {
        const TSizeUnit unit = Unit();
        return unit == TSizeUnit::Pixels ? int(v) : UnitToPixels(v, unit, m_dpi->value());
    };
    connect(m_w, &QDoubleSpinBox::valueChanged, this, [this, toPixels](double v) {
        m_model.SetWidth(toPixels(v));
        Show(m_w);
    });
    connect(m_h, &QDoubleSpinBox::valueChanged, this, [this, toPixels](double v) {
        m_model.SetHeight(toPixels(v));
        Show(m_h);
    });
    connect(m_size, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.SetSize(v);
        Show(m_size);
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        ShowUnit();
        Show();
    });
    // Only the printed size changes: 300 pixels shown as 2 in at 150 dpi become 1 in at 300 dpi.
    connect(m_dpi, &QSpinBox::valueChanged, this, [this] {
        ShowUnit();
        Show();
    });
    connect(m_prop, &QCheckBox::toggled, this, [this](bool on) { m_model.KeepProportions = on; });
}

// The cases follow the order of addItems() in the constructor; an index of -1, nothing chosen,
// falls to Nearest.
TStretchFilter TRasm::Filter() const
{
    switch (m_resample->currentIndex()) {
    case 1: return TStretchFilter::Linear;
    case 2: return TStretchFilter::Cubic;
    default: return TStretchFilter::Nearest;
    }
}

int TRasm::Resolution() const { return m_dpi->value(); }

TSizeUnit TRasm::Unit() const { return static_cast<TSizeUnit>(std::max(m_unit->currentIndex(), 0)); }

void TRasm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_model.KeepProportions = m_prop->isChecked();
    m_model.Activate(m_doc.Canvas.Width(), m_doc.Canvas.Height());
    {
        // Blocked because the handler's work is done once below, and it has to be done there
        // anyway: setValue() emits nothing when the resolution is the same as before.
        const QSignalBlocker b(m_dpi);
        m_dpi->setValue(m_doc.Resolution);
    }
    ShowUnit();
    Show();
}

void TRasm::ShowUnit()
{
    // The boxes' step, decimals and range follow the unit: 1..10000 pixels in any of them.
    const TSizeUnit unit = Unit();
    // New decimals or limits can round or clamp a box's value; unblocked, that would reach the
    // model as if it had been typed.
    const QSignalBlocker a(m_w), b(m_h);
    for (QDoubleSpinBox* box : {m_w, m_h}) {
        // Decimals come first, as the box rounds its limits to the decimals in force: set while
        // still at 0 decimals, a minimum of 0.005 would become 0.
        box->setDecimals(ImageSizeDecimals(unit));
        box->setSuffix(QString::fromLatin1(Suffix(unit)));
        if (unit == TSizeUnit::Pixels) {
            box->setRange(1, kMaxSide);
            box->setSingleStep(1);
        } else {
            // The size of one pixel in the unit: at 1 unit per inch and 100 dpi it is 0.01, so the
            // limits asked for are 0.005 and 100.
            const double perPixel = UnitsPerInch(unit) / m_dpi->value();
            box->setRange(perPixel * 0.5, kMaxSide * perPixel);
            box->setSingleStep(unit == TSizeUnit::Millimetres ? 1 : 0.1);
        }
    }
}

void TRasm::Show(const QObject* editing)
{
    // One edit writes the other numbers without setting off their own handlers.
    const QSignalBlocker a(m_w), b(m_h), c(m_size);
    const TSizeUnit unit = Unit();
    // The box being edited is skipped, as setValue() would reformat the text while the user is
    // still typing.
    if (editing != m_w)
        m_w->setValue(ImageSizeNumber(m_model.Width(), unit, m_dpi->value()));
    if (editing != m_h)
        m_h->setValue(ImageSizeNumber(m_model.Height(), unit, m_dpi->value()));
    if (editing != m_size)
        m_size->setValue(m_model.Size());
}

} // namespace tessaria
