// The yardstick for start-up: a bare Qt 6 main window with a menu bar, a tool bar and a status
// bar, which quits as soon as it has painted for the first time (as Tessaria does with
// TESSARIA_STARTUP_PROBE set).
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
class TFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // The probe's value is when the program was started (CLOCK_MONOTONIC, ns): the time to
            // this first paint goes to the standard output.
            const char* started = std::getenv("TESSARIA_STARTUP_PROBE");
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double start = started ? std::atof(started) : 0;
            if (start > 0)
                std::printf("first paint %.3f ms\n", (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - start) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TFirstPaint probe;
    app.installEventFilter(&probe);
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
