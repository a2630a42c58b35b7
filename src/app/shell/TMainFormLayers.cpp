// The main window's layer commands, the clipboard and printing.
#include "captions/TTexter.h"
#include "widgets/LongWork.h"
#include "widgets/Placement.h"
#include "codecs/Picture.h"
#include "create/TAddSome.h"
#include "create/AutoCollage.h"
#include "create/TColw.h"
#include "history/Steps.h"
#include "files/Settings.h"
#include "widgets/AppFolder.h"
#include "widgets/Messages.h"
#include "common/Error.h"
#include "decorations/Geometry.h"
#include "decorations/Masks.h"
#include "decorations/TDecorationDialogs.h"
#include "decorations/TCropLa.h"
#include "decorations/TMaski.h"
#include "decorations/TProGeomo.h"
#include "document/Interaction.h"
#include "edit/LayerCommands.h"
#include "effects/AdjustmentDialogs.h"
#include "effects/Adjustments.h"
#include "effects/TRasm.h"
#include "effects/Browser.h"
#include "effects/TBrowser.h"
#include "history/History.h"
#include "widgets/AppFolder.h"
#include "files/DocumentFiles.h"
#include "files/NameFilters.h"
#include "files/TPrintPreview.h"
#include "widgets/TCollapsiblePanel.h"
#include "shell/TMainForm.h"
#include "view/QtBitmap.h"
#include "view/TImgView32.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QScreen>
#include <QtGui/QGuiApplication>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QSlider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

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

void TMainForm::WireLayerCommands()
{
    auto wire = [this](const QString& path, std::function<void()> f) {
        QAction* a = Action(path);
        m_unbuilt.remove(a);
        connect(a, &QAction::triggered, this, [this, f] { LayerCommand(f); });
    };
    for (const QString& menu : {QStringLiteral("Selection/"), QStringLiteral("Popup/")}) {
        const bool sel = menu.startsWith('S');
        wire(menu + "Bring To Front", [this] { ReorderSelected(m_doc, 1); });
        wire(menu + "Send To Back", [this] { ReorderSelected(m_doc, 2); });
        wire(menu + (sel ? "One Level Up" : "One Layer Up"), [this] { ReorderSelected(m_doc, 3); });
        wire(menu + (sel ? "One Level Down" : "One Layer Down"), [this] { ReorderSelected(m_doc, 4); });
        wire(menu + "Rotate/Clockwise 90", [this] { RotateSelectedClockwise(m_doc); });
        wire(menu + "Rotate/Counterclockwise 90", [this] { RotateSelectedCounterclockwise(m_doc); });
        wire(menu + "Flip/Vertical", [this] { FlipSelectedVertical(m_doc); });
        wire(menu + (sel ? "Flip/Horizontal (Mirror)" : "Flip/Horizontal"), [this] { FlipSelectedHorizontal(m_doc); });
        wire(menu + "Duplicate", [this] { DuplicateSelected(m_doc, ViewCentre().x(), ViewCentre().y()); });
        wire(menu + "Delete Layer", [this] { DeleteSelectedLayer(m_doc); });
    }
    wire(QStringLiteral("Selection/Remove Mask"), [this] { RemoveMask(m_doc); });
    wire(QStringLiteral("Popup/Remove Mask"), [this] { RemoveMask(m_doc); });
    for (const char* path : {"Selection/Add Mask", "Popup/Add Mask"}) {
        m_unbuilt.remove(Action(path));
        connect(Action(path), &QAction::triggered, this, &TMainForm::ShowMasks);
    }
    m_unbuilt.remove(Action("Process/Effects Browser"));
    connect(Action("Process/Effects Browser"), &QAction::triggered, this, [this] {
        if (!m_doc.HasDocument())
            return;
        EffectsBrowser()->exec();
        UpdateMenus();
    });
    m_unbuilt.remove(Action("Image/Image Size"));
    connect(Action("Image/Image Size"), &QAction::triggered, this, &TMainForm::ImageSizeCommand);
    wire(QStringLiteral("Process/Grayscale"), [this] { GrayscaleCommand(m_doc); });
    wire(QStringLiteral("Process/Invert"), [this] { InvertCommand(m_doc); });
    wire(QStringLiteral("Process/Simple Sepia"), [this] {
        SimpleSepiaCommand(m_doc);
        AllColor()->setCurrentColor(QColor(200, 191, 119)); // offered by the next "Colorize"
    });
    wire(QStringLiteral("Process/Ancient Photo"), [this] {
        AllColor()->setCurrentColor(QColor(200, 191, 119));
        AncientPhotoCommand(m_doc, AppFolder() + "Masks/M12.png");
    });
    for (const char* path : {"Process/Colorize", "Image/Brightness / Contrast ...", "Image/Color Balance"})
        m_unbuilt.remove(Action(path));
    connect(Action("Process/Colorize"), &QAction::triggered, this, &TMainForm::ColorizeCommand);
    connect(Action("Image/Brightness / Contrast ..."), &QAction::triggered, this, [this] { ShowAdjustmentDialog(BrightnessDialog()); });
    connect(Action("Image/Color Balance"), &QAction::triggered, this, [this] { ShowAdjustmentDialog(BalanceDialog()); });
    // The menus' Delete shortcut belongs to the canvas view.
    m_view->addAction(Action("Selection/Delete Layer"));
    wire("Edit/Select", [this] { SelectRectangle(m_doc, ViewCentre().x(), ViewCentre().y()); });
    wire("Edit/Select All", [this] { SelectAllRectangle(m_doc, ViewCentre().x(), ViewCentre().y()); });
    for (const char* path : {"Image/Add New Photo", "Edit/Copy", "Edit/Cut", "Edit/Paste", "Edit/Paste As New",
                             "Process/Flatten Layers", "File/Print", "File/Print Setup"})
        m_unbuilt.remove(Action(path));
    connect(Action("Image/Add New Photo"), &QAction::triggered, this, &TMainForm::AddNewPhoto);
    connect(Action("Edit/Copy"), &QAction::triggered, this, &TMainForm::CopyCommand);
    connect(Action("Edit/Cut"), &QAction::triggered, this, &TMainForm::CutCommand);
    connect(Action("Edit/Paste"), &QAction::triggered, this, &TMainForm::PasteCommand);
    connect(Action("Edit/Paste As New"), &QAction::triggered, this, &TMainForm::PasteAsNewCommand);
    connect(Action("Process/Flatten Layers"), &QAction::triggered, this, &TMainForm::FlattenCommand);
    connect(Action("File/Print"), &QAction::triggered, this, &TMainForm::PrintCommand);
    connect(Action("File/Print Setup"), &QAction::triggered, this, &TMainForm::PrintSetupCommand);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdateMenus);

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

void TMainForm::WireDecorations()
{
    WireCanvasCut();
    m_unbuilt.remove(Action("Image/Make Auto Collage"));
    connect(Action("Image/Make Auto Collage"), &QAction::triggered, this, &TMainForm::MakeAutoCollage);
    m_unbuilt.remove(Action("Image/Add Caption"));
    connect(Action("Image/Add Caption"), &QAction::triggered, this, &TMainForm::AddCaption);
    // Beside the side panel: 80 pixels below the window's top, its left edge 332 from the right.
    auto besidePanel = [this](QDialog* d) {
        const QRect g = frameGeometry();
        d->move(g.left() + g.width() - 332, g.top() + 80);
    };
    auto connectAll = [this](std::initializer_list<const char*> paths, std::function<void()> show) {
        for (const char* path : paths) {
            m_unbuilt.remove(Action(path));
            connect(Action(path), &QAction::triggered, this, show);
        }
    };
    connectAll({"Image/Add Picture Frame"}, [this, besidePanel] {
        if (!m_doc.HasDocument())
            return;
        besidePanel(FramesDialog());
        FramesDialog()->resize(FramesDialog()->width(), 450);
        ShowDecoration(FramesDialog());
    });
    connectAll({"Selection/Add Shadow", "Popup/Add Shadow"}, [this, besidePanel] {
        if (!AsBitmapLayer(m_doc.SelectedLayer()))
            return;
        besidePanel(ShadowDialog());
        ShowDecoration(ShadowDialog());
    });
    connectAll({"Image/Add Borders", "Selection/Add Borders", "Popup/Add Borders"}, [this] {
        if (m_doc.HasDocument())
            ShowDecoration(BordersDialog());
    });
    connectAll({"Selection/Rotate/Free Rotate", "Popup/Rotate/Free Rotate"}, [this] {
        if (!AsBitmapLayer(m_doc.SelectedLayer()))
            return;
        RotateDialog()->move(geometry().center() - QPoint(RotateDialog()->width() / 2, RotateDialog()->height() / 2));
        ShowDecoration(RotateDialog());
    });
    connectAll({"Selection/Crop Layer", "Popup/Crop Layer"}, [this] {
        if (!AsBitmapLayer(m_doc.SelectedLayer()))
            return;
        CropDialog()->move(geometry().center() - QPoint(CropDialog()->width() / 2, CropDialog()->height() / 2));
        CropDialog()->Run();
        UpdateMenus();
        m_view->viewport()->update();
    });
    connectAll({"Process/Perspective Correction"}, [this] {
        if (!m_doc.HasDocument())
            return;
        PerspectiveDialog()->adjustSize();
        PerspectiveDialog()->move(geometry().center() - QPoint(PerspectiveDialog()->width() / 2, PerspectiveDialog()->height() / 2));
        ShowDecoration(PerspectiveDialog());
        UpdateStatusSize();
    });
    connectAll({"Image/Button Effect"}, [this] {
        if (!m_doc.HasDocument())
            return;
        ButtonDialog()->move(geometry().center() - QPoint(ButtonDialog()->width() / 2, ButtonDialog()->height() / 2));
        ShowDecoration(ButtonDialog());
        if (ButtonDialog()->result() == QDialog::Accepted)
            m_status[1]->setText(QStringLiteral("%1x%2").arg(m_doc.Canvas.Width()).arg(m_doc.Canvas.Height()));
    });
}

void TMainForm::WireCanvasCut()
{
    m_unbuilt.remove(Action("Image/Cut Canvas"));
    connect(Action("Image/Cut Canvas"), &QAction::triggered, this, [this] {
        if (!m_doc.HasDocument())
            return;
        LayerCommand([this] {
            PlaceCutRectangle(m_doc, ViewCentre().x(), ViewCentre().y());
            FitCutRectangle(m_doc, CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked()));
        });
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
