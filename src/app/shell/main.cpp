// Tessaria: a photo-collage editor.
#include "codecs/MetafileDecoder.h"
#include "shell/FirstPaintProbe.h"
#include "shell/TMainForm.h"
#include "widgets/AppFolder.h"

#include <QtCore/QMetaObject>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    if (const int answered = AnswerOption(argc, argv); answered >= 0)
        return answered;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaria"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaria.Tessaria"));
    tessaria::RegisterMetafileDecoder();
    tessaria::TFirstPaintProbe probe; // for the start-up benchmark
    probe.InstallIfAsked(app);
    tessaria::TMainForm form;
    form.show();
    // The installed icon when the desktop has it, else the data pack's own: looked up once the
    // window is up (the icon theme's lookup is a good part of a millisecond budget before it).
    QMetaObject::invokeMethod(
        &app,
        [] {
            QIcon fallback;
            for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
                fallback.addFile(QString::fromStdString(tessaria::AppFolder()) +
                                 QStringLiteral("Icons/tessaria-%1.png").arg(size));
            QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tessaria.Tessaria"), fallback));
        },
        Qt::QueuedConnection);
    // The file named on the command line opens once the window is up.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty())
        QMetaObject::invokeMethod(&form, [&form, args] { form.OpenFromCommandLine(args); }, Qt::QueuedConnection);
    return app.exec();
}
