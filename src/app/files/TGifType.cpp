/*
 * Lets the user choose how many colours a GIF is saved with, next to the picture's own count. The
 * information line stays empty until ShowColorCount() is called, and Depth() reads the buttons as
 * they stand, so it is meant to be read after Save has accepted the dialog.
 */
#include "files/TGifType.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TGifType::TGifType(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("GIF Properties"));
    auto* layout = new QVBoxLayout(this);
    m_info = new QLabel(this);
    layout->addWidget(m_info);
    auto* group = new QGroupBox(QStringLiteral("Set colors count"), this);
    auto* gl = new QHBoxLayout(group);
    const char* texts[4] = {"2", "16", "256", "Auto"};
    for (int i = 0; i < 4; ++i) {
        // The buttons share the group box as parent, so Qt unticks the others when one is ticked.
        m_choices[i] = new QRadioButton(QString::fromLatin1(texts[i]), group);
        gl->addWidget(m_choices[i]);
    }
    m_choices[3]->setChecked(true);
    layout->addWidget(group);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    layout->addWidget(m_save, 0, Qt::AlignRight);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
}

void TGifType::ShowColorCount(int colors)
{
    m_info->setText(QStringLiteral("This image contains  ") + QString::number(colors) + QStringLiteral(" colors."));
}

TGifDepth TGifType::Depth() const
{
    if (m_choices[0]->isChecked())
        return TGifDepth::Bits1;
    if (m_choices[1]->isChecked())
        return TGifDepth::Bits4;
    if (m_choices[2]->isChecked())
        return TGifDepth::Bits8;
    // "Auto", the fourth button, has no test of its own and ends here.
    return TGifDepth::Bits24;
}

} // namespace tessaria
