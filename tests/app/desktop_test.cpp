// Desktop behaviour: several photos at once, files dropped from a file manager, and the window
// title with the document's name and modified mark.
#include "AppTestUtil.h"
#include "codecs/Picture.h"
#include "common/AtomicFile.h"
#include "files/ProjectFile.h"
#include "recipes/Recipe.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/Contrast.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace tessaria;

namespace {

struct Fixture : test::TestForm {
    Fixture()
    {
        SavePng24(Path("a.png"), TBitmap32(60, 40, Color32(200, 0, 0)));
        SavePng24(Path("b.png"), TBitmap32(50, 30, Color32(0, 200, 0)));
        SavePng24(Path("c.png"), TBitmap32(40, 20, Color32(0, 0, 200)));
        Start();
    }
    void Drop(const QStringList& files, QPoint inViewport)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        const QPoint at = form->ImgView()->viewport()->mapTo(form.get(), inViewport);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        QTest::qWait(20); // the drop is handled once it has returned
    }
    QString P(const char* name) const { return QString::fromStdString(Path(name)); }
};

// Rectangles that neither overlap nor leave `area`.
void ExpectAGridInside(const TDocument& doc, int first, int count, const TFloatRect& area)
{
    for (int i = first; i < first + count; ++i) {
        const TFloatRect& r = doc.Layer(i)->Location;
        EXPECT_GE(r.Left, area.Left - 0.01) << i;
        EXPECT_GE(r.Top, area.Top - 0.01) << i;
        EXPECT_LE(r.Right, area.Right + 0.01) << i;
        EXPECT_LE(r.Bottom, area.Bottom + 0.01) << i;
        for (int j = first; j < i; ++j) {
            const TFloatRect& o = doc.Layer(j)->Location;
            EXPECT_TRUE(r.Left >= o.Right || r.Right <= o.Left || r.Top >= o.Bottom || r.Bottom <= o.Top)
                << i << " overlaps " << j;
        }
    }
}

TFloatRect VisibleCanvas(TMainForm& form) { return form.ImgView()->VisibleCanvas(); }

// Several photos at once are laid in a grid over the visible canvas, each whole; one photo keeps
// the usual place at the centre of the view.
TEST(Desktop, AddNewPhotoLaysSeveralFilesInAGrid)
{
    Fixture f;
    f.Doc().ResetCanvas(800, 600, Color32(255, 255, 255));
    f.form->ImgView()->Relayout();
    for (const char* name : {"c.png", "d.png", "e.png"})
        SaveBmp32(f.Path(name), TBitmap32(90, 30, Color32(10, 20, 30)));
    test::AnswerNextModal([&f](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_TRUE(d->nameFilters().front().contains("*.tif")) << "every type the loader reads";
        d->setDirectory(f.dir.path());
        d->findChild<QLineEdit*>("fileNameEdit")->setText("\"a.png\" \"b.png\" \"c.png\" \"d.png\" \"e.png\"");
        QMetaObject::invokeMethod(d, "accept");
    });
    f.form->Action("Image/Add New Photo")->trigger();
    ASSERT_EQ(f.Doc().UserLayerCount(), 5);
    ExpectAGridInside(f.Doc(), 0, 5, VisibleCanvas(*f.form));
    const TFloatRect& wide = f.Doc().Layer(2)->Location;
    EXPECT_NEAR((wide.Right - wide.Left) / (wide.Bottom - wide.Top), 3.0, 0.01) << "each keeps its proportions";
    EXPECT_EQ(f.Doc().SelectedLayer(), f.Doc().Layer(4)) << "the last one is selected";
    // Each is a live photo of its own file, at its place in the grid.
    for (int i = 0; i < 5; ++i) {
        const TBitmapLayer* l = AsBitmapLayer(f.Doc().Layer(i));
        const TLayerRecipe* r = l ? LiveRecipe(*l) : nullptr;
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->Kind, TRecipeKind::Photo);
        EXPECT_EQ(r->BaseLocation, l->Location);
        EXPECT_TRUE(r->Source->Bytes == ReadWholeFile(r->Source->Name));
    }
    EXPECT_EQ(AsBitmapLayer(f.Doc().Layer(2))->Recipe->Source->Name, f.Path("c.png"));
    // One photo: the centre of the view, as before.
    test::AnswerNextModal([&f](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        d->setDirectory(f.dir.path());
        d->findChild<QLineEdit*>("fileNameEdit")->setText("a.png");
        QMetaObject::invokeMethod(d, "accept");
    });
    f.form->Action("Image/Add New Photo")->trigger();
    ASSERT_EQ(f.Doc().UserLayerCount(), 6);
    const QPointF c = f.form->ImgView()->ViewCentreInCanvas();
    const TFloatRect& one = f.Doc().Layer(5)->Location;
    EXPECT_NEAR((one.Left + one.Right) / 2, c.x(), 0.01);
    EXPECT_NEAR((one.Top + one.Bottom) / 2, c.y(), 0.01);
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(Desktop, DroppedPicturesComeInAtTheDropPointOrInAGrid)
{
    Fixture f;
    f.Doc().ResetCanvas(400, 300, Color32(255, 255, 255));
    f.form->ImgView()->Relayout();
    const QPoint at = f.form->ImgView()->CanvasToScreen(QPointF(100, 80)).toPoint();
    const QPointF want = f.form->ImgView()->ScreenToCanvas(at);
    f.Drop({f.P("a.png")}, at);
    ASSERT_EQ(f.Doc().UserLayerCount(), 1);
    const TFloatRect& a = f.Doc().Layer(0)->Location;
    EXPECT_NEAR((a.Left + a.Right) / 2, want.x(), 0.01) << "one picture lands where it was dropped";
    EXPECT_NEAR((a.Top + a.Bottom) / 2, want.y(), 0.01);
    f.Drop({f.P("a.png"), f.P("b.png")}, at);
    ASSERT_EQ(f.Doc().UserLayerCount(), 3);
    ExpectAGridInside(f.Doc(), 1, 2, VisibleCanvas(*f.form));
    f.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(Desktop, ADroppedProjectOpensAndAPictureWithNothingOpenBecomesTheDocument)
{
    Fixture f;
    {
        TDocument saved;
        saved.ResetCanvas(320, 240, Color32(9, 8, 7));
        WriteProject(f.Path("drop.tsa"), saved);
    }
    f.Drop({f.P("drop.tsa")}, QPoint(20, 20));
    EXPECT_EQ(f.Doc().Canvas.Width(), 320);
    EXPECT_EQ(f.form->FileName(), f.Path("drop.tsa"));
    Fixture g;
    g.Drop({g.P("a.png"), g.P("b.png")}, QPoint(20, 20));
    EXPECT_EQ(g.Doc().Canvas.Width(), 60) << "the first picture is the document";
    EXPECT_EQ(g.Doc().UserLayerCount(), 1) << "the second its layer";
    g.Doc().ChangeMark = kChangeMarkSaved;
}

TEST(Desktop, TitleShowsTheNameAndTheModifiedMark)
{
    Fixture f;
    EXPECT_EQ(f.form->windowTitle(), "Tessaria");
    f.Drop({f.P("a.png")}, QPoint(20, 20));
    EXPECT_EQ(f.form->windowTitle(), QString::fromUtf8("a.png[*] \u2014 Tessaria"));
    EXPECT_FALSE(f.form->isWindowModified());
    EXPECT_EQ(f.form->windowFilePath(), f.P("a.png"));
    f.Drop({f.P("b.png")}, QPoint(20, 20));
    EXPECT_TRUE(f.form->isWindowModified()) << "a layer added";
    f.Doc().ChangeMark = kChangeMarkSaved;
}

// The tabs' widths added up, each checked to hold its whole label.
int WholeTabsWidth(const QTabWidget* tabs)
{
    int widths = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabBar()->tabRect(i);
        EXPECT_GE(r.width(), tabs->tabBar()->fontMetrics().horizontalAdvance(tabs->tabText(i))) << tabs->tabText(i).toStdString();
        widths += r.width();
    }
    return widths;
}

TEST(Desktop, EveryCollagePropertiesTabFitsThePanel)
{
    Fixture f;
    f.Doc().ResetCanvas(200, 100, Color32(255, 255, 255));
    f.form->CollagePropertiesPanel()->setVisible(true);
    QTest::qWait(20);
    auto* tabs = f.form->CollagePropertiesPanel()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_LE(WholeTabsWidth(tabs), tabs->width()) << "no tab hidden behind scrolling arrows";
    // And the tabs fit the side panel, which never scrolls sideways.
    const QRect inPanel(tabs->mapTo(f.form->SidePanel(), QPoint(0, 0)), tabs->size());
    EXPECT_LE(inPanel.right(), f.form->SidePanel()->width()) << "the tabs are cut at the panel's edge";
    EXPECT_LE(f.form->SidePanel()->findChild<QWidget*>("SidePanelSections")->width(), f.form->SidePanel()->width());
}

} // namespace

namespace {
// Fusion with a dark palette, as a dark desktop scheme gives it; the light one comes back after.
struct DarkTheme {
    QPalette saved = QApplication::palette();
    QString style = QApplication::style()->name();
    DarkTheme()
    {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette p;
        p.setColor(QPalette::Window, QColor(45, 45, 48));
        p.setColor(QPalette::WindowText, QColor(230, 230, 230));
        p.setColor(QPalette::Base, QColor(30, 30, 30));
        p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
        p.setColor(QPalette::Text, QColor(230, 230, 230));
        p.setColor(QPalette::Button, QColor(53, 53, 56));
        p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Shadow, QColor(200, 200, 200)); // a scheme whose "shadow" is light
        p.setColor(QPalette::Light, QColor(80, 80, 80));
        p.setColor(QPalette::Dark, QColor(20, 20, 20));
        QApplication::setPalette(p);
    }
    ~DarkTheme()
    {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(saved);
    }
};
} // namespace

// Under a dark scheme the side panel's captions stay readable: measured on a grab of the header,
// the caption's text against its strip is at least 4.5 : 1; the tabs stay whole.
TEST(Desktop, CaptionsAndTabsStayReadableUnderADarkScheme)
{
    for (const bool dark : {false, true}) {
        std::unique_ptr<DarkTheme> theme = dark ? std::make_unique<DarkTheme>() : nullptr;
        Fixture f;
        f.Doc().ResetCanvas(200, 100, Color32(255, 255, 255));
        f.form->CollagePropertiesPanel()->setVisible(true);
        QTest::qWait(20);
        TCollapsiblePanel* panel = f.form->CollagePropertiesPanel();
        const QImage grab = panel->Header()->grab().toImage();
        // The strip's colour where there is no text, and the text's own colour.
        const QColor strip = grab.pixelColor(grab.width() - 60, 2);
        const QColor text = panel->Caption()->palette().color(QPalette::WindowText);
        EXPECT_GE(ContrastRatio(text, strip), 4.5) << (dark ? "dark" : "light") << " strip " << strip.name().toStdString();
        // Some pixel of the caption really is drawn in a colour close to the text's.
        const QRect caption = panel->Caption()->geometry();
        bool drawn = false;
        for (int y = caption.top(); y <= caption.bottom() && !drawn; ++y)
            for (int x = caption.left(); x <= caption.right() && !drawn; ++x)
                drawn = ContrastRatio(grab.pixelColor(x, y), strip) >= 4.0;
        EXPECT_TRUE(drawn) << "the caption shows on its strip";
        auto* tabs = panel->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_GE(tabs->tabBar()->tabRect(i).width(), tabs->tabBar()->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                << tabs->tabText(i).toStdString() << (dark ? " (dark)" : "");
    }
}

// A desktop with a large font under a theme that wraps its style in a proxy (as qt6ct does): the
// labels step down until all five tabs are whole inside the panel.
TEST(Desktop, TabsStayWholeUnderALargeDesktopFont)
{
    const QFont savedFont = QApplication::font();
    const QString savedStyle = QApplication::style()->name();
    QFont big = savedFont;
    big.setPointSizeF(14);
    QApplication::setFont(big);
    QApplication::setStyle(new QProxyStyle(QStyleFactory::create("Fusion")));
    {
        Fixture f;
        f.Doc().ResetCanvas(200, 100, Color32(255, 255, 255));
        f.form->CollagePropertiesPanel()->setVisible(true);
        QTest::qWait(20);
        auto* tabs = f.form->CollagePropertiesPanel()->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_LE(WholeTabsWidth(tabs), tabs->width()) << "every tab inside the widget";
        EXPECT_LT(tabs->tabBar()->font().pointSizeF(), 14 * 0.88) << "the labels stepped down";
        EXPECT_GE(tabs->tabBar()->font().pointSizeF(), 6.0);
        // The side panel's buttons keep their whole text too (the panel does not widen).
        f.form->ImagePanel()->setVisible(true);
        f.form->LayerPropertiesPanel()->setVisible(true);
        QTest::qWait(20);
        int checked = 0;
        for (QPushButton* b : f.form->SidePanel()->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(f.form.get()) || b->text().isEmpty())
                continue;
            ++checked;
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << b->text().toStdString();
        }
        EXPECT_GE(checked, 8) << "the Image and Layer Properties buttons were measured";
        // The toolbar's buttons fit their icon and a whole line of their text, descenders included.
        int tools = 0;
        for (QToolButton* b : f.form->findChild<QToolBar*>(QStringLiteral("ToolBar"))->findChildren<QToolButton*>()) {
            if (b->text().isEmpty() || !b->isVisibleTo(f.form.get()))
                continue;
            ++tools;
            const QFontMetrics fm = b->fontMetrics();
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
            EXPECT_GE(b->height(), b->iconSize().height() + fm.height()) << b->text().toStdString();
            EXPECT_GE(b->width(), fm.horizontalAdvance(b->text())) << b->text().toStdString();
        }
        EXPECT_GE(tools, 8);
        // The proxied theme's style is copied for the compact tabs, not replaced by the default.
        const auto* compact = qobject_cast<const QProxyStyle*>(tabs->tabBar()->style());
        ASSERT_NE(compact, nullptr);
        ASSERT_NE(compact->baseStyle(), nullptr);
        EXPECT_EQ(compact->baseStyle()->name(), QStringLiteral("fusion"));
    }
    QApplication::setStyle(QStyleFactory::create(savedStyle));
    QApplication::setFont(savedFont);
}

