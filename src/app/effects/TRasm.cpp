#include "effects/TRasm.h"

#include "widgets/DialogButtons.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TRasm::TRasm(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Image Size"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_w = new QSpinBox(this);
    m_w->setRange(1, 10000);
    m_w->setSuffix(QStringLiteral(" pixels"));
    m_h = new QSpinBox(this);
    m_h->setRange(1, 10000);
    m_h->setSuffix(QStringLiteral(" pixels"));
    m_size = new QSpinBox(this);
    m_size->setRange(1, 32000);
    m_size->setSuffix(QStringLiteral(" KBytes"));
    m_prop = new QCheckBox(QStringLiteral("Keep proportions"), this);
    m_prop->setChecked(true);
    m_resample = new QComboBox(this);
    m_resample->addItems({QStringLiteral("Nearest"), QStringLiteral("Bilinear"), QStringLiteral("Spline")});
    form->addRow(QStringLiteral("Width"), m_w);
    form->addRow(QStringLiteral("Height"), m_h);
    form->addRow(QStringLiteral("Size"), m_size);
    form->addRow(QString(), m_prop);
    form->addRow(QStringLiteral("Resampling method"), m_resample);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
    connect(m_w, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.SetWidth(v);
        Show();
    });
    connect(m_h, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.SetHeight(v);
        Show();
    });
    connect(m_size, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.SetSize(v);
        Show();
    });
    connect(m_prop, &QCheckBox::toggled, this, [this](bool on) { m_model.KeepProportions = on; });
}

TStretchFilter TRasm::Filter() const
{
    switch (m_resample->currentIndex()) {
    case 1: return TStretchFilter::Linear;
    case 2: return TStretchFilter::Cubic;
    default: return TStretchFilter::Nearest;
    }
}

void TRasm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_model.KeepProportions = m_prop->isChecked();
    m_model.Activate(m_doc.Canvas.Width(), m_doc.Canvas.Height());
    Show();
}

void TRasm::Show()
{
    // One edit writes the other numbers without setting off their own handlers.
    const QSignalBlocker a(m_w), b(m_h), c(m_size);
    m_w->setValue(m_model.Width());
    m_h->setValue(m_model.Height());
    m_size->setValue(m_model.Size());
}

} // namespace tessaria
