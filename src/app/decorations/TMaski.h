// "Masks": a gallery of the Masks folder; Preview, OK and Cancel over a backup of the target.
#pragma once
#include "decorations/Masks.h"

#include <QtWidgets/QDialog>

class QCheckBox;

namespace tessaria {

class TThumbnailGrid;
class TLivePreview;

class TMaski : public QDialog {
    Q_OBJECT
public:
    TMaski(TDocument& doc, QWidget* parent = nullptr);
    TThumbnailGrid* Gallery() const { return m_gallery; }
    QCheckBox* Invert() const { return m_obrat; }
    // Loads the chosen mask (inverted when asked) onto the selected layer; nothing without a
    // chosen file or a selected layer. Errors are shown and leave the layer as it was.
    void AppplyMask();
    void Preview();
    // A click on a mask previews it by itself this long after.
    static constexpr int kLivePreviewDelayMs = 150;
    void accept() override; // "OK"
    void reject() override; // "Cancel" and Esc; the close box keeps the last preview

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TDocument& m_doc;
    TTargetBackup m_backup;
    TThumbnailGrid* m_gallery;
    QCheckBox* m_obrat;
    TLivePreview* m_live;
    bool m_closeBox = false;
};

} // namespace tessaria
