// "Collage Templates": the wizard that makes a collage from a template in five steps: type, page
// size, template, photos and settings; then it makes the page and applies the template.
#pragma once
#include "create/ApplyTemplate.h"

#include <QtWidgets/QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QGroupBox;

namespace tessaria {

class TThumbnailGrid;

class TColw : public QDialog {
    Q_OBJECT
public:
    TColw(TDocument& doc, QWidget* parent = nullptr);

    // The decoration dialogs' settings and the window's part in applying a template.
    void SetApplySettings(std::function<TTemplateApplySettings()> f) { m_settings = std::move(f); }
    void SetHost(TTemplateHost host) { m_host = std::move(host); }
    // Run after the collage is made (the window fits the view, shows its panels).
    void SetFinished(std::function<void()> f) { m_finished = std::move(f); }

    // Always opens on the first page.
    int Open();
    int Page() const;
    void Next();
    void Back();
    // "Add photo to project": asks for a file for each photo slot in turn.
    void AddPhotos();
    // The folder chooser's folder: its photos fill the list at once.
    void SetPhotoFolder(const QString& folder);
    // Asks for a picture file; empty when cancelled. Tests replace it.
    void SetFileChooser(std::function<QString()> f) { m_chooseFile = std::move(f); }

    const std::vector<std::string>& PhotoList() const { return m_photos; }
    const TTemplate& Template() const { return m_template; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* AddPhotoButton() const { return m_addPhoto; }
    TThumbnailGrid* TemplateGrid() const { return m_grid; }
    QComboBox* SizeList() const { return m_size; }
    // The slot preview as drawn now.
    const QImage& Preview() const { return m_preview; }

private:
    void Enter(int page);
    void UpdSheet();
    // The template thumbnails' names: number and photo count.
    void NameTemplates();
    // A chosen photo, small, for its slot in the preview (null when it cannot be read).
    QImage SlotPicture(const QString& path) const;
    void BuildPrev();
    void EnterPhotos();
    void PaintPreview();
    void Finish();
    QString TemplatePath() const;
    bool Collage() const;
    bool Portrait() const;
    bool SeparatePhotos() const;

    TDocument& m_doc;
    TTemplate m_template;
    std::vector<std::string> m_photos;
    std::vector<int> m_slotState; // 0 grey, 1 red, 2 green
    std::vector<QImage> m_slotPictures; // the chosen photos, small, for the preview
    QImage m_preview;
    QString m_folder;
    QString m_lastPhotoFolder; // where the last photo was chosen

    QStackedWidget* m_pages;
    QRadioButton *m_layout, *m_collage, *m_landscape, *m_portrait, *m_separate, *m_fromFolder;
    QComboBox* m_size;
    TThumbnailGrid* m_grid;
    QLabel* m_previewLabel;
    QPushButton *m_addPhoto, *m_folderButton;
    QButtonGroup *m_crop, *m_processing;
    QCheckBox* m_keepFaces = nullptr;
    QGroupBox* m_processingBox;
    QProgressBar* m_progress;
    QPushButton *m_next, *m_back, *m_cancel;
    std::function<TTemplateApplySettings()> m_settings;
    TTemplateHost m_host;
    std::function<void()> m_finished;
    std::function<QString()> m_chooseFile;
};

} // namespace tessaria
