// Opening, saving and exporting through the real dialogs, answered by the test.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "files/ProjectFile.h"
#include "files/TCompress.h"
#include "files/TFull.h"
#include "files/TGifType.h"
#include "files/TPdfOptions.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace tessaria;
using tessaria::test::AnswerNextModal;
using tessaria::test::AppFolderFixture;

namespace {

// Runs `answer` on the next modal window that opens (a dialog or a message box).
void AnswerFileDialog(const QString& path, const QString& filter = {})
{
    // This only registers the answer, so call it before the command that opens the dialog. The
    // path and filter are captured by value because the handler runs after this function has
    // returned.
    AnswerNextModal([path, filter](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // selectNameFilter only changes the dialog's state. The signal is emitted by hand so that
        // slots connected to it run as they do when a user picks a filter.
        if (!filter.isEmpty()) {
            d->selectNameFilter(filter);
            emit d->filterSelected(filter);
        }
        d->selectFile(path);
        // selectFile leaves a focused name box alone; type the name as a user would.
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(path);
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(d, "accept");
    });
}

void AnswerQuestion(QMessageBox::StandardButton button)
{
    // The text is checked before the click, so a different message box opening in this place fails
    // the test instead of being answered by mistake.
    AnswerNextModal([button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Save changes to the file?");
        box->button(button)->click();
    });
}

void RejectNextModal()
{
    AnswerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
}

// Asks the external identify tool whether it can read the file; a normal exit with code 0 counts
// as yes. Where the tool is not installed the answer is also true, so the check passes without
// having tested anything.
bool IdentifyAccepts(const QString& path)
{
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty())
        return true; // nothing to ask; the decoders' own tests cover the bytes
    QProcess p;
    p.start(identify, {path});
    p.waitForFinished(20000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// P() gives a path as a QString for Qt calls, while Path() gives the same path as a std::string
// for the form and the codecs. Comparisons need the matching one.
struct Fixture : tessaria::test::TestForm {
    Fixture() { Start(); }
    QString P(const char* name) const { return QString::fromStdString(Path(name)); }
    // The canvas is 64 x 48, a 4:3 shape that the PDF and full screen tests calculate with. The
    // layer's rectangle, 5 to 25 by 5 to 15, is as large as its 20 x 10 bitmap, so the layer is
    // not stretched.
    void MakeCollage()
    {
        Doc().ResetCanvas(64, 48, Color32(250, 240, 230));
        TBitmapLayer* l = Doc().AddBitmapLayer();
        l->Bitmap.SetSize(20, 10, Color32(200, 20, 20));
        l->Location = TFloatRect{5, 5, 25, 15};
    }
};

} // namespace

TEST(Files, SaveAsWithEveryFilterIndex)
{
    Fixture f;
    f.MakeCollage();
    // The index counts from 1, as SaveFilterIndex() does, while nameFilters() counts from 0; hence
    // the "- 1" when the filter is looked up. Index 5 takes nameFilters()[4] and must produce
    // c.png.
    const struct {
        int index;
        const char* file;
    } cases[] = {{1, "c.tsa"}, {2, "c.bmp"},  {3, "c.jpg"},  {4, "c.gif"},
                 {5, "c.png"}, {6, "c.tif"}, {7, "c.webp"}, {8, "c.avif"}}; // WebP and AVIF after the first six
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Marked as changed on each pass, since the previous pass left it saved and the check
        // after the write would otherwise prove nothing.
        f.Doc().ChangeMark = kChangeMarkChanged;
        const QString filter = f.form->SaveDialog()->nameFilters()[c.index - 1];
        // The name is typed without an extension, so the extension of the resulting file has to
        // come from the chosen filter.
        AnswerFileDialog(f.P("c"), filter);
        // JPEG, GIF, WebP and AVIF open a second dialog. GIF has its own, and the other three
        // share TCompress. The 50 ms delay leaves the first answer to the save dialog before the
        // second one is registered.
        if (c.index == 3 || c.index == 4 || c.index >= 7) {
            // The options dialog follows the save dialog; press its "Save".
            QTimer::singleShot(50, [] {
                AnswerNextModal([](QWidget* w) {
                    if (auto* j = qobject_cast<TCompress*>(w))
                        j->SaveButton()->click();
                    else if (auto* g = qobject_cast<TGifType*>(w))
                        g->SaveButton()->click();
                });
            });
        }
        ASSERT_TRUE(f.form->SaveAsCommand());
        EXPECT_TRUE(QFileInfo::exists(f.P(c.file)));
        EXPECT_EQ(f.form->FileName(), f.Path(c.file));
        EXPECT_EQ(f.form->StatusPanel(0)->text(), f.P(c.file));
        EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved);
        EXPECT_EQ(f.form->SaveFilterIndex(), c.index);
        f.form->UpdateMenus();
        EXPECT_TRUE(f.form->Action("File/Save")->isEnabled()) << "after any write";
        EXPECT_TRUE(f.form->Action("Toolbar/Save")->isEnabled());
        EXPECT_TRUE(f.form->Action("File/Save As...")->isEnabled());
        // The project format is left out, and WebP and AVIF are read back with LoadPicture below
        // instead of being handed to the external tool.
        if (c.index > 1 && c.index <= 6) {
            EXPECT_TRUE(IdentifyAccepts(f.P(c.file)));
        }
        if (c.index >= 7) {
            const TBitmap32 back = LoadPicture(f.Path(c.file));
            EXPECT_EQ(back.Width(), f.Doc().Canvas.Width());
            EXPECT_EQ(back.Height(), f.Doc().Canvas.Height());
        }
    }
    // The project was added to the recent list once; pictures are not.
    int hits = 0;
    // Eight files were written but only c.tsa may be listed. The hits show that it is there
    // exactly once, and the total count shows that no picture joined it.
    for (const auto& e : f.form->Recent().Entries())
        hits += e == f.Path("c.tsa");
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(f.form->Recent().Count(), 1);
}

TEST(Files, ExportToPdfKeepsTheDocumentAndWritesThePageChosen)
{
    Fixture f;
    f.MakeCollage();
    // At 72 dpi a pixel is exactly one PDF point, and the first size text must name this
    // resolution.
    f.Doc().Resolution = 72;
    f.Doc().ChangeMark = kChangeMarkChanged;
    QString sizeText, paperText;
    bool labelFits = false;
    tessaria::test::AnswerModalOf<TPdfOptions>([&](TPdfOptions* d) {
        sizeText = d->SizeLabel()->text();
        d->PaperBox()->setCurrentIndex(1); // A4
        // The longer text needs a new layout. Pending events are processed first, so that the
        // label's geometry read below is the updated one.
        QApplication::processEvents();
        // 64 x 48 fills A4's room (785.20 x 538.58 pt) by its height: 718.11 x 538.58 pt, 25.3 x
        // 19.0 cm, 64 pixels over 9.97 in.
        paperText = d->SizeLabel()->text();
        // The label wraps, so it must be at least as tall as its text needs at the current width,
        // and must also lie inside the dialog.
        labelFits = d->SizeLabel()->height() >= d->SizeLabel()->heightForWidth(d->SizeLabel()->width()) &&
                    d->rect().contains(d->SizeLabel()->geometry());
        d->StorageBox()->setCurrentIndex(1);
        // The file dialog's answer has to be registered before accept(), because closing the
        // options is what lets the export go on to ask for a name.
        AnswerFileDialog(f.P("page")); // the ".pdf" is added
        d->accept();
    });
    f.form->ExportPdfCommand();
    const std::vector<uint8_t> pdf = ReadWholeFile(f.Path("page.pdf"));
    // An assertion, not an expectation: the next line reads the first five bytes and must not run
    // on a shorter file.
    ASSERT_GT(pdf.size(), 100u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    EXPECT_NE(sizeText.indexOf("at 72 dpi"), -1) << sizeText.toStdString();
    // 64 pixels over 9.97 inches is about 6.4 dpi, which the label shows as 6.
    EXPECT_NE(paperText.indexOf("fitted inside 1 cm margins: 25.3 x 19.0 cm at 6 dpi"), -1) << paperText.toStdString();
    EXPECT_TRUE(labelFits) << "the longer text is shown whole";
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged) << "an export leaves the document changed";
    EXPECT_TRUE(f.form->FileName().empty()) << "and without the PDF's name";
    EXPECT_TRUE(f.form->StatusPanel(0)->text().startsWith("Exported to")) << f.form->StatusPanel(0)->text().toStdString();
    // The page size is checked only where pdfinfo is installed. grep -q exits with 0 when the A4
    // line is found, so 0 means success here.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("pdfinfo " + f.Path("page.pdf") + " | grep -q 'pts (A4)'").c_str()), 0);
    }
}

// The export dialog opens in the folder of the last export, from one export to the next.
TEST(Files, TheExportFolderIsRememberedFromOneExportToTheNext)
{
    Fixture f;
    f.MakeCollage();
    QDir(f.dir.path()).mkpath(QStringLiteral("out"));
    const QString out = f.dir.path() + QStringLiteral("/out");
    // The path is absolute and leads into "out", so this first export is what sets the folder the
    // second dialog must open in.
    AnswerFileDialog(out + QStringLiteral("/first"));
    // ExportCommand numbers the types two below the Save As filter index: PNG is 3 here and 5
    // there, JPEG is 1 here and 3 there.
    f.form->ExportCommand(3); // PNG
    ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral("/first.png")));
    QString shownIn;
    tessaria::test::AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // The folder is read while the dialog is still open, and the dialog is then rejected, so
        // the second export writes no file.
        shownIn = d->directory().absolutePath();
        d->reject();
    });
    f.form->ExportCommand(1); // JPEG: the same dialog, another type
    EXPECT_EQ(shownIn, QDir(out).absolutePath());
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(Files, SaveRewritesTheProjectAndExportPresetsTheFilter)
{
    Fixture f;
    f.MakeCollage();
    AnswerFileDialog(f.P("x"), f.form->SaveDialog()->nameFilters()[0]);
    ASSERT_TRUE(f.form->SaveAsCommand());
    ASSERT_EQ(f.form->FileName(), f.Path("x.tsa"));
    // The canvas, the selection and the status text are all altered after the first save. Each
    // check below can then pass only if SaveCommand rewrote the file, deselected the layer and
    // showed the name again.
    f.Doc().Canvas.Clear(Color32(1, 2, 3));
    f.Doc().Changed();
    f.Doc().SelectLayer(f.Doc().Layer(0));
    f.form->StatusPanel(0)->setText("something else");
    ASSERT_TRUE(f.form->SaveCommand());
    EXPECT_EQ(f.form->StatusPanel(0)->text(), QString::fromStdString(f.Path("x.tsa"))) << "Save shows the name too";
    // The file is read into a separate document, so the pixel compared comes from the disk and not
    // from the form's own canvas.
    TDocument back;
    ReadProject(ReadWholeFile(f.Path("x.tsa")), "x.tsa", back);
    EXPECT_EQ(back.Canvas.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved);
    EXPECT_EQ(f.Doc().SelectedLayer(), nullptr) << "saving deselects, as before";
    EXPECT_TRUE(f.Doc().FlatImage.Empty()) << "no flattened picture is kept after a save";

    QString selected;
    // Captures the filter preset by the export command, then cancels, which also lets the last
    // check see the change mark after a cancelled dialog.
    AnswerNextModal([&selected](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        selected = d->selectedNameFilter();
        d->reject();
    });
    f.Doc().ChangeMark = kChangeMarkChanged;
    f.form->ExportCommand(3); // PNG
    EXPECT_EQ(selected, "PNG Image (*.png)");
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged) << "cancelling Save As leaves the document changed";
}

TEST(Files, OpeningPicturesAndTheSaveRules)
{
    Fixture f;
    // The odd capitals in the extension are the point of this test: the picture opens, yet Save
    // stays disabled for it while Save As remains available.
    SaveJpeg(f.Path("photo.Jpg"), TBitmap32(50, 40, Color32(10, 100, 200)), 90);
    AnswerFileDialog(f.P("photo.Jpg"));
    f.form->OpenCommand();
    EXPECT_EQ(f.Doc().Canvas.Width(), 50);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkSaved);
    f.form->UpdateMenus();
    EXPECT_FALSE(f.form->Action("File/Save")->isEnabled()) << "mixed-case extension: no writer";
    EXPECT_TRUE(f.form->Action("File/Save As...")->isEnabled());
    EXPECT_FALSE(f.form->StartPanel()->isVisible());
    EXPECT_TRUE(f.form->ImagePanel()->isVisible());
    EXPECT_EQ(f.form->StatusPanel(1)->text(), "50x40");
    // "Save" with that name asks for a new one instead of writing nothing.
    bool asked = false;
    // The flag is set only if the window is a file dialog. Rejecting it makes SaveCommand return
    // false, so the two checks together show that it asked and that nothing was saved.
    AnswerNextModal([&asked](QWidget* w) {
        asked = qobject_cast<QFileDialog*>(w) != nullptr;
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(f.form->SaveCommand());
    EXPECT_TRUE(asked);
}

TEST(Files, FailedOpenKeepsTheDocument)
{
    Fixture f;
    f.MakeCollage();
    f.Doc().ChangeMark = kChangeMarkChanged;
    // The bytes begin with the real PNG signature, so the failure comes from the content after it
    // and not from an unknown file type.
    f.Write("broken.png", "\x89PNG\r\n\x1a\n garbage");
    QString message;
    AnswerNextModal([&message](QWidget* w) {
        // If something other than a message box opens, the message stays empty and the check for
        // the file name fails.
        auto* box = qobject_cast<QMessageBox*>(w);
        message = box ? box->text() : QString();
        if (box)
            box->accept();
    });
    EXPECT_FALSE(f.form->OpenDocument(f.Path("broken.png")));
    EXPECT_TRUE(message.contains("broken.png")) << message.toStdString();
    EXPECT_EQ(f.Doc().Canvas.Width(), 64) << "the document on screen is untouched";
    EXPECT_EQ(f.Doc().LayerCount(), 1);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    EXPECT_EQ(f.form->StatusPanel(0)->text(), "Ready") << "not the name of the file that failed";
}

TEST(Files, QuestionAnswersKeepOrDropTheDocument)
{
    Fixture f;
    f.MakeCollage();
    // The 8 x 8 picture differs in width from the 64 x 48 collage, so the canvas width alone tells
    // which document is loaded.
    SavePng24(f.Path("other.png"), TBitmap32(8, 8, Color32(0, 0, 0)));
    f.Doc().ChangeMark = kChangeMarkChanged;
    // Cancel keeps the document and its changed state.
    AnswerQuestion(QMessageBox::Cancel);
    // No file dialog answer is registered here, because Cancel has to end the command before a
    // file is asked for.
    f.form->OpenCommand();
    EXPECT_EQ(f.Doc().Canvas.Width(), 64);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // Yes with a cancelled save also keeps it.
    AnswerQuestion(QMessageBox::Yes);
    // The collage has never been saved, so Yes leads on to the save dialog. Rejecting that one
    // must count as not saved, and AskSaveChanges then returns false, just as for Cancel.
    QTimer::singleShot(50, [] { RejectNextModal(); });
    EXPECT_FALSE(f.form->AskSaveChanges());
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // No lets the other file in.
    AnswerQuestion(QMessageBox::No);
    // The picture is offered 50 ms later, so that the question takes the first answer and the open
    // dialog the second.
    QTimer::singleShot(50, [&f] { AnswerFileDialog(f.P("other.png")); });
    f.form->OpenCommand();
    EXPECT_EQ(f.Doc().Canvas.Width(), 8);
}

TEST(Files, JpegAndGifOptions)
{
    Fixture f;
    f.Doc().ResetCanvas(40, 30, Color32(0, 128, 255));
    TCompress* j = f.form->CompressDialog();
    EXPECT_EQ(j->windowTitle(), "JPEG Compression");
    // The title is measured in bold, which is wider than the dialog's normal font, and the room
    // for the title bar buttons is added to it.
    QFont bold = j->font();
    bold.setBold(true);
    EXPECT_GE(j->width(), QFontMetrics(bold).horizontalAdvance(j->windowTitle()) + TCompress::kTitleBarButtonsRoom)
        << "room for the whole title in the title bar";
    EXPECT_EQ(j->Box()->value(), 70);
    EXPECT_EQ(j->Gauge()->value(), 70);
    // Selecting everything makes the typed 5 replace the 70 instead of being added to it. The spin
    // box and the slider are then driven in turn to show that each follows the other.
    j->Box()->selectAll();
    QTest::keyClicks(j->Box(), "5");
    EXPECT_EQ(j->Gauge()->value(), 5);
    EXPECT_EQ(j->Quality(), 5);
    j->Gauge()->setValue(42);
    EXPECT_EQ(j->Box()->value(), 42);
    j->Box()->setValue(5);
    f.Doc().ChangeMark = kChangeMarkChanged;
    AnswerFileDialog(f.P("q"), f.form->SaveDialog()->nameFilters()[2]);
    QTimer::singleShot(50, [] { AnswerNextModal([](QWidget* w) { qobject_cast<TCompress*>(w)->SaveButton()->click(); }); });
    ASSERT_TRUE(f.form->SaveAsCommand());
    const auto q5 = ReadWholeFile(f.Path("q.jpg"));
    // The expected bytes must be encoded with the same metadata as the export, or the exact
    // comparison below would fail even at the right quality.
    const TPictureMeta meta = ExportMeta(f.Doc().Resolution); // exports carry sRGB and the resolution
    EXPECT_LT(q5.size(), EncodeJpeg(RenderFlat(f.Doc()), 70, meta).size()) << "written at quality 5";
    EXPECT_EQ(q5, EncodeJpeg(RenderFlat(f.Doc()), 5, meta)) << "the file is the quality-5 encoding, with its metadata";
    EXPECT_TRUE(f.Doc().FlatImage.Empty()) << "the flattened picture is given back once written";

    // GIF: one solid colour gives the information line "1"; closing without Save writes nothing.
    AnswerFileDialog(f.P("g"), f.form->SaveDialog()->nameFilters()[3]);
    QString info;
    // The canvas is still one flat colour without layers, so the dialog must count 1. Rejecting it
    // has to cancel the whole save: no file appears and the document stays changed.
    QTimer::singleShot(50, [&info] {
        AnswerNextModal([&info](QWidget* w) {
            auto* g = qobject_cast<TGifType*>(w);
            info = g->Info()->text();
            g->reject();
        });
    });
    f.Doc().ChangeMark = kChangeMarkChanged;
    EXPECT_FALSE(f.form->SaveAsCommand());
    EXPECT_EQ(info, "This image contains  1 colors.");
    EXPECT_FALSE(QFileInfo::exists(f.P("g.gif")));
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // "2" writes a two-colour GIF.
    TBitmap32 photo(40, 30);
    // Gives many more than two colours, so the reduction has work to do. The first two channels
    // stay in range, at most 39 * 6 = 234 and 29 * 8 = 232, while x * y reaches 1131 and is
    // wrapped to a byte.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            photo.SetPixel(x, y, Color32(x * 6, y * 8, (x * y) % 256));
    f.Doc().Canvas = photo;
    AnswerFileDialog(f.P("two"), f.form->SaveDialog()->nameFilters()[3]);
    QTimer::singleShot(50, [] {
        AnswerNextModal([](QWidget* w) {
            auto* g = qobject_cast<TGifType*>(w);
            g->Choice(0)->setChecked(true);
            g->SaveButton()->click();
        });
    });
    ASSERT_TRUE(f.form->SaveAsCommand());
    const TBitmap32 two = LoadPicture(f.Path("two.gif"));
    std::set<uint32_t> colours;
    // The mask drops the alpha byte, so pixels that differ only in opacity count as one colour.
    for (TColor32 p : two.Pixels())
        colours.insert(p & 0xFFFFFF);
    EXPECT_EQ(colours.size(), 2u);
    f.form->GifDialog()->Choice(3)->setChecked(true);
}

TEST(Files, RecentEntriesAndTheCommandLine)
{
    Fixture f;
    // Picture i is i pixels wide, so the canvas width later shows which file was opened.
    for (int i = 1; i <= 6; ++i)
        SavePng24(f.Path((std::to_string(i) + ".png").c_str()), TBitmap32(i, 2, 0xFF000000u));
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(f.form->OpenDocument(f.Path((std::to_string(i) + ".png").c_str())));
    // Six files were opened and five are kept, newest first: 6, 5, 4, 3, 2. Index 3 is therefore
    // 3.png.
    ASSERT_EQ(f.form->Recent().Count(), 5);
    EXPECT_EQ(f.form->Recent().Entries()[0], f.Path("6.png"));
    EXPECT_EQ(f.form->Recent().Entries()[4], f.Path("2.png")) << "the oldest falls off";
    f.Doc().ChangeMark = kChangeMarkSaved;
    f.form->OpenRecent(3); // 3.png, already listed: the order stays
    EXPECT_EQ(f.Doc().Canvas.Width(), 3);
    EXPECT_EQ(f.form->Recent().Entries()[0], f.Path("6.png"));
    EXPECT_EQ(f.form->Recent().Current(), 3);
    // A path with a space arrives as two arguments.
    SavePng24(f.Path("my photo.png"), TBitmap32(9, 9, 0xFF000000u));
    const QString full = f.P("my photo.png");
    // Splitting at spaces imitates a shell passing an unquoted path. The pieces have to be joined
    // with the space again, or no such file would be found.
    f.form->OpenFromCommandLine(full.split(' '));
    EXPECT_EQ(f.Doc().Canvas.Width(), 9);
}

TEST(Files, FullScreenPreviewShowsTheCollageAndClosesOnEscape)
{
    Fixture f;
    f.MakeCollage();
    bool shown = false;
    AnswerNextModal([&shown](QWidget* w) {
        auto* full = qobject_cast<TFull*>(w);
        ASSERT_NE(full, nullptr);
        const QRectF r = full->PictureRect();
        // The picture must keep the canvas proportions, 64 / 48 = 1.333, within 0.02 to allow for
        // rounding. The flag starts as false, so the test also fails if the preview never opened.
        shown = r.width() > 0 && std::abs(r.width() / r.height() - 64.0 / 48.0) < 0.02;
        // Escape has to close the window, because FullScreenPreview() returns only after that.
        QTest::keyClick(full, Qt::Key_Escape);
    });
    f.form->FullScreenPreview();
    EXPECT_TRUE(shown);
}
