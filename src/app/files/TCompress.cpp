/*
 * Offers one JPEG quality through a number box and a slider that follow each other. A change in
 * either goes to m_quality, and the value Set() returns is written to both, so the two agree.
 */
#include "files/TCompress.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tessaria {

TCompress::TCompress(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("JPEG Compression"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Image quality"), this));
    m_box = new QSpinBox(this);
    m_box->setRange(1, 100);
    m_box->setValue(70);
    row->addWidget(m_box);
    layout->addLayout(row);
    m_gauge = new QSlider(Qt::Horizontal, this);
    m_gauge->setRange(1, 100);
    m_gauge->setValue(70);
    layout->addWidget(m_gauge);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    layout->addWidget(m_save, 0, Qt::AlignRight);
    // Connected after the starting 70 is set, so that value does not pass through m_quality;
    // TJpegQuality's own initial value has to match it.
    connect(m_gauge, &QSlider::valueChanged, this, [this](int v) { Show(m_quality.Set(v)); });
    connect(m_box, &QSpinBox::valueChanged, this, [this](int v) { Show(m_quality.Set(v)); });
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for the window manager to show the whole title beside its buttons.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + kTitleBarButtonsRoom;
    // sizeHint() counts the widgets added above, so this comes last. A title 150 pixels wide asks
    // for at least 260.
    setFixedSize(std::max(sizeHint().width(), titleWidth), sizeHint().height());
}

void TCompress::Show(int value)
{
    // Unblocked, a setValue() that changes a control would call Show() again through its handler.
    const QSignalBlocker a(m_box), b(m_gauge);
    m_box->setValue(value);
    m_gauge->setValue(value);
}

} // namespace tessaria
