// "Image Size": width, height and memory size linked by TImageSizeModel, and the resampling method.
#pragma once
#include "effects/ImageSize.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tessaria {

class TRasm : public QDialog {
    Q_OBJECT
public:
    TRasm(TDocument& doc, QWidget* parent = nullptr);
    QSpinBox* WidthBox() const { return m_w; }
    QSpinBox* HeightBox() const { return m_h; }
    QSpinBox* SizeBox() const { return m_size; }
    QCheckBox* Keep() const { return m_prop; }
    QComboBox* Method() const { return m_resample; }
    TStretchFilter Filter() const;
    const TImageSizeModel& Model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Show();
    TDocument& m_doc;
    TImageSizeModel m_model;
    QSpinBox* m_w;
    QSpinBox* m_h;
    QSpinBox* m_size;
    QCheckBox* m_prop;
    QComboBox* m_resample;
};

} // namespace tessaria
