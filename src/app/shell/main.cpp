// Tessaria: a photo-collage editor.
#include "codecs/MetafileDecoder.h"
#include "shell/TMainForm.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaria"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIA_VERSION));
    tessaria::RegisterMetafileDecoder();
    tessaria::TMainForm form;
    form.show();
    return app.exec();
}
