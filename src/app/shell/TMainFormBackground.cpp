// The Background tab of "Collage Properties": picture, album, texture, solid colour and gradient.
#include "backgrounds/BackgroundDialogs.h"
#include "backgrounds/Backgrounds.h"
#include "backgrounds/Gradients.h"
#include "backgrounds/Selectors.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "files/Settings.h"
#include "history/History.h"
#include "history/Steps.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"
#include "widgets/TThumbnailGrid.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

namespace tessaria {

namespace {
// The red value sits in the lowest byte and blue in the third, so the shifts run 0, 8, 16. A
// resolved value of 0x336699 becomes red 0x99 (153), green 0x66 (102) and blue 0x33 (51).
QColor FromWin(uint32_t win)
{
    const uint32_t rgb = ResolveSystemColor(win);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
// Reverse of FromWin for a plain colour: QColor(153, 102, 51) gives 0x336699. Alpha is dropped and
// the top byte stays zero.
uint32_t ToWin(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

QWidget* Swatch(QWidget* parent)
{
    auto* w = new QLabel(parent);
    w->setFixedSize(28, 20);
    w->setFrameShape(QFrame::Box);
    // A label does not paint its Window colour by itself. Without this ShowSwatch would change the
    // palette with nothing to see.
    w->setAutoFillBackground(true);
    return w;
}
} // namespace

// Works on widgets made by Swatch, whose fill comes from the Window role. The palette is copied,
// changed and set again, because setPalette is what makes the widget repaint.
void TMainForm::ShowSwatch(QWidget* swatch, uint32_t winColor)
{
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, FromWin(winColor));
    swatch->setPalette(pal);
}

// Fills the Side() fields that the other background methods read later. Radio i and
// BackgroundButtons[i] stand for the same source, and UpdateBackgroundControls relies on that
// pairing. The page is returned without a parent, so the caller has to take it over.
QWidget* TMainForm::BuildBackgroundTab()
{
    TSideSections& s = Side();
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    const char* names[5] = {"Picture", "Album", "Texture", "Solid Color", "Gradient"};
    const char* buttons[3] = {"Select picture", "Select album", "Select texture"};
    for (int i = 0; i < 5; ++i) {
        s.BackgroundRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(s.BackgroundRadios[i], i, 0);
        // The clicked signal comes from the user and not from setChecked, so
        // SelectBackgroundSource can set the radio itself without being called again.
        connect(s.BackgroundRadios[i], &QRadioButton::clicked, this, [this, i] { SelectBackgroundSource(i); });
    }
    s.BackgroundRadios[0]->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i]), page);
        s.BackgroundButtons[i] = b;
        grid->addWidget(b, i, 1, 1, 2);
    }
    // The casts here hold because the loop above put push buttons into slots 0 to 2. The array
    // itself takes general widgets, since slot 4 gets a combo box.
    connect(static_cast<QPushButton*>(s.BackgroundButtons[0]), &QPushButton::clicked, this, [this] {
        if (PictureDialog2()->exec() == QDialog::Accepted)
            ApplyChosenPicture();
    });
    connect(static_cast<QPushButton*>(s.BackgroundButtons[1]), &QPushButton::clicked, this, [this] {
        if (AlbumDialog()->exec() == QDialog::Accepted)
            ApplyChosenAlbum();
    });
    connect(static_cast<QPushButton*>(s.BackgroundButtons[2]), &QPushButton::clicked, this, [this] {
        if (TextureDialog()->exec() == QDialog::Accepted)
            ApplyChosenTexture();
    });
    auto* col = new QPushButton(QStringLiteral("Color..."), page);
    s.BackgroundButtons[3] = col;
    s.SolidSwatch = Swatch(page);
    ShowSwatch(s.SolidSwatch, m_sColor);
    grid->addWidget(col, 3, 1);
    grid->addWidget(s.SolidSwatch, 3, 2);
    connect(col, &QPushButton::clicked, this, [this] {
        RecordBackgroundUndo();
        PickColor(m_sColor);
        ShowSwatch(Side().SolidSwatch, m_sColor);
        FillSolid();
    });
    s.GradientKind = new QComboBox(page);
    for (const char* n : kGradientNames)
        s.GradientKind->addItem(QString::fromLatin1(n));
    s.GradientKind->setCurrentIndex(kDefaultGradientKind);
    s.BackgroundButtons[4] = s.GradientKind;
    grid->addWidget(s.GradientKind, 4, 1, 1, 2);
    // The activated signal is sent for a choice by the user, not for setCurrentIndex, so
    // SetGradientKind can set the combo box without calling itself in a loop.
    connect(s.GradientKind, &QComboBox::activated, this, [this](int kind) { SetGradientKind(kind); });
    // "Start" goes with Col2, Gc2 and m_gc2Color, "End" with the fields numbered 1, so the numbers
    // run against the order on screen.
    auto* c2 = new QPushButton(QStringLiteral("Start..."), page);
    auto* c1 = new QPushButton(QStringLiteral("End..."), page);
    s.Col2 = c2;
    s.Col1 = c1;
    s.Gc2 = Swatch(page);
    s.Gc1 = Swatch(page);
    ShowSwatch(s.Gc2, m_gc2Color);
    ShowSwatch(s.Gc1, m_gc1Color);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(s.Gc2);
    gradRow->addWidget(c2);
    gradRow->addWidget(c1);
    gradRow->addWidget(s.Gc1);
    grid->addLayout(gradRow, 5, 0, 1, 3);
    // The click handlers outlive this loop, so they keep pointers to the form's colour and to the
    // swatch field in Side(). Both must stay at the same address for as long as the buttons exist.
    for (auto [button, color, swatch] : {std::tuple{c2, &m_gc2Color, &s.Gc2}, std::tuple{c1, &m_gc1Color, &s.Gc1}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            RecordBackgroundUndo();
            PickColor(*color);
            ShowSwatch(*swatch, *color);
            DrawGradient();
        });
    }
    // The empty row below the last used one takes the spare height, which keeps the controls
    // together at the top.
    grid->setRowStretch(6, 1);

    // Comes last because it uses all five button slots as well as Col1 and Col2.
    UpdateBackgroundControls();
    return page;
}

// Made at the first call and then kept, with the form as its Qt parent and so its owner. PickColor
// and the halo dialog share this one instance. The const_cast is there because Qt wants a
// non-const parent.
QColorDialog* TMainForm::AllColor() const
{
    if (!m_allColor) {
        m_allColor = new QColorDialog(FromWin(7847880), const_cast<TMainForm*>(this));
        m_allColor->setOption(QColorDialog::DontUseNativeDialog);
    }
    return m_allColor;
}

// The dialog stays alive after it closes, so ApplyChosenPicture can still read the grid's choice
// and the check boxes once exec() has returned.
TAlbum* TMainForm::PictureDialog2() const
{
    if (!m_album)
        m_album = new TAlbum(const_cast<TMainForm*>(this));
    return m_album;
}

TAlbum2* TMainForm::AlbumDialog() const
{
    if (!m_album2)
        m_album2 = new TAlbum2(const_cast<TMainForm*>(this));
    return m_album2;
}

// Calling this makes the dialog if there is none yet. Code that just wants to know whether a
// texture was chosen tests m_textur instead, as SelectBackgroundSource does.
TTextur* TMainForm::TextureDialog() const
{
    if (!m_textur)
        m_textur = new TTextur(const_cast<TMainForm*>(this));
    return m_textur;
}

// With radio 3 on, the "Color..." button alone is enabled; with radio 4 on, the gradient list and
// both gradient colour buttons are. Needs the slots that BuildBackgroundTab fills.
void TMainForm::UpdateBackgroundControls()
{
    TSideSections& s = Side();
    for (int i = 0; i < 5; ++i)
        s.BackgroundButtons[i]->setEnabled(s.BackgroundRadios[i]->isChecked());
    s.Col2->setEnabled(s.BackgroundRadios[4]->isChecked());
    s.Col1->setEnabled(s.BackgroundRadios[4]->isChecked());
}

// The namespace has to be spelled out: inside the class the bare name finds this method, which
// takes no document.
void TMainForm::RecordBackgroundUndo() { tessaria::RecordBackgroundUndo(m_doc); }

// On Cancel the result is false and winColor keeps its value, so a caller can tell whether there
// is anything to show or draw.
bool TMainForm::PickColor(uint32_t& winColor)
{
    if (AllColor()->exec() != QDialog::Accepted)
        return false;
    winColor = ToWin(AllColor()->selectedColor());
    AllColor()->setCurrentColor(AllColor()->selectedColor()); // opens with the last choice
    return true;
}

// Overwrites the whole canvas and records nothing itself, so callers must record the undo step
// first. The colour is resolved at each fill, because m_sColor may hold a system colour instead of
// a plain one.
void TMainForm::FillSolid()
{
    if (!m_doc.HasDocument())
        return;
    m_doc.Canvas.Clear(Color32FromWinColor(ResolveSystemColor(m_sColor)));
    m_doc.Changed();
}

// Takes the kind from the combo box and the colours from the members, so those must be set before
// the call. The undo step is the caller's job here too, and the document counts as changed if the
// renderer returns true.
void TMainForm::DrawGradient()
{
    if (!m_doc.HasDocument())
        return;
    if (RenderBackgroundGradient(m_doc.Canvas, Side().GradientKind->currentIndex(), ResolveSystemColor(m_gc2Color),
                                 ResolveSystemColor(m_gc1Color)))
        m_doc.Changed();
}

// Stores the colours and updates the swatches, but neither draws nor records. A caller that wants
// the canvas to follow must go on to SetGradientKind or DrawGradient.
void TMainForm::SetGradientColors(uint32_t gc2, uint32_t gc1)
{
    m_gc2Color = gc2;
    m_gc1Color = gc1;
    ShowSwatch(Side().Gc2, gc2);
    ShowSwatch(Side().Gc1, gc1);
}

void TMainForm::SetGradientKind(int kind)
{
    // Must come before DrawGradient, which reads the kind back from the combo box.
    Side().GradientKind->setCurrentIndex(kind);
    RecordBackgroundUndo();
    DrawGradient();
}

// The radio's number doubles as the TBackgroundSource value, so the names in BuildBackgroundTab
// and the enum must keep the same order. Sources without a case below just get their button
// enabled; their drawing waits for a choice in the dialog.
void TMainForm::SelectBackgroundSource(int source)
{
    // Needed when the call comes from code; after a click the radio is already on.
    Side().BackgroundRadios[source]->setChecked(true);
    UpdateBackgroundControls();
    switch (static_cast<TBackgroundSource>(source)) {
    case TBackgroundSource::SolidColor:
        RecordBackgroundUndo();
        FillSolid();
        break;
    case TBackgroundSource::Gradient:
        RecordBackgroundUndo();
        DrawGradient();
        break;
    // No undo step is recorded here because ApplyChosenTexture records its own.
    case TBackgroundSource::Texture:
        if (m_textur && m_textur->HasChoice()) // no texture chosen before the dialog is made
            ApplyChosenTexture();
        break;
    default: break;
    }
    UpdateMenus();
}

void TMainForm::ApplyChosenPicture()
{
    RunCommand([this] {
        RecordBackgroundUndo();
        const QString path = PictureDialog2()->Grid()->CurrentPath();
        if (path.isEmpty())
            throw Error("Choose a background picture first.");
        // The file is read completely before the canvas is touched, so an exception from loading
        // leaves the canvas pixels as they were.
        const TBitmap32 picture = LoadPicture(path.toStdString());
        TPictureOptions o;
        o.FitToCanvas = PictureDialog2()->FitToCanvas()->isChecked();
        o.Pale = PictureDialog2()->Pale()->isChecked();
        o.Texturize = PictureDialog2()->Texturize()->isChecked();
        // Stays an empty bitmap unless Texturize is ticked, yet it is passed on either way.
        TBitmap32 texture;
        if (o.Texturize)
            texture = LoadPicture(AppFolder() + "Textures/01.jpg");
        // An unfitted picture may give the canvas a new size, which has to be announced before
        // Changed(). In ApplyChosenAlbum the sense is reversed: there the ticked box is what
        // changes the canvas size.
        const bool resized = !o.FitToCanvas;
        ApplyPictureBackground(m_doc.Canvas, picture, o, texture);
        if (resized)
            m_doc.CanvasSizeChanged();
        m_doc.Changed();
        FitToWindow();
    });
    UpdateMenus();
}

void TMainForm::ApplyChosenAlbum()
{
    RunCommand([this] {
        RecordBackgroundUndo();
        const QString path = AlbumDialog()->Grid()->CurrentPath();
        if (path.isEmpty())
            throw Error("Choose an album page first.");
        const TBitmap32 page = LoadPicture(path.toStdString());
        const bool fit = AlbumDialog()->FitCanvas()->isChecked();
        // The page's position in the grid goes along with its pixels, so the order of the grid is
        // part of the input.
        ApplyAlbumPage(m_doc.Canvas, page, AlbumDialog()->Grid()->CurrentPosition(), fit);
        if (fit)
            m_doc.CanvasSizeChanged();
        m_doc.Changed();
        FitToWindow();
    });
    UpdateMenus();
}

// Serves both the Background and the Selector tab, and picks its target by the property tab that
// is open, where index 1 is the Selector tab.
void TMainForm::ApplyChosenTexture()
{
    RunCommand([this] {
        // From the Selector tab the texture goes onto a new selector layer.
        const bool onSelector = Side().PropertyTabs->currentIndex() == 1;
        // Has to run before the target is looked up, since the texture goes onto whichever layer
        // is selected after this call.
        if (onSelector)
            AddSelectorCommand();
        RecordBackgroundUndo();
        const QString path = TextureDialog()->ChosenPath();
        if (path.isEmpty())
            throw Error("There are no textures in the folder " + AppFolder() + "Textures.");
        const int option = TextureDialog()->Sizes()->currentIndex();
        // Null on the Background tab, and also when the selected layer is not a bitmap layer; the
        // canvas is then the target.
        TBitmapLayer* selector = onSelector ? AsBitmapLayer(m_doc.SelectedLayer()) : nullptr;
        TBitmap32& target = selector ? selector->Bitmap : m_doc.Canvas;
        // Entry 0 tiles straight from the file. Any other entry loads the picture and passes its
        // index on: entry 2 calls ApplyTexture with option 2. The width given is the canvas's even
        // when the target is a selector layer.
        if (option == 0)
            TilePictureFile(path.toStdString(), target);
        else
            ApplyTexture(target, LoadPicture(path.toStdString()), option, m_doc.Canvas.Width());
        m_doc.Changed();
    });
    UpdateMenus();
}

} // namespace tessaria

namespace tessaria {

// Each radio shares a grid row with its controls: solid colour in row 1, gradient in row 2,
// texture in row 3. The three colours start from the form's members, and AddSelectorCommand reads
// them from there.
QWidget* TMainForm::BuildSelectorTab()
{
    TSideSections& s = Side();
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    auto* note = new QLabel(QStringLiteral("Selector is a special layer that allows to select central\n"
                                           "part of the collage. You may change opacity and shape\n"
                                           "of this layer using Opacity and Mask properties."),
                            page);
    note->setWordWrap(true); // inside the panel whatever the font
    grid->addWidget(note, 0, 0, 1, 4);
    const char* names[3] = {"Solid color", "Gradient", "Texture"};
    for (int i = 0; i < 3; ++i) {
        s.SelectorRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(s.SelectorRadios[i], i + 1, 0);
        connect(s.SelectorRadios[i], &QRadioButton::clicked, this, &TMainForm::UpdateSelectorControls);
    }
    s.SelectorRadios[0]->setChecked(true);
    auto* b7 = new QPushButton(QStringLiteral("Color..."), page);
    s.Panel4 = Swatch(page);
    ShowSwatch(s.Panel4, m_panel4Color);
    grid->addWidget(s.Panel4, 1, 1);
    grid->addWidget(b7, 1, 2);
    s.SelectorDirection = new QComboBox(page);
    s.SelectorDirection->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
    auto* b8 = new QPushButton(QStringLiteral("Start..."), page);
    auto* b9 = new QPushButton(QStringLiteral("End..."), page);
    s.Panel7 = Swatch(page);
    s.Panel8 = Swatch(page);
    ShowSwatch(s.Panel7, m_panel7Color);
    ShowSwatch(s.Panel8, m_panel8Color);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(s.SelectorDirection);
    gradRow->addWidget(s.Panel7);
    gradRow->addWidget(b8);
    gradRow->addWidget(b9);
    gradRow->addWidget(s.Panel8);
    grid->addLayout(gradRow, 2, 1, 1, 3);
    auto* b4 = new QPushButton(QStringLiteral("Select texture"), page);
    grid->addWidget(b4, 3, 1, 1, 2);
    // Uses the same dialog and the same apply method as the Background tab. The texture lands on a
    // new selector because this tab is the open one.
    connect(b4, &QPushButton::clicked, this, [this] {
        if (TextureDialog()->exec() == QDialog::Accepted)
            ApplyChosenTexture();
    });
    auto* add = new QPushButton(QStringLiteral("Add New Selector"), page);
    grid->addWidget(add, 4, 0, 1, 3);
    connect(add, &QPushButton::clicked, this, [this] {
        AddSelectorCommand();
        UpdateMenus();
    });
    for (auto [button, color, swatch] : {std::tuple{b7, &m_panel4Color, &s.Panel4}, std::tuple{b8, &m_panel7Color, &s.Panel7},
                                         std::tuple{b9, &m_panel8Color, &s.Panel8}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            // Only the swatch changes; existing selectors keep their colours.
            if (PickColor(*color))
                ShowSwatch(*swatch, *color);
        });
    }
    // The slot order is shared with UpdateSelectorControls: 0 is solid colour, 1 to 3 are
    // gradient, 4 is texture. While slot 0 is null the tab counts as unfinished.
    s.SelectorButtons[0] = b7;
    s.SelectorButtons[1] = s.SelectorDirection;
    s.SelectorButtons[2] = b8;
    s.SelectorButtons[3] = b9;
    s.SelectorButtons[4] = b4;
    grid->setRowStretch(5, 1);
    return page;
}

// With "Gradient" on, slots 1, 2 and 3 are enabled while 0 and 4 are disabled.
void TMainForm::UpdateSelectorControls()
{
    TSideSections& s = Side();
    if (!s.SelectorButtons[0])
        return; // the Selector tab is being made
    const bool solid = s.SelectorRadios[0]->isChecked(), grad = s.SelectorRadios[1]->isChecked(),
               tex = s.SelectorRadios[2]->isChecked();
    s.SelectorButtons[0]->setEnabled(solid);
    s.SelectorButtons[1]->setEnabled(grad);
    s.SelectorButtons[2]->setEnabled(grad);
    s.SelectorButtons[3]->setEnabled(grad);
    s.SelectorButtons[4]->setEnabled(tex);
}

// With the texture radio on the fill stays solid, and ApplyChosenTexture then draws over it. For a
// gradient, direction index 1 gives vertical and any other index horizontal. All three colours are
// passed whatever the fill; refreshing the menus is left to the caller.
void TMainForm::AddSelectorCommand()
{
    TSelectorFill fill = TSelectorFill::SolidColor;
    if (Side().SelectorRadios[1]->isChecked())
        fill = Side().SelectorDirection->currentIndex() == 1 ? TSelectorFill::GradientVertical
                                                             : TSelectorFill::GradientHorizontal;
    AddSelectorLayer(m_doc, fill, ResolveSystemColor(m_panel4Color), ResolveSystemColor(m_panel7Color),
                     ResolveSystemColor(m_panel8Color));
}

void TMainForm::AddClipArtCommand()
{
    RunCommand([this] {
        QListWidget* list = Gallery(QStringLiteral("Decor"));
        // The gallery may be absent as well as have nothing chosen; both end in the same message.
        if (!list || !list->currentItem())
            throw Error("Choose a picture in the clip art list first.");
        // The file path is kept in the item's UserRole data, separate from the text it shows.
        AddClipArt(m_doc, LoadPicture(list->currentItem()->data(Qt::UserRole).toString().toStdString()));
    });
    UpdateMenus();
}

} // namespace tessaria
