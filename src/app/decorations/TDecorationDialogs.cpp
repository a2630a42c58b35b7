/*
 * Builds the dialogs' controls and turns their state into the values the drawing functions take.
 * ShowSettings or the user fills the controls, Settings reads them back, and Draw, which the base
 * class calls for previews and OK alike, passes them on with the document; the rotation reads its
 * angle and check box directly. The controls are the only store of the chosen values. On a show
 * Activated runs first and a preset after it, so a preset that calls ShowSettings overrides what
 * Activated has put in.
 */
#include "decorations/TDecorationDialogs.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "raster/Draw.h"
#include "view/QtBitmap.h"
#include "widgets/Messages.h"
#include "widgets/TClampingSpinBox.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace tessaria {

namespace {

// The label and the box start without a parent; adding the row to a layout already installed in a
// dialog makes them the dialog's children, which then owns them. The buddy lets a shortcut in the
// caption move the focus to the box.
QSpinBox* AddSpin(QVBoxLayout* layout, const QString& caption, int minimum, int maximum, int value)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption);
    auto* box = new TClampingSpinBox;
    box->SetRangeShown(minimum, maximum);
    box->setValue(value);
    label->setBuddy(box);
    row->addWidget(label);
    row->addStretch();
    row->addWidget(box);
    layout->addLayout(row);
    return box;
}

QSpinBox* AddSpin(QVBoxLayout* layout, const TIntSetting& s)
{
    return AddSpin(layout, QString::fromUtf8(s.Caption), s.Minimum, s.Maximum, s.Default);
}

// Red sits in the lowest byte, then green, then blue, the reverse of Qt's own packed order, so the
// value cannot go to QColor as it is.
QColor FromWin(uint32_t win) { return QColor(win & 0xFF, (win >> 8) & 0xFF, (win >> 16) & 0xFF); }

} // namespace

QSlider* AddGauge(QVBoxLayout* layout, const QString& caption, int minimum, int maximum, int value)
{
    auto* label = new QLabel(caption);
    auto* row = new QHBoxLayout;
    auto* gauge = new QSlider(Qt::Horizontal);
    // The range goes in before the value: a new slider runs from 0 to 99, and a value of 150 set
    // first would be cut to 99.
    gauge->setRange(minimum, maximum);
    gauge->setValue(value);
    auto* shown = new QLabel(QString::number(value));
    // Room for four digits from the start, so the gauge does not change length as the number goes
    // from 9 to 10 or 100.
    shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(gauge, &QSlider::valueChanged, shown, [shown](int v) { shown->setNum(v); });
    label->setBuddy(gauge);
    row->addWidget(gauge, 1);
    row->addWidget(shown);
    layout->addWidget(label);
    layout->addLayout(row);
    return gauge;
}

QSlider* AddGauge(QVBoxLayout* layout, const TIntSetting& s)
{
    return AddGauge(layout, QString::fromUtf8(s.Caption), s.Minimum, s.Maximum, s.Default);
}

// The panel itself stores the colour, in its "colour" property; the palette only displays it.
// `choose` gets the present colour and returns the new one, or an invalid QColor to leave the
// panel alone.
QFrame* AddColourRow(QVBoxLayout* layout, const QString& caption, QColor colour, const std::function<QColor(QColor)>& choose)
{
    auto* row = new QHBoxLayout;
    auto* panel = new QFrame;
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedSize(64, 24);
    // Without this the panel would not paint its Window colour, and the palette change below would
    // not show.
    panel->setAutoFillBackground(true);
    auto paint = [panel](QColor c) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, c);
        panel->setPalette(p);
        panel->setProperty("colour", c);
    };
    paint(colour);
    auto* button = new QPushButton(caption);
    // `paint` and `choose` are captured by value because the button uses them long after this
    // function has returned. The panel is the context object, so the connection ends with it.
    QObject::connect(button, &QPushButton::clicked, panel, [panel, paint, choose] {
        const QColor c = choose(panel->property("colour").value<QColor>());
        if (c.isValid())
            paint(c);
    });
    row->addWidget(panel);
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    return panel;
}

// A colour panel showing a Windows colour value, as its button leaves it.
void ShowPanelColour(QFrame* panel, uint32_t win)
{
    const QColor c(int(win & 0xFF), int((win >> 8) & 0xFF), int((win >> 16) & 0xFF));
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, c);
    panel->setPalette(p);
    panel->setProperty("colour", c);
}

// Reads the property and not the palette, so whatever recolours a panel has to set both. Packing
// is the inverse of ShowPanelColour: red 0, green 84, blue 227 gives 84 * 256 + 227 * 65536 =
// 14898176. Alpha is dropped.
uint32_t PanelColour(const QFrame* panel)
{
    const QColor c = panel->property("colour").value<QColor>();
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// ---------------------------------------------------------------- frames
TFrama::TFrama(TDocument& doc, const QString& folder, QWidget* parent)
    : TDecorationDialog(doc, QStringLiteral("Picture Frames"), TUndo::GeometryOrEffect, parent), m_folder(folder)
{
    resize(360, 480);
    m_gallery = new TThumbnailGrid(kGalleryThumb, this);
    m_gallery->setViewMode(QListView::IconMode);
    Body()->addWidget(m_gallery, 1);
    m_size = AddSpin(Body(), kFramePercent);
    connect(m_gallery, &QListWidget::itemDoubleClicked, this, &TFrama::Preview);
}

// Runs before a preset does, so the tiles are already listed when ShowSettings looks for one. Once
// the gallery has a folder, later shows skip the loading and leave the selection as it was.
void TFrama::Activated()
{
    if (m_gallery->Folder().isEmpty())
        m_gallery->Load(m_folder);
}

TFrameSettings TFrama::Settings() const { return TFrameSettings{m_size->value()}; }

void TFrama::BuildFrame()
{
    const QString path = m_gallery->CurrentPath();
    // The base class catches this: a live preview stays silent, while Preview and OK show the
    // message. A direct caller of BuildFrame has to catch it itself.
    if (path.isEmpty())
        throw Error("Choose a frame first.");
    BuildFrameFromFile(Doc(), path.toStdString(), Settings());
}

// ---------------------------------------------------------------- shadow
TNadSha::TNadSha(TDocument& doc, QWidget* parent)
    : TDecorationDialog(doc, QStringLiteral("Add Shadow"), TUndo::Geometry, parent)
{
    m_size = AddGauge(Body(), kShadowSize);
    m_blur = AddGauge(Body(), kShadowBlur);
    Body()->addStretch();
    // Asked for last, when the gauges are in the layout and count towards the hint.
    resize(300, sizeHint().height());
}

TShadowSettings TNadSha::Settings() const { return TShadowSettings{m_size->value(), m_blur->value()}; }

void TNadSha::Draw() { DrawLayerShadow(Doc(), Settings()); }

// ---------------------------------------------------------------- halo
TSVCH::TSVCH(TDocument& doc, std::function<QColorDialog*()> shared, QWidget* parent)
    : TDecorationDialog(doc, QStringLiteral("Halo Effect"), TUndo::Geometry, parent)
{
    // `shared` is called on a click and not here, so building this dialog does not create the
    // colour dialog.
    m_panel = AddColourRow(Body(), QStringLiteral("Color..."), Qt::white, [shared](QColor current) {
        QColorDialog* dialog = shared();
        dialog->setCurrentColor(current);
        return dialog->exec() == QDialog::Accepted ? dialog->currentColor() : QColor();
    });
    m_size = AddGauge(Body(), kHaloSize);
    Body()->addStretch();
    resize(300, sizeHint().height());
}

THaloSettings TSVCH::Settings() const { return THaloSettings{m_size->value(), PanelColour(m_panel)}; }

void TSVCH::Draw()
{
    const THaloSettings s = Settings();
    DrawLayerHalo(Doc(), s, s.Color, true);
}

// ---------------------------------------------------------------- borders
TSbor::TSbor(TDocument& doc, const QString& patterns, QWidget* parent)
    : TDecorationDialog(doc, QStringLiteral("Simple Borders"), TUndo::GeometryOrEffect, parent), m_folder(patterns)
{
    m_width = AddSpin(Body(), kBorderWidth);
    // One colour dialog serves both buttons, hence the current colour is set again at each
    // opening. As a child of this dialog it lives as long as the lambda that points to it.
    auto* own = new QColorDialog(this);
    own->setOption(QColorDialog::DontUseNativeDialog);
    auto choose = [own](QColor current) {
        own->setCurrentColor(current);
        return own->exec() == QDialog::Accepted ? own->currentColor() : QColor();
    };
    m_mainPanel = AddColourRow(Body(), QStringLiteral("Main color..."), FromWin(14898176), choose);
    m_inner = AddSpin(Body(), kBorderInner);
    m_innerPanel = AddColourRow(Body(), QStringLiteral("Inner color..."), Qt::white, choose);
    // The inner line stays narrower than the border: a width of 10 allows at most 9, and lowering
    // the maximum also pulls down a larger value. The starting width was set before this
    // connection, so Activated applies the limit for it.
    connect(m_width, &QSpinBox::valueChanged, this, [this](int w) { m_inner->setMaximum(w - 1); });
    m_ornament = new QCheckBox(QStringLiteral("Use ornament"), this);
    Body()->addWidget(m_ornament);
    m_patterns = new QListWidget(this);
    m_patterns->setViewMode(QListView::IconMode);
    m_patterns->setIconSize(QSize(kPatternThumb, kPatternThumb));
    m_patterns->setMovement(QListView::Static);
    m_patterns->setResizeMode(QListView::Adjust);
    m_patterns->setSpacing(4);
    m_patterns->setStyleSheet(QString::fromLatin1(kMarkedSelectionStyle));
    // Each pattern whole, at the screen's own pixels, big enough to tell the 38 apart.
    const int device = int(std::lround(kPatternThumb * devicePixelRatioF()));
    // A pattern that cannot be loaded still gets its numbered row, without a picture. This keeps
    // row k - 1 equal to patk.bmp, which Settings and ShowSettings both rely on. Icons are drawn
    // in device pixels: 48 at a screen ratio of 1.5 makes 72.
    for (int k = 1; k <= 38; ++k) {
        auto* item = new QListWidgetItem(QString::number(k), m_patterns);
        try {
            const TBitmap32 pattern = LoadPicture((m_folder + QStringLiteral("/pat%1.bmp").arg(k)).toStdString());
            TBitmap32 icon(device, device, 0xFFFFFFFFu);
            StretchDraw(icon, TDoubleRect{0, 0, double(device), double(device)}, pattern,
                        TDrawSettings{TStretchFilter::Linear, TDrawMode::Opaque, 255});
            item->setIcon(ToIcon(icon, QImage::Format_RGB32, devicePixelRatioF()));
        } catch (const Error&) {
        }
    }
    Body()->addWidget(m_patterns, 1);
    resize(340, 480);
}

TBorderSettings TSbor::Settings() const
{
    TBorderSettings s;
    s.Width = m_width->value();
    s.Inner = m_inner->value();
    s.MainColor = PanelColour(m_mainPanel);
    s.InnerColor = PanelColour(m_innerPanel);
    s.UseOrnament = m_ornament->isChecked();
    // currentRow is -1 with nothing selected, which max turns into row 0 and so pat1.bmp; row 37
    // gives pat38.bmp. The file is named even when the ornament is off.
    const int k = std::max(0, m_patterns->currentRow()) + 1;
    s.PatternFile = (m_folder + QStringLiteral("/pat%1.bmp").arg(k)).toStdString();
    return s;
}

// Each show starts again at the first pattern, while the widths, colours and check box keep their
// last state unless a preset changes them.
void TSbor::Activated()
{
    m_inner->setMaximum(m_width->value() - 1);
    m_patterns->setCurrentRow(0);
}

void TSbor::Draw() { DrawSimpleBorder(Doc(), Settings()); }

// ---------------------------------------------------------------- button effect
TEButos::TEButos(TDocument& doc, QWidget* parent)
    : TDecorationDialog(doc, QStringLiteral("Button Effect"), TUndo::None, parent)
{
    m_width = AddSpin(Body(), kButtonWidth);
    m_depth = AddSpin(Body(), kButtonDepth);
    m_relief = new QCheckBox(QStringLiteral("Relief contour"), this);
    Body()->addWidget(m_relief);
    Body()->addStretch();
    resize(260, sizeHint().height());
}

TButtonSettings TEButos::Settings() const
{
    return TButtonSettings{m_width->value(), m_depth->value(), m_relief->isChecked()};
}

// The depth is worked out from the width of the backed-up target at each show, so a depth typed
// during an earlier showing does not survive.
void TEButos::Activated() { m_depth->setValue(ButtonDepthFor(Backup().Bitmap().Width())); }

void TEButos::Draw() { DrawButtonEffect(Doc(), Settings()); }

// ---------------------------------------------------------------- free rotation
TPovor::TPovor(TDocument& doc, QWidget* parent) : TDecorationDialog(doc, QStringLiteral("Rotate"), TUndo::Geometry, parent)
{
    auto* row = new QHBoxLayout;
    m_gauge = new QSlider(Qt::Horizontal, this);
    m_gauge->setRange(-180, 180);
    m_gauge->setValue(0);
    m_edit = new QLineEdit(QStringLiteral("0"), this);
    m_edit->setMaximumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
    row->addWidget(m_gauge, 1);
    row->addWidget(m_edit);
    Body()->addLayout(row);
    m_bilinear = new QCheckBox(QStringLiteral("Bilinear interpolation"), this);
    m_bilinear->setChecked(true);
    Body()->addWidget(m_bilinear);
    Body()->addStretch();
    // The gauge writes the box here and the box writes the gauge in BoxEdited. Each side blocks
    // the other's signals while doing so, which keeps one change from being answered by a second.
    connect(m_gauge, &QSlider::valueChanged, this, [this](int v) {
        const QSignalBlocker quiet(m_edit);
        m_edit->setText(QString::number(v));
    });
    // Letting go of the handle draws at once, without waiting for the live preview's delay.
    connect(m_gauge, &QSlider::sliderReleased, this, &TPovor::Preview);
    connect(m_edit, &QLineEdit::textEdited, this, &TPovor::BoxEdited);
    resize(340, sizeHint().height());
}

// Typing 200 passes through 2 and 20, which move the gauge; at 200 the message appears and the
// gauge stays at 20. An empty box or a lone "-" also leaves the gauge where it was.
void TPovor::BoxEdited(const QString& text)
{
    if (text.isEmpty())
        return;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        return; // "-" on its way to a number
    if (v > 180 || v < -180) {
        InformWithEnglish(this, kRotationRangeMessage, kRotationRangeMessageEnglish);
        return;
    }
    // Unblocked, the gauge would write its number back into the box during typing, turning "05"
    // into "5" and moving the cursor.
    const QSignalBlocker quiet(m_gauge);
    m_gauge->setValue(v);
}

int TPovor::Angle() const
{
    bool ok = false;
    const int v = m_edit->text().toInt(&ok);
    // Falls back to the gauge for a number out of range as well: with 200 in the box and the gauge
    // at 20, the angle is 20.
    return ok && v >= -180 && v <= 180 ? v : m_gauge->value();
}

void TPovor::Draw() { RotateLayerShown(Doc(), Angle(), m_bilinear->isChecked()); }

} // namespace tessaria

namespace tessaria {

// Tiles are matched by the path kept in each item's UserRole. With no match, or before the gallery
// is loaded, the selection stays as it is.
void TFrama::ShowSettings(const TFrameSettings& settings, const QString& tile)
{
    m_size->setValue(settings.Percent);
    for (int i = 0; i < m_gallery->count(); ++i)
        if (m_gallery->item(i)->data(Qt::UserRole).toString() == tile)
            m_gallery->setCurrentRow(i);
}

void TNadSha::ShowSettings(const TShadowSettings& settings)
{
    m_size->setValue(settings.Size);
    m_blur->setValue(settings.Blur);
}

void TSVCH::ShowSettings(const THaloSettings& settings)
{
    m_size->setValue(settings.Size);
    ShowPanelColour(m_panel, settings.Color);
}

void TSbor::ShowSettings(const TBorderSettings& settings)
{
    // Width, then limit, then inner value: with the limit still at 9, an inner value of 15 for a
    // width of 20 would be cut to 9. The limit is set explicitly because an unchanged width sends
    // no valueChanged.
    m_width->setValue(settings.Width);
    m_inner->setMaximum(settings.Width - 1);
    m_inner->setValue(settings.Inner);
    ShowPanelColour(m_mainPanel, settings.MainColor);
    ShowPanelColour(m_innerPanel, settings.InnerColor);
    m_ornament->setChecked(settings.UseOrnament);
    // "…/patK.bmp": row K - 1.
    const QString name = QFileInfo(QString::fromStdString(settings.PatternFile)).completeBaseName();
    bool ok = false;
    // "pat12" gives 12 and so row 11. Another prefix, or a tail that is no number, leaves ok false
    // and the selection unchanged.
    const int k = name.startsWith(QStringLiteral("pat")) ? name.mid(3).toInt(&ok) : 0;
    if (ok && k >= 1 && k <= m_patterns->count())
        m_patterns->setCurrentRow(k - 1);
}

void TEButos::ShowSettings(const TButtonSettings& settings)
{
    m_width->setValue(settings.WidthPercent);
    // In a preset this comes after Activated and replaces the depth derived from the target's
    // width.
    m_depth->setValue(settings.Depth);
    m_relief->setChecked(settings.Relief);
}

} // namespace tessaria
