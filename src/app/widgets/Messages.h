// Message boxes: the one way the window tells of a failure (ShowError), and boxes whose main
// text the program fixes (some of them in Russian) with the same said in English beneath, for
// every user to read.
#pragma once
#include <QtWidgets/QMessageBox>

#include <exception>

namespace tessaria {

// A failure told to the user: a critical box titled `title` (the program's name unless a dialog
// gives its own) with the text, or the error's own message.
inline void ShowError(QWidget* parent, const QString& text, const QString& title = QStringLiteral("Tessaria"))
{
    QMessageBox::critical(parent, title, text);
}
inline void ShowError(QWidget* parent, const std::exception& e, const QString& title = QStringLiteral("Tessaria"))
{
    ShowError(parent, QString::fromUtf8(e.what()), title);
}

// An information box: `text` as the box's main text, `english` as its informative text.
inline void InformWithEnglish(QWidget* parent, const char* text, const char* english)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tessaria"), QString::fromUtf8(text), QMessageBox::Ok, parent);
    box.setInformativeText(QString::fromUtf8(english));
    box.exec();
}

} // namespace tessaria
