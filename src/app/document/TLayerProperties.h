// The body of the side panel's "Layer Properties": the selected layer's opacity, its
// interpolation, whether resizing keeps its proportions, and the Delete, Duplicate, Mask and
// Halo Effect buttons. The window carries the changes to the layer and runs the buttons' commands.
#pragma once
#include <QtWidgets/QWidget>

class QCheckBox;
class QSlider;

namespace tessaria {

class TLayerProperties : public QWidget {
    Q_OBJECT
public:
    explicit TLayerProperties(QWidget* parent = nullptr);
    QSlider* Opacity() const { return m_opacity; }
    QCheckBox* Interpolate() const { return m_interpolate; }
    QCheckBox* KeepProportions() const { return m_keepProportions; }
    QCheckBox* Cropped() const { return m_cropped; } // hidden: whether the layer was cropped

signals:
    void OpacityChanged(int value);
    void InterpolateClicked(bool on);
    void KeepProportionsClicked();
    void DeleteClicked();
    void DuplicateClicked();
    void MaskClicked();
    void HaloClicked();

private:
    QSlider* m_opacity;
    QCheckBox* m_interpolate;
    QCheckBox* m_keepProportions;
    QCheckBox* m_cropped;
};

} // namespace tessaria
