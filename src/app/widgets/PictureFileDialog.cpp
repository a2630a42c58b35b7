/*
 * Runs one modal open dialog and returns a single path; the caller's own string carries the
 * starting folder from one call to the next.
 */
#include "widgets/PictureFileDialog.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>

namespace tessaria {

QString ChoosePictureFile(QWidget* parent, const QString& filter, QString& lastFolder)
{
    QFileDialog d(parent, QStringLiteral("Open"));
    // The desktop's own dialog, except where there is no desktop.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        d.setOption(QFileDialog::DontUseNativeDialog);
    if (!lastFolder.isEmpty())
        d.setDirectory(lastFolder);
    else if (const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
             !pictures.isEmpty() && QDir(pictures).exists())
        d.setDirectory(pictures);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setNameFilter(filter);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return QString();
    // Reached only after an accepted choice, so a cancelled dialog leaves the caller's folder as
    // it was and the next call starts there again.
    lastFolder = d.directory().absolutePath();
    return d.selectedFiles().front();
}

} // namespace tessaria
