// Keeps every window on its screen: a window larger than the screen's free area is made to fit
// it (a dialog's contents scroll above its button row, which stays in view) and a window that
// would open partly off the screen is moved onto it.
#pragma once
#include <QtCore/QObject>

class QWidget;

namespace tessaria {

// Fits `window` (a top-level widget, shown or about to be) to the free area of its screen.
void FitToScreen(QWidget* window);

// Fits each top-level window as it is shown; installed once on the application.
class TScreenFit : public QObject {
public:
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessaria
