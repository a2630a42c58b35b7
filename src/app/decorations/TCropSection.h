// The body of the side panel's "Crop Layer": the proportions the cut rectangle keeps, portrait,
// and OK (cut the canvas) and Cancel.
#pragma once
#include <QtWidgets/QWidget>

class QCheckBox;
class QComboBox;

namespace tessaria {

class TCropSection : public QWidget {
    Q_OBJECT
public:
    explicit TCropSection(QWidget* parent = nullptr);
    QComboBox* Proportions() const { return m_proportions; } // the entries of kCropItems, "Free" first
    QCheckBox* Portrait() const { return m_portrait; }

signals:
    void ProportionsChanged(); // a proportion or portrait chosen: the rectangle is fitted again
    void Finished(bool cut);   // OK (true) or Cancel

private:
    QComboBox* m_proportions;
    QCheckBox* m_portrait;
};

} // namespace tessaria
