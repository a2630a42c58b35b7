// The backup -> Preview -> OK -> Cancel pattern every decoration dialog follows, written once:
// on activation the target (selected layer, or canvas) is backed up; Preview puts the backup
// back and draws; OK puts it back, records the undo snapshot and draws; Cancel puts it back;
// the title-bar close box runs neither, so the last preview stays.
#pragma once
#include "decorations/Masks.h"

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include <functional>

class QVBoxLayout;

namespace tessaria {

class TLivePreview;

class TDecorationDialog : public QDialog {
    Q_OBJECT
public:
    // The snapshot OK records before it draws.
    enum class TUndo { GeometryOrEffect, Geometry, None };
    TDecorationDialog(TDocument& doc, const QString& title, TUndo undo, QWidget* parent);

    void Preview();
    // Every change of a control runs the preview by itself, this long after the last change.
    static constexpr int kLivePreviewDelayMs = 150;
    void accept() override; // "OK"
    void reject() override; // "Cancel" and Esc
    // Run after every drawing (the window fits the view, refreshes the status bar, ...).
    void SetAfterDrawing(std::function<void()> f) { m_afterDrawing = std::move(f); }
    // For the next showing only: `preset` sets the controls once the dialog has taken its backup
    // (and set what follows the target), and a preview follows; with `recordsUndo` false, OK
    // records no snapshot (the caller has).
    void PrepareNextShow(std::function<void()> preset, bool recordsUndo);

protected:
    // Draws the decoration on the document with the dialog's settings; may throw Error.
    virtual void Draw() = 0;
    // After the backup is taken on activation (settings that follow the target).
    virtual void Activated() {}
    // The dialog's controls go here; the Preview / OK / Cancel row comes last.
    QVBoxLayout* Body() const { return m_body; }
    TDocument& Doc() const { return m_doc; }
    const TTargetBackup& Backup() const { return m_backup; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Draws (after putting the backup back); on an error the target is put back again and the
    // error shown, or with `quiet` (a live preview) only put back.
    bool DrawFromBackup(bool restoreFirst, bool quiet = false);
    // The preview a control change asks for: a quiet DrawFromBackup (a setting that cannot be
    // drawn yet, such as no tile chosen, says nothing).
    void LivePreview();
    TLivePreview* m_live; // connected to every control on the first show
    bool m_watching = false;
    TDocument& m_doc;
    TUndo m_undo;
    std::function<void()> m_preset;
    bool m_recordsUndo = true;
    TTargetBackup m_backup;
    QVBoxLayout* m_body;
    bool m_closeBox = false;
    std::function<void()> m_afterDrawing;
};

} // namespace tessaria
