// "Image Size": width, height and memory size linked by TImageSizeModel, and the resampling method.
// The size can also be shown and typed in inches, centimetres or millimetres at the document's
// resolution, which the dialog changes without resampling.
#pragma once
#include "effects/ImageSize.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace tessaria {

class TRasm : public QDialog {
    Q_OBJECT
public:
    TRasm(TDocument& doc, QWidget* parent = nullptr);
    QDoubleSpinBox* WidthBox() const { return m_w; }
    QDoubleSpinBox* HeightBox() const { return m_h; }
    QSpinBox* SizeBox() const { return m_size; }
    QCheckBox* Keep() const { return m_prop; }
    QComboBox* Method() const { return m_resample; }
    QComboBox* UnitBox() const { return m_unit; }
    QSpinBox* ResolutionBox() const { return m_dpi; }
    TStretchFilter Filter() const;
    const TImageSizeModel& Model() const { return m_model; }
    // The resolution chosen (the document takes it on OK).
    int Resolution() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TSizeUnit Unit() const;
    // The boxes from the model; `editing` (the box being typed into) keeps its text.
    void Show(const QObject* editing = nullptr);
    void ShowUnit();
    TDocument& m_doc;
    TImageSizeModel m_model;
    QDoubleSpinBox* m_w;
    QDoubleSpinBox* m_h;
    QSpinBox* m_size;
    QCheckBox* m_prop;
    QComboBox* m_resample;
    QComboBox* m_unit;
    QSpinBox* m_dpi;
};

} // namespace tessaria
