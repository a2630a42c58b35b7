// The background source dialogs: "Backgrounds" (ready pictures by theme), "Albums" (album
// pages) and "Select Texture". They gather a choice; the main window applies it.
#pragma once
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QTabBar;

namespace tessaria {

class TThumbnailGrid;

class TAlbum : public QDialog {
    Q_OBJECT
public:
    explicit TAlbum(QWidget* parent = nullptr);
    TThumbnailGrid* Grid() const { return m_back; }
    QTabBar* Tabs() const { return m_bcc; }
    QCheckBox* FitToCanvas() const { return m_setProp; }
    QCheckBox* Pale() const { return m_blenda; }
    QCheckBox* Texturize() const { return m_textura; }
    // The folder of a tab (0 Nature ... 4 Simple) under the data folder.
    static QString FolderOfTab(int tab);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabBar* m_bcc;
    TThumbnailGrid* m_back;
    QCheckBox* m_setProp;
    QCheckBox* m_blenda;
    QCheckBox* m_textura;
};

class TAlbum2 : public QDialog {
    Q_OBJECT
public:
    explicit TAlbum2(QWidget* parent = nullptr);
    TThumbnailGrid* Grid() const { return m_view; }
    QCheckBox* FitCanvas() const { return m_setProp; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TThumbnailGrid* m_view;
    QCheckBox* m_setProp;
};

class TTextur : public QDialog {
    Q_OBJECT
public:
    explicit TTextur(QWidget* parent = nullptr);
    TThumbnailGrid* Grid() const { return m_view; }
    QComboBox* Sizes() const { return m_rtx; }
    // The chosen texture's path; the first texture when none is chosen; empty without textures.
    QString ChosenPath() const;
    bool HasChoice() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TThumbnailGrid* m_view;
    QComboBox* m_rtx;
};

} // namespace tessaria
