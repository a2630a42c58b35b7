/*
 * Puts the given gallery above an Apply button and a check box, and turns a press of the button
 * into one signal; the bending itself is left to whoever listens.
 */
#include "decorations/TPerspectiveTab.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TPerspectiveTab::TPerspectiveTab(QListWidget* gallery, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(gallery, 1);
    auto* row = new QHBoxLayout;
    m_apply = new QPushButton(QStringLiteral("Apply effect"));
    m_round = new QCheckBox(QStringLiteral("Round corners"));
    // The names the tests find these controls by.
    m_apply->setObjectName(QStringLiteral("Button13"));
    m_round->setObjectName(QStringLiteral("PRound"));
    // The box is read at the moment of the press. The chosen shape isn't passed, so a listener has
    // to take it from the gallery.
    connect(m_apply, &QPushButton::clicked, this, [this] { emit ApplyRequested(m_round->isChecked()); });
    row->addWidget(m_apply);
    row->addWidget(m_round);
    column->addLayout(row);
}

} // namespace tessaria
