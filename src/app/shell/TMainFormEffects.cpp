// The main window's tone, colour and effect commands: the slider dialogs, Colorize, Image Size,
// the effects browser and the Atmosphere tab.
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

// Built on first use and kept, so later calls get the same dialog with its state. The method is
// const, hence the const_cast: Qt wants a non-const parent, and that parent deletes the dialog
// together with the window.
QColorDialog* TMainForm::AllColor() const
{
    if (!m_allColor) {
        m_allColor = new QColorDialog(QColor(200, 191, 119), const_cast<TMainForm*>(this));
        m_allColor->setOption(QColorDialog::DontUseNativeDialog);
    }
    return m_allColor;
}

void TMainForm::EffectsBrowserCommand()
{
    if (!m_doc.HasDocument())
        return;
    EffectsBrowser()->exec();
    UpdateMenus();
}

TBrid* TMainForm::BrightnessDialog() { return MadeOnFirstUse(m_brid, m_doc, this); }

TGamma* TMainForm::BalanceDialog() { return MadeOnFirstUse(m_gamma, m_doc, this); }

TRasm* TMainForm::ImageSizeDialog() { return MadeOnFirstUse(m_rasm, m_doc, this); }

TBrowser* TMainForm::EffectsBrowser() { return MadeOnFirstUse(m_browser, m_doc, this); }

// The undo snapshot is taken before the dialog runs and its result is not looked at, so a
// cancelled dialog leaves a history step too.
void TMainForm::ShowAdjustmentDialog(QDialog* dialog)
{
    if (!m_doc.HasDocument())
        return;
    RecordEffectUndo(m_doc);
    // Both values are read before the dialog opens: the id tells NoteIfBaked which layer was
    // selected at the start, and the opacity is what the slider goes back to afterwards. Meanwhile
    // the slider stands at 255.
    const uint64_t live = LiveSelectedLayerId();
    const int opacity = Side().LayerOpacity->value();
    if (opacity != 255)
        Side().LayerOpacity->setValue(255);
    dialog->exec();
    Side().LayerOpacity->setValue(opacity);
    NoteIfBaked(live);
    UpdateMenus();
}

// `position` counts from zero while PlasmaFile is asked from one, so position 0 fetches file 1.
// Combo index 1 aims at the selected layer; another index, even -1 for no choice, aims at the
// canvas.
void TMainForm::ApplyAtmosphere(int position)
{
    const bool layerTarget = Side().AtmosphereTarget->currentIndex() == 1;
    TBitmapLayer* layer = AsBitmapLayer(m_doc.SelectedLayer());
    // Tested before LayerCommand starts, so a refused call records no snapshot. Past this point
    // `layer` may still be null, but only when the canvas is the target, and then it is not
    // dereferenced.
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
    // The order of the test matters: without a document the dialog is neither built nor shown.
    // Once past it, m_rasm is set and can be used directly.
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
    // The colour is packed with red in the lowest byte. The dialog's starting colour (200, 191,
    // 119) would become 0x77BFC8: 0xC8 for red, 0xBF shifted by 8, 0x77 shifted by 16.
    const QColor c = AllColor()->selectedColor();
    // The shared dialog then opens on this colour next time.
    AllColor()->setCurrentColor(c);
    LayerCommand([this, c] {
        ColorizeWith(m_doc, uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
    });
}

} // namespace tessaria
