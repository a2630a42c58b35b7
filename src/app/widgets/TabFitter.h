// Keeps every tab label of a tab widget whole in a width the widget cannot grow past (a side
// panel of fixed width): when the labels in the widget's font (times `scale`) need more room than
// the widget has, as under a larger desktop font or a scale factor, the tab bar's font steps
// down until they fit, never below 6 points.
#pragma once
#include <QtCore/QEvent>
#include <QtCore/QObject>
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

} // namespace tessaria
