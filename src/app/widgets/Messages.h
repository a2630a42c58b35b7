// Message boxes whose main text the program fixes (some of them in Russian) with the same said in
// English beneath, for every user to read.
#pragma once
#include <QtWidgets/QMessageBox>

namespace tessaria {

// An information box: `text` as the box's main text, `english` as its informative text.
inline void InformWithEnglish(QWidget* parent, const char* text, const char* english)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tessaria"), QString::fromUtf8(text), QMessageBox::Ok, parent);
    box.setInformativeText(QString::fromUtf8(english));
    box.exec();
}

} // namespace tessaria
