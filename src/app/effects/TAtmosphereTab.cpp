/*
 * Arranges a target chooser, the given gallery and two buttons, and reports presses as signals;
 * applying and undoing are left to the listener. Apply sends the gallery's row, while the target
 * has to be read from the combo box.
 */
#include "effects/TAtmosphereTab.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TAtmosphereTab::TAtmosphereTab(QListWidget* gallery, QWidget* parent) : QWidget(parent)
{
    auto* al = new QVBoxLayout(this);
    al->setContentsMargins(2, 2, 2, 2);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(QStringLiteral("Apply effect to")));
    m_target = new QComboBox;
    // The order is the meaning: Target() is read by index, so a new entry belongs at the end.
    m_target->addItems({QStringLiteral("Background"), QStringLiteral("Selected Layer")});
    targetRow->addWidget(m_target, 1);
    al->addLayout(targetRow);
    al->addWidget(gallery, 1);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(QStringLiteral("Apply"));
    auto* undo = new QPushButton(QStringLiteral("Undo"));
    // currentRow() is read at the press and is -1 when no thumbnail is current, so a listener must
    // check it before using it as an index.
    connect(apply, &QPushButton::clicked, this, [this, gallery] { emit ApplyRequested(gallery->currentRow()); });
    connect(undo, &QPushButton::clicked, this, &TAtmosphereTab::UndoRequested);
    buttons->addWidget(apply);
    buttons->addWidget(undo);
    al->addLayout(buttons);
}

} // namespace tessaria
