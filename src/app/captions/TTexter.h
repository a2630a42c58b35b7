// "Caption": the caption editor. The text, its base font, colours, alignment, background and
// opacity become a caption layer on "Preview" or "OK"; each preview replaces the one before it,
// "Cancel" removes it, the title bar's close box keeps it. It also edits a live caption again:
// then the previews remake that layer and "OK" is one undo step.
#pragma once
#include "captions/Captions.h"
#include "captions/QtTextEngine.h"

#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QToolButton;

namespace tessaria {

class TColorButton;

class TTexter : public QDialog {
    Q_OBJECT
public:
    TTexter(TDocument& doc, QWidget* parent);

    // Where a caption goes: the centre of the visible part of the view, in canvas coordinates.
    void SetViewCentre(std::function<QPointF()> f) { m_viewCentre = std::move(f); }
    // Run after every caption made or removed (the window repaints, follows the selection).
    void SetAfterDrawing(std::function<void()> f) { m_afterDrawing = std::move(f); }

    // "Add Caption": takes the base count and shows the dialog modally.
    int Open();
    // Editing a live caption: the dialog shows the layer's text and settings; each preview remakes
    // that layer, "OK" keeps the last as one undo step, "Cancel" puts the layer back as it was.
    int OpenFor(TBitmapLayer* layer, const TCaptionSettings& settings);
    // Shows `settings` in the dialog's controls (its text one paragraph a line).
    void ShowSettings(const TCaptionSettings& settings);
    int CaptionBaseCount() const { return m_baseCount; }

    // Takes the font list's family, the size box's integer and both buttons' colours into the
    // base font; a size that is not a whole number from 1 to 1000 is refused with a message
    // (when `quiet` is false) and the size stays. False when refused.
    bool SetParams(bool quiet = false);
    const TCaptionFont& BaseFont() const { return m_font; }
    // The caption as it would be drawn now.
    TCaptionSettings Settings() const;

    void Preview();
    // A change of the text or of a setting previews the caption by itself, this long after the
    // last change.
    static constexpr int kLivePreviewDelayMs = 150;
    void accept() override; // "OK"
    void Cancel();          // "Cancel" and Esc
    // The title bar's close box: keeps a new caption's preview; an edited caption is put back as
    // it was (its change would otherwise have no undo step).
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Draws the caption layer; an error is shown, or with `quiet` (a live preview) the last
    // preview simply stays.
    bool MakeCaption(bool quiet = false);
    void ShowFont();
    void SetAlignment(Qt::Alignment a);
    void FollowCaret();
    void CommitSize();
    // The preview a change asks for: a quiet MakeCaption, and nothing while the text is empty.
    void LivePreview();
    QTimer m_liveTimer;
    // The live caption being edited, and how it was before (null when adding a caption).
    TBitmapLayer* m_editing = nullptr;
    struct TBefore {
        TBitmap32 Bitmap;
        TFloatRect Location;
        std::shared_ptr<const TLayerRecipe> Recipe;
    } m_before;
    void PutBack();

    TDocument& m_doc;
    TQtTextEngine m_engine;
    TCaptionFont m_font;
    QColor m_textColor = Qt::black;
    QColor m_backColor = Qt::white;
    int m_baseCount = 0;
    bool m_inMessage = false;

    QFontComboBox* m_fontos;
    QComboBox* m_foSize;
    QToolButton *m_bold, *m_italic, *m_under;
    TColorButton *m_foColo, *m_bcColo;
    QToolButton* m_align[3];
    QTextEdit* m_rtf;
    QCheckBox* m_alpha;
    QSpinBox* m_texOp;
    std::function<QPointF()> m_viewCentre;
    std::function<void()> m_afterDrawing;
};

} // namespace tessaria
