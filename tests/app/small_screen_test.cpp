// A 1280 x 720 screen at a desktop scale of 200 %: 640 x 360 logical pixels. The main window and
// every dialog fit inside the screen's free area, with their buttons on it.
#include "AppTestUtil.h"
#include "backgrounds/BackgroundDialogs.h"
#include "captions/TTexter.h"
#include "create/TAddSome.h"
#include "create/TColw.h"
#include "create/TGenWait.h"
#include "create/TSetupCollage.h"
#include "create/TTemplates.h"
#include "decorations/TCropLa.h"
#include "decorations/TDecorationDialogs.h"
#include "decorations/TMaski.h"
#include "decorations/TProGeomo.h"
#include "effects/AdjustmentDialogs.h"
#include "effects/TBrowser.h"
#include "effects/TRasm.h"
#include "files/TCompress.h"
#include "files/TGifType.h"
#include "files/TPdfOptions.h"
#include "history/TPreferences.h"
#include "shell/TAboutTSA.h"
#include "shell/TMainForm.h"

#include <QtCore/QTemporaryFile>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tessaria;

namespace {

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

const QStringList kClosingButtons = {"OK", "\u041E\u041A", "Cancel", "Close", "Next >>", "<< Back", "Create project",
                                     "Make new collage", "Export...", "Save", "Apply"};

// Shows `w` as a user would meet it and checks that its frame and every visible button lie on
// the screen's free area.
void ExpectFits(QWidget* w, const std::string& name)
{
    SCOPED_TRACE(name);
    w->show();
    QApplication::processEvents();
    QTest::qWait(120); // the second fit, once the frame is known
    const QRect area = w->screen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(640, 360)) << "the small screen";
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    int buttons = 0, closing = 0;
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w) || b->text().isEmpty())
            continue;
        ++buttons;
        const QRect r = GlobalRect(b);
        EXPECT_TRUE(area.contains(r)) << "button \"" << b->text().toStdString() << "\" at " << r.x() << "," << r.y()
                                      << " " << r.width() << "x" << r.height();
        // The buttons that end the dialog show whole, never scrolled out of sight.
        if (kClosingButtons.contains(b->text())) {
            ++closing;
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << "button \"" << b->text().toStdString() << "\" in view";
        }
    }
    if (qobject_cast<QDialog*>(w) && buttons > 0) {
        EXPECT_GE(closing, 1) << "a way to close the dialog is in view";
    }
    w->hide();
}

TEST(SmallScreen, TheWindowAndEveryDialogFitTheScreen)
{
    test::TestForm f;
    f.Start();
    ExpectFits(f.form.get(), "main window");
    // The toolbar's icons are smaller on so low a screen: it leaves the canvas most of the height.
    auto* toolbar = f.form->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->iconSize(), QSize(32, 32));
    EXPECT_LE(toolbar->sizeHint().height(), 360 / 4);
    f.form->show();
    f.Doc().ResetCanvas(400, 300, Color32(255, 255, 255));
    TBitmapLayer* layer = f.Doc().AddBitmapLayer();
    layer->Bitmap.SetSize(80, 60, Color32(200, 20, 20));
    layer->Location = TFloatRect{10, 10, 90, 70};
    f.Doc().SelectLayer(layer);
    TMainForm& m = *f.form;
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } dialogs[] = {
        {"New Project", [&] { return m.NewProjectDialog(); }},
        {"Templates wizard", [&] { return new TColw(f.Doc(), &m); }},
        {"Make Auto Collage", [&] { return new TAddSome(f.Path("Fold.lst"), &m); }},
        {"Auto collage settings", [&] { return new TSetupCollage(&m); }},
        {"Please wait", [&] { return new TGenWait(&m); }},
        {"Caption editor", [&] { return new TTexter(f.Doc(), &m); }},
        {"Picture Frames", [&] { return m.FramesDialog(); }},
        {"Add Shadow", [&] { return m.ShadowDialog(); }},
        {"Halo Effect", [&] { return m.HaloDialog(); }},
        {"Simple Borders", [&] { return m.BordersDialog(); }},
        {"Button Effect", [&] { return m.ButtonDialog(); }},
        {"Rotate", [&] { return m.RotateDialog(); }},
        {"Perspective Correction", [&] { return m.PerspectiveDialog(); }},
        {"Crop Layer", [&] { return m.CropDialog(); }},
        {"Masks", [&] { return m.MasksDialog(); }},
        {"Brightness / Contrast", [&] { return m.BrightnessDialog(); }},
        {"Color Balance", [&] { return m.BalanceDialog(); }},
        {"Effects Browser", [&] { return m.EffectsBrowser(); }},
        {"Image Size", [&] { return m.ImageSizeDialog(); }},
        {"JPEG Compression", [&] { return m.CompressDialog(); }},
        {"GIF", [&] { return m.GifDialog(); }},
        {"Export to PDF", [&] {
             TPdfOptions* d = m.PdfOptionsDialog();
             d->ShowFor(3508, 2480, 300);
             d->PaperBox()->setCurrentIndex(1);
             return d;
         }},
        {"Preferences", [&] { return new TPreferences(&m); }},
        {"About", [&] { return new TAboutTSA(QStringLiteral("support@example.org"), &m); }},
        {"Background picture", [&] { return m.PictureDialog2(); }},
        {"Album", [&] { return m.AlbumDialog(); }},
        {"Texture", [&] { return m.TextureDialog(); }},
    };
    for (const auto& d : dialogs) {
        QWidget* w = d.make();
        ASSERT_NE(w, nullptr) << d.name;
        ExpectFits(w, d.name);
    }
    f.Doc().ChangeMark = kChangeMarkSaved;
}

} // namespace

int main(int argc, char** argv)
{
    // The screen as the offscreen platform's configuration file describes it.
    QTemporaryFile config;
    config.setAutoRemove(true);
    if (!config.open())
        return 2;
    config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 720, "logicalDpi": 96}]})");
    config.flush();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName().toStdString()).c_str(), 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    test::PrepareAppTestEnvironment();
    QApplication app(argc, argv);
    // A desktop's font, a size larger than the offscreen platform's own.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
