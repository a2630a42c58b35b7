// Labels that stay whole in widths a larger desktop font cannot widen.
//
// TTabFitter keeps every tab label of a tab widget whole in a width the widget cannot grow past (a side
// panel of fixed width): when the labels in the widget's font (times `scale`) need more room than
// the widget has, as under a larger desktop font or a scale factor, the tab bar's font steps
// down until they fit, never below 6 points.
#pragma once
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

namespace tessaria {

class TTabFitter : public QObject {
public:
    TTabFitter(QTabWidget* tabs, double scale) : QObject(tabs), m_tabs(tabs), m_scale(scale)
    {
        tabs->installEventFilter(this);
        Fit();
    }

    // Picks the largest font (in steps of a quarter point) whose tabs fit the widget's width.
    void Fit()
    {
        QTabBar* bar = m_tabs->tabBar();
        QFont font = m_tabs->font();
        double points = font.pointSizeF() > 0 ? font.pointSizeF() * m_scale : 9;
        const int room = m_tabs->width() - 2;
        for (int step = 0; step < 80; ++step) {
            font.setPointSizeF(points);
            bar->setFont(font);
            if (room <= 0 || bar->count() == 0 || bar->sizeHint().width() <= room || points <= 6)
                break;
            points -= 0.25;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Show:
            if (watched == m_tabs)
                Fit();
            break;
        default: break;
        }
        return false;
    }

private:
    QTabWidget* m_tabs;
    double m_scale;
};

// Keeps a push button's text whole when its layout gives it less width than the text needs:
// the button's font steps down (a quarter point at a time, never below 6 points) until the text
// and the style's margins fit; with room to spare the button keeps its own font.
class TButtonTextFitter : public QObject {
public:
    explicit TButtonTextFitter(QPushButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
    }

    void Fit()
    {
        if (m_fitting)
            return;
        m_fitting = true;
        QFont font = m_button->parentWidget() ? m_button->parentWidget()->font() : m_button->font();
        double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
        for (int step = 0; step < 80; ++step) {
            font.setPointSizeF(points);
            m_button->setFont(font);
            if (m_button->width() <= 0 || Needed() <= m_button->width() || points <= 6)
                break;
            points -= 0.25;
        }
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Fit();
        return false;
    }

private:
    // The width the text needs in the current font inside the button's frame, with a pixel of
    // air each side (not the style's size hint, which adds a minimum width and wide margins).
    int Needed() const
    {
        QStyleOptionButton option;
        option.initFrom(m_button);
        const int frame = m_button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_button);
        return m_button->fontMetrics().horizontalAdvance(m_button->text()) + 2 * frame + 2;
    }

    QPushButton* m_button;
    bool m_fitting = false;
};

} // namespace tessaria
