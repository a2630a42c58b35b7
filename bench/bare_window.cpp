// The yardstick for start-up: a bare Qt 6 main window with a menu bar, a tool bar and a status
// bar, which quits as soon as it has painted for the first time (as Tessaria does with
// TESSARIA_STARTUP_PROBE set).
#include "shell/FirstPaintProbe.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tessaria::TFirstPaintProbe probe;
    probe.InstallIfAsked(app);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&Image", "&View", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < 8; ++i)
            menu->addAction(QStringLiteral("Item %1").arg(i));
    }
    QToolBar* tools = window.addToolBar(QStringLiteral("Tools"));
    for (int i = 0; i < 6; ++i)
        tools->addAction(QStringLiteral("Tool %1").arg(i));
    window.setCentralWidget(new QLabel(QStringLiteral("A bare window")));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
