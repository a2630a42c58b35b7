/*
 * Edits the number of undo steps and the memory they may use. SetSettings() loads the boxes and
 * Settings() reads them back, converting between the bytes of THistorySettings and the megabytes
 * shown.
 */
#include "history/TPreferences.h"

#include "widgets/DialogButtons.h"

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tessaria {

TPreferences::TPreferences(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Undo"), this);
    auto* form = new QFormLayout(group);
    m_steps = new QSpinBox(group);
    m_steps->setObjectName(QStringLiteral("UndoSteps"));
    m_steps->setRange(1, kMaxHistorySteps);
    m_steps->setValue(1);
    form->addRow(QStringLiteral("Undo steps:"), m_steps);
    m_memory = new QSpinBox(group);
    m_memory->setObjectName(QStringLiteral("UndoMemory"));
    m_memory->setRange(64, 65536);
    m_memory->setSingleStep(256);
    m_memory->setSuffix(QStringLiteral(" MB"));
    m_memory->setValue(1024);
    form->addRow(QStringLiteral("Memory for undo:"), m_memory);
    auto* note = new QLabel(QStringLiteral("With more than one step, every change can be undone in turn, and the menu "
                                           "names the step. The oldest steps are forgotten first when the memory is "
                                           "used up."),
                            group);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(note);
    outer->addWidget(group);
    outer->addStretch();
    outer->addLayout(OkCancelRow(this, QStringLiteral("Cancel")));
    // The memory limit can be changed only when more than one step is kept.
    const auto follow = [this] { m_memory->setEnabled(m_steps->value() > 1); };
    connect(m_steps, &QSpinBox::valueChanged, this, follow);
    // The signal was connected after the first value was set, so the starting state is applied by
    // hand.
    follow();
    // Measured in characters, so the width grows with the desktop font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);
}

void TPreferences::SetSettings(const THistorySettings& s)
{
    m_steps->setValue(std::clamp(s.Steps, 1, kMaxHistorySteps));
    // The clamp works on 64 bits before the cast to int, so a huge budget becomes 65536 instead of
    // overflowing. A part of a megabyte is dropped.
    m_memory->setValue(int(std::clamp<uint64_t>(s.BudgetBytes >> 20, 64, 65536)));
}

THistorySettings TPreferences::Settings() const
{
    THistorySettings s;
    s.Steps = m_steps->value();
    // Widened before the shift: 65536 MB is 2 to the power of 36 bytes, too large for an int.
    s.BudgetBytes = uint64_t(m_memory->value()) << 20;
    return s;
}

} // namespace tessaria
