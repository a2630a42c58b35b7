/*
 * Stacks a header strip over a body that takes the height left, and folds the section by hiding
 * the body and changing the fixed height of the whole. The constructor makes the header, caption
 * and body first and colours them last, since the colouring works on palettes those widgets must
 * already have. A later palette change comes through changeEvent to the same colouring.
 */
#include "widgets/TCollapsiblePanel.h"

#include "widgets/Contrast.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

TCollapsiblePanel::TCollapsiblePanel(const QString& title, int height, int maximizedHeight, QWidget* parent)
    : QFrame(parent), m_maximizedHeight(maximizedHeight)
{
    setObjectName(title);
    setFixedHeight(height);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    m_header = header;
    header->setFixedHeight(kHeaderHeight);
    header->setAutoFillBackground(true);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(6, 0, 2, 0);
    hl->setSpacing(2);
    auto* caption = new QLabel(title, header);
    QFont f = caption->font();
    f.setPixelSize(13);
    f.setBold(true);
    caption->setFont(f);
    m_caption = caption;
    hl->addWidget(caption);
    hl->addStretch();
    // With a height of 0 both button pointers stay null, which callers of the two button getters
    // have to allow for.
    if (maximizedHeight > 0) {
        m_min = new QToolButton(header);
        m_min->setText(QStringLiteral("_"));
        m_min->setToolTip(QStringLiteral("Minimize"));
        m_min->setFixedSize(18, 16);
        m_max = new QToolButton(header);
        m_max->setText(QStringLiteral("□"));
        m_max->setToolTip(QStringLiteral("Maximize"));
        m_max->setFixedSize(18, 16);
        hl->addWidget(m_min);
        hl->addWidget(m_max);
        connect(m_min, &QToolButton::clicked, this, &TCollapsiblePanel::Minimize);
        connect(m_max, &QToolButton::clicked, this, &TCollapsiblePanel::Maximize);
    }
    outer->addWidget(header);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(6, 4, 6, 4);
    m_bodyLayout->setSpacing(4);
    outer->addWidget(m_body, 1);
    ApplyHeaderColours();
}

void TCollapsiblePanel::ApplyHeaderColours()
{
    // The header strip in the theme's shadow colour with white text, the strip darkened as far
    // as white text needs to stay readable (4.5 : 1) whatever the theme.
    QColor strip = palette().color(QPalette::Shadow).lighter(160);
    // Each round divides the strip's brightness by 1.1, so 40 rounds darken it about 45 times and
    // the loop ends even when the target is not met. The grey used then gives white text about 6.9
    // to 1.
    for (int i = 0; i < 40 && ContrastRatio(Qt::white, strip) < 4.5; ++i)
        strip = strip.darker(110);
    if (ContrastRatio(Qt::white, strip) < 4.5)
        strip = QColor(90, 90, 90);
    QPalette header = m_header->palette();
    header.setColor(QPalette::Window, strip);
    m_header->setPalette(header);
    QPalette caption = m_caption->palette();
    caption.setColor(QPalette::WindowText, Qt::white);
    m_caption->setPalette(caption);
}

// The null test covers a palette event that comes before the constructor has made the header.
void TCollapsiblePanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Only the header's and the caption's own palettes are set, so this cannot come back here.
    if (event->type() == QEvent::PaletteChange && m_header)
        ApplyHeaderColours();
}

void TCollapsiblePanel::Minimize()
{
    m_minimized = true;
    m_body->setVisible(false);
    setFixedHeight(kMinimizedHeight);
}

// Restores the maximized height, not the height the panel was built with, so it needs a positive
// one: a panel built 100 high with 200 as its maximum comes back 200 high.
void TCollapsiblePanel::Maximize()
{
    m_minimized = false;
    m_body->setVisible(true);
    setFixedHeight(m_maximizedHeight);
}

} // namespace tessaria
