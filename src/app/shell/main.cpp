// Tessaria: a photo-collage editor.
#include "codecs/MetafileDecoder.h"
#include "shell/AppFolder.h"
#include "shell/TMainForm.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// "--version" and "--help" answer without opening a window.
int AnswerOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") {
            QCoreApplication core(argc, argv);
            std::printf("Tessaria %s\ndata: %s\n", TESSARIA_VERSION, tessaria::AppFolder().c_str());
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::printf("Usage: tessaria [FILE...]\n"
                        "A photo-collage editor. Opens a collage project (.tsa) or a picture; further\n"
                        "pictures are added to it as layers.\n\n"
                        "  --version  print the version and the data folder\n"
                        "  --help     print this help\n");
            return 0;
        }
    }
    return -1;
}

// With TESSARIA_STARTUP_PROBE set, the program quits as soon as its window has painted for the
// first time: start-up is timed start to visible window (the benchmarks' start-up race).
class TFirstPaintProbe : public QObject {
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
    if (const int answered = AnswerOption(argc, argv); answered >= 0)
        return answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaria"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaria.Tessaria"));
    // The installed icon when the desktop has it, else the data pack's own.
    QIcon fallback;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        fallback.addFile(QString::fromStdString(tessaria::AppFolder()) + QStringLiteral("Icons/tessaria-%1.png").arg(size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tessaria.Tessaria"), fallback));
    tessaria::RegisterMetafileDecoder();
    TFirstPaintProbe probe;
    if (std::getenv("TESSARIA_STARTUP_PROBE"))
        app.installEventFilter(&probe);
    tessaria::TMainForm form;
    form.show();
    // The file named on the command line opens once the window is up.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty())
        QMetaObject::invokeMethod(&form, [&form, args] { form.OpenFromCommandLine(args); }, Qt::QueuedConnection);
    return app.exec();
}
