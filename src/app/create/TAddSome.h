// "Make Auto Collage": choosing the photos of an auto collage from folders.
#pragma once
#include "create/AutoCollage.h"
#include "create/TGenWait.h"
#include "create/TSetupCollage.h"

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

// Where the folder tree starts for `folder`: the home folder for anything inside it, a mounted
// medium's top for anything on it, else the root (the system's folders show only then).
QString TreeRootFor(const QString& folder);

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

} // namespace tessaria
