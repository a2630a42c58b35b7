// Helpers of the app tests: a temporary AppFolder for each test.
#pragma once
#include "files/ProjectFile.h"
#include "shell/TMainForm.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tessaria::test {

// Answers the next modal window that opens (a dialog, a message box) with `answer`.
inline void AnswerNextModal(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

// Answers the next modal window of class T, even over another modal dialog.
template <class T>
void AnswerModalOf(std::function<void(T*)> answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

// The environment every app test runs in: the offscreen platform (unless one is named) and a
// private runtime folder; called before the QApplication is made.
inline void PrepareAppTestEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        static char tmpl[] = "/tmp/tessaria-runtime-XXXXXX";
        if (char* dir = mkdtemp(tmpl))
            setenv("XDG_RUNTIME_DIR", dir, 1);
    }
}

// Answers the next message box that opens, even over another modal dialog.
inline void AnswerNextMessageBox(std::function<void(QMessageBox*)> answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(box);
        }
    });
    timer->start();
}

class AppFolderFixture {
public:
    AppFolderFixture() { SetAppFolder(dir.path().toStdString()); }
    std::string Path(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile f(QString::fromStdString(Path(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QByteArray Read(const char* name) const
    {
        QFile f(QString::fromStdString(Path(name)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    QTemporaryDir dir;
};

// A main window on the offscreen screen over a temporary AppFolder; at the end it is closed
// without the save question.
struct TestForm : AppFolderFixture {
    std::unique_ptr<TMainForm> form;
    void Start()
    {
        form = std::make_unique<TMainForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void Close()
    {
        if (!form)
            return;
        form->Document().ChangeMark = kChangeMarkSaved;
        form->close();
    }
    ~TestForm() { Close(); }
    TDocument& Doc() { return form->Document(); }
};

// Opens a saved white w x h project named `name` in the test's folder, so the window has a name.
inline bool OpenSavedProject(TestForm& f, const char* name, int w, int h)
{
    TDocument saved;
    saved.ResetCanvas(w, h, Color32(255, 255, 255));
    WriteProject(f.Path(name), saved);
    return f.form->OpenDocument(f.Path(name));
}

// Whether the window is untitled and "Save" asks for a name (the Save As dialog opens; it is
// cancelled).
inline bool IsUntitledAndSaveAsksForAName(TMainForm& form)
{
    if (!form.FileName().empty() || !form.windowTitle().startsWith("Untitled"))
        return false;
    bool asked = false;
    AnswerNextModal([&asked](QWidget* w) {
        asked = qobject_cast<QFileDialog*>(w) != nullptr;
        static_cast<QDialog*>(w)->reject();
    });
    return !form.SaveCommand() && asked;
}

// A mouse event sent to `w` at `pos` (widget coordinates).
inline void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// A window with a 300 x 200 canvas and one 40 x 30 red layer at (100, 50), proportions free.
struct CanvasForm : TestForm {
    TBitmapLayer* layer = nullptr;
    CanvasForm()
    {
        Start();
        form->resize(1000, 800);
        TDocument& d = form->Document();
        d.ResetCanvas(300, 200, Color32(255, 255, 255));
        layer = d.AddBitmapLayer();
        layer->Bitmap.SetSize(40, 30, Color32(200, 0, 0));
        layer->Location = TFloatRect{100, 50, 140, 80};
        form->ImgView()->Relayout();
        form->KeepProportions()->setChecked(false);
    }
    QWidget* Vp() { return form->ImgView()->viewport(); }
    QPointF At(double x, double y) { return form->ImgView()->CanvasToScreen(QPointF(x, y)); }
};

} // namespace tessaria::test
