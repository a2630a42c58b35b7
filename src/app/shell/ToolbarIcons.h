// The toolbar's 48-pixel icons, drawn with QPainter so they stay sharp and match each other.
#pragma once
#include <QtGui/QIcon>

namespace tessaria {

// Names: "Blank", "Templates", "Open", "Save", "Print", "Copy", "Paste", "Preview", "Help".
QIcon ToolbarIcon(const QString& name);

} // namespace tessaria
