// The main window's layer commands: new photos (added, dropped, laid in a grid), captions, the
// templates wizard, the auto collage and the canvas cut.
#include "captions/TTexter.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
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
#include "recipes/Recipe.h"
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

QPointF TMainForm::ViewCentre() const { return m_view->ViewCentreInCanvas(); }

void TMainForm::LayerCommand(const std::function<void()>& command)
{
    const uint64_t live = LiveSelectedLayerId();
    RunCommand(command);
    NoteIfBaked(live);
    UpdateMenus();
    m_view->viewport()->update();
}

uint64_t TMainForm::LiveSelectedLayerId() const
{
    const TBitmapLayer* l = AsBitmapLayer(m_doc.SelectedLayer());
    return l && LiveRecipe(*l) ? l->Id.Value() : 0;
}

void TMainForm::NoteIfBaked(uint64_t liveLayerId)
{
    if (liveLayerId == 0)
        return;
    const TBitmapLayer* l = AsBitmapLayer(m_doc.LayerById(liveLayerId));
    if (l && !LiveRecipe(*l))
        m_status[0]->setText(QStringLiteral("The layer is now a picture only: this change has no step that could be undone later, "
                                            "so its earlier steps can no longer be changed."));
}

QFileDialog* TMainForm::PictureDialog()
{
    if (!m_pictureDialog)
        m_pictureDialog = NewFileDialog(QStringLiteral("Add New Photo"), QFileDialog::ExistingFiles,
                                        PhotoNameFilters());
    return m_pictureDialog;
}

TTexter* TMainForm::Texter()
{
    if (!m_texter) {
        m_texter = new TTexter(m_doc, this);
        m_texter->SetViewCentre([this] { return ViewCentre(); });
        m_texter->SetAfterDrawing([this] {
            UpdateMenus();
            m_view->viewport()->update();
        });
    }
    return m_texter;
}

void TMainForm::AddCaption()
{
    if (!m_doc.HasDocument())
        return;
    Texter()->Open();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::LayerDoubleClicked(TPositionedLayer* layer)
{
    TBitmapLayer* l = AsBitmapLayer(layer);
    if (!l)
        return;
    const TCaptionSettings* caption = LiveCaption(*l);
    if (!caption) {
        if (l->Kind == TLayerKind::Caption)
            m_status[0]->setText(QStringLiteral("This caption is a picture only: its text cannot be edited."));
        return;
    }
    m_doc.SelectLayer(l);
    const TCaptionSettings settings = *caption; // the recipe changes while the editor works
    Texter()->OpenFor(l, settings);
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
            // The Background tab's solid colour (white until the tab is made).
            s.OreolColor = ResolveSystemColor(m_side ? SolidColor() : 0xFFFFFFu);
            return s;
        });
        TTemplateHost host;
        host.Crop = &m_lockedCrop; // the crop dialog is made only when a slot is cropped by hand
        host.Step = [this](int, int) { m_view->viewport()->update(); };
        host.GradientChosen = [this](int kind, uint32_t start, uint32_t end) { Backgrounds().ShowGradientChoice(kind, start, end); };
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

// Builds a collage from chosen photos. The photo dialog comes before the question about saving, so
// cancelling it asks nothing. The question is put only when the document has more than one user
// layer.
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
        // The first run clears the name and resets m_saveOffered. If the callback runs again the
        // name is already empty, so m_saveOffered is left alone while the screen is still
        // refreshed.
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

void TMainForm::CutCanvasCommand()
{
    if (!m_doc.HasDocument())
        return;
    LayerCommand([this] {
        PlaceCutRectangle(m_doc, ViewCentre().x(), ViewCentre().y());
        FitCutRectangle(m_doc, CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked()));
    });
}

void TMainForm::FitCropRectangle()
{
    LayerCommand([this] {
        FitCutRectangle(m_doc, CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked()));
    });
}

void TMainForm::FinishCanvasCut(bool cut)
{
    if (cut) {
        TPositionedLayer* r = m_doc.FirstToolRectangle();
        if (r && r->Tag == kTagCutRect)
            LayerCommand([this, r] { CutCanvas(m_doc, r->Location); });
    } else {
        LayerCommand([this] { m_doc.RemoveToolRectangle(); });
    }
    UpdateStatusSize();
}

void TMainForm::AddNewPhoto()
{
    if (!m_doc.HasDocument())
        return;
    // PictureDialog() is evaluated first and fills m_pictureDialog, which the rest of the
    // condition and the lines below use.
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
            // A live photo: it keeps its file's bytes, so its decorations can be taken off again.
            const std::string file = path.toStdString();
            added.push_back(AddLivePhoto(m_doc, MakeSource(file, ReadWholeFile(file, kMaxPictureFileBytes)), x, y));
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
    std::vector<std::shared_ptr<const TRecipeSource>> sources; // each photo stays live
    std::vector<std::pair<int, int>> sizes;
    {
        const TBusyCursor busy;
        for (const QString& path : paths)
            RunCommand([&] {
                const std::string file = path.toStdString();
                auto source = MakeSource(file, ReadWholeFile(file, kMaxPictureFileBytes));
                pictures.push_back(DecodePicture(source->Bytes, source->Name));
                sources.push_back(std::move(source));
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
            AttachPhotoRecipe(*last, sources[i]);
            added.push_back(last);
        }
        m_doc.Changed();
        m_doc.Reselect(last);
        RecordLayersAdded(m_doc, added); // one step for the whole add
    });
    return true;
}

// Accepts a drag as soon as one of its items is a local file. The kind of file is not looked at
// until the drop; all other drags go to the base class.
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
    // The event gives a point in the window, but the canvas conversion needs one in the viewport.
    // A drop outside the viewport, say on the side panel, falls back to the centre of the view.
    const QPoint inView = m_view->viewport()->mapFrom(this, event->position().toPoint());
    const QPointF at = m_view->viewport()->rect().contains(inView) ? m_view->ScreenToCanvas(inView) : ViewCentre();
    // Handled after the drop returns, so the file manager is not kept waiting by a question.
    QMetaObject::invokeMethod(this, [this, paths, at] { DropFiles(paths, at); }, Qt::QueuedConnection);
}

// Sorts out dropped files. The first project found is opened and ends the handling, so dropping
// a.jpg, b.tsa and c.jpg opens b.tsa alone, provided the user agrees to leave the current
// document.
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
            // The extra braces end the busy cursor before the remaining pictures are added, as
            // AddPhotoFiles shows its own.
            const TBusyCursor busy;
            if (!OpenDocument(pictures.front().toStdString()))
                return;
        }
        pictures.removeFirst();
        // The drop point was taken before this document existed, so it says nothing about its
        // canvas; the new view's centre is used instead.
        const QPointF c = ViewCentre();
        AddPhotoFiles(pictures, c.x(), c.y());
        return;
    }
    AddPhotoFiles(pictures, at.x(), at.y());
}

} // namespace tessaria
