// The main window's decoration commands: masks, frames, shadow, halo, borders, button effect,
// free rotation, crop and perspective, each showing its dialog where it belongs.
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
#include "decorations/TDecorationDialog.h"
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
#include "widgets/TThumbnailGrid.h"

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
#include <optional>

namespace tessaria {

// The dialogs below are made the first time they are wanted.
TMaski* TMainForm::MasksDialog() { return MadeOnFirstUse(m_maski, m_doc, this); }

void TMainForm::ShowMasks()
{
    // Beside the side panel: 80 pixels below the window's top, its left edge 332 from the right.
    const QRect g = frameGeometry();
    MasksDialog()->move(g.left() + g.width() - 332, g.top() + 80);
    // The id is taken before the dialog can change the layer. NoteIfBaked needs it afterwards to
    // tell whether a live layer has lost its recipe.
    const uint64_t live = LiveSelectedLayerId();
    m_maski->exec();
    NoteIfBaked(live);
    UpdateMenus();
    m_view->viewport()->update();
}

// Makes all eight dialogs in one go, so m_frama alone can tell whether they exist. A dialog added
// here must not be made earlier anywhere else. The form is their parent and owns them.
void TMainForm::MakeDecorationDialogs()
{
    if (m_frama)
        return;
    m_frama = new TFrama(m_doc, QString::fromStdString(AppFolder()) + QStringLiteral("SFrames"), this);
    m_nadSha = new TNadSha(m_doc, this);
    // The halo dialog gets a function instead of the colour dialog itself, so the latter is not
    // made until it is asked for.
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
    // The perspective and crop dialogs are left out: their commands refresh the view themselves
    // once the dialog has closed.
    for (TDecorationDialog* d : std::initializer_list<TDecorationDialog*>{m_nadSha, m_svch, m_sbor, m_eButos, m_povor})
        d->SetAfterDrawing(refresh);
    // A framed picture is fitted to the window.
    m_frama->SetAfterDrawing([this, refresh] {
        // The zoom is set first, so that the repaint in refresh() already uses it.
        FitToWindow();
        refresh();
    });
}

void TMainForm::PlaceBesidePanel(QDialog* dialog)
{
    // 80 pixels below the window's top, its left edge 332 from the right.
    const QRect g = frameGeometry();
    // With the window at left 100, top 50 and 1200 wide, the dialog goes to x = 100 + 1200 - 332 =
    // 968 and y = 130. The frame geometry includes the title bar, so the distances count from the
    // outer edge.
    dialog->move(g.left() + g.width() - 332, g.top() + 80);
}

// Uses the dialog's size at the time of the call, so any resizing has to come first, as in
// PerspectiveCommand. The halves are whole numbers: a dialog 301 wide moves 150 to the left of the
// centre.
void TMainForm::PlaceCentred(QDialog* dialog)
{
    dialog->move(geometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// A document is enough here, while shadow, halo, rotation and cropping ask for a selected bitmap
// layer.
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
    // Cropping goes through Run() and not ShowDecoration, so no recipe step is written here and
    // the menus and view must be refreshed by this method.
    CropDialog()->Run();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::PerspectiveCommand()
{
    if (!m_doc.HasDocument())
        return;
    // Gives the dialog its final size before the centring below measures it.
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
    // ShowDecoration returns nothing, so the outcome is read from the dialog. On OK the status
    // field shows the canvas size, for example 800x600.
    if (ButtonDialog()->result() == QDialog::Accepted)
        m_status[1]->setText(QStringLiteral("%1x%2").arg(m_doc.Canvas.Width()).arg(m_doc.Canvas.Height()));
}

void TMainForm::HaloCommand()
{
    if (!AsBitmapLayer(m_doc.SelectedLayer()))
        return;
    // Level with the layer properties panel, 27 pixels in from the window's right edge.
    const QPoint panelTop = Side().LayerProperties->mapToGlobal(QPoint(0, 0));
    const QRect g = frameGeometry();
    // With the window at left 0 and 1400 wide, and a dialog 300 wide, x is 1400 - 300 - 27 = 1073.
    // The panel's corner is mapped to the screen first, because move() on a dialog takes screen
    // positions.
    HaloDialog()->move(g.left() + g.width() - HaloDialog()->width() - 27, panelTop.y() + 75);
    ShowDecoration(HaloDialog());
}

void TMainForm::ApplyPerspectivePreset(bool roundCorners)
{
    // A ready distortion by the chosen thumbnail's position.
    QListWidget* presets = Gallery(QStringLiteral("Captions"));
    // With nothing chosen the command ends quietly, unlike AddClipArtCommand, which throws a
    // message.
    if (!m_doc.HasDocument() || !presets || !presets->currentItem())
        return;
    // The row number is the preset's number, so the order of the thumbnails must match the order
    // ApplyGeometryPreset expects.
    const int index = presets->currentRow();
    const std::string mask = roundCorners ? AppFolder() + "Masks/M01.png" : std::string();
    LayerCommand([this, index, mask] {
        const TBusyCursor busy;
        ApplyGeometryPreset(m_doc, index, mask);
    });
    SelectionChanged(); // the layer panel's "Interpolation" follows the linear sampling
}

// Places the dialog, runs it and then brings the layer's recipe up to date. The layer's state is
// noted before exec(), because by the time it returns the picture, position and recipe may have
// changed.
void TMainForm::ShowDecoration(QDialog* dialog)
{
    // Beside the selected layer, so that the live preview stays in sight.
    if (QScreen* screen = this->screen()) {
        dialog->ensurePolished();
        // A dialog not yet shown may be smaller than its layout needs, so the larger value counts
        // in each direction: a size of 200x300 with a hint of 250x280 gives 250x300.
        const QSize inner = dialog->isVisible() ? dialog->size() : dialog->size().expandedTo(dialog->sizeHint());
        const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
        // Before its first show a dialog has no frame yet: room for a title bar is assumed.
        const QSize outer = inner + (frame.isEmpty() ? QSize(8, 36) : frame);
        // This position replaces the one set by the calling command, which stays in force only
        // when no screen is found.
        dialog->move(PlaceBeside(outer, m_view->SelectedLayerOnScreen(), screen->availableGeometry()));
    }
    // A live photo takes the decoration as a step of its recipe; any other change of its picture
    // leaves it baked.
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    const TLayerRecipe* live = layer ? LiveRecipe(*layer) : nullptr;
    // Sharing ownership keeps the old recipe alive while the dialog changes the layer; the raw
    // pointer in live would not. It is null for anything but a live photo, and then no step is
    // written.
    const std::shared_ptr<const TLayerRecipe> before = live && live->Kind == TRecipeKind::Photo ? layer->Recipe : nullptr;
    const TFloatRect placeBefore = layer ? layer->Location : TFloatRect{};
    const int result = dialog->exec();
    if (before && result == QDialog::Accepted) {
        // Stays empty for a dialog without a branch below, such as free rotation or perspective.
        // An accepted change then goes to NoteIfBaked instead of into the recipe.
        std::optional<TRecipeStep> step;
        if (dialog == m_frama) {
            step.emplace();
            step->Kind = TStepKind::Frame;
            step->Frame = m_frama->Settings();
            step->FrameFile = m_frama->Gallery()->CurrentPath().toStdString();
            try { // the tile's bytes go with the step: taken off or changed later, it needs no file
                // If the file cannot be read, the error is dropped and the step is still recorded,
                // with its settings and file name but no tile.
                step->Tile = MakeSource(step->FrameFile, ReadWholeFile(step->FrameFile, kMaxPictureFileBytes));
            } catch (const Error&) {
            }
        } else if (dialog == m_nadSha) {
            step.emplace();
            step->Kind = TStepKind::Shadow;
            step->Shadow = m_nadSha->Settings();
        } else if (dialog == m_svch) {
            step.emplace();
            step->Kind = TStepKind::Halo;
            step->Halo = m_svch->Settings();
        } else if (dialog == m_sbor) {
            step.emplace();
            step->Kind = TStepKind::Border;
            step->Border = m_sbor->Settings();
            // The pattern file is read just for borders that use an ornament; other borders carry
            // their settings alone.
            if (step->Border.UseOrnament) {
                try { // the ornament's bytes go with the step, as a frame's tile does
                    step->Pattern = MakeSource(step->Border.PatternFile, ReadWholeFile(step->Border.PatternFile, kMaxPictureFileBytes));
                } catch (const Error&) {
                }
            }
        } else if (dialog == m_eButos) {
            step.emplace();
            step->Kind = TStepKind::Button;
            step->Button = m_eButos->Settings();
        }
        // The step is attached if the same layer object is still selected after the dialog. With
        // another selection, or with no step made, the other branch reports the layer instead.
        if (TBitmapLayer* after = AsBitmapLayer(m_doc.SelectedLayer()); step && after == layer) {
            // Builds on the recipe and position from before the dialog. The old recipe is const
            // and stays as it was for whoever still shares it.
            after->Recipe = RecipeWithStep(*before, placeBefore, *step, *after);
            m_status[0]->setText(QString::fromStdString(StepCaption(*step)) +
                                 QStringLiteral(" \u2014 it can be taken off again from the layer's pop-up menu"));
        } else if (layer) {
            NoteIfBaked(layer->Id.Value());
        }
    }
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::RemoveStepCommand(int index)
{
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    const TLayerRecipe* live = layer ? LiveRecipe(*layer) : nullptr;
    // The index comes from a menu filled earlier, so it is checked against the recipe as it is
    // now.
    if (!live || live->Kind != TRecipeKind::Photo || index < 0 || index >= int(live->Steps.size()))
        return;
    // Taken before the removal, since the step it describes goes away with it.
    const std::string caption = StepCaption(live->Steps[size_t(index)]);
    // Captures by reference, which needs LayerCommand to run the function before it returns.
    LayerCommand([&] {
        // The mark comes before the step is named and recorded, so a failed removal can roll both
        // back. The exception is passed on afterwards for the caller to handle.
        const THistoryMark mark = MarkHistory(m_doc);
        NameNextStep(m_doc, "Remove " + caption);
        RecordGeometryUndo(m_doc);
        try {
            const TBusyCursor busy;
            RemoveRecipeStep(m_doc, *layer, index);
        } catch (...) {
            RollBackHistory(m_doc, mark);
            throw;
        }
        m_doc.SelectLayer(nullptr);
        m_doc.SelectLayer(layer); // the frame takes the new bounds
    });
    m_status[0]->setText(QStringLiteral("Removed: ") + QString::fromStdString(caption));
}

// Changes a step in the middle by redoing the tail. With steps A, B, C and index 1, the photo is
// remade with A, the dialog adds a new B, and a second remake puts C back on top.
void TMainForm::ChangeStepCommand(int index)
{
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    const TLayerRecipe* live = layer ? LiveRecipe(*layer) : nullptr;
    if (!live || live->Kind != TRecipeKind::Photo || index < 0 || index >= int(live->Steps.size()))
        return;
    // Copied because the remake below replaces the recipe that live points into.
    const std::vector<TRecipeStep> steps = live->Steps;
    const TRecipeStep step = steps[size_t(index)];
    // The dialog that made the step, showing its settings.
    TDecorationDialog* dialog = nullptr;
    // Runs later, when the dialog is shown, so each version keeps its own copy of the step.
    std::function<void()> preset;
    switch (step.Kind) {
    case TStepKind::Frame:
        dialog = FramesDialog();
        preset = [this, step] { m_frama->ShowSettings(step.Frame, QString::fromStdString(step.FrameFile)); };
        break;
    case TStepKind::Shadow:
        dialog = ShadowDialog();
        preset = [this, step] { m_nadSha->ShowSettings(step.Shadow); };
        break;
    case TStepKind::Halo:
        dialog = HaloDialog();
        preset = [this, step] { m_svch->ShowSettings(step.Halo); };
        break;
    case TStepKind::Border:
        dialog = BordersDialog();
        preset = [this, step] { m_sbor->ShowSettings(step.Border); };
        break;
    case TStepKind::Button:
        dialog = ButtonDialog();
        preset = [this, step] { m_eButos->ShowSettings(step.Button); };
        break;
    }
    // One undo step from the photo as it is to the photo with the step changed. The dialog works
    // on the photo as it was before the step; the steps after it follow again on OK.
    const TBitmap32 bitmap = layer->Bitmap;
    const TFloatRect place = layer->Location;
    // Together with the copied bitmap and position this is the layer's whole earlier state, which
    // putBack restores on every failed or cancelled path.
    const std::shared_ptr<const TLayerRecipe> recipe = layer->Recipe;
    const THistoryMark mark = MarkHistory(m_doc);
    NameNextStep(m_doc, "Change " + StepCaption(step));
    RecordGeometryUndo(m_doc);
    // The layer gets its old picture and position before it is selected again, so the selection
    // frame takes the old bounds.
    auto putBack = [&] {
        layer->Bitmap = bitmap;
        layer->Location = place;
        layer->Recipe = recipe;
        RollBackHistory(m_doc, mark);
        m_doc.SelectLayer(nullptr);
        m_doc.SelectLayer(layer);
        m_doc.Changed();
    };
    try {
        const TBusyCursor busy;
        // The range stops short of the chosen step. For index 0 it is empty and the photo is
        // remade with no steps at all.
        RemakeWithSteps(m_doc, *layer, std::vector<TRecipeStep>(steps.begin(), steps.begin() + index));
        m_doc.SelectLayer(nullptr);
        m_doc.SelectLayer(layer);
    } catch (const std::exception& e) {
        putBack();
        ShowError(this, e);
        return;
    }
    dialog->PrepareNextShow(preset, false);
    ShowDecoration(dialog);
    // Read afresh, since ShowDecoration gives the layer a new recipe when it adds the step.
    const TLayerRecipe* changed = LiveRecipe(*layer);
    // Exactly one step must have been added: for index 1 the recipe has to hold 2 steps. An
    // accepted dialog that left no such step is treated like Cancel.
    if (dialog->result() != QDialog::Accepted || !changed || changed->Steps.size() != size_t(index) + 1) {
        putBack(); // cancelled: the photo as it was
        UpdateMenus();
        m_view->viewport()->update();
        return;
    }
    std::vector<TRecipeStep> all = changed->Steps; // `changed` goes with the remake below
    const std::string caption = StepCaption(all[size_t(index)]);
    // Adds the old steps that came after the changed one. If it was the last, the range is empty
    // and nothing is added.
    all.insert(all.end(), steps.begin() + index + 1, steps.end());
    try {
        const TBusyCursor busy;
        RemakeWithSteps(m_doc, *layer, std::move(all));
        m_doc.SelectLayer(nullptr);
        m_doc.SelectLayer(layer);
    } catch (const std::exception& e) {
        // A later step may fail on the new picture; the change made in the dialog is then given up
        // too, not left half done.
        putBack();
        ShowError(this, e);
        return;
    }
    m_status[0]->setText(QStringLiteral("Changed: ") + QString::fromStdString(caption));
    UpdateMenus();
    m_view->viewport()->update();
}

// Rebuilds both menus for the selected layer, so it has to run before they are shown. Clearing a
// menu deletes the actions it owns, and their connections go with them.
void TMainForm::FillRemoveStepMenu()
{
    m_removeStepMenu->clear();
    m_changeStepMenu->clear();
    const TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    const TLayerRecipe* live = layer ? LiveRecipe(*layer) : nullptr;
    const bool steps = live && live->Kind == TRecipeKind::Photo && !live->Steps.empty();
    // Hiding the menu's own action takes the whole submenu out of its parent menu when there is no
    // step to offer.
    m_removeStepMenu->menuAction()->setVisible(steps);
    m_changeStepMenu->menuAction()->setVisible(steps);
    if (!steps)
        return;
    for (int i = 0; i < int(live->Steps.size()); ++i) {
        const QString caption = QString::fromStdString(StepCaption(live->Steps[size_t(i)]));
        connect(m_changeStepMenu->addAction(caption + QStringLiteral("\u2026")), &QAction::triggered, this,
                [this, i] { ChangeStepCommand(i); });
        // The step's position is stored in the action. It is right for the recipe as it is now,
        // which is why both commands check the range again.
        connect(m_removeStepMenu->addAction(caption), &QAction::triggered, this, [this, i] { RemoveStepCommand(i); });
    }
}

} // namespace tessaria
