// The main window's file commands: open, save, save as, export, the save question, the
// recent list and the full screen preview.
#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/TTemplates.h"
#include "files/DocumentFiles.h"
#include "files/NameFilters.h"
#include "files/Pdf.h"
#include "files/ProjectFile.h"
#include "files/TCompress.h"
#include "files/TFull.h"
#include "files/TGifType.h"
#include "files/TPdfOptions.h"
#include "history/Steps.h"
#include "shell/TMainForm.h"
#include "view/QtBitmap.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"
#include "widgets/LongWork.h"
#include "widgets/Messages.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStatusBar>

#include <algorithm>

namespace tessaria {

// AnyFile is the mode that allows a name that does not exist yet, so it makes a save dialog; other
// modes make an open dialog. The window is the parent and owns the result, and callers keep the
// pointer in a member instead of deleting it.
QFileDialog* TMainForm::NewFileDialog(const QString& title, QFileDialog::FileMode mode, const QStringList& filters)
{
    auto* dialog = new QFileDialog(this, title);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setNameFilters(filters);
    // The desktop's own dialog (or its portal) in normal use; Qt's own where there is no desktop.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || qEnvironmentVariableIsSet("TESSARIA_QT_DIALOGS"))
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The first use starts in the pictures folder; the dialog remembers the last folder after that.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The home folder stands in when the platform names no pictures folder or the named one does
    // not exist.
    dialog->setDirectory(!pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath());
    return dialog;
}

QFileDialog* TMainForm::OpenDialog()
{
    if (!m_openDialog)
        m_openDialog = NewFileDialog(QStringLiteral("Open"), QFileDialog::ExistingFile,
                                     WithLoaderTypes(QtNameFilters(kOpenFilter)));
    return m_openDialog;
}

// The filter list and TSaveAsType run in step, the list from zero and the type from one, so list
// position plus one is the type. Reordering one without the other would save under the wrong
// format.
QFileDialog* TMainForm::SaveDialog()
{
    if (!m_saveDialog) {
        m_saveDialog = NewFileDialog(QStringLiteral("Save As"), QFileDialog::AnyFile, m_saveFilters);
        m_saveDialog->setSizeGripEnabled(true);
        // The dialog adds the chosen type's extension itself, so it asks about the real target.
        connect(m_saveDialog, &QFileDialog::filterSelected, this, [this](const QString& f) {
            // A filter that is not in the list gives -1 + 1 = 0, which the test below ignores,
            // leaving the previous suffix in place.
            const int index = static_cast<int>(m_saveFilters.indexOf(f)) + 1;
            // SaveAsExtension returns the extension with its dot; the + 1 on the character pointer
            // steps over it, leaving the bare suffix.
            if (index >= 1)
                m_saveDialog->setDefaultSuffix(QString::fromLatin1(SaveAsExtension(static_cast<TSaveAsType>(index)) + 1));
        });
    }
    return m_saveDialog;
}

// Like the accessors below, this creates the dialog on its first call. Code that uses the member
// directly, such as m_templates->Model(), must have gone through the accessor before.
TTemplates* TMainForm::NewProjectDialog() { return MadeOnFirstUse(m_templates, this); }

TCompress* TMainForm::CompressDialog() { return MadeOnFirstUse(m_compress, this); }

TGifType* TMainForm::GifDialog() { return MadeOnFirstUse(m_gifType, this); }

TFull* TMainForm::FullDialog() { return MadeOnFirstUse(m_full, this); }

void TMainForm::NewCommand()
{
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    // The kept dialogs would otherwise still offer the previous document's file name. Only dialogs
    // that already exist are touched; nothing is created here.
    if (m_openDialog)
        m_openDialog->selectFile(QString());
    if (m_saveDialog)
        m_saveDialog->selectFile(QString());
    if (NewProjectDialog()->exec() == QDialog::Accepted) {
        const TNewProjectModel& model = m_templates->Model();
        m_doc.ResetCanvas(model.NewProjectWidth, model.NewProjectHeight, Color32(255, 255, 255));
        m_doc.Resolution = model.Resolution();
        // Undo steps of the previous document must not be applied to the new canvas.
        ClearHistory(m_doc);
        // An empty name is what sends the next SaveCommand to Save As instead of over the previous
        // file.
        m_fileName.clear();
    }
    // Only a document on screen gets the document's panels and status.
    if (m_doc.HasDocument())
        ShowNewProject();
}

void TMainForm::ShowNewProject()
{
    m_start->setVisible(false);
    Side().CollageProperties->setVisible(true);
    m_status[0]->setText(QStringLiteral("New project"));
    UpdateStatusSize();
    UpdateMenus();
    FitToWindow();
}

// Loads and shows a document, and returns false if loading throws. It neither asks about unsaved
// changes nor resets the history or the change mark: OpenCommand and OpenRecent ask before calling
// it and reset after it succeeds.
bool TMainForm::OpenDocument(const std::string& path)
{
    // Loading goes into a separate document, so an exception halfway through leaves the current
    // one, its name and its panels as they were.
    TDocument fresh;
    try {
        const QString name = QFileInfo(QString::fromStdString(path)).fileName();
        RunBusy(QStringLiteral("Opening \u201C%1\u201D...").arg(name), [&] { LoadDocumentFile(path, fresh); });
    } catch (const std::exception& e) {
        ShowError(this, e);
        return false;
    }
    // Copied out before AdoptContent is handed `fresh`, so the status text below does not depend
    // on what adoption leaves behind.
    const std::string note = fresh.OpenNote;
    m_doc.AdoptContent(fresh);
    m_doc.SetScale(1);
    m_fileName = path;
    m_saveOffered = SaveEnabledForPath(path);
    Side().Image->setVisible(m_doc.HasDocument());
    UpdateMenus(); // "Save" follows the extension
    // A path that is already listed is not added a second time.
    if (!m_recent.Contains(path)) {
        m_recent.AddRecent(path);
        ApplyRecentToMenu();
    }
    // Keeps 400 pixels of the bar for the other fields, but never goes below 100: a bar of 1000
    // gives 600, one of 450 gives 100 and not 50.
    m_status[0]->setFixedWidth(std::max(100, statusBar()->width() - 400));
    // A note of the opening (an editing block that was ignored) in place of the name.
    m_status[0]->setText(QString::fromStdString(note.empty() ? path : note));
    m_status[0]->setToolTip(note.empty() ? QString() : QString::fromStdString(note)); // whole, however narrow the bar
    UpdateStatusSize();
    m_start->setVisible(false);
    m_view->Relayout();
    ShowScale();
    return true;
}

// A margin of 20 pixels counts as too large already: in a view 800 wide, a canvas of 780 keeps its
// scale and one of 781 is fitted. One side over the limit is enough.
void TMainForm::FitIfLarger()
{
    const QSize c = m_view->ClientSize();
    if (m_doc.Canvas.Width() > c.width() - 20 || m_doc.Canvas.Height() > c.height() - 20)
        FitToWindow();
}

void TMainForm::OpenCommand()
{
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    if (OpenDialog()->exec() != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty())
        return;
    const std::string path = m_openDialog->selectedFiles().first().toStdString();
    // A failed opening returns here, before the history is cleared, so the document that stays
    // open keeps its undo steps.
    if (path.empty() || !OpenDocument(path))
        return;
    ClearHistory(m_doc);
    m_doc.ChangeMark = kChangeMarkSaved;
    FitIfLarger();
    UpdateMenus();
    m_view->viewport()->update();
}

void TMainForm::OpenRecent(int index)
{
    // Placeholder entries hold no file to open. The range is checked here because the index is
    // cast to size_t further down, where a negative value would turn into a huge one.
    if (index < 0 || index >= m_recent.Count() || m_recent.IsPlaceholder(index))
        return;
    if (m_doc.HasDocument() && !AskSaveChanges())
        return;
    const std::string path = m_recent.Entries()[static_cast<size_t>(index)];
    if (!OpenDocument(path))
        return;
    m_recent.SetCurrent(index);
    ApplyRecentToMenu();
    m_doc.ChangeMark = kChangeMarkSaved;
    ClearHistory(m_doc);
    FitIfLarger();
    UpdateMenus();
}

void TMainForm::OpenFromCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    // An unquoted path with spaces arrives as several arguments.
    const QString joined = arguments.join(' ');
    // The joined text is tried first: "my" and "photo.jpg" become "my photo.jpg", and if that
    // exists it is opened as one document. Only when it does not exist and every argument is a
    // file by itself are they taken as a selection. Anything else goes to OpenDocument, which
    // reports a path it cannot load.
    if (arguments.size() > 1 && !QFileInfo::exists(joined) &&
        std::all_of(arguments.begin(), arguments.end(), [](const QString& a) { return QFileInfo(a).isFile(); })) {
        // Several files (a desktop opening a selection): the first is the document, the
        // pictures after it its layers.
        DropFiles(arguments, QPointF());
        return;
    }
    OpenDocument(joined.toStdString());
}

// Returns true only when the file was written, which AskSaveChanges relies on before it lets a
// document be replaced. A document without a name, or with an extension that has no save kind,
// goes through Save As.
bool TMainForm::SaveCommand()
{
    if (!m_doc.HasDocument())
        return false;
    const TSaveKind kind = SaveKindForPath(m_fileName);
    if (m_fileName.empty() || kind == TSaveKind::None)
        return SaveAsCommand();
    // Set to true as the last step of the command, so leaving the lambda early for whatever reason
    // counts as not saved.
    bool ok = false;
    RunCommand([&] {
        // The last branch can only mean BMP while TSaveKind has no further values: None was sent
        // to Save As above. A new kind needs its own branch here, or it would be written as a
        // bitmap.
        const TSaveAsType type = kind == TSaveKind::Project ? TSaveAsType::Project
                                 : kind == TSaveKind::Gif   ? TSaveAsType::Gif
                                 : kind == TSaveKind::Jpeg  ? TSaveAsType::Jpeg
                                                            : TSaveAsType::Bmp;
        m_doc.SelectLayer(nullptr); // saving deselects, whatever the type
        // Must stay a named local: it lives until the lambda ends and so spans the writing, while
        // an unnamed temporary would be destroyed at the end of this statement.
        const TFlatImageScope dropAfter = PrepareToWrite(m_doc, type);
        const std::string path = m_fileName;
        // The const reference lets the writing work read the document but not change it.
        const TDocument& doc = m_doc;
        RunBusy(QStringLiteral("Saving \u201C%1\u201D...").arg(QFileInfo(QString::fromStdString(path)).fileName()),
                        [&doc, type, path] {
                            // "Save" writes JPEG at quality 100 and GIF through the quantiser.
                            WriteDocumentAs(path, doc, type, 100, TGifDepth::Bits24);
                        });
        ok = true;
    });
    if (ok) {
        // Set after the command, because the deselecting inside it is reported as a change and
        // would otherwise overrule the saved mark.
        m_doc.ChangeMark = kChangeMarkSaved;
        m_status[0]->setText(QString::fromStdString(m_fileName));
    }
    UpdateTitle();
    m_view->viewport()->update();
    return ok;
}

// `index` is the numeric value of a TSaveAsType, counted from one. The document takes on the new
// name only after the file is written, so a cancelled options dialog or a failed write leaves it
// under its old one.
bool TMainForm::WriteAs(const std::string& typed, int index)
{
    const auto type = static_cast<TSaveAsType>(index);
    const std::string target = SaveAsTarget(typed, type);
    if (!WriteFile(target, type))
        return false;
    m_fileName = target;
    m_saveOffered = true;
    // Of the types written here only projects enter the recent list.
    if (type == TSaveAsType::Project && !m_recent.Contains(target)) {
        m_recent.AddRecent(target);
        ApplyRecentToMenu();
    }
    UpdateMenus();
    m_status[0]->setText(QString::fromStdString(target));
    m_doc.ChangeMark = kChangeMarkSaved;
    UpdateTitle();
    m_view->viewport()->update();
    return true;
}

// The part shared by Save As and Export: it deselects, flattens, asks for the format's options and
// writes. The document's name and the recent list are left to the callers. False means that
// nothing was completed, whether by a cancelled dialog or an error.
bool TMainForm::WriteFile(const std::string& target, TSaveAsType type)
{
    bool ok = false;
    RunCommand([&] {
        m_doc.SelectLayer(nullptr); // saving deselects, whatever the type
        const TFlatImageScope dropAfter = PrepareToWrite(m_doc, type);
        // The questions first; then the writing, beside the window.
        int quality = 0;
        // Quality and depth keep these neutral values for formats without an options dialog; each
        // is filled in only by its own branch below.
        TGifDepth depth{};
        // JPEG, WebP and AVIF take their quality from the JPEG options dialog.
        if (type == TSaveAsType::Jpeg || type == TSaveAsType::Webp || type == TSaveAsType::Avif) {
            // Lets the view repaint without the selection while the options dialog is open.
            m_view->viewport()->update();
            if (CompressDialog()->exec() != QDialog::Accepted)
                return; // closed without "Save": nothing written
            quality = m_compress->Quality();
        } else if (type == TSaveAsType::Gif) {
            // Counts the colours of the flattened picture, so PrepareToWrite has to come before
            // this. The call also creates the dialog that m_gifType points to on the next line.
            GifDialog()->ShowColorCount(CountColors(m_doc.FlatImage));
            if (m_gifType->exec() != QDialog::Accepted)
                return;
            depth = m_gifType->Depth();
        }
        const TDocument& doc = m_doc;
        RunBusy(QStringLiteral("Saving \u201C%1\u201D...").arg(QFileInfo(QString::fromStdString(target)).fileName()),
                        [&doc, type, target, quality, depth] { WriteDocumentAs(target, doc, type, quality, depth); });
        ok = true;
    });
    m_view->viewport()->update();
    return ok;
}

bool TMainForm::SaveAsCommand()
{
    if (!m_doc.HasDocument())
        return false;
    // m_saveFilterIndex counts from one, the list from zero. An index outside the list yields an
    // empty string from value(), not a crash.
    const QString filter = m_saveFilters.value(m_saveFilterIndex - 1);
    SaveDialog()->selectNameFilter(filter);
    // Set by hand because filterSelected is emitted when the user picks a filter, not when
    // selectNameFilter is called. Without this, a user who leaves the type alone could get the
    // suffix of an earlier use.
    m_saveDialog->setDefaultSuffix(
        QString::fromLatin1(SaveAsExtension(static_cast<TSaveAsType>(m_saveFilterIndex)) + 1));
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
        return false;
    const std::string typed = m_saveDialog->selectedFiles().first().toStdString();
    if (typed.empty())
        return false;
    // An unknown filter gives 0 and falls back to 1, the first type. The result is stored, so the
    // next Save As starts with the same type.
    const int index = static_cast<int>(m_saveFilters.indexOf(m_saveDialog->selectedNameFilter())) + 1;
    m_saveFilterIndex = index >= 1 ? index : 1;
    return WriteAs(typed, m_saveFilterIndex);
}

// Used by the picture and the PDF export, which thereby share one last folder. `ext` includes its
// dot. When there is neither a last folder nor a document name, the dialog stays in the folder it
// already had.
void TMainForm::PresetExportName(QFileDialog* dialog, const QString& ext)
{
    // The folder of the last export, else the document's; the document's name with `ext`.
    const QFileInfo own(QString::fromStdString(m_fileName));
    QString folder = m_lastExportFolder;
    if (folder.isEmpty() && !m_fileName.empty())
        folder = own.absolutePath();
    if (!folder.isEmpty())
        dialog->setDirectory(folder);
    // completeBaseName cuts only the last extension: "trip.v2.jpg" exported with ".png" is offered
    // as "trip.v2.png".
    dialog->selectFile((m_fileName.empty() ? QStringLiteral("Untitled") : own.completeBaseName()) + ext);
}

// The export positions leave out the first save type: position 0 is type 2, whose filter is at
// list index 1. Both offsets must change together if the menu or the list does.
void TMainForm::ExportCommand(int position)
{
    if (!m_doc.HasDocument())
        return;
    // The picture is written beside the document, which keeps its name, its title and its
    // modified mark: an export is a copy, not a "Save As".
    const auto type = static_cast<TSaveAsType>(position + 2);
    const QString filter = m_saveFilters.value(position + 1);
    const QString ext = QString::fromLatin1(SaveAsExtension(type));
    if (!m_exportDialog)
        m_exportDialog = NewFileDialog(QStringLiteral("Export"), QFileDialog::AnyFile, m_saveFilters);
    // Takes the filter's first word for the title; a filter like "PDF Document (*.pdf)" would give
    // "PDF".
    m_exportDialog->setWindowTitle(QStringLiteral("Export Collage To %1").arg(filter.section(' ', 0, 0)));
    // The one export dialog serves every picture format, so its filter, suffix and title are
    // replaced on each call and the user cannot switch type inside it.
    m_exportDialog->setNameFilters({filter});
    m_exportDialog->selectNameFilter(filter);
    m_exportDialog->setDefaultSuffix(ext.mid(1));
    PresetExportName(m_exportDialog, ext);
    if (m_exportDialog->exec() != QDialog::Accepted || m_exportDialog->selectedFiles().isEmpty())
        return;
    const std::string target = SaveAsTarget(m_exportDialog->selectedFiles().first().toStdString(), type);
    const int mark = m_doc.ChangeMark;
    if (!WriteFile(target, type))
        return;
    m_doc.ChangeMark = mark; // writing deselects, which the view reports as a change
    m_lastExportFolder = QFileInfo(QString::fromStdString(target)).absolutePath();
    m_status[0]->setText(QStringLiteral("Exported to %1").arg(QString::fromStdString(target)));
    UpdateMenus();
}

TPdfOptions* TMainForm::PdfOptionsDialog() { return MadeOnFirstUse(m_pdfOptions, this); }

void TMainForm::ExportPdfCommand()
{
    if (!m_doc.HasDocument())
        return;
    // Called on every export, since the canvas size and resolution may have changed since the kept
    // dialog was last shown. Options come first and the file name second; cancelling either writes
    // nothing.
    PdfOptionsDialog()->ShowFor(m_doc.Canvas.Width(), m_doc.Canvas.Height(), m_doc.Resolution);
    if (m_pdfOptions->exec() != QDialog::Accepted)
        return;
    if (!m_pdfDialog) {
        m_pdfDialog = NewFileDialog(QStringLiteral("Export Collage To PDF"), QFileDialog::AnyFile,
                                    {QStringLiteral("PDF Document (*.pdf)")});
        m_pdfDialog->setDefaultSuffix(QStringLiteral("pdf"));
    }
    PresetExportName(m_pdfDialog, QStringLiteral(".pdf"));
    if (m_pdfDialog->exec() != QDialog::Accepted || m_pdfDialog->selectedFiles().isEmpty())
        return;
    std::string target = m_pdfDialog->selectedFiles().first().toStdString();
    // Compared in lower case, so "Plan.PDF" stays as it is, while "plan.v2" has the suffix "v2"
    // and becomes "plan.v2.pdf".
    if (QFileInfo(QString::fromStdString(target)).suffix().toLower() != QStringLiteral("pdf"))
        target += ".pdf";
    const TPdfSettings settings = m_pdfOptions->Settings();
    // Read before the command deselects, and put back before `ok` is tested, so a PDF export that
    // fails leaves the mark unchanged as well.
    const int mark = m_doc.ChangeMark;
    bool ok = false;
    RunCommand([&] {
        m_doc.SelectLayer(nullptr);
        const TFlatImageScope dropAfter = PrepareToWrite(m_doc, TSaveAsType::Png);
        // Refers to the picture inside the document, so it is valid only while dropAfter is alive;
        // the writing below ends before that.
        const TBitmap32& flat = m_doc.FlatImage;
        RunBusy(QStringLiteral("Exporting \u201C%1\u201D...").arg(QFileInfo(QString::fromStdString(target)).fileName()),
                [&flat, &target, &settings] { WritePdf(target, flat, settings); });
        ok = true;
    });
    m_doc.ChangeMark = mark; // an export is a copy: the document keeps its name and its mark
    m_view->viewport()->update();
    if (!ok)
        return;
    m_lastExportFolder = QFileInfo(QString::fromStdString(target)).absolutePath();
    m_status[0]->setText(QStringLiteral("Exported to %1").arg(QString::fromStdString(target)));
    UpdateMenus();
}

void TMainForm::FullScreenPreview()
{
    if (!m_doc.HasDocument())
        return;
    // The flattened picture must exist before it is converted, and it is dropped by hand here, as
    // no TFlatImageScope does it.
    m_doc.BuildFlatImage();
    FullDialog()->SetPicture(ToQImage(m_doc.FlatImage, QImage::Format_RGB32));
    m_doc.DropFlatImage();
    m_full->exec();
    // The dialog is kept for the next preview, so it is given an empty image to let go of the
    // full-size picture.
    m_full->SetPicture(QImage());
    m_view->viewport()->update();
}

// True means the caller may go on and replace the document: nothing was changed, the user chose
// No, or the save succeeded. Cancel gives false, and the callers then return without touching
// anything.
bool TMainForm::AskSaveChanges()
{
    if (m_doc.ChangeMark != kChangeMarkChanged)
        return true;
    const auto answer = QMessageBox::question(this, QStringLiteral("Tessaria"), QStringLiteral("Save changes to the file?"),
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer == QMessageBox::Yes)
        return SaveCommand(); // a failed or cancelled save keeps the document
    return false;
}

} // namespace tessaria
