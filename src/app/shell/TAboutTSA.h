// The about box: picture, product name and version, a short description and a link.
#pragma once
#include <QtWidgets/QDialog>

namespace tessaria {

class TAboutTSA : public QDialog {
    Q_OBJECT
public:
    TAboutTSA(const QString& supportAddress, QWidget* parent = nullptr);
};

} // namespace tessaria
