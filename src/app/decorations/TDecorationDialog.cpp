/*
 * Holds one backup of the target while the dialog is shown and draws each preview from it, so that
 * repeated previews do not add up. Control changes, Preview and OK all meet in DrawFromBackup,
 * which calls the derived Draw and puts the target back if it throws. OK restores and draws a last
 * time, Cancel restores, and the close box leaves the last preview standing.
 */
#include "decorations/TDecorationDialog.h"

#include "common/Error.h"
#include "history/History.h"
#include "history/Steps.h"
#include "widgets/DialogButtons.h"
#include "widgets/LivePreview.h"
#include "widgets/Messages.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TDecorationDialog::TDecorationDialog(TDocument& doc, const QString& title, TUndo undo, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_undo(undo)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    layout->addLayout(m_body, 1);
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    preview->setObjectName(QStringLiteral("Preview"));
    layout->addLayout(OkCancelRow(this, QStringLiteral("Cancel"), preview));
    connect(preview, &QPushButton::clicked, this, &TDecorationDialog::Preview);
    m_live = new TLivePreview(this, kLivePreviewDelayMs, [this] { LivePreview(); });
}

void TDecorationDialog::LivePreview()
{
    // A preview that comes due while the dialog is hidden must not draw: there is no backup to
    // start from.
    if (isVisible())
        DrawFromBackup(true, true);
}

void TDecorationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_closeBox = false;
    m_backup.Take(m_doc);
    // Needs the backup in place, since an override may read it, as the button effect does for its
    // depth.
    Activated();
    if (m_preset) {
        // Moved out and cleared before it runs, so a later show does not repeat it.
        const std::function<void()> preset = std::move(m_preset);
        m_preset = {};
        preset();
        DrawFromBackup(true, true);
    }
    // Derived constructors add their controls after this class's constructor has run, so the first
    // show is where they are all present; the flag keeps later shows from watching them again.
    if (!m_watching) {
        m_watching = true;
        m_live->Watch();
    }
}

void TDecorationDialog::PrepareNextShow(std::function<void()> preset, bool recordsUndo)
{
    m_preset = std::move(preset);
    m_recordsUndo = recordsUndo;
}

bool TDecorationDialog::DrawFromBackup(bool restoreFirst, bool quiet)
{
    if (restoreFirst)
        m_backup.Restore(m_doc);
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Draw();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        m_backup.Restore(m_doc);
        if (!quiet) {
            ShowError(this, e);
            return false;
        }
        if (m_afterDrawing)
            m_afterDrawing(); // the target is shown as it was
        return false;
    }
    if (m_afterDrawing)
        m_afterDrawing();
    return true;
}

void TDecorationDialog::Preview()
{
    TLivePreview::TakeTypedNumbers(this);
    m_live->Stop();
    DrawFromBackup(true);
}

void TDecorationDialog::accept()
{
    TLivePreview::TakeTypedNumbers(this); // OK takes what is typed, as the preview did
    // The snapshot is taken of the restored target; if drawing fails it is taken back, the
    // target is as it was and the dialog stays open.
    m_live->Stop();
    m_backup.Restore(m_doc);
    const THistoryMark before = MarkHistory(m_doc);
    NameNextStep(m_doc, windowTitle().toStdString());
    const bool layer = AsBitmapLayer(m_doc.SelectedLayer()) != nullptr;
    // TUndo::None matches no branch and records nothing here. GeometryOrEffect takes the geometry
    // snapshot for a selected bitmap layer and the effect snapshot otherwise.
    if (!m_recordsUndo)
        ; // the caller recorded the step this is part of
    else if (m_undo == TUndo::Geometry || (m_undo == TUndo::GeometryOrEffect && layer))
        RecordGeometryUndo(m_doc);
    else if (m_undo == TUndo::GeometryOrEffect)
        RecordEffectUndo(m_doc);
    if (!DrawFromBackup(false)) {
        RollBackHistory(m_doc, before);
        return;
    }
    m_backup.Clear();
    m_recordsUndo = true;
    QDialog::accept();
}

void TDecorationDialog::reject()
{
    m_live->Stop();
    // QDialog::closeEvent calls reject() too, so the flag set in closeEvent is what tells the
    // close box from Cancel.
    if (!m_closeBox)
        m_backup.Restore(m_doc);
    m_backup.Clear();
    m_recordsUndo = true;
    if (m_afterDrawing)
        m_afterDrawing();
    QDialog::reject();
}

void TDecorationDialog::closeEvent(QCloseEvent* event)
{
    m_live->Stop();
    m_closeBox = true;
    QDialog::closeEvent(event);
}

} // namespace tessaria
