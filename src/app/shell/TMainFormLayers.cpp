// The main window's layer commands, the clipboard and printing.
#include "captions/TTexter.h"
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/AutoCollage.h"
#include "create/TAddSome.h"
#include "create/TColw.h"
#include "decorations/Geometry.h"
#include "decorations/Masks.h"
#include "decorations/TCropLa.h"
#include "decorations/TDecorationDialogs.h"
#include "decorations/TMaski.h"
#include "decorations/TProGeomo.h"
#include "document/Interaction.h"
#include "edit/LayerCommands.h"
#include "effects/AdjustmentDialogs.h"
#include "effects/Adjustments.h"
#include "effects/Browser.h"
#include "effects/TBrowser.h"
#include "effects/TRasm.h"
#include "files/DocumentFiles.h"
#include "files/NameFilters.h"
#include "files/Settings.h"
#include "files/TPrintPreview.h"
#include "history/History.h"
#include "history/Steps.h"
#include "shell/TMainForm.h"
#include "view/QtBitmap.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"
#include "widgets/LongWork.h"
#include "widgets/Messages.h"
#include "widgets/Placement.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cstring>

namespace tessaria {

namespace {

// A clipboard picture: a 32-bit picture keeps its alpha, any other becomes opaque.
TBitmap32 FromQImage(const QImage& in)
{
    const bool alpha = in.hasAlphaChannel();
    const QImage img = in.convertToFormat(QImage::Format_ARGB32);
    TBitmap32 out(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(out.Row(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 4);
    if (!alpha)
        out.ResetAlpha(255);
    return out;
}


} // namespace

bool TMainForm::ClipboardHasBitmap()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

QPointF TMainForm::ViewCentre() const { return m_view->ViewCentreInCanvas(); }

void TMainForm::LayerCommand(const std::function<void()>& command)
{
    RunCommand(command);
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::EffectsBrowserCommand()
{
    if (!m_doc.HasDocument())
        return;
    EffectsBrowser()->exec();
    UpdateMenus();
}

// The dialogs below are made the first time they are wanted.
TMaski* TMainForm::MasksDialog() { return MadeOnFirstUse(m_maski, m_doc, this); }

TBrid* TMainForm::BrightnessDialog() { return MadeOnFirstUse(m_brid, m_doc, this); }

TGamma* TMainForm::BalanceDialog() { return MadeOnFirstUse(m_gamma, m_doc, this); }

TRasm* TMainForm::ImageSizeDialog() { return MadeOnFirstUse(m_rasm, m_doc, this); }

TBrowser* TMainForm::EffectsBrowser() { return MadeOnFirstUse(m_browser, m_doc, this); }

QFileDialog* TMainForm::PictureDialog()
{
    if (!m_pictureDialog)
        m_pictureDialog = NewFileDialog(QStringLiteral("Add New Photo"), QFileDialog::ExistingFiles,
                                        PhotoNameFilters());
    return m_pictureDialog;
}

QPrinter* TMainForm::Printer()
{
    if (!m_printer) // one printer for Print Setup and the print preview, so its choices carry over
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

TPrintPreview* TMainForm::PrintPreview() { return MadeOnFirstUse(m_printPreview, *Printer(), this); }

void TMainForm::ShowAdjustmentDialog(QDialog* dialog)
{
    if (!m_doc.HasDocument())
        return;
    RecordEffectUndo(m_doc);
    const int opacity = Side().LayerOpacity->value();
    if (opacity != 255)
        Side().LayerOpacity->setValue(255);
    dialog->exec();
    Side().LayerOpacity->setValue(opacity);
    UpdateMenus();
}

void TMainForm::ApplyAtmosphere(int position)
{
    const bool layerTarget = Side().AtmosphereTarget->currentIndex() == 1;
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    if (layerTarget && !layer) {
        InformWithEnglish(this, kSelectLayerMessage, kSelectLayerMessageEnglish);
        return;
    }
    LayerCommand([this, position, layer, layerTarget] {
        const TBusyCursor busy;
        if (layerTarget)
            RecordEffectUndo(m_doc);
        else
            RecordCanvasUndo(m_doc);
        const std::string file = PlasmaFile(position + 1);
        if (file.empty())
            return; // no picture chosen: the snapshot only
        const TBitmap32 picture = LoadPicture(AppFolder() + file);
        PlasmaOverlay(layerTarget ? layer->Bitmap : m_doc.Canvas, picture);
        m_doc.Changed();
    });
}

void TMainForm::ImageSizeCommand()
{
    if (!m_doc.HasDocument() || ImageSizeDialog()->exec() != QDialog::Accepted)
        return;
    m_doc.Resolution = m_rasm->Resolution();
    LayerCommand([this] { ResizeImage(m_doc, m_rasm->Model().Width(), m_rasm->Model().Height(), m_rasm->Filter()); });
    UpdateStatusSize();
    m_view->Relayout();
}

void TMainForm::ColorizeCommand()
{
    if (!m_doc.HasDocument())
        return;
    RecordEffectUndo(m_doc);
    if (AllColor()->exec() != QDialog::Accepted)
        return; // the picture stays; the snapshot is recorded all the same
    const QColor c = AllColor()->selectedColor();
    AllColor()->setCurrentColor(c);
    LayerCommand([this, c] {
        ColorizeWith(m_doc, uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
    });
}

void TMainForm::ShowMasks()
{
    // Beside the side panel: 80 pixels below the window's top, its left edge 332 from the right.
    const QRect g = frameGeometry();
    MasksDialog()->move(g.left() + g.width() - 332, g.top() + 80);
    m_maski->exec();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::AddCaption()
{
    if (!m_doc.HasDocument())
        return;
    if (!m_texter) {
        m_texter = new TTexter(m_doc, this);
        m_texter->SetViewCentre([this] { return ViewCentre(); });
        m_texter->SetAfterDrawing([this] {
            UpdateMenus();
            m_view->viewport()->update();
        });
    }
    m_texter->Open();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::TLockedCropOnDemand::CropLocked(TDocument& doc, double ratio)
{
    form->CropDialog()->CropLocked(doc, ratio);
}

void TMainForm::CollageTemplates()
{
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    if (!m_colw) {
        m_colw = new TColw(m_doc, this);
        m_colw->SetApplySettings([this] {
            // The decoration dialogs' settings as the user left them; dialogs not made yet (they
            // are made together) hold the settings' defaults, which need no dialog to be read.
            TTemplateApplySettings s;
            s.AppFolder = AppFolder();
            if (m_frama) {
                s.Shadow = m_nadSha->Settings();
                s.Halo = m_svch->Settings();
                s.Frame = m_frama->Settings();
                s.Button = m_eButos->Settings();
                s.RotateBilinear = m_povor->Bilinear()->isChecked();
            }
            if (m_side && m_side->PerspectiveRound && m_side->PerspectiveRound->isChecked())
                s.GeometryRoundMask = AppFolder() + "Masks/M01.png";
            s.OreolColor = ResolveSystemColor(m_sColor);
            return s;
        });
        TTemplateHost host;
        host.Crop = &m_lockedCrop; // the crop dialog is made only when a slot is cropped by hand
        host.Step = [this](int, int) { m_view->viewport()->update(); };
        host.GradientChosen = [this](int kind, uint32_t start, uint32_t end) {
            SetGradientColors(start, end);
            const QSignalBlocker block(Side().GradientKind);
            Side().GradientKind->setCurrentIndex(kind);
        };
        m_colw->SetHost(host);
        m_colw->SetFinished([this] {
            m_fileName.clear();
            m_saveOffered = false;
            ShowNewProject();
        });
    }
    m_start->setVisible(false);
    if (m_openDialog)
        m_openDialog->selectFile(QString());
    if (m_saveDialog)
        m_saveDialog->selectFile(QString());
    m_colw->Open();
    m_start->setVisible(!m_doc.HasDocument());
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::MakeAutoCollage()
{
    if (!m_doc.HasDocument())
        return;
    if (!m_addSome)
        m_addSome = new TAddSome(SettingsFolder() + "Fold.lst", this);
    if (m_addSome->exec() != QDialog::Accepted)
        return;
    if (m_doc.UserLayerCount() > 1 && !AskSaveChanges())
        return;
    // The collage is a new document: once the building has begun, "Save" asks for a name
    // instead of overwriting the collage it replaced.
    RunAutoCollage(m_doc, m_addSome->Photos(), m_addSome->Settings(), this, [this] {
        if (!m_fileName.empty()) {
            m_fileName.clear();
            m_saveOffered = false;
        }
        UpdateMenus();
        UpdateStatusSize();
        m_view->viewport()->update();
    });
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::MakeDecorationDialogs()
{
    if (m_frama)
        return;
    m_frama = new TFrama(m_doc, QString::fromStdString(AppFolder()) + QStringLiteral("SFrames"), this);
    m_nadSha = new TNadSha(m_doc, this);
    m_svch = new TSVCH(m_doc, [this] { return AllColor(); }, this);
    m_sbor = new TSbor(m_doc, QString::fromStdString(AppFolder()) + QStringLiteral("Patterns"), this);
    m_eButos = new TEButos(m_doc, this);
    m_povor = new TPovor(m_doc, this);
    m_proGeomo = new TProGeomo(m_doc, this);
    m_cropLa = new TCropLa(m_doc, this);
    auto refresh = [this] {
        UpdateStatusSize();
        m_view->viewport()->update();
    };
    for (TDecorationDialog* d : std::initializer_list<TDecorationDialog*>{m_nadSha, m_svch, m_sbor, m_eButos, m_povor})
        d->SetAfterDrawing(refresh);
    // A framed picture is fitted to the window.
    m_frama->SetAfterDrawing([this, refresh] {
        FitToWindow();
        refresh();
    });
}

void TMainForm::PlaceBesidePanel(QDialog* dialog)
{
    // 80 pixels below the window's top, its left edge 332 from the right.
    const QRect g = frameGeometry();
    dialog->move(g.left() + g.width() - 332, g.top() + 80);
}

void TMainForm::PlaceCentred(QDialog* dialog)
{
    dialog->move(geometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

void TMainForm::PictureFrameCommand()
{
    if (!m_doc.HasDocument())
        return;
    PlaceBesidePanel(FramesDialog());
    FramesDialog()->resize(FramesDialog()->width(), 450);
    ShowDecoration(FramesDialog());
}

void TMainForm::ShadowCommand()
{
    if (!AsBitmapLayer(m_doc.SelectedLayer()))
        return;
    PlaceBesidePanel(ShadowDialog());
    ShowDecoration(ShadowDialog());
}

void TMainForm::BordersCommand()
{
    if (m_doc.HasDocument())
        ShowDecoration(BordersDialog());
}

void TMainForm::FreeRotateCommand()
{
    if (!AsBitmapLayer(m_doc.SelectedLayer()))
        return;
    PlaceCentred(RotateDialog());
    ShowDecoration(RotateDialog());
}

void TMainForm::CropLayerCommand()
{
    if (!AsBitmapLayer(m_doc.SelectedLayer()))
        return;
    PlaceCentred(CropDialog());
    CropDialog()->Run();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::PerspectiveCommand()
{
    if (!m_doc.HasDocument())
        return;
    PerspectiveDialog()->adjustSize();
    PlaceCentred(PerspectiveDialog());
    ShowDecoration(PerspectiveDialog());
    UpdateStatusSize();
}

void TMainForm::ButtonEffectCommand()
{
    if (!m_doc.HasDocument())
        return;
    PlaceCentred(ButtonDialog());
    ShowDecoration(ButtonDialog());
    if (ButtonDialog()->result() == QDialog::Accepted)
        m_status[1]->setText(QStringLiteral("%1x%2").arg(m_doc.Canvas.Width()).arg(m_doc.Canvas.Height()));
}

void TMainForm::CutCanvasCommand()
{
    if (!m_doc.HasDocument())
        return;
    LayerCommand([this] {
        PlaceCutRectangle(m_doc, ViewCentre().x(), ViewCentre().y());
        FitCutRectangle(m_doc, CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked()));
    });
}

void TMainForm::WireSideSections()
{
    TSideSections& s = *m_side;
    if (auto* halo = s.LayerProperties->findChild<QPushButton*>(QStringLiteral("LayerButton Halo Effect"))) {
        connect(halo, &QPushButton::clicked, this, [this] {
            if (!AsBitmapLayer(m_doc.SelectedLayer()))
                return;
            // Level with the layer properties panel, 27 pixels in from the window's right edge.
            const QPoint panelTop = Side().LayerProperties->mapToGlobal(QPoint(0, 0));
            const QRect g = frameGeometry();
            HaloDialog()->move(g.left() + g.width() - HaloDialog()->width() - 27, panelTop.y() + 75);
            ShowDecoration(HaloDialog());
        });
    }
    // The Perspective tab: a ready distortion by the chosen thumbnail's position.
    if (QPushButton* apply = s.PerspectiveApply) {
        QCheckBox* round = s.PerspectiveRound;
        connect(apply, &QPushButton::clicked, this, [this, round] {
            QListWidget* presets = Gallery(QStringLiteral("Captions"));
            if (!m_doc.HasDocument() || !presets || !presets->currentItem())
                return;
            const int index = presets->currentRow();
            const std::string mask = round && round->isChecked() ? AppFolder() + "Masks/M01.png" : std::string();
            LayerCommand([this, index, mask] {
                const TBusyCursor busy;
                ApplyGeometryPreset(m_doc, index, mask);
            });
            SelectionChanged(); // the layer panel's "Interpolation" follows the linear sampling
        });
    }
    auto fit = [this] {
        LayerCommand([this] {
            FitCutRectangle(m_doc, CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked()));
        });
    };
    connect(s.CropProportions, &QComboBox::currentIndexChanged, this, fit);
    connect(s.CropPortrait, &QCheckBox::clicked, this, fit);
    auto cutRect = [this]() -> TPositionedLayer* {
        TPositionedLayer* r = m_doc.FirstToolRectangle();
        return r && r->Tag == kTagCutRect ? r : nullptr;
    };
    connect(s.Crop->findChild<QPushButton*>(QStringLiteral("Crops OK")), &QPushButton::clicked, this, [this, cutRect] {
        if (TPositionedLayer* r = cutRect())
            LayerCommand([this, r] { CutCanvas(m_doc, r->Location); });
        UpdateStatusSize();
    });
    connect(s.Crop->findChild<QPushButton*>(QStringLiteral("Crops Cancel")), &QPushButton::clicked, this, [this] {
        LayerCommand([this] { m_doc.RemoveToolRectangle(); });
        UpdateStatusSize();
    });
}

void TMainForm::ShowDecoration(QDialog* dialog)
{
    // Beside the selected layer, so that the live preview stays in sight.
    if (QScreen* screen = this->screen()) {
        dialog->ensurePolished();
        const QSize inner = dialog->isVisible() ? dialog->size() : dialog->size().expandedTo(dialog->sizeHint());
        const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
        // Before its first show a dialog has no frame yet: room for a title bar is assumed.
        const QSize outer = inner + (frame.isEmpty() ? QSize(8, 36) : frame);
        dialog->move(PlaceBeside(outer, m_view->SelectedLayerOnScreen(), screen->availableGeometry()));
    }
    dialog->exec();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::AddNewPhoto()
{
    if (!m_doc.HasDocument())
        return;
    if (PictureDialog()->exec() != QDialog::Accepted || m_pictureDialog->selectedFiles().isEmpty())
        return;
    const QPointF c = ViewCentre();
    AddPhotoFiles(m_pictureDialog->selectedFiles(), c.x(), c.y());
}

void TMainForm::AddPhotoFiles(const QStringList& paths, double cx, double cy)
{
    if (paths.size() > 1 && AddPhotosInGrid(paths))
        return;
    // Each picture is loaded first, so one that fails leaves no empty layer and the others
    // still come in; each is placed 30 units right and down of the one before.
    std::vector<TPositionedLayer*> added;
    for (const QString& path : paths) {
        const double x = cx + 30.0 * double(added.size()), y = cy + 30.0 * double(added.size());
        LayerCommand([&] {
            const TBusyCursor busy;
            added.push_back(AddPhotoLayer(m_doc, LoadPicture(path.toStdString()), x, y));
        });
    }
    RecordLayersAdded(m_doc, added); // one step, however many came in
    UpdateMenus();
}

bool TMainForm::AddPhotosInGrid(const QStringList& paths)
{
    const TFloatRect area = m_view->VisibleCanvas();
    // Loaded first: a picture that fails is told and left out, the others take the grid.
    std::vector<TBitmap32> pictures;
    std::vector<std::pair<int, int>> sizes;
    {
        const TBusyCursor busy;
        for (const QString& path : paths)
            RunCommand([&] {
                pictures.push_back(LoadPicture(path.toStdString()));
                sizes.emplace_back(pictures.back().Width(), pictures.back().Height());
            });
    }
    if (pictures.empty())
        return true;
    const std::vector<TFloatRect> places = PhotoGridPlaces(area, sizes);
    if (places.size() != pictures.size())
        return false; // too little of the canvas shows for a grid: one after the other
    LayerCommand([&] {
        std::vector<TPositionedLayer*> added;
        TBitmapLayer* last = nullptr;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const TFloatRect& p = places[i];
            last = AddPhotoLayerUnselected(m_doc, std::move(pictures[i]), (p.Left + p.Right) / 2.0, (p.Top + p.Bottom) / 2.0);
            last->Location = p;
            added.push_back(last);
        }
        m_doc.Changed();
        m_doc.Reselect(last);
        RecordLayersAdded(m_doc, added); // one step for the whole add
    });
    return true;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
    QMainWindow::dragEnterEvent(event);
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    const QPoint inView = m_view->viewport()->mapFrom(this, event->position().toPoint());
    const QPointF at = m_view->viewport()->rect().contains(inView) ? m_view->ScreenToCanvas(inView) : ViewCentre();
    // Handled after the drop returns, so the file manager is not kept waiting by a question.
    QMetaObject::invokeMethod(this, [this, paths, at] { DropFiles(paths, at); }, Qt::QueuedConnection);
}

void TMainForm::DropFiles(const QStringList& paths, QPointF at)
{
    QStringList pictures;
    for (const QString& p : paths) {
        if (p.endsWith(QStringLiteral(".tsa"), Qt::CaseInsensitive)) {
            // A project replaces the document, as "Open" does.
            if (m_doc.HasDocument() && !AskSaveChanges())
                return;
            const TBusyCursor busy;
            OpenDocument(p.toStdString());
            return;
        }
        pictures << p;
    }
    if (pictures.isEmpty())
        return;
    if (!m_doc.HasDocument()) {
        // Nothing open yet: the first picture becomes the document, the others its layers.
        {
            const TBusyCursor busy;
            if (!OpenDocument(pictures.front().toStdString()))
                return;
        }
        pictures.removeFirst();
        const QPointF c = ViewCentre();
        AddPhotoFiles(pictures, c.x(), c.y());
        return;
    }
    AddPhotoFiles(pictures, at.x(), at.y());
}

void TMainForm::CopyCommand()
{
    if (!m_doc.HasDocument())
        return;
    LayerCommand([this] {
        const TBusyCursor busy;
        m_doc.BuildFlatImage();
        QGuiApplication::clipboard()->setImage(ToQImage(m_doc.FlatImage));
        m_doc.DropFlatImage();
        m_doc.Changed();
    });
}

void TMainForm::CutCommand()
{
    if (!m_doc.SelectedLayer())
        return;
    LayerCommand([this] {
        const TCutResult cut = CutSelection(m_doc);
        if (!cut.Message.empty()) {
            if (cut.Message == kCutRefusedMessage)
                InformWithEnglish(this, kCutRefusedMessage, kCutRefusedMessageEnglish);
            else
                QMessageBox::information(this, QStringLiteral("Tessaria"), QString::fromStdString(cut.Message));
            return;
        }
        if (cut.Picture)
            QGuiApplication::clipboard()->setImage(ToQImage(*cut.Picture));
        m_doc.Changed();
    });
}

void TMainForm::PasteCommand()
{
    if (!m_doc.HasDocument() || !ClipboardHasBitmap())
        return;
    LayerCommand([this] {
        const QImage img = QGuiApplication::clipboard()->image();
        if (img.isNull())
            throw Error("The picture on the clipboard cannot be read.");
        const QPointF c = ViewCentre();
        RecordLayersAdded(m_doc, {PasteLayer(m_doc, FromQImage(img), c.x(), c.y())});
    });
}

void TMainForm::PasteAsNewCommand()
{
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    m_fileName.clear();
    if (ClipboardHasBitmap()) {
        const QImage img = QGuiApplication::clipboard()->image();
        if (!img.isNull()) {
            const float scale = m_doc.Scale();
            PasteAsNewCanvas(m_doc, FromQImage(img));
            m_doc.SetScale(scale); // the zoom is kept
        }
    }
    Side().Image->setVisible(m_doc.HasDocument());
    m_start->setVisible(!m_doc.HasDocument());
    UpdateMenus();
    m_view->Relayout();
}

void TMainForm::FlattenCommand()
{
    if (!m_doc.HasDocument())
        return;
    LayerCommand([this] {
        const TBusyCursor busy;
        FlattenLayers(m_doc);
    });
}

void TMainForm::PrintSetupCommand()
{
    QPageSetupDialog dialog(Printer(), this);
    dialog.exec();
}

void TMainForm::PrintCommand()
{
    if (!m_doc.HasDocument())
        return;
    // The flattened collage goes through the clipboard, as "Copy" puts it there; looking at the
    // print preview leaves the document as saved or modified as it was.
    const int mark = m_doc.ChangeMark;
    CopyCommand();
    m_doc.ChangeMark = mark;
    UpdateTitle();
    m_view->viewport()->update();
    QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull()) // no clipboard to be had: the flattened collage straight away
        picture = ToQImage(RenderFlat(m_doc));
    if (picture.width() < 2 && picture.height() < 2)
        return;
    PrintPreview()->Run(picture);
}

} // namespace tessaria
