// Asks for one picture file with the desktop's own file dialog.
#pragma once
#include <QtCore/QString>

class QWidget;

namespace tessaria {

// The dialog starts in `lastFolder` (or the Pictures folder when that is empty) and, when a
// file is chosen, remembers its folder there. Empty when cancelled.
QString ChoosePictureFile(QWidget* parent, const QString& filter, QString& lastFolder);

} // namespace tessaria
