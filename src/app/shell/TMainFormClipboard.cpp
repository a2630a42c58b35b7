// The main window's clipboard, Flatten Layers and printing.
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
    // Asked of the source picture, because the ARGB32 copy made next has an alpha channel in every
    // case.
    const bool alpha = in.hasAlphaChannel();
    const QImage img = in.convertToFormat(QImage::Format_ARGB32);
    TBitmap32 out(img.width(), img.height());
    // Copying row by row means neither bitmap has to hold its rows in one block. At 4 bytes a
    // pixel, a row 100 pixels wide is 400 bytes.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(out.Row(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 4);
    if (!alpha)
        out.ResetAlpha(255);
    return out;
}

} // namespace

// Tells whether a picture is on offer, not whether it can be read. The paste commands therefore
// still test the fetched image for null.
bool TMainForm::ClipboardHasBitmap()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

QPrinter* TMainForm::Printer()
{
    if (!m_printer) // one printer for Print Setup and the print preview, so its choices carry over
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

// The preview is built on the shared printer, so the printer has to exist first and must outlive
// it.
TPrintPreview* TMainForm::PrintPreview() { return MadeOnFirstUse(m_printPreview, *Printer(), this); }

// The flat image is a temporary kept in the document: built, handed to the clipboard, then
// dropped. The call to Changed() at the end matters to PrintCommand, which puts ChangeMark back
// afterwards.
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
        // A message means the cut ends here: nothing goes to the clipboard and the document is not
        // marked as changed.
        if (!cut.Message.empty()) {
            if (cut.Message == kCutRefusedMessage)
                InformWithEnglish(this, kCutRefusedMessage, kCutRefusedMessageEnglish);
            else
                QMessageBox::information(this, QStringLiteral("Tessaria"), QString::fromStdString(cut.Message));
            return;
        }
        // The picture is optional. Without one the clipboard keeps what it had, while the document
        // still counts as changed.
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
        // The new layer is placed by the centre of the view, so that it appears where the user is
        // looking.
        const QPointF c = ViewCentre();
        // PasteLayer runs first, being an argument, so the history step is recorded with the layer
        // already made.
        RecordLayersAdded(m_doc, {PasteLayer(m_doc, FromQImage(img), c.x(), c.y())});
    });
}

void TMainForm::PasteAsNewCommand()
{
    // Refusing at the save question leaves before the file name or the document is touched.
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    m_fileName.clear();
    if (ClipboardHasBitmap()) {
        const QImage img = QGuiApplication::clipboard()->image();
        if (!img.isNull()) {
            // Read before the new canvas is made, so the old zoom can be put back on it.
            const float scale = m_doc.Scale();
            PasteAsNewCanvas(m_doc, FromQImage(img));
            m_doc.SetScale(scale); // the zoom is kept
        }
    }
    // The picture view and the start page are shown in turn, never both. Asking the document
    // itself gives the right one even if the clipboard held no readable picture.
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
    // Has to follow CopyCommand, which calls Changed(). The title and the view are refreshed after
    // it so that they show the restored state.
    m_doc.ChangeMark = mark;
    UpdateTitle();
    m_view->viewport()->update();
    QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull()) // no clipboard to be had: the flattened collage straight away
        picture = ToQImage(RenderFlat(m_doc));
    // Turned away if both sides are below 2, which covers a null image of 0x0 and a single pixel;
    // a 1x50 strip still goes to the preview.
    if (picture.width() < 2 && picture.height() < 2)
        return;
    PrintPreview()->Run(picture);
}

} // namespace tessaria
