/*
 * Builds the about box once from the application's icon and version and the address passed in.
 * Nothing is refreshed later, so these must be set before it is made.
 */
#include "shell/TAboutTSA.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TAboutTSA::TAboutTSA(const QString& supportAddress, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    // Without an application icon the style's desktop icon takes its place, so the label is not
    // blank.
    picture->setPixmap(QApplication::windowIcon().isNull()
                           ? style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(64, 64)
                           : QApplication::windowIcon().pixmap(64, 64));
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    text->setOpenExternalLinks(true);
    // The address is escaped because the label reads its text as HTML. Both values go into one
    // arg() call, so a percent sign and digit inside the first is not taken for a place marker.
    text->setText(QStringLiteral("<h2>Tessaria</h2><p>Version %1</p>"
                                 "<p>Tessaria puts your photos together into collages: lay them out on a "
                                 "canvas, frame, mask and shade them, add a background and captions, and "
                                 "save, export or print the result.</p>"
                                 "<p><a href=\"mailto:%2\">%2</a></p>")
                      .arg(QApplication::applicationVersion(), supportAddress.toHtmlEscaped()));
    text->setWordWrap(true);
    // Gives the wrapped text a sensible line length.
    text->setMinimumWidth(320);
    top->addWidget(text, 1);
    layout->addLayout(top);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace tessaria
