// "New Project": page presets, size in pixels or inches (or centimetres and millimetres), resolution and orientation; the
// rules live in TNewProjectModel, this dialog only shows them.
#pragma once
#include "create/NewProject.h"

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace tessaria {

class TTemplates : public QDialog {
    Q_OBJECT
public:
    explicit TTemplates(QWidget* parent = nullptr);
    TNewProjectModel& Model() { return m_model; }
    QComboBox* Presets() const { return m_shabl; }
    QComboBox* UnitBox() const { return m_cep; }
    QDoubleSpinBox* WidthBox() const { return m_w; }
    QDoubleSpinBox* HeightBox() const { return m_h; }
    QSpinBox* ResolutionBox() const { return m_resol; }
    QLabel* SizeLabel() const { return m_label7; }
    QRadioButton* PortraitButton() const { return m_book; }
    QRadioButton* LandscapeButton() const { return m_alba; }
    QTimer& Timer() { return m_timer; }

    // Finishes a pending recomputation; "Create project" does this before closing.
    void Commit();

private:
    void Show();
    TNewProjectModel m_model;
    QComboBox* m_shabl;
    QComboBox* m_cep;
    QDoubleSpinBox* m_w;
    QDoubleSpinBox* m_h;
    QSpinBox* m_resol;
    QLabel* m_label3;
    QLabel* m_label7;
    QRadioButton* m_book;
    QRadioButton* m_alba;
    QWidget* m_preview;
    QTimer m_timer;
};

} // namespace tessaria
