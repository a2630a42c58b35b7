// The caption editor: previews that replace each other, Cancel, OK, the close box, the size box's
// refusals, the default font, persistence, alignment, and a caption drawn by the real engine.
#include "AppTestUtil.h"
#include "captions/TColorButton.h"
#include "captions/TTexter.h"
#include "document/TLayersPanel.h"
#include "files/ProjectFile.h"
#include "recipes/Recipe.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/TCollapsiblePanel.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace tessaria;

namespace {

// Runs the caption editor as a user would, through its named child widgets, and checks the layers
// it leaves in the document. In the dialog Button1 is OK, Button2 is Cancel and Button3 makes a
// preview. The fixture starts with one selected photo on a white 400 x 300 canvas, and
// `WithCaptionDialog` opens the editor, runs the test's steps inside it and presses OK if they
// left it open. The last test starts from a saved project instead and edits a caption that already
// exists, where closing and Undo follow different rules.
struct Fixture : test::TestForm {
    TBitmapLayer* photo = nullptr;
    Fixture()
    {
        Start();
        Doc().ResetCanvas(400, 300, Color32(255, 255, 255));
        photo = Doc().AddBitmapLayer();
        photo->Bitmap.SetSize(100, 80, Color32(20, 120, 200));
        photo->Location = {10, 10, 110, 90};
        Doc().SelectLayer(photo);
    }
    // Opens "Add Caption" and runs `inside` on the dialog while it shows.
    void WithCaptionDialog(const std::function<void(TTexter*)>& inside)
    {
        // Set only when the dialog really showed; otherwise a test whose checks all sit in
        // `inside` would pass without running one.
        bool ran = false;
        // The answer has to be armed before the action is triggered, because `trigger` returns
        // only after the dialog has closed.
        test::AnswerNextModal([&](QWidget* w) {
            auto* t = qobject_cast<TTexter*>(w);
            ASSERT_NE(t, nullptr) << w->metaObject()->className();
            ran = true;
            inside(t);
            // Steps that did not close the dialog end with OK, so such a test leaves a new caption
            // in the document. Without this click the dialog would stay open and `trigger` would
            // never return.
            if (t->isVisible())
                t->findChild<QPushButton*>("Button1")->click();
        });
        QAction* add = form->Action("Image/Add Caption");
        ASSERT_TRUE(add->isEnabled());
        add->trigger();
        EXPECT_TRUE(ran);
    }
    // Static, so that the steps can call it with only the dialog at hand.
    static void Click(TTexter* t, const char* name) { t->findChild<QPushButton*>(name)->click(); }
};

TEST(CaptionDialog, PreviewsReplaceEachOtherAndCancelRemovesTheLast)
{
    Fixture f;
    const int base = f.Doc().UserLayerCount();
    f.WithCaptionDialog([&](TTexter* t) {
        EXPECT_EQ(t->windowTitle(), "Caption");
        // The editor notes the number of user layers when it opens; previews are counted from
        // there.
        EXPECT_EQ(t->CaptionBaseCount(), base);
        // The count must stay at one above the start through all three previews: each new preview
        // removes the one before it.
        for (int i = 0; i < 3; ++i) {
            Fixture::Click(t, "Button3");
            EXPECT_EQ(f.Doc().UserLayerCount(), base + 1) << "preview " << i + 1;
            EXPECT_TRUE(t->isVisible());
        }
        Fixture::Click(t, "Button2");
        EXPECT_FALSE(t->isVisible());
    });
    EXPECT_EQ(f.Doc().UserLayerCount(), base);
    // Cancel may take away only the preview; the photo must still be the lowest layer.
    EXPECT_EQ(f.Doc().Layer(0), f.photo);
}

TEST(CaptionDialog, PreviewThenOkLeavesOneSelectedCaptionWithInterpolation)
{
    Fixture f;
    const int base = f.Doc().UserLayerCount();
    f.WithCaptionDialog([&](TTexter* t) {
        // OK after a preview must end with one caption, not with the preview and a second layer
        // beside it.
        Fixture::Click(t, "Button3");
        Fixture::Click(t, "Button1");
        EXPECT_FALSE(t->isVisible());
    });
    ASSERT_EQ(f.Doc().UserLayerCount(), base + 1);
    auto* caption = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(caption, nullptr);
    // The photo was selected before the dialog opened, so this shows that the selection moved to
    // the caption.
    EXPECT_NE(caption, f.photo);
    EXPECT_EQ(caption->Bitmap.StretchFilter, TStretchFilter::Linear);
    EXPECT_EQ(caption->Bitmap.MasterAlpha, 255);
    EXPECT_EQ(f.Doc().ChangeMark, kChangeMarkChanged);
    // If no check box had this text, the loop would check nothing and still pass; the flag turns
    // that into a failure.
    bool found = false;
    for (QCheckBox* c : f.form->LayerPropertiesPanel()->findChildren<QCheckBox*>())
        if (c->text() == "Interpolation") {
            found = true;
            EXPECT_TRUE(c->isChecked());
        }
    EXPECT_TRUE(found);
    // Centred in the visible part of the view.
    const QPointF c = f.form->ImgView()->ViewCentreInCanvas();
    EXPECT_NEAR((caption->Location.Left + caption->Location.Right) / 2, c.x(), 0.01);
    EXPECT_NEAR((caption->Location.Top + caption->Location.Bottom) / 2, c.y(), 0.01);
}

TEST(CaptionDialog, TheCloseBoxKeepsThePreview)
{
    Fixture f;
    const int base = f.Doc().UserLayerCount();
    f.WithCaptionDialog([&](TTexter* t) {
        // For a new caption the close box does not act as Cancel, and the previewed layer stays.
        // The dialog is hidden afterwards, so `WithCaptionDialog` does not press OK as well.
        Fixture::Click(t, "Button3");
        t->close();
    });
    EXPECT_EQ(f.Doc().UserLayerCount(), base + 1);
}

TEST(CaptionDialog, TheSizeBoxRefusesWhatIsNotASizeAndKeepsTheSize)
{
    // There are two kinds of refusal: text that is no whole number, such as "12.5" or the empty
    // text, and whole numbers outside 1 to 1000, such as 0, -4 and 5000.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"12.5", "'12.5' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"0", "'0' is not a valid font size: a size is from 1 to 1000 points"},
        {"-4", "'-4' is not a valid font size: a size is from 1 to 1000 points"},
        {"5000", "'5000' is not a valid font size: a size is from 1 to 1000 points"},
    };
    Fixture f;
    f.WithCaptionDialog([&](TTexter* t) {
        auto* size = t->findChild<QComboBox*>("FoSize");
        ASSERT_EQ(size->currentText(), "30");
        ASSERT_EQ(t->BaseFont().Size, 30);
        for (auto [text, message] : cases) {
            QString shown;
            // Armed anew for each case, before the signal is sent: the message box opens inside
            // the signal and blocks until it is accepted.
            test::AnswerNextMessageBox([&](QMessageBox* box) {
                shown = box->text();
                box->accept();
            });
            size->lineEdit()->setText(QString::fromUtf8(text));
            // Setting the text from code does not send `editingFinished`, so the test sends it as
            // Enter or leaving the box would.
            emit size->lineEdit()->editingFinished();
            EXPECT_EQ(shown, QString::fromUtf8(message)) << text;
            EXPECT_EQ(t->BaseFont().Size, 30) << text;
            EXPECT_EQ(size->currentText(), "30") << "the box shows the size in use again";
        }
        // A size chosen from the list, and one typed, are taken at once.
        size->setCurrentIndex(size->findText("48"));
        EXPECT_EQ(t->BaseFont().Size, 48);
        // No `editingFinished` follows here, so a valid number must be taken as soon as the text
        // changes.
        size->lineEdit()->setText("17");
        EXPECT_EQ(t->BaseFont().Size, 17);
    });
}

TEST(CaptionDialog, TheDefaultFontIsARealSansOfTheList)
{
    Fixture f;
    f.WithCaptionDialog([&](TTexter* t) {
        auto* fonts = t->findChild<QFontComboBox*>("Fontos");
        const QString name = fonts->currentText();
        EXPECT_GE(fonts->findText(name, Qt::MatchFixedString), 0);
        // Installed fonts differ between machines, so any one of these sans fonts will do, but the
        // name must be one the list really has.
        EXPECT_TRUE(QStringList({"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"}).contains(name)) << name.toStdString();
        EXPECT_EQ(t->BaseFont().Name, name.toStdString());
        EXPECT_EQ(t->findChild<QTextEdit*>("Rtf")->toPlainText(), "Text");
        EXPECT_TRUE(t->findChild<QCheckBox*>("Alpha")->isChecked());
        EXPECT_EQ(t->findChild<QSpinBox*>("TexOp")->maximum(), 80);
        EXPECT_EQ(t->findChild<TColorButton*>("BcColo")->Color(), QColor(Qt::white));
    });
}

TEST(CaptionDialog, ColoursFromThePaletteAreTakenWhenTheFaceIsClicked)
{
    Fixture f;
    f.WithCaptionDialog([&](TTexter* t) {
        auto* text = t->findChild<TColorButton*>("FoColo");
        text->SetColor(QColor(255, 0, 0)); // as the drop-down palette does
        // Choosing a colour changes only the button. The caption stays black until the button's
        // face is clicked, which applies the colour shown on it.
        EXPECT_EQ(t->Settings().TextColor, Color32(0, 0, 0));
        emit text->FaceClicked();
        EXPECT_EQ(t->Settings().TextColor, Color32(255, 0, 0));
        t->findChild<QToolButton*>("BoldButton")->click();
        EXPECT_TRUE(t->BaseFont().Bold);
        // Applying the colour a second time, now with bold on, shows that it changes the colour
        // alone and does not reset the font.
        emit text->FaceClicked();
        EXPECT_TRUE(t->BaseFont().Bold) << "a colour leaves the style as it is";
    });
}

TEST(CaptionDialog, AlignmentActsOnTheSelectedParagraphsAndEverythingPersists)
{
    Fixture f;
    f.WithCaptionDialog([&](TTexter* t) {
        auto* rtf = t->findChild<QTextEdit*>("Rtf");
        // Three lines and a final break. Paragraphs begin at positions 0, 4 and 9, and the last
        // break opens an empty fourth one.
        rtf->setPlainText("one\n\ttwo\nthree\n");
        QTextCursor c = rtf->textCursor();
        // Position 4 is the tab and 5 the letter after it, so the caret is in the second paragraph
        // with nothing selected. The alignment button then acts on that paragraph alone.
        c.setPosition(5); // inside "\ttwo"
        rtf->setTextCursor(c);
        t->findChild<QToolButton*>("ToolButton14")->click();
        const TCaptionSettings s = t->Settings();
        ASSERT_EQ(s.Lines.size(), 3u) << "the empty paragraph after the last break is not a line";
        EXPECT_EQ(s.Lines[0].Align, TCaptionAlign::Left);
        EXPECT_EQ(s.Lines[1].Align, TCaptionAlign::Right);
        // The tab is kept in the line's text and not turned into spaces.
        EXPECT_EQ(s.Lines[1].Text, "\ttwo");
        c.setPosition(0);
        rtf->setTextCursor(c);
        EXPECT_TRUE(t->findChild<QToolButton*>("ToolButton12")->isChecked()) << "the buttons follow the caret";
        // With everything selected, one click has to align every paragraph, whatever alignment
        // each had before.
        rtf->selectAll();
        t->findChild<QToolButton*>("ToolButton13")->click();
        for (const TCaptionLine& l : t->Settings().Lines)
            EXPECT_EQ(l.Align, TCaptionAlign::Center);
        t->findChild<QSpinBox*>("TexOp")->setValue(50);
        t->findChild<QCheckBox*>("Alpha")->setChecked(false);
    });
    TBitmapLayer* first = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(first, nullptr);
    // 50 of 100 leaves half of 255, which is 127.5 and is cut to 127. The caption itself was made
    // by the OK that `WithCaptionDialog` presses at the end.
    EXPECT_EQ(first->Bitmap.MasterAlpha, 127);
    EXPECT_EQ(AlphaOf(first->Bitmap.Pixel(0, 0)), 255u) << "a solid background";
    // The second opening shows the text, with its last break, and the settings as they were left
    // after OK.
    f.WithCaptionDialog([&](TTexter* t) {
        EXPECT_EQ(t->findChild<QTextEdit*>("Rtf")->toPlainText(), "one\n\ttwo\nthree\n");
        EXPECT_EQ(t->findChild<QSpinBox*>("TexOp")->value(), 50);
        EXPECT_FALSE(t->findChild<QCheckBox*>("Alpha")->isChecked());
        EXPECT_EQ(t->Settings().Lines[2].Align, TCaptionAlign::Center);
        Fixture::Click(t, "Button2");
    });
    EXPECT_EQ(f.Doc().SelectedLayer(), first) << "a new opening does not touch the caption made before";
}

TEST(CaptionDialog, TheRealEngineDrawsSmoothLettersOfTheTextColourOnly)
{
    Fixture f;
    f.WithCaptionDialog([&](TTexter* t) {
        auto* rtf = t->findChild<QTextEdit*>("Rtf");
        rtf->setPlainText("Text");
        auto* text = t->findChild<TColorButton*>("FoColo");
        text->SetColor(QColor(200, 30, 60));
        emit text->FaceClicked();
    });
    TBitmapLayer* l = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(l, nullptr);
    TQtTextEngine engine;
    TCaptionFont font;
    // The font name is read from the editor, which still exists as a child of the form after
    // closing, so the measuring below uses the font that drew the caption.
    font.Name = f.form->findChild<TTexter*>()->BaseFont().Name;
    font.Size = 30;
    const TTextExtent text = engine.Measure(font, "Text"), spaces = engine.Measure(font, "  ");
    // The picture is as wide as the text plus two spaces and 10 pixels higher than it; measuring
    // here avoids fixed numbers that would depend on the font.
    EXPECT_EQ(l->Bitmap.Width(), text.Width + spaces.Width);
    EXPECT_EQ(l->Bitmap.Height(), text.Height + 10);
    EXPECT_GT(text.Height, 30) << "30 points are about 40 pixels at 96 dots per inch";
    int clear = 0, solid = 0, edge = 0;
    for (TColor32 p : l->Bitmap.Pixels()) {
        // The lower 24 bits are the colour without alpha. Fully transparent pixels must carry the
        // text colour too, since smooth scaling mixes neighbouring pixels and another colour there
        // could show as a fringe.
        ASSERT_EQ(p & 0xFFFFFF, Color32(200, 30, 60) & 0xFFFFFF) << "no fringe of another colour";
        const uint32_t a = AlphaOf(p);
        (a == 0 ? clear : a == 255 ? solid : edge)++;
    }
    // The limits are loose, because the number of solid and edge pixels depends on the font in
    // use.
    EXPECT_GT(solid, 100);
    EXPECT_GT(edge, 20) << "antialiased edges";
    EXPECT_GT(clear, solid);
    for (int x = 0; x < l->Bitmap.Width(); ++x)
        for (int y : {0, 1, 2, 3, 4})
            EXPECT_EQ(AlphaOf(l->Bitmap.Pixel(x, y)), 0u) << "nothing above the text's top at 5";
}

} // namespace

// A caption saved and opened again is still text: a double click on it, on the canvas or in the
// Layers panel, opens the editor with its text; OK makes the same layer again as one step, which
// Undo and Redo take back and forth, recipe and all.
TEST(LiveCaption, ADoubleClickAfterReopeningEditsTheTextAndUndoRedoFollow)
{
    test::CanvasForm f;
    f.Doc().SelectLayer(nullptr);
    // Add a caption "Old text".
    test::AnswerNextModal([&](QWidget* w) {
        auto* t = qobject_cast<TTexter*>(w);
        ASSERT_NE(t, nullptr);
        t->findChild<QTextEdit*>("Rtf")->setPlainText(QStringLiteral("Old text"));
        t->findChild<QPushButton*>("Button1")->click();
    });
    f.form->Action("Image/Add Caption")->trigger();
    auto* made = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(LiveCaption(*made), nullptr);
    // Saved, and opened again.
    const std::string path = f.Path("live.tsa");
    WriteProject(path, f.Doc());
    // The project was written directly and not through the form, so the mark is set to saved by
    // hand.
    f.Doc().ChangeMark = kChangeMarkSaved;
    // Pointers taken before this call, such as `made`, are not used after it; the caption is
    // looked up again from the selection.
    ASSERT_TRUE(f.form->OpenDocument(path));
    f.form->ImgView()->Relayout();
    // The top content layer opens selected: the caption.
    TBitmapLayer* caption = AsBitmapLayer(f.Doc().SelectedLayer());
    ASSERT_NE(caption, nullptr);
    const TCaptionSettings* reopened = LiveCaption(*caption);
    ASSERT_NE(reopened, nullptr) << "the caption came back as text";
    ASSERT_EQ(reopened->Lines.size(), 1u);
    EXPECT_EQ(reopened->Lines[0].Text, "Old text");
    // The width, place and centre are noted before the edit: the width must grow, the centre must
    // stay, and Undo must bring back both width and place exactly.
    const int oldWidth = caption->Bitmap.Width();
    const TFloatRect oldPlace = caption->Location;
    const double cx = (oldPlace.Left + oldPlace.Right) / 2, cy = (oldPlace.Top + oldPlace.Bottom) / 2;
    // A double click on its middle opens the editor with its text; the text becomes "New, longer text".
    bool opened = false;
    test::AnswerNextModal([&](QWidget* w) {
        auto* t = qobject_cast<TTexter*>(w);
        ASSERT_NE(t, nullptr);
        opened = true;
        auto* text = t->findChild<QTextEdit*>("Rtf");
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Old text"));
        text->setPlainText(QStringLiteral("New, longer text"));
        t->findChild<QPushButton*>("Button1")->click();
    });
    // Worked out only now, after the new layout, so that the point falls on the caption as the
    // view shows it.
    const QPointF at = f.At(cx, cy);
    // A double click reaches a widget as press, release, double click, release. The editor opens
    // and closes while these are being sent, so its answer is armed above.
    test::SendMouse(f.Vp(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    test::SendMouse(f.Vp(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    test::SendMouse(f.Vp(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    test::SendMouse(f.Vp(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(opened);
    // The same pointer is used before and after the edit, because the layer is redrawn in place
    // and not replaced by a new one.
    ASSERT_NE(LiveCaption(*caption), nullptr);
    EXPECT_EQ(LiveCaption(*caption)->Lines[0].Text, "New, longer text");
    EXPECT_GT(caption->Bitmap.Width(), oldWidth) << "16 characters draw wider than 8";
    EXPECT_NEAR((caption->Location.Left + caption->Location.Right) / 2, cx, 0.01) << "the centre stays";
    EXPECT_NEAR((caption->Location.Top + caption->Location.Bottom) / 2, cy, 0.01);
    // The photo and the caption make 2; an edit that added a layer would make 3.
    EXPECT_EQ(f.Doc().UserLayerCount(), 2) << "the same layer, not another";
    // Undo: the old caption, text and all; Redo: the new one.
    f.form->Action("Edit/Undo")->trigger();
    // Undo works on the same layer object, and its text, picture width and place must all come
    // back in this single step.
    ASSERT_NE(LiveCaption(*caption), nullptr);
    EXPECT_EQ(LiveCaption(*caption)->Lines[0].Text, "Old text");
    EXPECT_EQ(caption->Bitmap.Width(), oldWidth);
    EXPECT_EQ(caption->Location, oldPlace);
    f.form->Action("Edit/Redo")->trigger();
    ASSERT_NE(LiveCaption(*caption), nullptr);
    EXPECT_EQ(LiveCaption(*caption)->Lines[0].Text, "New, longer text");
    // From the Layers panel: a double click on its row opens it too; Cancel puts it back.
    f.form->LayersList()->Refresh();
    QListWidget* rows = f.form->LayersList();
    // One row for each user layer; the selection frame gets none.
    ASSERT_EQ(rows->count(), 2);
    EXPECT_EQ(rows->item(0)->toolTip(), "Double-click to edit the caption") << "the top row is the caption";
    // A copy of the picture, since the preview below draws over the layer's bitmap.
    const TBitmap32 before = caption->Bitmap;
    bool openedFromList = false;
    test::AnswerNextModal([&](QWidget* w) {
        auto* t = qobject_cast<TTexter*>(w);
        ASSERT_NE(t, nullptr);
        openedFromList = true;
        auto* text = t->findChild<QTextEdit*>("Rtf");
        EXPECT_EQ(text->toPlainText(), QStringLiteral("New, longer text"));
        text->setPlainText(QStringLiteral("x"));
        t->findChild<QPushButton*>("Button3")->click(); // a preview changes the layer...
        t->findChild<QPushButton*>("Button2")->click(); // ...and Cancel puts it back
    });
    // The signal is sent by hand with the top row's item, so the test needs no mouse position
    // within the list.
    emit rows->itemDoubleClicked(rows->item(0));
    ASSERT_TRUE(openedFromList);
    EXPECT_TRUE(std::equal(before.Pixels().begin(), before.Pixels().end(), caption->Bitmap.Pixels().begin()) &&
                before.Width() == caption->Bitmap.Width());
    // The recipe must return along with the pixels; otherwise the next edit would open with "x"
    // although the layer shows the longer text.
    EXPECT_EQ(LiveCaption(*caption)->Lines[0].Text, "New, longer text");
    // The title bar's close box puts an edited caption back too (a kept preview would have no undo step).
    test::AnswerNextModal([&](QWidget* w) {
        auto* t = qobject_cast<TTexter*>(w);
        ASSERT_NE(t, nullptr);
        t->findChild<QTextEdit*>("Rtf")->setPlainText(QStringLiteral("closed"));
        t->findChild<QPushButton*>("Button3")->click();
        t->close();
    });
    // For a caption that already existed the close box acts like Cancel, unlike for a new one,
    // where it keeps the preview.
    f.form->LayerDoubleClicked(caption);
    EXPECT_TRUE(std::equal(before.Pixels().begin(), before.Pixels().end(), caption->Bitmap.Pixels().begin()) &&
                before.Width() == caption->Bitmap.Width());
    EXPECT_EQ(LiveCaption(*caption)->Lines[0].Text, "New, longer text");
    // The photo has no double-click action.
    f.form->LayerDoubleClicked(f.Doc().Layer(0));
    // No answer is armed for this double click, so it must not open a dialog; the photo and the
    // caption stay the only user layers.
    EXPECT_EQ(f.Doc().UserLayerCount(), 2);
}
