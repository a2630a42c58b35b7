// "Preferences": how many steps Undo keeps and how much memory they may take.
#pragma once
#include "history/Steps.h"

#include <QtWidgets/QDialog>

class QSpinBox;

namespace tessaria {

class TPreferences : public QDialog {
    Q_OBJECT
public:
    explicit TPreferences(QWidget* parent = nullptr);
    void SetSettings(const THistorySettings& s);
    THistorySettings Settings() const;
    QSpinBox* StepsBox() const { return m_steps; }
    QSpinBox* MemoryBox() const { return m_memory; }

private:
    QSpinBox* m_steps;
    QSpinBox* m_memory; // MB
};

} // namespace tessaria
