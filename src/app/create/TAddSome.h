// "Make Auto Collage": choosing the photos of an auto collage from folders, its "Settings", the
// "Favorite Folders" and the "Please wait..." window shown while the collage is built.
#pragma once
#include "create/AutoCollage.h"

#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeView;

namespace tessaria {

class TPhotoGrid;

// "Settings": presets and the spacing, location and angle values, read when a collage is built.
class TSetupCollage : public QDialog {
    Q_OBJECT
public:
    explicit TSetupCollage(QWidget* parent = nullptr);
    TAutoCollageSettings Settings() const;
    void SetSettings(const TAutoCollageSettings& s);

private:
    void FollowChecks();
    QComboBox* m_preset;
    QSpinBox *m_canvasPole, *m_photoPole, *m_posAmp, *m_angleAmp;
    QCheckBox *m_randPos, *m_randAngle;
};

// "Favorite Folders": the list of favourite folders; "Load this folder" hands the chosen one over.
class TFavor : public QDialog {
    Q_OBJECT
public:
    explicit TFavor(QWidget* parent = nullptr);
    void SetFolders(const std::vector<std::string>& folders);
    QListWidget* List() const { return m_list; }

signals:
    void FolderChosen(const QString& folder);

private:
    QListWidget* m_list;
};

// "Please wait...": not modal; its bar moves while the collage is built.
class TGenWait : public QDialog {
    Q_OBJECT
public:
    explicit TGenWait(QWidget* parent = nullptr);
    QProgressBar* Bar() const { return m_bar; }

private:
    QProgressBar* m_bar;
};

class TAddSome : public QDialog {
    Q_OBJECT
public:
    // `favorites`: the path of the favourite folders file.
    TAddSome(const std::string& favorites, QWidget* parent = nullptr);

    // The photos chosen, in layout order.
    std::vector<std::string> Photos() const;
    TAutoCollageSettings Settings() const;
    TSetupCollage* SetupDialog() const { return m_setup; }
    TFavor* FavoritesDialog() const { return m_favor; }
    TPhotoGrid* Back() const { return m_back; }
    TPhotoGrid* CollagePhotos() const { return m_photos; }
    QString Folder() const;
    // Makes `folder` current: the tree shows it and the folder grid is filled from it.
    void ChooseFolder(const QString& folder);
    QLabel* StatusPanel(int i) const { return m_status[i]; }
    const std::vector<std::string>& Favorites() const { return m_favorites; }

    void AddSelected(int row = -1);
    void AddAll();
    void RemoveSelected();
    void RemoveAll();
    void UpdateRecommendation();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CopyFrom(TPhotoGrid* source, int row);
    void ShowHint();
    void AddFavorite();
    std::string m_favoritesPath;
    std::vector<std::string> m_favorites;
    QListWidget* m_places;
    QTreeView* m_tree;
    QFileSystemModel* m_model;
    TPhotoGrid* m_back;
    TPhotoGrid* m_photos;
    QLabel* m_hint;
    QCheckBox* m_doubFiles;
    QPushButton* m_createIt;
    QLabel* m_status[3];
    TSetupCollage* m_setup;
    TFavor* m_favor;
};

// Builds the auto collage on the document with the "Please wait..." window over `parent`: the
// window repaints between photos (user input waits), the bar moves, and a photo that cannot be
// loaded stops the building with its message (the photos placed so far stay). `repaint` is run
// after each change of the document. False when nothing was built or the building stopped.
bool RunAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& settings,
                    QWidget* parent, const std::function<void()>& repaint);

} // namespace tessaria
