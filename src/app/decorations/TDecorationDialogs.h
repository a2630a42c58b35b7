// The decoration dialogs over TDecorationDialog: "Picture Frames", "Add Shadow", "Halo Effect",
// "Simple Borders" and "Button Effect". Each gathers its settings and calls the core.
#pragma once
#include "decorations/Borders.h"
#include "decorations/Button.h"
#include "decorations/Frames.h"
#include "decorations/Geometry.h"
#include "decorations/Shadow.h"
#include "decorations/TDecorationDialog.h"

#include <functional>

class QCheckBox;
class QColorDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;

namespace tessaria {

class TThumbnailGrid;

// A gauge with its caption and the value shown beside it.
QSlider* AddGauge(QVBoxLayout* layout, const QString& caption, int minimum, int maximum, int value);
// The same for a setting: its caption, its range, its default.
QSlider* AddGauge(QVBoxLayout* layout, const TIntSetting& setting);
// A colour panel with the button that changes it; returns the panel.
QFrame* AddColourRow(QVBoxLayout* layout, const QString& caption, QColor colour, const std::function<QColor(QColor)>& choose);
// The Windows colour value a panel shows.
uint32_t PanelColour(const QFrame* panel);

class TFrama : public TDecorationDialog {
    Q_OBJECT
public:
    // The gallery's thumbnail width (its height is three quarters of it).
    static constexpr int kGalleryThumb = 72;
    // `folder`: the frame tiles; the gallery fills when the dialog first shows.
    TFrama(TDocument& doc, const QString& folder, QWidget* parent = nullptr);
    TThumbnailGrid* Gallery() const { return m_gallery; }
    QSpinBox* SizeBox() const { return m_size; }
    TFrameSettings Settings() const;
    // Shows a step's settings: the thickness, and the tile when the gallery holds it.
    void ShowSettings(const TFrameSettings& settings, const QString& tile);
    // Frames the target with the tile chosen in the gallery, at the chosen thickness.
    void BuildFrame();

protected:
    void Draw() override { BuildFrame(); }
    void Activated() override;

private:
    QString m_folder;
    TThumbnailGrid* m_gallery;
    QSpinBox* m_size;
};

class TNadSha : public TDecorationDialog {
    Q_OBJECT
public:
    TNadSha(TDocument& doc, QWidget* parent = nullptr);
    QSlider* SizeGauge() const { return m_size; }
    QSlider* BlurGauge() const { return m_blur; }
    TShadowSettings Settings() const;
    void ShowSettings(const TShadowSettings& settings);

protected:
    void Draw() override;

private:
    QSlider* m_size;
    QSlider* m_blur;
};

class TSVCH : public TDecorationDialog {
    Q_OBJECT
public:
    // `shared`: the main window's colour dialog, which the colour button opens.
    // `shared` gives the colour dialog the main window shares (made when first asked for).
    TSVCH(TDocument& doc, std::function<QColorDialog*()> shared, QWidget* parent = nullptr);
    QSlider* SizeGauge() const { return m_size; }
    QFrame* ColourPanel() const { return m_panel; }
    THaloSettings Settings() const;
    void ShowSettings(const THaloSettings& settings);

protected:
    void Draw() override;

private:
    QSlider* m_size;
    QFrame* m_panel;
};

class TSbor : public TDecorationDialog {
    Q_OBJECT
public:
    // The side of a pattern's thumbnail in the list.
    static constexpr int kPatternThumb = 48;
    // `patterns`: the folder holding pat1.bmp ... pat38.bmp.
    TSbor(TDocument& doc, const QString& patterns, QWidget* parent = nullptr);
    QSpinBox* MainWidth() const { return m_width; }
    QSpinBox* InnerWidth() const { return m_inner; }
    QCheckBox* UseOrnament() const { return m_ornament; }
    QListWidget* Patterns() const { return m_patterns; }
    QFrame* MainPanel() const { return m_mainPanel; }
    QFrame* InnerPanel() const { return m_innerPanel; }
    TBorderSettings Settings() const;
    void ShowSettings(const TBorderSettings& settings);

protected:
    void Draw() override;
    void Activated() override;

private:
    QString m_folder;
    QSpinBox* m_width;
    QSpinBox* m_inner;
    QCheckBox* m_ornament;
    QListWidget* m_patterns;
    QFrame* m_mainPanel;
    QFrame* m_innerPanel;
};

class TEButos : public TDecorationDialog {
    Q_OBJECT
public:
    TEButos(TDocument& doc, QWidget* parent = nullptr);
    QSpinBox* WidthBox() const { return m_width; }
    QSpinBox* DepthBox() const { return m_depth; }
    QCheckBox* Relief() const { return m_relief; }
    TButtonSettings Settings() const;
    void ShowSettings(const TButtonSettings& settings);

protected:
    void Draw() override;
    void Activated() override;

private:
    QSpinBox* m_width;
    QSpinBox* m_depth;
    QCheckBox* m_relief;
};

// "Rotate": the angle on a gauge and in a box kept equal, bilinear or nearest sampling.
class TPovor : public TDecorationDialog {
    Q_OBJECT
public:
    TPovor(TDocument& doc, QWidget* parent = nullptr);
    QSlider* AngleGauge() const { return m_gauge; }
    QLineEdit* AngleBox() const { return m_edit; }
    QCheckBox* Bilinear() const { return m_bilinear; }
    // The angle the box holds (the gauge's when the box holds no number).
    int Angle() const;

protected:
    void Draw() override;

private:
    void BoxEdited(const QString& text);
    QSlider* m_gauge;
    QLineEdit* m_edit;
    QCheckBox* m_bilinear;
};

} // namespace tessaria
