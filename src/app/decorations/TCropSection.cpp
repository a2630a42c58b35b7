/*
 * Lays the controls out in one column and only reports what the user does with them;
 * ProportionsChanged carries no value, so a receiver reads the box and the check box through the
 * accessors.
 */
#include "decorations/TCropSection.h"

#include "document/Interaction.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TCropSection::TCropSection(QWidget* parent) : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_proportions = new QComboBox(this);
    m_proportions->setObjectName(QStringLiteral("CropsP"));
    for (const char* item : kCropItems)
        m_proportions->addItem(QString::fromUtf8(item));
    m_portrait = new QCheckBox(QStringLiteral("Portrait"), this);
    // Connected after the list is filled, so the first addItem, which moves the index from -1 to
    // 0, signals nothing.
    connect(m_proportions, &QComboBox::currentIndexChanged, this, &TCropSection::ProportionsChanged);
    // clicked, unlike toggled, stays quiet when code sets the box with setChecked.
    connect(m_portrait, &QCheckBox::clicked, this, &TCropSection::ProportionsChanged);
    l->addWidget(m_proportions);
    l->addWidget(m_portrait);
    auto* row = new QHBoxLayout;
    for (const bool ok : {true, false}) {
        auto* b = new QPushButton(ok ? QStringLiteral("OK") : QStringLiteral("Cancel"), this);
        b->setObjectName(ok ? QStringLiteral("Crops OK") : QStringLiteral("Crops Cancel"));
        connect(b, &QPushButton::clicked, this, [this, ok] { emit Finished(ok); });
        row->addWidget(b);
    }
    l->addLayout(row);
}

} // namespace tessaria
