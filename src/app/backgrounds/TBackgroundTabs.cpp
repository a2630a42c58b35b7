/*
 * Builds the side panel pages for background, selector and clip art, and turns clicks on them into
 * changes of the document. Colours live in fields as Windows values, the swatches mirror them, and
 * drawing reads the fields and the gradient list. FillSolid and DrawGradient leave the undo record
 * to their callers, which make it before drawing. Commands that load files run inside m_host.Run,
 * so they report failure by throwing, and refresh the window afterwards. A page must be built
 * before the methods that touch its controls are called.
 */
#include "backgrounds/TBackgroundTabs.h"

#include "backgrounds/BackgroundDialogs.h"
#include "backgrounds/Backgrounds.h"
#include "backgrounds/Gradients.h"
#include "backgrounds/Selectors.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "document/Document.h"
#include "files/Settings.h"
#include "history/History.h"
#include "recipes/Recipe.h"
#include "widgets/AppFolder.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <tuple>

namespace tessaria {

namespace {

// System colours are resolved first, because only a plain value holds its channels in the bytes
// read here: red lowest, then green, then blue. A resolved 0x8000FF (8388863) gives red 255, green
// 0, blue 128.
QColor FromWin(uint32_t win)
{
    const uint32_t rgb = ResolveSystemColor(win);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Packs the channels in the order FromWin unpacks them: red 255, green 0, blue 128 becomes
// 0x8000FF. Alpha is dropped and the top byte stays zero.
uint32_t ToWin(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

QWidget* Swatch(QWidget* parent)
{
    auto* w = new QLabel(parent);
    w->setFixedSize(28, 20);
    w->setFrameShape(QFrame::Box);
    // Without this the label would not paint the palette's Window colour, which is what ShowSwatch
    // sets.
    w->setAutoFillBackground(true);
    return w;
}

// Changes the display alone; the caller keeps the colour field in step.
void ShowSwatch(QWidget* swatch, uint32_t winColor)
{
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, FromWin(winColor));
    swatch->setPalette(pal);
}

} // namespace

// Creates no controls. The document is held by reference and must outlive this object, while
// dialogParent owns both this object and the dialogs made later.
TBackgroundTabs::TBackgroundTabs(TDocument& doc, TBackgroundTabsHost host, QWidget* dialogParent)
    : QObject(dialogParent), m_doc(doc), m_host(std::move(host)), m_dialogParent(dialogParent)
{
}

// The page has no parent yet, so the caller takes it over by placing it in a window. Radio button
// i, grid row i and m_backgroundButtons[i] belong together, and i is also the source number given
// to SelectBackgroundSource.
QWidget* TBackgroundTabs::BuildBackgroundPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    const char* names[5] = {"Picture", "Album", "Texture", "Solid Color", "Gradient"};
    const char* buttons[3] = {"Select picture", "Select album", "Select texture"};
    for (int i = 0; i < 5; ++i) {
        m_backgroundRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(m_backgroundRadios[i], i, 0);
        // The clicked signal is not sent by setChecked(), so checking a button from code, here or
        // in SelectBackgroundSource, neither draws nor calls back.
        connect(m_backgroundRadios[i], &QRadioButton::clicked, this, [this, i] { SelectBackgroundSource(i); });
    }
    m_backgroundRadios[0]->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i]), page);
        m_backgroundButtons[i] = b;
        grid->addWidget(b, i, 1, 1, 2);
    }
    connect(static_cast<QPushButton*>(m_backgroundButtons[0]), &QPushButton::clicked, this, [this] {
        // exec() blocks until the dialog closes, and a cancelled dialog leaves the canvas alone.
        if (PictureDialog()->exec() == QDialog::Accepted)
            ApplyChosenPicture();
    });
    connect(static_cast<QPushButton*>(m_backgroundButtons[1]), &QPushButton::clicked, this, [this] {
        if (AlbumDialog()->exec() == QDialog::Accepted)
            ApplyChosenAlbum();
    });
    connect(static_cast<QPushButton*>(m_backgroundButtons[2]), &QPushButton::clicked, this, [this] {
        if (TextureDialog()->exec() == QDialog::Accepted)
            ApplyChosenTexture();
    });
    auto* col = new QPushButton(QStringLiteral("Color..."), page);
    m_backgroundButtons[3] = col;
    m_solidSwatch = Swatch(page);
    ShowSwatch(m_solidSwatch, m_solidColor);
    grid->addWidget(col, 3, 1);
    grid->addWidget(m_solidSwatch, 3, 2);
    connect(col, &QPushButton::clicked, this, [this] {
        RecordBackgroundUndo(m_doc);
        PickColor(m_solidColor);
        ShowSwatch(m_solidSwatch, m_solidColor);
        FillSolid();
    });
    m_gradientKind = new QComboBox(page);
    for (const char* n : kGradientNames)
        m_gradientKind->addItem(QString::fromLatin1(n));
    m_gradientKind->setCurrentIndex(kDefaultGradientKind);
    m_backgroundButtons[4] = m_gradientKind;
    grid->addWidget(m_gradientKind, 4, 1, 1, 2);
    // The activated signal comes from the user's choice only, so SetGradientKind can set the index
    // without being called again. It also comes when the same entry is picked once more, which
    // redraws the gradient.
    connect(m_gradientKind, &QComboBox::activated, this, [this](int kind) { SetGradientKind(kind); });
    auto* c2 = new QPushButton(QStringLiteral("Start..."), page);
    auto* c1 = new QPushButton(QStringLiteral("End..."), page);
    // The numbers run against the reading order: the 2 members belong to the start colour and the
    // 1 members to the end colour.
    m_col2 = c2;
    m_col1 = c1;
    m_gc2 = Swatch(page);
    m_gc1 = Swatch(page);
    ShowSwatch(m_gc2, m_gc2Color);
    ShowSwatch(m_gc1, m_gc1Color);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(m_gc2);
    gradRow->addWidget(c2);
    gradRow->addWidget(c1);
    gradRow->addWidget(m_gc1);
    grid->addLayout(gradRow, 5, 0, 1, 3);
    // Each tuple carries a pointer to the colour field, so one handler serves both buttons and
    // writes to the right field. The handler copies the pointers, not the colours, and so reads
    // the current value at each click.
    for (auto [button, color, swatch] : {std::tuple{c2, &m_gc2Color, m_gc2}, std::tuple{c1, &m_gc1Color, m_gc1}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            RecordBackgroundUndo(m_doc);
            PickColor(*color);
            ShowSwatch(swatch, *color);
            DrawGradient();
        });
    }
    grid->setRowStretch(6, 1);
    // Has to come after all five controls and both colour buttons exist, since it uses them
    // without a null check.
    UpdateBackgroundControls();
    return page;
}

// Returns a page without a parent, like BuildBackgroundPage. Choices here only prepare the next
// selector; a layer is added by the add button or by accepting a texture.
QWidget* TBackgroundTabs::BuildSelectorPage()
{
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
        m_selectorRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(m_selectorRadios[i], i + 1, 0);
        connect(m_selectorRadios[i], &QRadioButton::clicked, this, &TBackgroundTabs::UpdateSelectorControls);
    }
    m_selectorRadios[0]->setChecked(true);
    auto* b7 = new QPushButton(QStringLiteral("Color..."), page);
    QWidget* colorSwatch = Swatch(page);
    ShowSwatch(colorSwatch, m_selectorColor);
    grid->addWidget(colorSwatch, 1, 1);
    grid->addWidget(b7, 1, 2);
    m_selectorDirection = new QComboBox(page);
    m_selectorDirection->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
    auto* b8 = new QPushButton(QStringLiteral("Start..."), page);
    auto* b9 = new QPushButton(QStringLiteral("End..."), page);
    QWidget* startSwatch = Swatch(page);
    QWidget* endSwatch = Swatch(page);
    ShowSwatch(startSwatch, m_selectorStart);
    ShowSwatch(endSwatch, m_selectorEnd);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(m_selectorDirection);
    gradRow->addWidget(startSwatch);
    gradRow->addWidget(b8);
    gradRow->addWidget(b9);
    gradRow->addWidget(endSwatch);
    grid->addLayout(gradRow, 2, 1, 1, 3);
    auto* b4 = new QPushButton(QStringLiteral("Select texture"), page);
    grid->addWidget(b4, 3, 1, 1, 2);
    // Uses the same dialog as the Background tab, so both share its last choice.
    // ApplyChosenTexture decides where the texture goes by asking the host which tab is shown.
    connect(b4, &QPushButton::clicked, this, [this] {
        if (TextureDialog()->exec() == QDialog::Accepted)
            ApplyChosenTexture();
    });
    auto* add = new QPushButton(QStringLiteral("Add New Selector"), page);
    grid->addWidget(add, 4, 0, 1, 3);
    connect(add, &QPushButton::clicked, this, [this] {
        AddSelector();
        m_host.Refresh();
    });
    for (auto [button, color, swatch] : {std::tuple{b7, &m_selectorColor, colorSwatch}, std::tuple{b8, &m_selectorStart, startSwatch},
                                         std::tuple{b9, &m_selectorEnd, endSwatch}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            // Only the swatch changes; existing selectors keep their colours.
            if (PickColor(*color))
                ShowSwatch(swatch, *color);
        });
    }
    // Slot 0 serves the solid colour, 1 to 3 the gradient and 4 the texture, as
    // UpdateSelectorControls expects. They are filled together at the end because a null slot 0
    // tells that method the page is not ready.
    m_selectorButtons[0] = b7;
    m_selectorButtons[1] = m_selectorDirection;
    m_selectorButtons[2] = b8;
    m_selectorButtons[3] = b9;
    m_selectorButtons[4] = b4;
    grid->setRowStretch(5, 1);
    UpdateSelectorControls();
    return page;
}

// Adding the gallery to the layout makes the page its parent, so it is then deleted with the page.
// The pointer is kept for AddClipArt to read the current item.
QWidget* TBackgroundTabs::BuildClipArtPage(QListWidget* gallery)
{
    m_clipArt = gallery;
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(gallery, 1);
    auto* add = new QPushButton(QStringLiteral("Add this image"));
    connect(add, &QPushButton::clicked, this, &TBackgroundTabs::AddClipArt);
    l->addWidget(add);
    return page;
}

// The dialog is kept for later calls, so its tab, choice and check boxes survive closing. The
// pointer is mutable to let this const getter create it, and the parent deletes it.
TAlbum* TBackgroundTabs::PictureDialog() const
{
    if (!m_album)
        m_album = new TAlbum(m_dialogParent);
    return m_album;
}

TAlbum2* TBackgroundTabs::AlbumDialog() const
{
    if (!m_album2)
        m_album2 = new TAlbum2(m_dialogParent);
    return m_album2;
}

TTextur* TBackgroundTabs::TextureDialog() const
{
    if (!m_textur)
        m_textur = new TTextur(m_dialogParent);
    return m_textur;
}

// Enables the control of the checked source and disables the rest; the two gradient colour buttons
// follow radio button 4 along with the list.
void TBackgroundTabs::UpdateBackgroundControls()
{
    for (int i = 0; i < 5; ++i)
        m_backgroundButtons[i]->setEnabled(m_backgroundRadios[i]->isChecked());
    m_col2->setEnabled(m_backgroundRadios[4]->isChecked());
    m_col1->setEnabled(m_backgroundRadios[4]->isChecked());
}

// Returns false and leaves winColor untouched when the dialog is cancelled. An accepted colour
// replaces a system colour value with a plain one.
bool TBackgroundTabs::PickColor(uint32_t& winColor)
{
    QColorDialog* dialog = m_host.ColorDialog();
    if (dialog->exec() != QDialog::Accepted)
        return false;
    winColor = ToWin(dialog->selectedColor());
    dialog->setCurrentColor(dialog->selectedColor()); // opens with the last choice
    return true;
}

// Does nothing without an open document, so the page can be used before one exists.
void TBackgroundTabs::FillSolid()
{
    if (!m_doc.HasDocument())
        return;
    m_doc.Canvas.Clear(Color32FromWinColor(ResolveSystemColor(m_solidColor)));
    m_doc.Changed();
}

void TBackgroundTabs::DrawGradient()
{
    if (!m_doc.HasDocument())
        return;
    // The document is marked as changed only when the renderer reports success. The start colour
    // goes in before the end colour.
    if (RenderBackgroundGradient(m_doc.Canvas, m_gradientKind->currentIndex(), ResolveSystemColor(m_gc2Color),
                                 ResolveSystemColor(m_gc1Color)))
        m_doc.Changed();
}

// Updates fields and swatches without drawing, so a caller that wants the canvas redrawn must do
// that itself. The swatches exist only once the background page is built.
void TBackgroundTabs::SetGradientColors(uint32_t gc2, uint32_t gc1)
{
    m_gc2Color = gc2;
    m_gc1Color = gc1;
    ShowSwatch(m_gc2, gc2);
    ShowSwatch(m_gc1, gc1);
}

void TBackgroundTabs::ShowGradientChoice(int kind, uint32_t gc2, uint32_t gc1)
{
    SetGradientColors(gc2, gc1);
    // Keeps listeners of the list from hearing an index change for a gradient that is already on
    // the canvas; signals resume when the function returns.
    const QSignalBlocker block(m_gradientKind);
    m_gradientKind->setCurrentIndex(kind);
}

void TBackgroundTabs::SetGradientKind(int kind)
{
    // Set before drawing because DrawGradient reads the kind from the list. After a user's choice
    // it is already current, but a call from code needs it.
    m_gradientKind->setCurrentIndex(kind);
    RecordBackgroundUndo(m_doc);
    DrawGradient();
}

void TBackgroundTabs::SelectBackgroundSource(int source)
{
    m_backgroundRadios[source]->setChecked(true);
    UpdateBackgroundControls();
    // The cast relies on the enum's values following the order of the radio buttons. Picture and
    // album take the default branch: choosing them only enables their button, and the canvas stays
    // until a dialog is accepted.
    switch (static_cast<TBackgroundSource>(source)) {
    case TBackgroundSource::SolidColor:
        RecordBackgroundUndo(m_doc);
        FillSolid();
        break;
    case TBackgroundSource::Gradient:
        RecordBackgroundUndo(m_doc);
        DrawGradient();
        break;
    case TBackgroundSource::Texture:
        // Tests the pointer directly, since TextureDialog() would create the dialog just to find
        // no choice in it. ApplyChosenTexture makes its own undo record, so none is made here.
        if (m_textur && m_textur->HasChoice()) // no texture chosen before the dialog is made
            ApplyChosenTexture();
        break;
    default: break;
    }
    m_host.Refresh();
}

void TBackgroundTabs::ApplyChosenPicture()
{
    m_host.Run([this] {
        RecordBackgroundUndo(m_doc);
        const QString path = PictureDialog()->Grid()->CurrentPath();
        if (path.isEmpty())
            throw Error("Choose a background picture first.");
        // Loaded completely before the canvas is touched, so an exception while loading leaves the
        // old background in place.
        const TBitmap32 picture = LoadPicture(path.toStdString());
        TPictureOptions o;
        o.FitToCanvas = PictureDialog()->FitToCanvas()->isChecked();
        o.Pale = PictureDialog()->Pale()->isChecked();
        o.Texturize = PictureDialog()->Texturize()->isChecked();
        // Stays an empty bitmap unless texturizing is asked for, which saves loading the texture
        // file.
        TBitmap32 texture;
        if (o.Texturize)
            texture = LoadPicture(AppFolder() + "Textures/01.jpg");
        // With fitting on, the picture adapts to the canvas and its size stands; with it off, the
        // document must be told that the canvas may have a new size.
        const bool resized = !o.FitToCanvas;
        ApplyPictureBackground(m_doc.Canvas, picture, o, texture);
        if (resized)
            m_doc.CanvasSizeChanged();
        m_doc.Changed();
        m_host.FitToWindow();
    });
    m_host.Refresh();
}

void TBackgroundTabs::ApplyChosenAlbum()
{
    m_host.Run([this] {
        RecordBackgroundUndo(m_doc);
        const QString path = AlbumDialog()->Grid()->CurrentPath();
        if (path.isEmpty())
            throw Error("Choose an album page first.");
        const TBitmap32 page = LoadPicture(path.toStdString());
        // The box works the other way round from the picture dialog's: here a tick fits the canvas
        // to the page, so the tick is what leads to CanvasSizeChanged().
        const bool fit = AlbumDialog()->FitCanvas()->isChecked();
        // The thumbnail's row is passed along with the bitmap, so it must match the page's place
        // in the sorted file list.
        ApplyAlbumPage(m_doc.Canvas, page, AlbumDialog()->Grid()->CurrentPosition(), fit);
        if (fit)
            m_doc.CanvasSizeChanged();
        m_doc.Changed();
        m_host.FitToWindow();
    });
    m_host.Refresh();
}

void TBackgroundTabs::ApplyChosenTexture()
{
    m_host.Run([this] {
        // From the Selector tab the texture goes onto a new selector layer.
        const bool onSelector = m_host.SelectorTabShown();
        if (onSelector)
            AddSelector();
        RecordBackgroundUndo(m_doc);
        const QString path = TextureDialog()->ChosenPath();
        if (path.isEmpty())
            throw Error("There are no textures in the folder " + AppFolder() + "Textures.");
        const int option = TextureDialog()->Sizes()->currentIndex();
        // AddSelector ran above, and the selected layer is taken to be the one it made. On the
        // Background tab the pointer is null, which sends the texture to the canvas.
        TBitmapLayer* selector = onSelector ? AsBitmapLayer(m_doc.SelectedLayer()) : nullptr;
        TBitmap32& target = selector ? selector->Bitmap : m_doc.Canvas;
        // Option 0 tiles straight from the file. Other options load the picture first and pass on
        // the canvas width, even when the target is a selector's bitmap; the dialog's initial
        // index 2 takes this path.
        if (option == 0)
            TilePictureFile(path.toStdString(), target);
        else
            ApplyTexture(target, LoadPicture(path.toStdString()), option, m_doc.Canvas.Width());
        m_doc.Changed();
    });
    m_host.Refresh();
}

// Clicking a radio button only switches which controls are enabled and leaves the document
// unchanged.
void TBackgroundTabs::UpdateSelectorControls()
{
    if (!m_selectorButtons[0])
        return; // the Selector tab is being made
    const bool solid = m_selectorRadios[0]->isChecked(), grad = m_selectorRadios[1]->isChecked(),
               tex = m_selectorRadios[2]->isChecked();
    m_selectorButtons[0]->setEnabled(solid);
    m_selectorButtons[1]->setEnabled(grad);
    m_selectorButtons[2]->setEnabled(grad);
    m_selectorButtons[3]->setEnabled(grad);
    m_selectorButtons[4]->setEnabled(tex);
}

void TBackgroundTabs::AddSelector()
{
    // Solid colour also covers the texture button: the layer starts out solid and
    // ApplyChosenTexture then draws the texture over it. For a gradient, direction index 1 means
    // vertical and anything else horizontal.
    TSelectorFill fill = TSelectorFill::SolidColor;
    if (m_selectorRadios[1]->isChecked())
        fill = m_selectorDirection->currentIndex() == 1 ? TSelectorFill::GradientVertical : TSelectorFill::GradientHorizontal;
    // All three colours are passed whatever the fill. The window is not refreshed here, so callers
    // do that after the layer is added.
    AddLiveSelector(m_doc, fill, ResolveSystemColor(m_selectorColor), ResolveSystemColor(m_selectorStart),
                    ResolveSystemColor(m_selectorEnd));
}

void TBackgroundTabs::AddClipArt()
{
    m_host.Run([this] {
        // Covers both a Clip Art page that was never built and a gallery with no current item.
        if (!m_clipArt || !m_clipArt->currentItem())
            throw Error("Choose a picture in the clip art list first.");
        // The gallery must store the picture's file path under Qt::UserRole in its items, as it is
        // read back from there.
        const std::string path = m_clipArt->currentItem()->data(Qt::UserRole).toString().toStdString();
        // The file's bytes go into the source together with its path, and the read is given
        // kMaxPictureFileBytes as its limit.
        AddLiveClipArt(m_doc, MakeSource(path, ReadWholeFile(path, kMaxPictureFileBytes)));
    });
    m_host.Refresh();
}

} // namespace tessaria
