// The Background tab of "Collage Properties": picture, album, texture, solid colour and gradient.
#include "backgrounds/BackgroundDialogs.h"
#include "backgrounds/Backgrounds.h"
#include "backgrounds/Gradients.h"
#include "backgrounds/Selectors.h"
#include "widgets/TThumbnailGrid.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "files/Settings.h"
#include "history/History.h"
#include "history/Steps.h"
#include "widgets/AppFolder.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

namespace tessaria {

namespace {
QColor FromWin(uint32_t win)
{
    const uint32_t rgb = ResolveSystemColor(win);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
uint32_t ToWin(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

QWidget* Swatch(QWidget* parent)
{
    auto* w = new QLabel(parent);
    w->setFixedSize(28, 20);
    w->setFrameShape(QFrame::Box);
    w->setAutoFillBackground(true);
    return w;
}
} // namespace

void TMainForm::ShowSwatch(QWidget* swatch, uint32_t winColor)
{
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, FromWin(winColor));
    swatch->setPalette(pal);
}

QWidget* TMainForm::BuildBackgroundTab()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    const char* names[5] = {"Picture", "Album", "Texture", "Solid Color", "Gradient"};
    const char* buttons[3] = {"Select picture", "Select album", "Select texture"};
    for (int i = 0; i < 5; ++i) {
        m_bgRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(m_bgRadios[i], i, 0);
        connect(m_bgRadios[i], &QRadioButton::clicked, this, [this, i] { SelectBackgroundSource(i); });
    }
    m_bgRadios[0]->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i]), page);
        m_bgButtons[i] = b;
        grid->addWidget(b, i, 1, 1, 2);
    }
    connect(static_cast<QPushButton*>(m_bgButtons[0]), &QPushButton::clicked, this, [this] {
        if (PictureDialog2()->exec() == QDialog::Accepted)
            ApplyChosenPicture();
    });
    connect(static_cast<QPushButton*>(m_bgButtons[1]), &QPushButton::clicked, this, [this] {
        if (AlbumDialog()->exec() == QDialog::Accepted)
            ApplyChosenAlbum();
    });
    connect(static_cast<QPushButton*>(m_bgButtons[2]), &QPushButton::clicked, this, [this] {
        if (TextureDialog()->exec() == QDialog::Accepted)
            ApplyChosenTexture();
    });
    auto* col = new QPushButton(QStringLiteral("Color..."), page);
    m_bgButtons[3] = col;
    m_sColorSwatch = Swatch(page);
    ShowSwatch(m_sColorSwatch, m_sColor);
    grid->addWidget(col, 3, 1);
    grid->addWidget(m_sColorSwatch, 3, 2);
    connect(col, &QPushButton::clicked, this, [this] {
        RecordBackgroundUndo();
        PickColor(m_sColor);
        ShowSwatch(m_sColorSwatch, m_sColor);
        FillSolid();
    });
    m_gradType = new QComboBox(page);
    for (const char* n : kGradientNames)
        m_gradType->addItem(QString::fromLatin1(n));
    m_gradType->setCurrentIndex(kDefaultGradientKind);
    m_bgButtons[4] = m_gradType;
    grid->addWidget(m_gradType, 4, 1, 1, 2);
    connect(m_gradType, &QComboBox::activated, this, [this](int kind) { SetGradientKind(kind); });
    auto* c2 = new QPushButton(QStringLiteral("Start..."), page);
    auto* c1 = new QPushButton(QStringLiteral("End..."), page);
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
    for (auto [button, color, swatch] : {std::tuple{c2, &m_gc2Color, &m_gc2}, std::tuple{c1, &m_gc1Color, &m_gc1}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            RecordBackgroundUndo();
            PickColor(*color);
            ShowSwatch(*swatch, *color);
            DrawGradient();
        });
    }
    grid->setRowStretch(6, 1);

    UpdateBackgroundControls();
    return page;
}

QColorDialog* TMainForm::AllColor() const
{
    if (!m_allColor) {
        m_allColor = new QColorDialog(FromWin(7847880), const_cast<TMainForm*>(this));
        m_allColor->setOption(QColorDialog::DontUseNativeDialog);
    }
    return m_allColor;
}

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

TTextur* TMainForm::TextureDialog() const
{
    if (!m_textur)
        m_textur = new TTextur(const_cast<TMainForm*>(this));
    return m_textur;
}

void TMainForm::UpdateBackgroundControls()
{
    for (int i = 0; i < 5; ++i)
        m_bgButtons[i]->setEnabled(m_bgRadios[i]->isChecked());
    m_col2->setEnabled(m_bgRadios[4]->isChecked());
    m_col1->setEnabled(m_bgRadios[4]->isChecked());
}

void TMainForm::RecordBackgroundUndo()
{
    NameNextStep(m_doc, "Background");
    RecordCanvasUndo(m_doc);
    m_doc.Undo.LayerIndex = kCanvasIndex;
}

bool TMainForm::PickColor(uint32_t& winColor)
{
    if (AllColor()->exec() != QDialog::Accepted)
        return false;
    winColor = ToWin(AllColor()->selectedColor());
    AllColor()->setCurrentColor(AllColor()->selectedColor()); // opens with the last choice
    return true;
}

void TMainForm::FillSolid()
{
    if (!m_doc.HasDocument())
        return;
    m_doc.Canvas.Clear(Color32FromWinColor(ResolveSystemColor(m_sColor)));
    m_doc.Changed();
}

void TMainForm::DrawGradient()
{
    if (!m_doc.HasDocument())
        return;
    if (RenderBackgroundGradient(m_doc.Canvas, m_gradType->currentIndex(), ResolveSystemColor(m_gc2Color),
                                 ResolveSystemColor(m_gc1Color)))
        m_doc.Changed();
}

void TMainForm::SetGradientColors(uint32_t gc2, uint32_t gc1)
{
    m_gc2Color = gc2;
    m_gc1Color = gc1;
    ShowSwatch(m_gc2, gc2);
    ShowSwatch(m_gc1, gc1);
}

void TMainForm::SetGradientKind(int kind)
{
    m_gradType->setCurrentIndex(kind);
    RecordBackgroundUndo();
    DrawGradient();
}

void TMainForm::SelectBackgroundSource(int source)
{
    m_bgRadios[source]->setChecked(true);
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
        const TBitmap32 picture = LoadPicture(path.toStdString());
        TPictureOptions o;
        o.FitToCanvas = PictureDialog2()->FitToCanvas()->isChecked();
        o.Pale = PictureDialog2()->Pale()->isChecked();
        o.Texturize = PictureDialog2()->Texturize()->isChecked();
        TBitmap32 texture;
        if (o.Texturize)
            texture = LoadPicture(AppFolder() + "Textures/01.jpg");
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
        ApplyAlbumPage(m_doc.Canvas, page, AlbumDialog()->Grid()->CurrentPosition(), fit);
        if (fit)
            m_doc.CanvasSizeChanged();
        m_doc.Changed();
        FitToWindow();
    });
    UpdateMenus();
}

void TMainForm::ApplyChosenTexture()
{
    RunCommand([this] {
        // From the Selector tab the texture goes onto a new selector layer.
        const bool onSelector = m_propertyTabs->currentIndex() == 1;
        if (onSelector)
            AddSelectorCommand();
        RecordBackgroundUndo();
        const QString path = TextureDialog()->ChosenPath();
        if (path.isEmpty())
            throw Error("There are no textures in the folder " + AppFolder() + "Textures.");
        const int option = TextureDialog()->Sizes()->currentIndex();
        TBitmapLayer* selector = onSelector ? AsBitmapLayer(m_doc.SelectedLayer()) : nullptr;
        TBitmap32& target = selector ? selector->Bitmap : m_doc.Canvas;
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

QWidget* TMainForm::BuildSelectorTab()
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
        m_selRadios[i] = new QRadioButton(QString::fromLatin1(names[i]), page);
        grid->addWidget(m_selRadios[i], i + 1, 0);
        connect(m_selRadios[i], &QRadioButton::clicked, this, &TMainForm::UpdateSelectorControls);
    }
    m_selRadios[0]->setChecked(true);
    auto* b7 = new QPushButton(QStringLiteral("Color..."), page);
    m_panel4 = Swatch(page);
    ShowSwatch(m_panel4, m_panel4Color);
    grid->addWidget(m_panel4, 1, 1);
    grid->addWidget(b7, 1, 2);
    m_pdgt = new QComboBox(page);
    m_pdgt->addItems({QStringLiteral("Horizontal"), QStringLiteral("Vertical")});
    auto* b8 = new QPushButton(QStringLiteral("Start..."), page);
    auto* b9 = new QPushButton(QStringLiteral("End..."), page);
    m_panel7 = Swatch(page);
    m_panel8 = Swatch(page);
    ShowSwatch(m_panel7, m_panel7Color);
    ShowSwatch(m_panel8, m_panel8Color);
    auto* gradRow = new QHBoxLayout;
    gradRow->addWidget(m_pdgt);
    gradRow->addWidget(m_panel7);
    gradRow->addWidget(b8);
    gradRow->addWidget(b9);
    gradRow->addWidget(m_panel8);
    grid->addLayout(gradRow, 2, 1, 1, 3);
    auto* b4 = new QPushButton(QStringLiteral("Select texture"), page);
    grid->addWidget(b4, 3, 1, 1, 2);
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
    for (auto [button, color, swatch] : {std::tuple{b7, &m_panel4Color, &m_panel4}, std::tuple{b8, &m_panel7Color, &m_panel7},
                                         std::tuple{b9, &m_panel8Color, &m_panel8}}) {
        connect(button, &QPushButton::clicked, this, [this, color, swatch] {
            // Only the swatch changes; existing selectors keep their colours.
            if (PickColor(*color))
                ShowSwatch(*swatch, *color);
        });
    }
    m_selButtons[0] = b7;
    m_selButtons[1] = m_pdgt;
    m_selButtons[2] = b8;
    m_selButtons[3] = b9;
    m_selButtons[4] = b4;
    grid->setRowStretch(5, 1);
    return page;
}

void TMainForm::UpdateSelectorControls()
{
    if (!m_selButtons[0])
        return;
    const bool solid = m_selRadios[0]->isChecked(), grad = m_selRadios[1]->isChecked(), tex = m_selRadios[2]->isChecked();
    m_selButtons[0]->setEnabled(solid);
    m_selButtons[1]->setEnabled(grad);
    m_selButtons[2]->setEnabled(grad);
    m_selButtons[3]->setEnabled(grad);
    m_selButtons[4]->setEnabled(tex);
}

void TMainForm::AddSelectorCommand()
{
    TSelectorFill fill = TSelectorFill::SolidColor;
    if (m_selRadios[1]->isChecked())
        fill = m_pdgt->currentIndex() == 1 ? TSelectorFill::GradientVertical : TSelectorFill::GradientHorizontal;
    AddSelectorLayer(m_doc, fill, ResolveSystemColor(m_panel4Color), ResolveSystemColor(m_panel7Color),
                     ResolveSystemColor(m_panel8Color));
}

void TMainForm::AddClipArtCommand()
{
    RunCommand([this] {
        QListWidget* list = Gallery(QStringLiteral("Decor"));
        if (!list || !list->currentItem())
            throw Error("Choose a picture in the clip art list first.");
        AddClipArt(m_doc, LoadPicture(list->currentItem()->data(Qt::UserRole).toString().toStdString()));
    });
    UpdateMenus();
}

} // namespace tessaria
