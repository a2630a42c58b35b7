// "Please wait...", shown while an auto collage is built, and the building itself.
#pragma once
#include "create/AutoCollage.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <string>
#include <vector>

class QProgressBar;

namespace tessaria {

// "Please wait...": not modal; its bar moves while the collage is built.
class TGenWait : public QDialog {
    Q_OBJECT
public:
    explicit TGenWait(QWidget* parent = nullptr);
    QProgressBar* Bar() const { return m_bar; }

private:
    QProgressBar* m_bar;
};

// Builds the auto collage on the document with the "Please wait..." window over `parent`: the
// window repaints between photos (user input waits), the bar moves, and a photo that cannot be
// loaded stops the building with its message (the photos placed so far stay). `repaint` is run
// after each change of the document. False when nothing was built or the building stopped.
bool RunAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& settings,
                    QWidget* parent, const std::function<void()>& repaint);

} // namespace tessaria
