/*
 * Lets the user try masks from a folder on the selected layer, then keep or drop the result.
 * Showing the dialog takes a backup of the target; previews write straight into the layer's
 * bitmap, so OK and Cancel both go back through that backup. The live preview, the Preview button
 * and a double-click share one path into AppplyMask, and the button and the double-click stop a
 * pending live preview first.
 */
#include "decorations/TMaski.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "history/History.h"
#include "widgets/AppFolder.h"
#include "widgets/DialogButtons.h"
#include "widgets/LivePreview.h"
#include "widgets/Messages.h"
#include "widgets/TThumbnailGrid.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TMaski::TMaski(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Masks"));
    resize(320, 460);
    auto* layout = new QVBoxLayout(this);
    m_gallery = new TThumbnailGrid(65, this);
    layout->addWidget(m_gallery, 1);
    m_obrat = new QCheckBox(QStringLiteral("Invert mask"), this);
    layout->addWidget(m_obrat);
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    layout->addLayout(OkCancelRow(this, QStringLiteral("Cancel"), preview));
    connect(preview, &QPushButton::clicked, this, [this] {
        m_live->Stop();
        Preview();
    });
    connect(m_gallery, &QListWidget::itemDoubleClicked, this, [this] {
        m_live->Stop();
        Preview();
    });
    m_gallery->Load(QString::fromStdString(AppFolder()) + QStringLiteral("Masks"));
    // A mask clicked, or "Invert mask" ticked, shows by itself a moment later.
    m_live = new TLivePreview(this, kLivePreviewDelayMs, [this] { Preview(); });
    m_live->Watch();
}

void TMaski::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Cleared at each show, or a dialog once shut by its close box would skip the restore on a
    // later Cancel.
    m_closeBox = false;
    m_backup.Take(m_doc);
}

void TMaski::AppplyMask()
{
    const QString path = m_gallery->CurrentPath();
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    if (path.isEmpty() || !layer)
        return;
    try {
        // Loading comes first, so a picture that fails to load throws before the layer is touched.
        TBitmap32 mask = LoadMaskPicture(path.toStdString());
        if (m_obrat->isChecked())
            InvertAllChannels(mask);
        ApplyMaskBitmap(std::move(mask), layer->Bitmap);
        m_doc.Changed();
    } catch (const Error& e) {
        ShowError(this, e);
    }
}

void TMaski::Preview() { AppplyMask(); }

void TMaski::accept()
{
    m_live->Stop();
    // Back to the unmasked layer first, or the undo record would hold a preview and the mask would
    // be laid over a previewed one.
    m_backup.Restore(m_doc);
    m_backup.Clear();
    RecordEffectUndo(m_doc); // the snapshot holds the unmasked layer
    AppplyMask();
    QDialog::accept();
}

void TMaski::reject()
{
    m_live->Stop();
    if (!m_closeBox)
        m_backup.Restore(m_doc);
    m_backup.Clear();
    QDialog::reject();
}

void TMaski::closeEvent(QCloseEvent* event)
{
    // The title-bar close box runs neither OK nor Cancel: the last preview stays.
    m_closeBox = true;
    // QDialog's handler calls reject() on a visible dialog, which reads the flag, so the flag is
    // set before this.
    QDialog::closeEvent(event);
}

} // namespace tessaria
