// Tessaria: a photo-collage editor.
#include "codecs/MetafileDecoder.h"
#include "shell/TMainForm.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaria"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIA_VERSION));
    tessaria::RegisterMetafileDecoder();
    tessaria::TMainForm form;
    form.show();
    // The file named on the command line opens once the window is up.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!args.isEmpty())
        QMetaObject::invokeMethod(&form, [&form, args] { form.OpenFromCommandLine(args); }, Qt::QueuedConnection);
    return app.exec();
}
