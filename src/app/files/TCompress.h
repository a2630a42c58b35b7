// "JPEG Compression": one quality from 1 to 100 shown by a number box with arrows and a gauge.
#pragma once
#include "files/DocumentFiles.h"

#include <QtWidgets/QDialog>

class QSlider;
class QSpinBox;
class QPushButton;

namespace tessaria {

class TCompress : public QDialog {
    Q_OBJECT
public:
    explicit TCompress(QWidget* parent = nullptr);
    // What a title bar's icon and buttons take beside the title, in pixels.
    static constexpr int kTitleBarButtonsRoom = 110;
    int Quality() const { return m_quality.Value(); }
    QSpinBox* Box() const { return m_box; }
    QSlider* Gauge() const { return m_gauge; }
    QPushButton* SaveButton() const { return m_save; }

private:
    void Show(int value);
    TJpegQuality m_quality;
    QSpinBox* m_box;
    QSlider* m_gauge;
    QPushButton* m_save;
};

} // namespace tessaria
