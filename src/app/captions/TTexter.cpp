/*
 * Turns text typed in a modal dialog into a caption layer of the document. The controls feed one
 * base font and two colours through SetParams and ShowFont, while alignment lives in the text
 * box's paragraphs; Settings gathers all of it and MakeCaption draws the layer. A change restarts
 * a short timer that ends in a quiet MakeCaption; Preview and accept call the same method with
 * messages on. With m_editing set, that layer is redrawn and m_before holds what PutBack restores;
 * with it null, the layer count taken in Open goes to the calls that create and cancel the
 * caption.
 */
#include "captions/TTexter.h"

#include "captions/TColorButton.h"
#include "common/Error.h"
#include "history/History.h"
#include "history/Steps.h"
#include "recipes/Recipe.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

namespace {

// Four lines of text set left, centred or right.
QIcon AlignmentIcon(Qt::Alignment a, QColor ink)
{
    QPixmap px(18, 18);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setPen(QPen(ink, 2));
    const int widths[] = {14, 9, 14, 9};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        // The 14-wide lines start at 2 whatever the alignment, so the 9-wide ones show the
        // difference: they start at 2 for left, 7 for right and 4 for centred, as (18 - 9) / 2
        // drops the half.
        const int x = a == Qt::AlignLeft ? 2 : a == Qt::AlignRight ? 16 - w : (18 - w) / 2;
        p.drawLine(x, 3 + 4 * i, x + w, 3 + 4 * i);
    }
    return QIcon(px);
}

QToolButton* StyleButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setFixedSize(28, 28);
    return b;
}

// Reduces a paragraph's alignment flags to one value by testing centre, right and justify in that
// order; whatever remains counts as left.
TCaptionAlign AlignOf(const QTextBlock& block)
{
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        return TCaptionAlign::Center;
    if (a & (Qt::AlignRight | Qt::AlignTrailing) && !(a & Qt::AlignLeft))
        return TCaptionAlign::Right;
    if (a & Qt::AlignJustify)
        return TCaptionAlign::Justify;
    return TCaptionAlign::Left;
}

} // namespace

TTexter::TTexter(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("TTexter"));
    setWindowTitle(QStringLiteral("Caption"));
    auto* outer = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("Text Settings"));
    outer->addWidget(pages, 1);
    auto* body = new QVBoxLayout(page);

    // Font, size, styles, colours and alignment in one bar above the text.
    auto* bar = new QHBoxLayout;
    m_fontos = new QFontComboBox(page);
    m_fontos->setObjectName(QStringLiteral("Fontos"));
    m_fontos->setFontFilters(QFontComboBox::ScalableFonts);
    m_fontos->setEditable(false);
    m_fontos->setMinimumWidth(170);
    m_fontos->setToolTip(QStringLiteral("Font"));
    bar->addWidget(m_fontos, 1);
    m_foSize = new QComboBox(page);
    m_foSize->setObjectName(QStringLiteral("FoSize"));
    m_foSize->setEditable(true);
    // Sizes outside the list can be typed, and NoInsert keeps them from being added to it.
    m_foSize->setInsertPolicy(QComboBox::NoInsert);
    m_foSize->setToolTip(QStringLiteral("Font size (points)"));
    for (int i = 1; i <= 32; ++i)
        m_foSize->addItem(QString::number(i));
    for (int v : {34, 36, 40, 42, 44, 46, 48, 50, 54, 58, 62, 66, 70, 74, 78, 85, 90, 95, 100, 120})
        m_foSize->addItem(QString::number(v));
    m_foSize->setFixedWidth(70);
    bar->addWidget(m_foSize);
    m_bold = StyleButton(QStringLiteral("BoldButton"), QStringLiteral("B"), QStringLiteral("Bold"), page);
    m_italic = StyleButton(QStringLiteral("ItBut"), QStringLiteral("I"), QStringLiteral("Italic"), page);
    m_under = StyleButton(QStringLiteral("Under"), QStringLiteral("U"), QStringLiteral("Underline"), page);
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
    f = m_italic->font();
    f.setItalic(true);
    m_italic->setFont(f);
    f = m_under->font();
    f.setUnderline(true);
    m_under->setFont(f);
    bar->addSpacing(6);
    for (QToolButton* b : {m_bold, m_italic, m_under})
        bar->addWidget(b);
    bar->addSpacing(6);
    m_foColo = new TColorButton(Qt::black, page);
    m_foColo->setObjectName(QStringLiteral("FoColo"));
    m_bcColo = new TColorButton(Qt::white, page);
    m_bcColo->setObjectName(QStringLiteral("BcColo"));
    bar->addWidget(new QLabel(QStringLiteral("Text"), page));
    bar->addWidget(m_foColo);
    bar->addWidget(new QLabel(QStringLiteral("Back"), page));
    bar->addWidget(m_bcColo);
    bar->addSpacing(6);
    // A button group is exclusive by default, so checking one alignment button releases the
    // others; FollowCaret relies on this and never unchecks one itself.
    auto* alignGroup = new QButtonGroup(this);
    const Qt::Alignment aligns[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const char* alignNames[3] = {"ToolButton12", "ToolButton13", "ToolButton14"};
    const char* alignTips[3] = {"Align left", "Center", "Align right"};
    for (int i = 0; i < 3; ++i) {
        m_align[i] = StyleButton(QString::fromLatin1(alignNames[i]), QString(), QString::fromLatin1(alignTips[i]), page);
        m_align[i]->setIcon(AlignmentIcon(aligns[i], palette().color(QPalette::ButtonText)));
        alignGroup->addButton(m_align[i]);
        bar->addWidget(m_align[i]);
        // setChecked does not send clicked, so when FollowCaret checks a button no alignment is
        // written back into the text.
        connect(m_align[i], &QToolButton::clicked, this, [this, a = aligns[i]] { SetAlignment(a); });
    }
    m_align[0]->setChecked(true);
    body->addLayout(bar);

    m_rtf = new QTextEdit(page);
    m_rtf->setObjectName(QStringLiteral("Rtf"));
    m_rtf->setLineWrapMode(QTextEdit::NoWrap);
    // Pasted text arrives without its formatting, since font and colours belong to the caption as
    // a whole.
    m_rtf->setAcceptRichText(false);
    m_rtf->setTabChangesFocus(false);
    m_rtf->setPlainText(QStringLiteral("Text"));
    body->addWidget(m_rtf, 1);

    auto* options = new QHBoxLayout;
    m_alpha = new QCheckBox(QStringLiteral("Transparent background"), page);
    m_alpha->setObjectName(QStringLiteral("Alpha"));
    m_alpha->setChecked(true);
    options->addWidget(m_alpha);
    options->addStretch();
    auto* opacityLabel = new QLabel(QStringLiteral("Opacity"), page);
    options->addWidget(opacityLabel);
    m_texOp = new QSpinBox(page);
    m_texOp->setObjectName(QStringLiteral("TexOp"));
    // The spin box clamps what it is given, so Settings never yields an opacity outside 0 to 80.
    m_texOp->setRange(0, 80);
    m_texOp->setValue(0);
    m_texOp->setSuffix(QStringLiteral(" %"));
    m_texOp->setToolTip(QStringLiteral("Per cent of transparency"));
    opacityLabel->setBuddy(m_texOp);
    options->addWidget(m_texOp);
    body->addLayout(options);

    auto* buttons = new QHBoxLayout;
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    preview->setObjectName(QStringLiteral("Button3"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {preview, ok, cancel})
        b->setAutoDefault(false); // Enter belongs to the text box
    buttons->addWidget(preview);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(preview, &QPushButton::clicked, this, &TTexter::Preview);
    connect(ok, &QPushButton::clicked, this, &TTexter::accept);
    connect(cancel, &QPushButton::clicked, this, &TTexter::Cancel);

    // The base font follows the font list, the size box and the colour buttons' faces.
    connect(m_fontos, &QFontComboBox::currentFontChanged, this, [this] { SetParams(); });
    // Typing passes through unfinished values, so this call is quiet: replacing 30 by 48 may go
    // through an empty box and 4. The message waits for editingFinished, which CommitSize handles.
    connect(m_foSize, &QComboBox::editTextChanged, this, [this] { SetParams(true); });
    connect(m_foSize->lineEdit(), &QLineEdit::editingFinished, this, &TTexter::CommitSize);
    connect(m_foColo, &TColorButton::FaceClicked, this, [this] { SetParams(); });
    connect(m_bcColo, &TColorButton::FaceClicked, this, [this] { SetParams(); });
    // The style buttons write their flags into m_font themselves; SetParams does not touch these
    // three.
    connect(m_bold, &QToolButton::toggled, this, [this](bool on) {
        m_font.Bold = on;
        ShowFont();
    });
    connect(m_italic, &QToolButton::toggled, this, [this](bool on) {
        m_font.Italic = on;
        ShowFont();
    });
    connect(m_under, &QToolButton::toggled, this, [this](bool on) {
        m_font.Underline = on;
        ShowFont();
    });
    connect(m_rtf, &QTextEdit::cursorPositionChanged, this, &TTexter::FollowCaret);
    m_liveTimer.setSingleShot(true);
    m_liveTimer.setInterval(kLivePreviewDelayMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &TTexter::LivePreview);
    // Restarting the single-shot timer makes one preview out of a burst of typing, 150 ms after
    // the last key. Nothing is scheduled while the dialog is hidden, so the constructor can fill
    // the controls without drawing.
    const auto changed = [this] {
        if (isVisible())
            m_liveTimer.start();
    };
    connect(m_rtf, &QTextEdit::textChanged, this, changed);
    connect(m_fontos, &QFontComboBox::currentFontChanged, this, changed);
    connect(m_foSize, &QComboBox::currentTextChanged, this, changed);
    connect(m_foColo, &TColorButton::FaceClicked, this, changed);
    connect(m_bcColo, &TColorButton::FaceClicked, this, changed);
    for (QToolButton* b : {m_bold, m_italic, m_under})
        connect(b, &QToolButton::toggled, this, changed);
    for (QToolButton* b : m_align)
        connect(b, &QToolButton::clicked, this, changed);
    connect(m_alpha, &QCheckBox::toggled, this, changed);
    connect(m_texOp, &QSpinBox::valueChanged, this, changed);

    // "Arial" when installed, else a metric-compatible sans, else the sixth family of the list.
    int index = -1;
    for (const char* family : {"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"}) {
        index = m_fontos->findText(QString::fromLatin1(family), Qt::MatchFixedString);
        if (index >= 0)
            break;
    }
    // With fewer than six families the last one is taken: of three, index 2. An empty list leaves
    // the index at -1 and nothing is selected.
    if (index < 0)
        index = std::min(5, m_fontos->count() - 1);
    {
        // Keeps the font change from running SetParams before the size box holds 30; the call
        // after this block reads all the controls together.
        const QSignalBlocker block(m_fontos);
        if (index >= 0)
            m_fontos->setCurrentIndex(index);
        m_foSize->setEditText(QStringLiteral("30"));
    }
    SetParams();
    resize(640, 400);
}

// Starts a new caption. The count has to be taken before the first preview adds a layer, and it
// stays the same for the whole run. Text and settings are those the dialog last held, as nothing
// resets them here.
int TTexter::Open()
{
    m_editing = nullptr;
    m_baseCount = m_doc.UserLayerCount();
    m_rtf->setFocus();
    return exec();
}

// The layer must outlive the modal loop, because m_editing points to it throughout. Its state is
// saved before a preview can redraw it; pointer and saved bitmap are dropped once the dialog
// closes.
int TTexter::OpenFor(TBitmapLayer* layer, const TCaptionSettings& settings)
{
    m_editing = layer;
    m_before = TBefore{layer->Bitmap, layer->Location, layer->Recipe};
    m_baseCount = m_doc.UserLayerCount();
    ShowSettings(settings);
    m_liveTimer.stop(); // showing the settings is not a change
    m_rtf->setFocus();
    const int result = exec();
    m_editing = nullptr;
    m_before = TBefore{};
    return result;
}

void TTexter::ShowSettings(const TCaptionSettings& settings)
{
    {
        // Unblocked, either change would run SetParams while the colour buttons still show the
        // previous caption.
        const QSignalBlocker b1(m_fontos), b2(m_foSize);
        const int index = m_fontos->findText(QString::fromStdString(settings.Font.Name));
        if (index >= 0)
            m_fontos->setCurrentIndex(index);
        m_foSize->setEditText(QString::number(settings.Font.Size));
    }
    m_bold->setChecked(settings.Font.Bold);
    m_italic->setChecked(settings.Font.Italic);
    m_under->setChecked(settings.Font.Underline);
    m_foColo->SetColor(QColor(int(RedOf(settings.TextColor)), int(GreenOf(settings.TextColor)), int(BlueOf(settings.TextColor))));
    m_bcColo->SetColor(QColor(int(RedOf(settings.BackColor)), int(GreenOf(settings.BackColor)), int(BlueOf(settings.BackColor))));
    m_alpha->setChecked(settings.TransparentBackground);
    m_texOp->setValue(settings.Opacity);
    {
        // Clearing and inserting move the caret many times; with signals blocked, FollowCaret runs
        // just once, at the end.
        const QSignalBlocker block(m_rtf);
        m_rtf->clear();
        QTextCursor c(m_rtf->document());
        for (size_t i = 0; i < settings.Lines.size(); ++i) {
            // A cleared document still has one block, which takes the first line. Three lines thus
            // give three paragraphs, with no empty one in front.
            if (i > 0)
                c.insertBlock();
            // insertBlock carries the previous paragraph's format over, so the alignment is set
            // for each line, left included.
            QTextBlockFormat f = c.blockFormat();
            const TCaptionAlign a = settings.Lines[i].Align;
            f.setAlignment(a == TCaptionAlign::Center  ? Qt::AlignHCenter
                           : a == TCaptionAlign::Right ? Qt::AlignRight
                           : a == TCaptionAlign::Justify ? Qt::AlignJustify
                                                         : Qt::AlignLeft);
            c.setBlockFormat(f);
            c.insertText(QString::fromStdString(settings.Lines[i].Text));
        }
    }
    SetParams(true);
    // A button already in the wanted state sends no toggled signal, so the flags are copied
    // directly as well.
    m_font.Bold = settings.Font.Bold;
    m_font.Italic = settings.Font.Italic;
    m_font.Underline = settings.Font.Underline;
    // Has to follow SetParams, which takes the name from the font list.
    if (m_fontos->findText(QString::fromStdString(settings.Font.Name)) < 0)
        m_font.Name = settings.Font.Name; // a font not installed here keeps its name
    ShowFont();
    FollowCaret();
}

// Copies the saved state instead of moving it, so it can run more than once in an edit: accept
// calls it, and if drawing then fails, Cancel can call it again. Does nothing while a caption is
// being added.
void TTexter::PutBack()
{
    if (!m_editing)
        return;
    m_editing->Bitmap = m_before.Bitmap;
    m_editing->Location = m_before.Location;
    m_editing->Recipe = m_before.Recipe;
    m_doc.Changed();
}

bool TTexter::SetParams(bool quiet)
{
    const TCaptionSize size = ParseCaptionFontSize(m_foSize->currentText().toStdString());
    const bool ok = size.Problem.empty();
    if (!ok && !quiet && !m_inMessage) {
        // The message box takes the focus from the size box, which can end the edit there and call
        // CommitSize again; the flag prevents a second message.
        m_inMessage = true;
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(size.Problem));
        m_inMessage = false;
    }
    // A refused size holds back the size alone; family and colours are taken over anyway. With 30
    // in m_font and "abc" in the box, the size stays 30 and the result is false.
    m_font.Name = m_fontos->currentText().toStdString();
    if (ok)
        m_font.Size = size.Size;
    m_textColor = m_foColo->Color();
    m_backColor = m_bcColo->Color();
    ShowFont();
    return ok;
}

// Runs when Enter is pressed in the size box or the box loses the focus. A refused entry is
// replaced by the last accepted size, with signals blocked so that writing it back triggers
// neither SetParams nor a preview.
void TTexter::CommitSize()
{
    if (m_inMessage)
        return;
    if (!SetParams()) {
        const QSignalBlocker block(m_foSize);
        m_foSize->setEditText(QString::number(m_font.Size));
    }
}

// Sets font and colours on the widget, not on characters, so they apply to the whole text. The
// back colour shows here even while the transparent background is checked.
void TTexter::ShowFont()
{
    m_rtf->setFont(TQtTextEngine::ToQFont(m_font));
    QPalette p = m_rtf->palette();
    p.setColor(QPalette::Text, m_textColor);
    p.setColor(QPalette::Base, m_backColor);
    m_rtf->setPalette(p);
}

void TTexter::SetAlignment(Qt::Alignment a)
{
    m_rtf->setAlignment(a); // the paragraph with the caret, or every selected one
    // A new alignment does not move the caret, so cursorPositionChanged cannot be counted on to
    // update the buttons.
    FollowCaret();
}

void TTexter::FollowCaret()
{
    const TCaptionAlign a = AlignOf(m_rtf->textCursor().block());
    // Justified text has no button of its own and shows as left; the paragraph stays justified and
    // Settings reports it so.
    const int i = a == TCaptionAlign::Center ? 1 : a == TCaptionAlign::Right ? 2 : 0;
    m_align[i]->setChecked(true);
}

TCaptionSettings TTexter::Settings() const
{
    TCaptionSettings s;
    s.Font = m_font;
    s.TextColor = Color32(m_textColor.red(), m_textColor.green(), m_textColor.blue());
    s.BackColor = Color32(m_backColor.red(), m_backColor.green(), m_backColor.blue());
    s.TransparentBackground = m_alpha->isChecked();
    s.Opacity = m_texOp->value();
    // Every paragraph is a line (no word wrap); a line break inside one starts another line.
    for (QTextBlock b = m_rtf->document()->begin(); b.isValid(); b = b.next()) {
        const TCaptionAlign align = AlignOf(b);
        for (const QString& part : b.text().split(QChar::LineSeparator))
            s.Lines.push_back({part.toStdString(), align});
    }
    // One empty line is dropped at most: "a" followed by two line breaks gives "a", "", "" and
    // leaves "a", "". An empty text box ends up with no lines at all.
    if (!s.Lines.empty() && s.Lines.back().Text.empty())
        s.Lines.pop_back(); // the empty paragraph after the last line break is not a line
    return s;
}

bool TTexter::MakeCaption(bool quiet)
{
    // Without a callback a new caption goes to the middle of the canvas, 400, 300 on one of 800 by
    // 600. A layer being edited is redrawn without this point.
    const QPointF c = m_viewCentre ? m_viewCentre() : QPointF(m_doc.Canvas.Width() / 2.0, m_doc.Canvas.Height() / 2.0);
    QString problem;
    try {
        const TCaptionSettings settings = Settings();
        if (m_editing) {
            RemakeCaptionLayer(m_doc, *m_editing, m_engine, settings);
        } else {
            TBitmapLayer* layer = CreateCaptionLayer(m_doc, m_engine, settings, m_baseCount, c.x(), c.y());
            // The recipe is built from the finished bitmap as well as the settings, so it can only
            // be attached after drawing.
            layer->Recipe = CaptionRecipe(settings, layer->Bitmap); // a live caption
        }
    } catch (const Error& e) {
        problem = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        problem = QStringLiteral("There is not enough memory for this caption.");
    }
    if (!problem.isEmpty()) {
        if (quiet)
            return false; // the last good preview stays; "Preview" and "OK" say what is wrong
        QMessageBox::warning(this, windowTitle(), problem);
    }
    // Also reached after a failure that was shown in a message; a quiet failure has already
    // returned.
    if (m_afterDrawing)
        m_afterDrawing();
    return problem.isEmpty();
}

void TTexter::Preview()
{
    // A pending live preview would only draw the same caption again.
    m_liveTimer.stop();
    MakeCaption();
}

void TTexter::LivePreview()
{
    // When the close box ends a new caption the timer may still be running; a timeout after that
    // finds the dialog hidden and draws nothing.
    if (isVisible() && !m_rtf->document()->isEmpty())
        MakeCaption(true);
}

void TTexter::accept()
{
    m_liveTimer.stop();
    if (m_editing) {
        // One undo step from the caption as it was to the caption as it is made now.
        PutBack();
        m_doc.SelectLayer(m_editing);
        // Taken before the step is named and recorded, so a failed drawing can be rolled back to
        // this point. The dialog then stays open for another try.
        const THistoryMark mark = MarkHistory(m_doc);
        NameNextStep(m_doc, "Caption");
        // Recorded while the layer is back in its saved state; after a redraw, undo would lead to
        // a preview instead of the caption as it was.
        RecordGeometryUndo(m_doc);
        if (!MakeCaption()) {
            RollBackHistory(m_doc, mark);
            return;
        }
        QDialog::accept();
        return;
    }
    if (!MakeCaption())
        return;
    // The caption OK leaves is one step of a history that keeps several (previews are not).
    NameNextStep(m_doc, "Caption");
    // Relies on the new caption being the selected layer once MakeCaption has succeeded.
    RecordLayersAdded(m_doc, {m_doc.SelectedLayer()});
    QDialog::accept();
}

void TTexter::Cancel()
{
    m_liveTimer.stop();
    if (m_editing)
        PutBack();
    else
        CancelCaption(m_doc, m_baseCount);
    if (m_afterDrawing)
        m_afterDrawing();
    // The base class is named on purpose: TTexter::reject calls Cancel while a caption is edited,
    // so a plain reject() would send the two round in circles.
    QDialog::reject();
}

void TTexter::reject()
{
    if (m_editing) {
        Cancel();
        return;
    }
    QDialog::reject();
}

void TTexter::keyPressEvent(QKeyEvent* event)
{
    // QDialog answers Esc with reject(), which would keep a new caption's preview; catching the
    // key here makes it act as the "Cancel" button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Cancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tessaria
