// The auto collage's small dialogs: "Settings" (presets, spacings, random location and angle)
// and "Favorite Folders".
#pragma once
#include "create/AutoCollage.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;
class QSpinBox;

namespace tessaria {

// "Settings": presets and the spacing, location and angle values, read when a collage is built.
class TSetupCollage : public QDialog {
    Q_OBJECT
public:
    explicit TSetupCollage(QWidget* parent = nullptr);
    ~TSetupCollage() override;
    TAutoCollageSettings Settings() const;
    void SetSettings(const TAutoCollageSettings& s);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FollowChecks();
    QComboBox* m_preset;
    QSpinBox *m_canvasPole, *m_photoPole, *m_posAmp, *m_angleAmp;
    QCheckBox *m_randPos, *m_randAngle;
    QCheckBox* m_rows;
    QCheckBox* m_keepFaces;
    QComboBox* m_shape;
    QSpinBox* m_density;
    // The shapes' pictures for their list, made on worker threads when the dialog is first shown.
    std::unique_ptr<class TThumbnailLoader> m_shapeIcons;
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

} // namespace tessaria
