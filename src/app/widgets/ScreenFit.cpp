#include "widgets/ScreenFit.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStatusBar>

#include <algorithm>
#include <vector>

namespace tessaria {

namespace {

constexpr const char* kScrolledProperty = "tessariaScrolled";
constexpr int kFramedAfterMs = 60;

// A row of push buttons (labels and stretches between them allowed), a button box, or a
// status bar: what stays below the scrolling contents.
bool IsButtonRow(QLayoutItem* item)
{
    if (QWidget* w = item->widget())
        return qobject_cast<QDialogButtonBox*>(w) != nullptr || qobject_cast<QStatusBar*>(w) != nullptr;
    QLayout* row = item->layout();
    if (!row)
        return false;
    bool buttons = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* it = row->itemAt(i);
        if (it->spacerItem())
            continue;
        QWidget* w = it->widget();
        if (!w)
            return false;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->isCheckable()) {
            buttons = true;
            continue;
        }
        if (qobject_cast<QLabel*>(w) || qobject_cast<QProgressBar*>(w))
            continue;
        return false;
    }
    return buttons;
}

// Everything of the dialog but its last button row goes into a scroll area; the row stays below
// it, always in view. False when the dialog's layout is not a simple column.
bool ScrollTheContents(QWidget* w)
{
    auto* top = qobject_cast<QBoxLayout*>(w->layout());
    if (!top || top->direction() != QBoxLayout::TopToBottom || w->property(kScrolledProperty).toBool())
        return false;
    w->setProperty(kScrolledProperty, true);
    const QMargins margins = top->contentsMargins();
    // The rows of buttons (and a status bar) the dialog ends with, in their order.
    std::vector<QLayoutItem*> below;
    while (top->count() > 0 && IsButtonRow(top->itemAt(top->count() - 1)))
        below.insert(below.begin(), top->takeAt(top->count() - 1));
    auto* body = new QWidget;
    body->setLayout(top); // the layout and the widgets in it move into the body
    auto* scroll = new QScrollArea(w);
    scroll->setObjectName(QStringLiteral("ScreenFitScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, below.empty() ? 0 : margins.bottom());
    outer->addWidget(scroll, 1);
    for (QLayoutItem* item : below) {
        if (QLayout* row = item->layout()) {
            row->setContentsMargins(margins.left(), 0, margins.right(), 0);
            outer->addLayout(row);
        } else {
            outer->addWidget(item->widget());
            delete item;
        }
    }
    return true;
}

} // namespace

void FitToScreen(QWidget* w)
{
    if (!w || !w->isWindow())
        return;
    QScreen* screen = w->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QMargins frame;
    if (QWindow* handle = w->windowHandle())
        frame = handle->frameMargins();
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (room.width() <= 0 || room.height() <= 0)
        return;
    const auto fits = [&](QSize s) { return s.width() <= room.width() && s.height() <= room.height(); };
    QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (!fits(need) && qobject_cast<QDialog*>(w) && ScrollTheContents(w)) {
        if (QLayout* l = w->layout())
            l->activate();
        need = w->minimumSizeHint().expandedTo(w->minimumSize());
    }
    if (!fits(w->size())) {
        // A minimum of the window's own (not its contents') gives way too.
        w->setMinimumSize(w->minimumSize().boundedTo(room));
        w->resize(w->size().boundedTo(room));
    }
    // The frame inside the free area.
    const QSize outer(w->width() + frame.left() + frame.right(), w->height() + frame.top() + frame.bottom());
    const QPoint at = w->frameGeometry().topLeft();
    const int x = std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != at)
        w->move(x, y);
}

void TScreenFit::Install()
{
    static TScreenFit* fit = nullptr;
    if (fit || !qApp)
        return;
    fit = new TScreenFit;
    fit->setParent(qApp);
    qApp->installEventFilter(fit);
}

bool TScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        // The main window fits itself, keeping what the screen took from the size it asked for.
        if (w->isWindow() && (type == Qt::Dialog || type == Qt::Window || type == Qt::Sheet) && qobject_cast<QDialog*>(w)) {
            FitToScreen(w);
            // Once the window manager has framed the window its frame is known: fit again.
            QTimer::singleShot(kFramedAfterMs, w, [w] {
                if (w->isVisible())
                    FitToScreen(w);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaria
