// The Background, Selector and Clip Art tabs of the side panel's "Collage Properties": the
// canvas's picture, album page, texture, solid colour or gradient; a new selector layer; a clip-art
// layer from the gallery. The tabs hold their controls and colours and call the core; the window
// gives them its shared colour dialog and a way to run a command and refresh itself.
#pragma once
#include <QtCore/QObject>

#include <cstdint>
#include <functional>

class QColorDialog;
class QComboBox;
class QListWidget;
class QRadioButton;
class QWidget;

namespace tessaria {

class TDocument;
class TAlbum;
class TAlbum2;
class TTextur;

struct TBackgroundTabsHost {
    std::function<QColorDialog*()> ColorDialog;              // the window's shared colour dialog
    std::function<void(const std::function<void()>&)> Run;  // runs a command, telling its failure
    std::function<void()> Refresh;                           // menus (and view) after a change
    std::function<void()> FitToWindow;                       // after the canvas changed its size
    std::function<bool()> SelectorTabShown;                  // a texture then goes onto a new selector
};

class TBackgroundTabs : public QObject {
    Q_OBJECT
public:
    TBackgroundTabs(TDocument& doc, TBackgroundTabsHost host, QWidget* dialogParent);

    QWidget* BuildBackgroundPage();
    QWidget* BuildSelectorPage();
    // The Clip Art page around the window's gallery of clip art.
    QWidget* BuildClipArtPage(QListWidget* gallery);

    // Background: each control follows its radio button.
    void UpdateBackgroundControls();
    void SelectBackgroundSource(int source); // a radio button clicked (0 Picture .. 4 Gradient)
    void SetGradientKind(int kind);
    void SetGradientColors(uint32_t gc2, uint32_t gc1);
    // A gradient chosen elsewhere (a template's background), shown without drawing it again.
    void ShowGradientChoice(int kind, uint32_t gc2, uint32_t gc1);
    void ApplyChosenPicture();
    void ApplyChosenAlbum();
    void ApplyChosenTexture();
    QRadioButton* BackgroundRadio(int source) const { return m_backgroundRadios[source]; }
    QComboBox* GradientList() const { return m_gradientKind; }
    uint32_t SolidColor() const { return m_solidColor; }
    // The picture, album and texture dialogs, made the first time they are needed.
    TAlbum* PictureDialog() const;
    TAlbum2* AlbumDialog() const;
    TTextur* TextureDialog() const;

    // Selector
    void UpdateSelectorControls();
    void AddSelector();
    QRadioButton* SelectorRadio(int i) const { return m_selectorRadios[i]; }
    QComboBox* SelectorDirection() const { return m_selectorDirection; }

    // Clip Art: the gallery's chosen picture as a new layer.
    void AddClipArt();

private:
    bool PickColor(uint32_t& winColor);
    void FillSolid();
    void DrawGradient();

    TDocument& m_doc;
    TBackgroundTabsHost m_host;
    QWidget* m_dialogParent;
    mutable TAlbum* m_album = nullptr;
    mutable TAlbum2* m_album2 = nullptr;
    mutable TTextur* m_textur = nullptr;
    // Colours as Windows colour values (system colours allowed), as the settings keep them.
    uint32_t m_solidColor = 0xFFFFFF;
    uint32_t m_gc2Color = 8388863;
    uint32_t m_gc1Color = 14898176;
    uint32_t m_selectorColor = 0xFFFFFF;
    uint32_t m_selectorStart = 8388863;
    uint32_t m_selectorEnd = 14898176;
    QRadioButton* m_backgroundRadios[5] = {};
    QWidget* m_backgroundButtons[5] = {};
    QComboBox* m_gradientKind = nullptr;
    QWidget* m_col2 = nullptr;
    QWidget* m_col1 = nullptr;
    QWidget* m_gc2 = nullptr;
    QWidget* m_gc1 = nullptr;
    QWidget* m_solidSwatch = nullptr;
    QRadioButton* m_selectorRadios[3] = {};
    QComboBox* m_selectorDirection = nullptr;
    QWidget* m_selectorButtons[5] = {};
    QListWidget* m_clipArt = nullptr;
};

} // namespace tessaria
